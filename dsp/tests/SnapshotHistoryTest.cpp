/*
 * Checks how a bounded undo history merges pushes, by replaying scripts of pushes, undos and redos
 * against a clock that moves only when a test says so. The table cases share one loop: it advances
 * the clock, applies the operation and carries the current state along, then walks back through
 * what the history kept. The clock is not passed to the history; each test just creates it first.
 * The other tests cover the ends of the history, its tags, a reset and the push that never merges.
 */
#include "dsp/tests/HistoryClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One step of a history script: wait, then push a value, undo or redo.
struct Op
{
    enum Kind
    {
        Push,
        Undo,
        Redo
    } kind;
    int value = 0; // pushed, or expected back from undo / redo
    int group = 0;
    double wait = 0.0;
    bool noMerge = false;
};

Op push(int value, int group, double wait = 0.0, bool noMerge = false)
{
    return {Op::Push, value, group, wait, noMerge};
}
Op undo(int expected)
{
    return {Op::Undo, expected};
}
Op redo(int expected)
{
    return {Op::Redo, expected};
}

// A script has to end with a push, because the checks after it expect depth 0 and nothing to redo.
struct Case
{
    const char* name;
    std::vector<Op> ops;
    std::vector<int> newestFirst; // what undo walks through from the newest snapshot
};

// Every undo from the newest snapshot, newest first; the history is at its newest after.
std::vector<int> walk(SnapshotHistory& h, int state)
{
    // The current state goes in first, since stepBack hands out only the older ones.
    std::vector<int> seen{state};
    while (h.stepBack(&state))
        seen.push_back(state);
    while (h.stepForward(&state)) {
    }
    return seen;
}

} // namespace

TEST(SnapshotHistory, GroupsPushesByGroupAndTime)
{
    // A gap of exactly 2 s already makes a step. In the window case the pushes come at 0, 2, 3.5
    // and 5 s: 3 replaces 2, but 4 comes 3 s after the snapshot made at 2 s and becomes a step,
    // giving 4, 3, 1. In the case of an edit after a step back, 2 appears twice: the restored
    // state is kept again under 9, and 1 drops out at the capacity of 3.
    const std::vector<Case> cases = {
        {"groups 2 s apart are steps; capacity 3 keeps the last three",
         {push(1, 1), push(2, 2, 2.0), push(3, 3, 2.0), push(4, 4, 2.0)},
         {4, 3, 2}},
        {"another group within 2 s replaces the newest",
         {push(1, 1), push(2, 2, 2.0), push(3, 3, 2.0), push(4, 4, 2.0), push(5, 5, 1.9)},
         {5, 3, 2}},
        {"one group merges however late", {push(1, 1), push(2, 1, 60.0)}, {2}},
        {"the window counts from the last new snapshot, not the last merge",
         {push(1, 1), push(2, 2, 2.0), push(3, 3, 1.5), push(4, 4, 1.5)},
         {4, 3, 1}},
        {"an equal state changes nothing",
         {push(1, 1), push(2, 2, 2.0), push(2, 3, 2.0), push(2, 4, 2.0)},
         {2, 1}},
        {"an untimed push lets the next group in at once",
         {push(0, SnapshotHistory::FirstStateGroup, 0.0, true), push(1, 7, 0.1), push(2, 8, 0.1)},
         {2, 0}},
        {"the first push of any group is stored", {push(5, -1)}, {5}},
        {"an edit after a step back follows the restored state",
         {push(1, 1), push(2, 2, 2.0), push(3, 3, 2.0), undo(2), push(9, 4, 0.1)},
         {9, 2, 2}},
        {"undo then redo, then a quick edit, keeps every state",
         {push(1, 1), push(2, 2, 2.0), undo(1), redo(2), push(3, 2, 0.1)},
         {3, 2, 1}},
        {"a step back within a merged run returns to the run's start",
         {push(0, SnapshotHistory::FirstStateGroup, 0.0, true), push(1, 1), push(2, 2, 0.5), push(3, 3, 0.5)},
         {3, 0}},
    };
    for (const Case& c : cases) {
        ManualHistoryClock clock;
        SnapshotHistory h(3, sizeof(int));
        int state = 0;
        for (const Op& op : c.ops) {
            clock.advance(op.wait);
            int out = -1;
            switch (op.kind) {
            case Op::Push:
                state = op.value;
                h.push(&state, op.group, op.value, op.noMerge);
                break;
            case Op::Undo:
                ASSERT_TRUE(h.stepBack(&out)) << c.name;
                EXPECT_EQ(out, op.value) << c.name;
                state = out;
                break;
            case Op::Redo:
                ASSERT_TRUE(h.stepForward(&out)) << c.name;
                EXPECT_EQ(out, op.value) << c.name;
                state = out;
                break;
            }
        }
        EXPECT_EQ(h.depth(), 0) << c.name;
        EXPECT_FALSE(h.canRedo()) << c.name << ": a push ends the way forward";
        EXPECT_EQ(walk(h, state), c.newestFirst) << c.name;
    }
}

TEST(SnapshotHistory, StepsAtTheEndsKeepsTagsAndResets)
{
    ManualHistoryClock clock;
    SnapshotHistory h(3, sizeof(int));
    int out = 42;
    EXPECT_FALSE(h.stepBack(&out));
    EXPECT_FALSE(h.stepForward(&out));
    h.push(nullptr, 1);
    EXPECT_EQ(h.count(), 0);

    int a = 1, b = 2;
    h.push(&a, SnapshotHistory::FirstStateGroup, 11, true);
    h.push(&b, 5, 12);
    EXPECT_EQ(h.tag(0), 12);
    EXPECT_EQ(h.tag(1), 11);
    EXPECT_FALSE(h.stepForward(&out));
    ASSERT_TRUE(h.stepBack(&out));
    EXPECT_EQ(out, 1);
    EXPECT_FALSE(h.stepBack(&out)) << "the oldest snapshot is the floor";
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(h.canRedo());

    h.reset();
    EXPECT_EQ(h.count(), 0);
    EXPECT_FALSE(h.canUndo());
    EXPECT_FALSE(h.canRedo());
    // After a reset nothing of the old run merges or settles: the next push starts afresh.
    h.push(&b, 5);
    // No time passes between the two pushes, so 1 takes the place of 2 in the only snapshot. The
    // stepBack after the 2 s wait confirms it by returning 1.
    h.push(&a, 6, 0, false);
    EXPECT_EQ(h.count(), 1) << "another group within 2 s of a timed push merges";
    ASSERT_FALSE(h.stepBack(&out));
    clock.advance(2.0);
    h.push(&b, 7);
    ASSERT_TRUE(h.stepBack(&out));
    EXPECT_EQ(out, 1);
}

TEST(SnapshotHistory, PushStepNeverMerges)
{
    ManualHistoryClock clock;
    SnapshotHistory h(10, sizeof(int));
    // The clock stands still, so only pushStep itself can keep these apart. An equal state is
    // still dropped, which leaves 4.
    for (int v = 1; v <= 4; ++v)
        h.pushStep(&v);
    int same = 4;
    h.pushStep(&same);
    EXPECT_EQ(h.count(), 4);
    int out = 0;
    ASSERT_TRUE(h.undo(&out));
    EXPECT_EQ(out, 3);
}

/*
 * Exercises the voice pool and the mono note stack without rendering audio. Units attach to a
 * patch that points at a pool, allocate voices, and have scores and states written by hand where
 * the audio code would set them. One more allocation then shows which voice has to give way.
 * Counts are compared across unit, patch and pool, because a voice that changes hands must leave
 * all three in agreement. The stack tests need no pool: they press and release keys and check who
 * sounds.
 */
#include "dsp/units/voices/MonoNoteStack.h"
#include "dsp/units/voices/X7Voice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A unit whose release starts a fade instead of giving the voice back, as the instruments do.
struct FadingUser : X7VoiceUser
{
    std::vector<X7Voice*> released;
    int detached = 0;
    void releaseVoice(X7Voice* v, float*) override
    {
        // Only the state changes, so the voice stays in the unit's list and keeps its slot while
        // it fades.
        v->state = X7Voice::Released;
        released.push_back(v);
    }
    void detachVoice(X7Voice* v) override
    {
        ++detached;
        X7VoiceUser::detachVoice(v);
    }
};

struct Rig
{
    // Units are declared after their Rig in the tests, so they are destroyed before the pool and
    // patch they point to.
    std::unique_ptr<X7VoiceManager> pool = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    Rig(int capacity = X7VoiceManager::Voices)
    {
        pool->currentLimit = capacity;
        patch.pool = pool.get();
    }
};

} // namespace

TEST(VoicePool, FullPoolTakesLowestScoreFromAnotherUnit)
{
    Rig rig(3);
    FadingUser a, b;
    a.attachToPatch(&rig.patch);
    b.attachToPatch(&rig.patch);
    // The lowest score sits in the middle, so picking simply the oldest or the newest voice would
    // fail.
    const float scores[] = {0.5f, 0.2f, 0.7f};
    X7Voice* v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = a.allocateVoice(0, nullptr);
        v[i]->stealScore = scores[i];
    }
    // The pool is at 3 of 3 and b owns nothing, so the voice has to come from a, through
    // detachVoice and without a fade.
    X7Voice* taken = b.allocateVoice(0, nullptr);
    EXPECT_EQ(taken, v[1]);
    EXPECT_EQ(taken->owner, &b);
    EXPECT_EQ(taken->state, X7Voice::Held);
    EXPECT_EQ(taken->stealScore, X7Voice::FreshScore);
    EXPECT_EQ(a.detached, 1);
    EXPECT_EQ(a.voiceCount, 2);
    EXPECT_EQ(b.voiceCount, 1);
    EXPECT_EQ(rig.pool->usedCount(), 3);
    EXPECT_EQ(rig.patch.activeCount, 3);

    // A capacity of 0 still lets a note through: the pool keeps at least one voice.
    Rig tiny(0);
    FadingUser c;
    c.attachToPatch(&tiny.patch);
    ASSERT_NE(c.allocateVoice(0, nullptr), nullptr);
    // The second note takes the unit's own only voice: both calls succeed, yet the count stays 1.
    ASSERT_NE(c.allocateVoice(0, nullptr), nullptr);
    EXPECT_EQ(tiny.pool->usedCount(), 1);
}

TEST(VoicePool, LimitsReleaseByTheirRules)
{
    struct Case
    {
        const char* name;
        // A 0 switches that rule off, so each row tests one rule alone.
        int maxPoly, patchLimit, group;
        std::vector<float> scores; // existing voices, oldest first
        std::vector<int> states;   // their states
        std::vector<bool> fresh;   // allocated this block (score not yet updated)
        std::vector<int> expected; // indices released by the new note
    };
    // In the patch rows the newest voice competes with its plain score while older ones count as
    // higher. So 1.9 goes although 1.2 is lower, but once the newest has 3.0, the 1.2 at index 2
    // goes.
    const Case cases[] = {
        {"unit limit, equal scores: older goes", 2, 0, 0, {1, 1}, {4, 4}, {0, 0}, {0}},
        {"unit limit, killed older spared", 2, 0, 0, {1, 1}, {0, 4}, {0, 0}, {1}},
        {"unit limit, killed newest taken", 2, 0, 0, {1, 1}, {0, 0}, {0, 0}, {1}},
        {"group choke spares same-block voice", 0, 0, 3, {0.5f, 0.4f}, {4, 4}, {0, 1}, {0}},
        {"group choke releases every scored one", 0, 0, 3, {0.5f, 0.4f}, {4, 4}, {0, 0}, {1, 0}},
        {"patch limit: newest unbiased", 0, 4, 0, {2.0f, 1.5f, 1.2f, 1.9f}, {4, 4, 4, 4}, {0, 0, 0, 0}, {3}},
        {"patch limit: biased second", 0, 4, 0, {2.0f, 1.5f, 1.2f, 3.0f}, {4, 4, 4, 4}, {0, 0, 0, 0}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.patch.voiceLimit = c.patchLimit;
        FadingUser u;
        u.attachToPatch(&rig.patch);
        u.setMaxPoly(c.maxPoly);
        std::vector<X7Voice*> v;
        for (size_t i = 0; i < c.scores.size(); ++i) {
            v.push_back(u.allocateVoice(c.group, nullptr));
            v.back()->stealScore = c.fresh[i] ? X7Voice::FreshScore : c.scores[i];
            v.back()->state = c.states[i];
        }
        // In the group rows the second setup voice already chokes the first, so those entries must
        // not mix with what the last note releases.
        u.released.clear();
        X7Voice* n = u.allocateVoice(c.group, nullptr);
        ASSERT_NE(n, nullptr);
        std::vector<int> got;
        // Indices are collected in release order, so the comparison also checks that a choke runs
        // from newest to oldest.
        for (X7Voice* r : u.released)
            for (size_t i = 0; i < v.size(); ++i)
                if (v[i] == r)
                    got.push_back(int(i));
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(n->group, c.group);
        EXPECT_EQ(u.voices, n);
    }
}

TEST(VoicePool, DefaultReleaseAndReleaseAllGiveVoicesBack)
{
    Rig rig;
    // The plain base class is used on purpose: its release frees the slot at once, where
    // FadingUser would keep it.
    X7VoiceUser u;
    u.attachToPatch(&rig.patch);
    rig.patch.priorityOffset = 3;
    u.setPriority(2);
    u.setMaxPoly(2);
    X7Voice* a = u.allocateVoice(0, nullptr);
    a->report1 = 0.25f;
    a->report2 = 0.75f;
    a->stealScore = 1.0f;
    X7Voice* b = u.allocateVoice(0, nullptr);
    b->stealScore = 1.0f;
    // The patch's offset adds to the unit's own priority: 3 + 2 = 5.
    EXPECT_EQ(b->priority, 5.0f);
    float stolen[2] = {};
    // The default release gives the older voice straight back, so its slot is reused at once.
    X7Voice* c = u.allocateVoice(0, stolen);
    EXPECT_EQ(stolen[0], 0.25f);
    EXPECT_EQ(stolen[1], 0.75f);
    // From here a and c are the same voice, so the old reports can only be checked through the
    // stolen array.
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->stealScore, X7Voice::FreshScore);
    EXPECT_EQ(u.voiceCount, 2);
    EXPECT_EQ(rig.pool->usedCount(), 2);
    EXPECT_EQ(rig.patch.activeCount, 2);

    u.releaseAllVoices();
    EXPECT_EQ(u.voiceCount, 0);
    EXPECT_EQ(u.voices, nullptr);
    EXPECT_EQ(rig.pool->usedCount(), 0);
    EXPECT_EQ(rig.patch.activeCount, 0);
    EXPECT_EQ(rig.patch.activeHead, nullptr);
    EXPECT_EQ(rig.pool->usedHead(), nullptr);
    // Every slot is free again: a full pool's worth of notes fits without stealing.
    FadingUser f;
    f.attachToPatch(&rig.patch);
    for (int i = 0; i < X7VoiceManager::Voices; ++i)
        f.allocateVoice(0, nullptr)->stealScore = 1.0f;
    EXPECT_EQ(f.detached, 0);
    EXPECT_EQ(rig.pool->usedCount(), X7VoiceManager::Voices);
    f.releaseAllVoices();
}

namespace {
X7MidiEvent noteOn(int note)
{
    X7MidiEvent e{};
    e.bytes[0] = 0x90;
    e.bytes[1] = uint8_t(note);
    e.bytes[2] = 100;
    return e;
}
} // namespace

TEST(MonoNoteStack, ModesDecideWhoSounds)
{
    struct Case
    {
        int mode;
        std::vector<int> presses;
        std::vector<bool> answers;
        int released;
        int returned; // -1 = nothing
    };
    const Case cases[] = {
        {MonoNoteStack::Lowest, {60, 64, 55}, {true, false, true}, 55, 60},
        {MonoNoteStack::Highest, {60, 64, 55}, {true, true, false}, 64, 60},
        {MonoNoteStack::Last, {60, 64, 55}, {true, true, true}, 55, 64},
        {MonoNoteStack::First, {60, 64, 55}, {true, false, false}, 60, 64},
        {7, {60, 64}, {true, true}, 64, 60},
        {MonoNoteStack::Last, {60}, {true}, 60, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        MonoNoteStack s;
        s.mode = c.mode;
        for (size_t i = 0; i < c.presses.size(); ++i)
            EXPECT_EQ(s.press(noteOn(c.presses[i])), c.answers[i]) << c.presses[i];
        const MonoNoteStack::Entry* e = s.release(c.released);
        if (c.returned < 0) {
            EXPECT_EQ(e, nullptr);
        } else {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->note(), c.returned);
            EXPECT_EQ(e->bytes[2], 100);
        }
    }
}

// Notes 40 to 56 are 17 presses for 16 places, so 40 drops out and 41 becomes the oldest. Note 70
// is refused a sound in First mode but is still stored, which is why it comes back when 45 is
// released.
TEST(MonoNoteStack, FullStackDropsOldestAndRepressMovesToNewest)
{
    MonoNoteStack s;
    s.mode = MonoNoteStack::First;
    for (int n = 0; n < 17; ++n)
        s.press(noteOn(40 + n));
    EXPECT_EQ(s.count(), 16);
    EXPECT_EQ(s.entry(0).note(), 41);
    EXPECT_FALSE(s.press(noteOn(70)));

    s.mode = MonoNoteStack::Last;
    s.press(noteOn(45));
    EXPECT_EQ(s.count(), 16);
    EXPECT_EQ(s.entry(15).note(), 45);
    EXPECT_EQ(s.release(45)->note(), 70);
}

// The simple drum sequencer's editor models: the grid of the current pattern and the bank,
// driven as the pattern editor drives them, read back through the models and the sequencer.

#include "dsp/units/sequencers/SimpleDrumSeqPatternModels.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/sequencers/SimpleDrumSequencer.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records the index of each event 5, which carries a chunk tag, in order of arrival. It asks for
// immediate delivery, so a test can compare the list as soon as an edit returns.
struct Notes : wzObserver
{
    std::vector<uint32_t>* ids;
    explicit Notes(std::vector<uint32_t>* out) : ids(out) {}
    void notify(wzDSP*, int event, int index, float, int, int) override
    {
        if (event == 5)
            ids->push_back(uint32_t(index));
    }
    void deliverPending() override {}
    bool receivesImmediately() const override { return true; }
};

struct PatternModels : ::testing::Test
{
    wzStreamInfo stream;
    std::unique_ptr<SimpleDrumSequencer> seq;
    std::vector<uint32_t> notified;
    std::vector<int> bank;

    void SetUp() override
    {
        stream.setSampleRate(44100.0f);
        stream.setTempo(120.0);
        seq = std::make_unique<SimpleDrumSequencer>(nullptr, &stream);
        seq->setObserver(new Notes(&notified));
        // The listener is a plain function pointer, so the lambda captures nothing and gets the
        // fixture back through its context argument. It logs the begin values in order.
        seq->multiPatternModel().addListener(
            [](void* c, int begin) { static_cast<PatternModels*>(c)->bank.push_back(begin); }, this);
    }
    SimpleDrumSeqPatternModel& grid() { return seq->patternModel(); }
    SimpleDrumSeqMultiPatternModel& banks() { return seq->multiPatternModel(); }
};

} // namespace

// Stored levels run from -1 to 2 and read back as (level + 1) / 3. A value of 0.5 is stored as
// level 0 and reads back as 1/3, so values between the thirds do not survive the round trip.
TEST_F(PatternModels, LevelsMapToThirdsAndBack)
{
    struct Case
    {
        float value;
        int level;
        float readBack;
    } cases[] = {{1.0f, 2, 1.0f}, {0.0f, -1, 0.0f}, {0.5f, 0, 1.0f / 3.0f}, {0.7f, 1, 2.0f / 3.0f}};
    for (const Case& c : cases) {
        notified.clear();
        EXPECT_EQ(grid().setLevel(3, 5, 0, c.value), 1);
        EXPECT_EQ(seq->pattern(seq->currentPattern()).lanes[3].steps[5].level, c.level) << c.value;
        const PatternNote n = grid().noteAt(3, 5);
        ASSERT_EQ(n.values.size(), 1u);
        EXPECT_FLOAT_EQ(n.values[0], c.readBack) << c.value;
        // Each edit reports both tags once, in this order; the list is cleared per case to show
        // it.
        EXPECT_EQ(notified, (std::vector<uint32_t>{x7Tag("pdch"), x7Tag("ptch")}));
    }
    EXPECT_EQ(grid().setLevel(3, 5, 1, 0.0f), 1) << "with the flag nothing is stored";
    // Still 1 from the last case, 0.7; storing 0.0 would have made it -1.
    EXPECT_EQ(seq->pattern(seq->currentPattern()).lanes[3].steps[5].level, 1);
}

TEST_F(PatternModels, StepsToggleAndTheLaneKnowsItHasSteps)
{
    const int p = seq->currentPattern();
    // Cleared first, so that hasSteps can only come from the step set below.
    banks().clearPattern(p);
    EXPECT_EQ(grid().laneInfo(7).hasSteps, 0);
    EXPECT_EQ(grid().setStep(7, 2, 1, 1), 1);
    EXPECT_EQ(grid().noteAt(7, 2).on, 1);
    EXPECT_EQ(grid().laneInfo(7).hasSteps, 1);
    // Start and length are in units where a step is 0.25 long, so step 2 starts at 2 * 0.25 = 0.5.
    EXPECT_FLOAT_EQ(grid().noteAt(7, 2).start, 0.5f);
    EXPECT_FLOAT_EQ(grid().noteAt(7, 2).length, 0.25f);
    grid().setStep(7, 2, 1, 0); // toggles off
    EXPECT_EQ(grid().noteAt(7, 2).on, 0);
    EXPECT_EQ(grid().laneInfo(7).hasSteps, 0);
    EXPECT_EQ(grid().setStep(7, 2, 0, 1), 0) << "only mode 1 edits";
    EXPECT_EQ(grid().noteAt(7, 2).on, 0);
    EXPECT_EQ(grid().laneCount(), 10);
    EXPECT_EQ(grid().numSteps(), 16);
    EXPECT_FLOAT_EQ(grid().playhead(0).start, -1.0f) << "stopped";
}

TEST_F(PatternModels, PadNamesAndPadSelection)
{
    // Names count pads from 1 and start at C3, so index 12 is pad 13 and an octave higher. The
    // indices just outside 0 to 15 give an empty name.
    const std::pair<int, const char*> names[] = {{0, "1 - C3"},   {1, "2 - C#3"},   {11, "12 - B3"},
                                                 {12, "13 - C4"}, {15, "16 - D#4"}, {16, ""},
                                                 {-1, ""}};
    for (const auto& n : names)
        EXPECT_STREQ(banks().padName(n.first), n.second) << n.first;

    // Pad 3 in bank 1 is 3 + 16 = 19, which comes back to 3 while there is one bank and stays 19
    // once the second is enabled.
    EXPECT_EQ(banks().selectPad(3, 1), 3) << "one pad bank: reduced modulo 16";
    seq->setSecondPadBank(true);
    EXPECT_EQ(banks().selectPad(3, 1), 19);
    EXPECT_EQ(seq->selectedPad(), 19);
    EXPECT_EQ(banks().selectPad(3, 0), 3);
}

TEST_F(PatternModels, ClearStoreAndLoadMoveWholePatterns)
{
    notified.clear();
    banks().clearPattern(4);
    const SimpleDrumSequencer::Pattern& cleared = seq->pattern(4);
    // The length matches the lanes: 16 steps of 0.25 make 4.0. Cleared steps are off but hold
    // level 2, the level that a value of 1.0 stores.
    EXPECT_FLOAT_EQ(cleared.length, 4.0f);
    for (const SimpleDrumSequencer::Lane& l : cleared.lanes) {
        EXPECT_EQ(l.numSteps, 16);
        EXPECT_FLOAT_EQ(l.stepLength, 0.25f);
        EXPECT_EQ(l.levelsOn, 0);
        for (const SimpleDrumSequencer::Step& s : l.steps) {
            EXPECT_EQ(s.on, 0);
            EXPECT_EQ(s.level, 2);
        }
    }
    EXPECT_EQ(notified, (std::vector<uint32_t>{x7Tag("pdch"), x7Tag("ptch")}));
    // The bank listener hears 1 and then 0 for a single clear.
    EXPECT_EQ(bank, (std::vector<int>{1, 0}));

    const int current = seq->currentPattern();
    grid().setStep(0, 0, 1, 1);
    // Read after the toggle instead of assuming 1, because the step may already have been on in
    // the starting pattern.
    const int32_t firstOn = seq->pattern(current).lanes[0].steps[0].on;
    banks().storePattern(9);
    EXPECT_EQ(seq->pattern(9).lanes[0].steps[0].on, firstOn);
    // Loading copies slot 4 over the current pattern, and the index taken earlier still names the
    // working pattern afterwards.
    banks().loadPattern(4);
    EXPECT_EQ(seq->pattern(current).lanes[0].levelsOn, 0) << "the cleared slot is now the working pattern";
    EXPECT_EQ(grid().noteAt(0, 0).on, 0) << "the grid follows";

    int count = 0;
    // The number of entries comes back through count, which must be checked before the array is
    // read.
    const int32_t* used = banks().usedPatterns(count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(used[0], current) << "nothing chained: the current pattern alone";
}

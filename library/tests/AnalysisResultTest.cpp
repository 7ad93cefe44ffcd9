#include "library/trackdata/AnalysisResult.h"
#include "library/analysis/AnalysisTempoRange.h"
#include "engine/audiofile/BeatGrid.h"

#include <gtest/gtest.h>

namespace {

// A grid as an analyser delivers it: two anchors at a constant tempo over a 3-minute track.
BeatGrid analysedGrid(double bpm)
{
    const double rate = 44100.0;
    const double spb = 60.0 / bpm * rate;
    const double length = 180.0 * rate;
    const auto beats = uint32_t(length / spb);
    BeatAnchorCollection::Anchors anchors{BeatAnchor{1000.0, 1, beats, 0},
                                          BeatAnchor{1000.0 + beats * spb, 1 + int64_t(beats), 0, 0}};
    return BeatGrid(anchors, rate, length);
}

TEST(AnalysisResult, TaggedTempoCorrectsTheAnalysedGrid)
{
    struct Case
    {
        double analysed;
        double tagged;
        double expected; // 0: the grid stays as analysed
    };
    const Case cases[] = {
        {87.0, 174.0, 174.0},                     // half tempo: doubled
        {150.0, 100.0, 100.0},                    // 2/3 wins over the ratios after it
        {120.0, 120.5, 120.0},                    // within 1 BPM: the analysed tempo stays
        {128.0, 110.0, 110.0},                    // no ratio fits: the tag itself
        {130.0, 260.0, 0.0},                      // implausible tag
        {130.0, 29.0, 0.0},    {130.0, 0.5, 0.0}, // no tag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.analysed << " tagged " << c.tagged);
        BeatGrid grid = analysedGrid(c.analysed);
        const double before = grid.bpm();
        const bool relaid = AnalysisResult::correctGridTempo(grid, c.tagged);
        EXPECT_EQ(relaid, c.expected != 0.0);
        EXPECT_NEAR(grid.bpm(), c.expected != 0.0 ? c.expected : before, 1e-6);
        ASSERT_EQ(grid.anchors.anchors.size(), 2u);
    }
}

TEST(AnalysisResult, GridsWithMoreAnchorsAreNotRelaid)
{
    BeatGrid grid = analysedGrid(87.0);
    grid.anchors.anchors.insert(grid.anchors.anchors.begin() + 1, BeatAnchor{50000.0, 10, 5, 0});
    const auto before = grid.anchors.anchors.size();
    EXPECT_FALSE(AnalysisResult::correctGridTempo(grid, 174.0));
    EXPECT_EQ(grid.anchors.anchors.size(), before);
}

TEST(AnalysisResult, KeyRule)
{
    struct Case
    {
        int trackKey, analysedKey;
        bool importKeys;
        int expected;
    };
    const Case cases[] = {
        {5, 9, true, 5},   // a key from the tags is kept
        {5, 9, false, 9},  // unless tag keys are not imported
        {-1, 9, true, 9},  // a track without key takes the analysed one
        {5, -1, false, 5}, // an analysis without key changes nothing
        {-1, -1, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnalysisResult::keyAfterAnalysis(c.trackKey, c.analysedKey, c.importKeys), c.expected)
            << c.trackKey << " " << c.analysedKey << " " << c.importKeys;
}

TEST(AnalysisResult, TempoComparisonIgnoresRoundingNoise)
{
    EXPECT_FALSE(AnalysisResult::tempoDiffers(174.0, 174.0 * (1.0 + 1e-15)));
    EXPECT_TRUE(AnalysisResult::tempoDiffers(174.0, 174.0001));
    EXPECT_FALSE(AnalysisResult::tempoDiffers(0.0, 0.0));
}

TEST(AnalysisTempoRange, PreferenceText)
{
    struct Case
    {
        const char* text;
        double min, max;
    };
    const Case cases[] = {
        {"70-140", 70, 140}, {"30-300", 50, 220}, {"", 58, 195},   {"120", 50, 220},
        {"-140", 50, 140},   {"1-2-3", 50, 220},  {"a-b", 50, 50},
    };
    for (const Case& c : cases) {
        const auto range = AnalysisTempoRange::fromText(QString::fromLatin1(c.text), 50.0, 220.0);
        EXPECT_EQ(range.min, c.min) << c.text;
        EXPECT_EQ(range.max, c.max) << c.text;
    }
    // Narrow limits clamp the default range too.
    const auto narrow = AnalysisTempoRange::fromText(QString(), 60.0, 180.0);
    EXPECT_EQ(narrow.min, 60.0);
    EXPECT_EQ(narrow.max, 180.0);
}

} // namespace

namespace {

TEST(AnalysisRangeButtons, RangeNeverCloses)
{
    // Min moved to 100 while max is 101: neither end may move towards the other.
    const auto min = AnalysisRangeButtons::afterMinChange(50, 220, 100, 101);
    EXPECT_EQ(min.minIncrease, false);
    EXPECT_EQ(min.maxDecrease, false);
    EXPECT_EQ(min.minDecrease, true);
    EXPECT_FALSE(min.maxIncrease.has_value());
    EXPECT_EQ(min.otherEndLimit, 101.0);

    // Min at the bottom of its range, max at the top of its own.
    const auto bottom = AnalysisRangeButtons::afterMinChange(50, 220, 50, 195);
    EXPECT_EQ(bottom.minDecrease, false);
    EXPECT_EQ(bottom.minIncrease, true);
    const auto top = AnalysisRangeButtons::afterMaxChange(51, 220, 58, 220);
    EXPECT_EQ(top.maxIncrease, false);
    EXPECT_EQ(top.maxDecrease, true);
    EXPECT_EQ(top.minIncrease, true);
    EXPECT_FALSE(top.minDecrease.has_value());
    EXPECT_EQ(top.otherEndLimit, 219.0);

    const auto closed = AnalysisRangeButtons::afterMaxChange(51, 220, 100, 101);
    EXPECT_EQ(closed.maxDecrease, false);
    EXPECT_EQ(closed.minIncrease, false);
}

TEST(AnalysisRangeButtons, ValueTolerance)
{
    EXPECT_TRUE(analysisRangeValuesEqual(101.0f, 101.0005f));
    EXPECT_FALSE(analysisRangeValuesEqual(101.0f, 101.01f));
    EXPECT_TRUE(analysisRangeValuesEqual(0.0f, 1e-8f));
    EXPECT_FALSE(analysisRangeValuesEqual(0.0f, 1e-3f));
}

} // namespace

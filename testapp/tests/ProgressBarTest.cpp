// The progress bar's display rules: overlay width and percentage, the
// remaining-time text, and the estimate.

#include "QFFramework/Controls/ProgressBar.h"

#include "tests/support/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace QF;

// Width is the value times the bar's pixels, rounded to the nearest: 0.1234 * 200 = 24.68 gives
// 25. The percentage is a bare whole number, so 0.004 and 0.002 both read "0" although only the
// first shows a pixel.
TEST(ProgressBar, OverlayWidthAndPercentage)
{
    struct Row
    {
        double value;
        int width;
        const char* percent;
    };
    // A 200-pixel bar: 0.8 pixels round up to a visible pixel, 0.4 down to a hidden overlay.
    for (const Row& r : {Row{0.004, 1, "0"}, Row{0.002, 0, "0"}, Row{0.5, 100, "50"}, Row{1.0, 200, "100"},
                         Row{0.1234, 25, "12"}}) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(ProgressOverlayWidth(r.value, 200), r.width);
        EXPECT_EQ(std::string(ProgressPercentText(r.value).GetCString()), r.percent);
    }
    qm25ta::AssertionRecorder assertions;
    // 1.5 * 200 = 300 is wider than the bar: the width is not clamped, and the call has to raise
    // an assertion as well.
    EXPECT_EQ(ProgressOverlayWidth(1.5, 200), 300) << "out of range: reported, shown as computed";
    EXPECT_TRUE(assertions.Has("Controls/ProgressBar", 75));
}

TEST(ProgressBar, TimeRemainingText)
{
    ProgressWords words{String("hour"),   String("hours"),   String("minute"),   String("minutes"),
                        String("second"), String("seconds"), String("remaining")};
    struct Row
    {
        int seconds;
        const char* text;
    };
    // 3661 splits into 3600 + 60 + 1. Units ahead of the first nonzero one are dropped, those
    // after it stay even at zero, as 3600 shows, and seconds stay in either case. Only 1 takes the
    // singular word, so 0 takes the plural.
    for (const Row& r :
         {Row{3661, "1 hour 1 minute 1 second remaining"}, Row{3600, "1 hour 0 minutes 0 seconds remaining"},
          Row{7322, "2 hours 2 minutes 2 seconds remaining"}, Row{125, "2 minutes 5 seconds remaining"},
          Row{59, "59 seconds remaining"}, Row{0, "0 seconds remaining"}}) {
        EXPECT_EQ(std::string(ProgressTimeRemainingText(r.seconds, words).GetCString()), r.text);
    }
    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(std::string(ProgressTimeRemainingText(-5, words).GetCString()), "0 seconds remaining");
    EXPECT_TRUE(assertions.Has("Controls/ProgressBar", 133));
    EXPECT_EQ(std::string(ProgressTimeRemainingText(1, ProgressWords()).GetCString()), "1  ")
        << "missing words stay empty, their spaces stay";
}

TEST(ProgressBar, EstimateFromTheAverageProgress)
{
    ProgressEstimate estimate;
    int remaining = -1;
    EXPECT_FALSE(estimate.Update(10, 0.5, remaining)) << "off until switched on";
    estimate.Enable(true, 100, 0.2);
    estimate.Enable(true, 101, 0.25); // a second switch-on keeps the first start
    // The average since the start gives the rate: (0.3 - 0.2) / (102 - 100) = 0.05 per second, and
    // (1 - 0.3) / 0.05 = 14 seconds.
    ASSERT_TRUE(estimate.Update(102, 0.3, remaining));
    EXPECT_EQ(remaining, 14) << "0.05 per second, 0.7 to go";
    EXPECT_FALSE(estimate.Update(103, 0.3, remaining)) << "no increase: the text stays";
    EXPECT_FALSE(estimate.Update(103, 0.25, remaining));
    ASSERT_TRUE(estimate.Update(110, 1.0, remaining));
    EXPECT_EQ(remaining, 0);
    EXPECT_FALSE(estimate.IsOn()) << "reaching 1 switches it off";
}

} // namespace

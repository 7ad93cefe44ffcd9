// Scrolling arithmetic: which bars a content needs, the steps in pixel and
// line mode, and a bar's value from its thumb, bad skins included.

#include "QFFramework/Controls/ScrollMetrics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace QF;

TEST(ScrollMetrics, BarsAppearOnlyForContentStrictlyLargerThanTheRoom)
{
    struct Row
    {
        double w, h;
        bool vertical, horizontal;
    };
    // Room 100×80 without bars; the vertical bar is 10 wide, the horizontal one 10 high.
    const Row rows[] = {
        {100, 80, false, false},                        // exactly as large: no bar
        {90, 81, true, false},   {100, 81, true, true}, // the vertical bar leaves 90 across
        {101, 75, true, true},                          // the horizontal bar leaves 70 down
        {101, 70, false, true},  {90, 200, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h);
        const ScrollbarNeeds needs = NeedScrollbars(r.w, r.h, 100, 80, 10, 10);
        EXPECT_EQ(needs.vertical, r.vertical);
        EXPECT_EQ(needs.horizontal, r.horizontal);
    }
}

TEST(ScrollMetrics, PixelAndLineModeSteps)
{
    const ScrollbarSteps pixels = PixelModeSteps(1000, 400);
    EXPECT_EQ(pixels.rangeMax, 600);
    EXPECT_FLOAT_EQ(pixels.thumb, 0.4f);
    EXPECT_NEAR(pixels.page, 0.6667f, 1e-4);
    EXPECT_NEAR(pixels.line, 0.06667f, 1e-5);

    const ScrollbarSteps fits = PixelModeSteps(300, 400);
    EXPECT_FLOAT_EQ(fits.thumb, 1);
    EXPECT_FLOAT_EQ(fits.page, 1);
    EXPECT_LE(fits.rangeMax, 0) << "an empty range";

    const ScrollbarSteps wide = PixelModeSteps(500, 400); // page 400/100 is held at 1
    EXPECT_FLOAT_EQ(wide.page, 1);

    const ScrollbarSteps lines = LineModeSteps(200, 90, 20);
    EXPECT_EQ(lines.rangeMax, 6);
    EXPECT_FLOAT_EQ(lines.line, 1.0f / 6);
    EXPECT_FLOAT_EQ(lines.page, 4.0f / 6);
    EXPECT_FLOAT_EQ(lines.thumb, 0.4f);

    const ScrollbarSteps allShown = LineModeSteps(60, 90, 20);
    EXPECT_EQ(allShown.rangeMax, 0);
    EXPECT_FLOAT_EQ(allShown.thumb, 1);
}

TEST(ScrollMetrics, BadSkinsNeverDivideByZero)
{
    // Line size 0 is scrolled in pixels.
    EXPECT_FALSE(IsLineMode(1, 0));
    EXPECT_TRUE(IsLineMode(1, 20));
    const ScrollbarSteps zeroLines = LineModeSteps(1000, 400, 0);
    EXPECT_EQ(zeroLines.rangeMax, 600);
    EXPECT_FALSE(std::isnan(zeroLines.thumb));

    // A thumb that fills its channel has no travel: the value is 0.
    EXPECT_EQ(ValueFromThumb(5, 0, 100, 100), 0);
    EXPECT_EQ(ValueFromThumb(5, 0, 100, 120), 0);
    EXPECT_DOUBLE_EQ(ValueFromThumb(45, 0, 100, 10), 0.5);
}

} // namespace

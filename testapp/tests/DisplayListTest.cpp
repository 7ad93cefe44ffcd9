/*
 * Checks that FindDisplays turns screen rectangles into scaled displays, leaving out empty ones.
 */
#include "QFFramework/DisplayPort/LinuxFbComponentPeer.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayList, OneDisplayPerScreenScaledTheOneAtXZeroMain)
{
    const auto displays =
        QF::Port::FindDisplays({{0, 0, 800, 1280}, {800, 0, 0, 600}, {800, 0, 1280, 800}}, 2.0f);
    ASSERT_EQ(displays.size(), 2u) << "a screen of no width is left out";
    EXPECT_EQ(displays[0].totalArea, juce::Rectangle<int>(0, 0, 1600, 2560));
    EXPECT_EQ(displays[0].userArea, displays[0].totalArea);
    EXPECT_TRUE(displays[0].isMain);
    EXPECT_FALSE(displays[1].isMain);
    // Position and size are both scaled: x 800 becomes 1600, and 1280 by 800 becomes 2560 by 1600.
    EXPECT_EQ(displays[1].totalArea, juce::Rectangle<int>(1600, 0, 2560, 1600));
    EXPECT_DOUBLE_EQ(displays[1].scale, 2.0);
    EXPECT_DOUBLE_EQ(displays[1].dpi, 72.0);
    // No screens give an empty list.
    EXPECT_TRUE(QF::Port::FindDisplays({}, 1.0f).empty());
}

} // namespace

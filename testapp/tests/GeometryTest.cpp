/*
 * Checks the numeric edge rules of the maths, rectangle and colour helpers: rounding, clamping,
 * exclusive edges and hex colour text. The tests build their values in place and share no fixture,
 * so their order does not matter. Where a conversion should raise a framework assertion, an
 * AssertionRecorder is created before the call and counts it.
 */
#include "QFFramework/Utilities/Graphics/Geometry.h"
#include "tests/support/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace QF;

TEST(MathUtils, RoundingAndClampedConversions)
{
    EXPECT_EQ(MathUtils::Round(2.5), 3);
    // Halves go away from zero; a plain floor of x + 0.5 would give -2 here.
    EXPECT_EQ(MathUtils::Round(-2.5), -3);
    EXPECT_EQ(MathUtils::Round(-0.4), 0);

    struct Case
    {
        double value;
        int32_t expected;
        // This is the line of the assertion inside MathUtils.h, so moving code in that header
        // means updating 171 and 175 here.
        int assertionLine; // 0 = none
    } cases[] = {{3e9, INT32_MAX, 175},
                 {-3e9, INT32_MIN, 171},
                 {2147483647.0, INT32_MAX, 0},
                 {std::numeric_limits<double>::quiet_NaN(), INT32_MIN, 171}};
    for (const Case& c : cases) {
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(RoundToInt(c.value), c.expected) << c.value;
        EXPECT_EQ(assertions.Count(), c.assertionLine ? 1u : 0u) << c.value;
        if (c.assertionLine) {
            EXPECT_TRUE(assertions.Has("MathUtils.h", c.assertionLine));
        }
    }
    EXPECT_EQ(MathUtils::RoundToInt(2147483648.0f), INT32_MAX);

    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(MathUtils::ToFloatClamped(1e7), 8388608.0f);
    EXPECT_EQ(MathUtils::ToFloatClamped(8388608.0), 8388608.0f);
    EXPECT_EQ(MathUtils::ToFloatClamped(std::nan("")), -8388608.0f);
    // 1e7 and NaN each assert, while 8388608.0 is exactly the limit and passes silently, hence
    // two.
    EXPECT_EQ(assertions.Count(), 2u);

    EXPECT_EQ(MathUtils::FloorTolerant(3.0), 3.0);
    EXPECT_EQ(MathUtils::FloorTolerant(-3.0), -3.0);
    // This is the last double below 1.0, which a plain floor would turn into 0.
    EXPECT_EQ(MathUtils::FloorTolerant(0.9999999999999999), 1.0);
    EXPECT_EQ(MathUtils::FloorTolerant(-2.5), -3.0);
}

TEST(Geometry, RectangleRules)
{
    EXPECT_TRUE(RectT<int>(5, 5, 0, 10).IsEmpty());
    const RectT<int> pixel(5, 5, 1, 1);
    EXPECT_TRUE(pixel.Contains({5, 5}));
    EXPECT_FALSE(pixel.Contains({6, 5}));
    EXPECT_FALSE(RectT<double>(0, 0, 1, 1).Intersects(RectT<double>(1, 0, 1, 1))) << "touching edges";
    RectT<double> a(0, 0, 2, 2);
    EXPECT_TRUE(a.Intersect(RectT<double>(1, 1, 5, 5)));
    EXPECT_EQ(a, RectT<double>(1, 1, 1, 1));
    // The negative width spans x from 1.5 to 3.5, and y runs from 1.2 to 4.1; the snapped
    // rectangle covers 1 to 3 and 1 to 4.
    EXPECT_EQ(SnapToWholePixels(RectT<double>(3.5, 1.2, -2.0, 2.9)), RectT<double>(1, 1, 2, 3));
}

TEST(Geometry, ColourTextAndPacking)
{
    ColorF white = ColorF::FromARGB(0xFFFFFFFFu);
    // Two digits set alpha alone, and six digits set the colour but keep alpha.
    white.FromString("0x80");
    EXPECT_EQ(white.red, 1.0f);
    EXPECT_EQ(white.alpha, ColorF::FromARGB(0x80000000u).alpha);

    ColorF half;
    half.alpha = 0.5f;
    half.FromString("FF0000");
    EXPECT_EQ(half.red, 1.0f);
    EXPECT_EQ(half.green, 0.0f);
    EXPECT_EQ(half.alpha, 0.5f);

    for (const char* unchanged : {"FFF", "FFFFF", "FFFFFFF", ""}) {
        ColorF c = half;
        c.FromString(unchanged);
        EXPECT_EQ(c, half) << unchanged;
    }
    ColorF green;
    green.FromString("0XFF00FF00");
    EXPECT_EQ(green.ToARGB(), 0xFF00FF00u);

    ColorF c;
    c.red = 1.2f;
    c.green = -0.1f;
    c.blue = 0.5f;
    c.alpha = 0.999f;
    // Out-of-range channels clamp to FF and 00, and 0.5 * 255 = 127.5 rounds up to 80. Alpha is
    // 254.745, which packs as FF but prints as fe, so the two conversions are not interchangeable.
    EXPECT_EQ(c.ToARGB(), 0xFFFF0080u);
    EXPECT_EQ(c.ToString().substr(0, 4), "0xfe");
    for (uint32_t v : {0u, 0x12345678u, 0x80FF7F01u, 0xFFFFFFFFu})
        EXPECT_EQ(ColorF::FromARGB(v).ToARGB(), v);
}

} // namespace

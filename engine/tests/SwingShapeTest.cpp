/*
 * Checks swingShape from zero upwards as a repeating curve, zero at each listed half and peaking
 * at c midway between, with a few negative positions.
 */
#include <engine/services/SwingShape.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

} // namespace

TEST(SwingShape, Table)
{
    const float c = 0.08333325f;
    ASSERT_EQ(bits(c), 0x3DAAAA9Fu);
    struct Row
    {
        float position;
        float expected;
    };
    const Row rows[] = {
        {0.0f, 0.0f},   {0.5f, 0.0f},    {1.0f, 0.0f},     {0.25f, c},
        {0.75f, c},     {0.125f, c / 2}, {0.375f, c / 2},  {-0.125f, -c / 2},
        {-0.25f, 0.0f}, {-0.375f, 0.0f}, {-0.4999f, 0.0f}, {7.25f, c},
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(swingShape(r.position), r.expected) << r.position;

    // EXPECT_FLOAT_EQ tolerates four units in the last place; comparing bits pins the peak
    // exactly.
    EXPECT_EQ(bits(swingShape(0.25f)), 0x3DAAAA9Fu);
    // Just below the half the curve is still positive.
    const float nearEnd = swingShape(0.499999f);
    EXPECT_GT(nearEnd, 0.0f);
    EXPECT_LT(nearEnd, 1e-5f);
}

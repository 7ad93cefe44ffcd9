/*
 * Checks when a playhead position is carried back into a loop and where it lands. A region first
 * learns from a position whether the playhead is inside or still approaching, and the later wrap
 * call uses that state, so the order of calls decides the result. Direction 0 plays forward and
 * leaves over the end, 1 plays in reverse and leaves over the start. Boundary checks, length
 * multiples and the stateless roll region are covered as well.
 */
#include <engine/deck/modifiers/LoopRegion.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using veyDj::LoopRegion;

namespace {
LoopRegion region(double start, double end)
{
    LoopRegion r;
    r.set(start, end);
    r.active = true;
    return r;
}
} // namespace

// Inside 4 to 8, forward 8.25 loses one length of 4 and gives 4.25, while reverse 3.75 gains one
// and gives 7.75. At 17 three lengths go at once, leaving 5.
TEST(LoopRegion, WrapTable)
{
    struct Case
    {
        int direction;
        double stateAt;
        double x;
        bool wraps;
        double after;
    };
    const Case cases[] = {
        {0, 5.0, 8.25, true, 4.25}, {0, 5.0, 7.9, false, 7.9}, {1, 5.0, 3.75, true, 7.75},
        {1, 5.0, 4.5, false, 4.5},  {0, 5.0, 17.0, true, 5.0}, // several lengths past the end
        {0, 2.0, 9.0, false, 9.0},                             // approaching, jumped over: passed, no wrap
        {1, 9.0, 3.0, false, 3.0},                             // the same in reverse
    };
    for (const Case& c : cases) {
        LoopRegion r = region(4, 8);
        // The state has to come from the earlier position; wrap is then given the new one.
        r.updateState(c.direction, c.stateAt);
        double x = c.x;
        EXPECT_EQ(r.wrap(x, c.direction), c.wraps) << c.direction << " " << c.stateAt << " " << c.x;
        EXPECT_DOUBLE_EQ(x, c.after);
    }
}

TEST(LoopRegion, AJumpedOverRegionIsPassedAndDoesNotWrapLater)
{
    LoopRegion r = region(4, 8);
    r.updateState(0, 2.0);
    EXPECT_EQ(r.wrapState(), LoopRegion::WrapState::Approaching);
    double x = 9.0;
    EXPECT_FALSE(r.wrap(x, 0));
    // The refused wrap itself changes the state, which is why 8.5 does not wrap afterwards.
    EXPECT_EQ(r.wrapState(), LoopRegion::WrapState::Passed);
    x = 8.5;
    EXPECT_FALSE(r.wrap(x, 0));
    // Back inside, the next pass over the end wraps.
    x = 5.0;
    EXPECT_FALSE(r.wrap(x, 0));
    x = 8.5;
    EXPECT_TRUE(r.wrap(x, 0));
    EXPECT_DOUBLE_EQ(x, 4.5);
}

TEST(LoopRegion, NewOrInactiveRegionsNeverWrap)
{
    LoopRegion fresh;
    double x = 100.0;
    EXPECT_FALSE(fresh.wrap(x, 0));
    LoopRegion r = region(4, 8);
    r.active = false;
    // Position 5 is inside, so only the cleared active flag prevents the wrap.
    r.updateState(0, 5.0);
    EXPECT_FALSE(r.wrap(x, 0));
}

TEST(LoopRegion, ContainsDependsOnDirection)
{
    // The boundary playback leaves over is outside: forward holds 4 but not 8, reverse 8 but not
    // 4.
    const LoopRegion r = region(4, 8);
    EXPECT_FALSE(r.contains(8, 0));
    EXPECT_TRUE(r.contains(8, 1));
    EXPECT_TRUE(r.contains(4, 0));
    EXPECT_FALSE(r.contains(4, 1));
    EXPECT_FALSE(LoopRegion().containsIfComplete(0, 0));
}

TEST(LoopRegion, BadBoundariesThrowTheirTexts)
{
    LoopRegion r;
    try {
        r.set(8, 4);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "LoopRegion start > end !!!!");
    }
    EXPECT_FALSE(r.hasStart);
    EXPECT_FALSE(LoopRegion::canSet(8, 4));
    EXPECT_FALSE(LoopRegion::canSet(std::nan(""), 4));
    EXPECT_TRUE(LoopRegion::canSet(4, 4));

    // Writing the field directly goes around the check in set, so validate has to find the NaN,
    // even with hasStart still false.
    r.start = std::numeric_limits<double>::quiet_NaN();
    try {
        r.validate();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "LoopRegion start broken: nan");
    }
    // A reversed pair set field by field is repaired.
    LoopRegion swapped;
    swapped.start = 8;
    swapped.end = 4;
    swapped.hasStart = swapped.hasEnd = true;
    swapped.validate();
    EXPECT_EQ(swapped.start, 4);
    EXPECT_EQ(swapped.end, 8);
}

TEST(LoopRegion, LengthMultiples)
{
    EXPECT_TRUE(region(4, 8).isLengthMultipleOf(0.25));
    // A length of 0.1 is less than one step of 0.25; a region without boundaries passes.
    EXPECT_FALSE(region(4, 4.1).isLengthMultipleOf(0.25));
    EXPECT_TRUE(LoopRegion().isLengthMultipleOf(0.25));
}

TEST(LoopRegion, RollRegionWrapsWithoutState)
{
    veyDj::LoopRollRegion roll;
    roll.set(4, 5);
    roll.active = true;
    // No updateState call comes first: the length of 1 is added or taken off by position and
    // direction alone.
    double x = 3.5;
    EXPECT_TRUE(roll.wrap(x, 1));
    EXPECT_DOUBLE_EQ(x, 4.5);
    x = 5.25;
    EXPECT_TRUE(roll.wrap(x, 0));
    EXPECT_DOUBLE_EQ(x, 4.25);
}

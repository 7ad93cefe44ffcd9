// The slider's track geometry: normalized values of points, pointers moved
// onto horizontal, vertical and diagonal tracks, the page step of a track
// click, and a track of no length.

#include "QFFramework/Controls/Slider.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace QF;

TEST(SliderGeometry, PointsOnTheTrack)
{
    const PointT<double> s(10, 50), e(137, 50); // horizontal, 127 long
    EXPECT_DOUBLE_EQ(SliderPointToNormalized({10, 50}, s, e), 0);
    EXPECT_DOUBLE_EQ(SliderPointToNormalized({137, 50}, s, e), 1);
    EXPECT_DOUBLE_EQ(SliderPointToNormalized({10, 177}, s, e), 1) << "distance from the start, no projection";

    struct Row
    {
        PointT<double> start, end, thumb;
        PointT<int> pointer, expect;
    };
    const Row rows[] = {
        {{10, 50}, {137, 50}, {40, 50}, {60, 80}, {60, 50}},   // horizontal: the thumb's y
        {{10, 50}, {137, 50}, {40, 45}, {300, 80}, {137, 50}}, // held inside the track's box
        {{20, 10}, {20, 110}, {17.9, 40}, {60, 70}, {20, 70}}, // vertical: x clamped to the track
        {{0, 0}, {100, 100}, {0, 0}, {100, 0}, {50, 50}},      // diagonal: the perpendicular foot
        {{0, 100}, {100, 0}, {0, 0}, {0, 0}, {50, 50}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.pointer.x << "," << r.pointer.y);
        const PointT<int> got = ConstrainSliderPoint(r.pointer, r.start, r.end, r.thumb);
        EXPECT_EQ(got.x, r.expect.x);
        EXPECT_EQ(got.y, r.expect.y);
    }
}

TEST(SliderGeometry, TrackClickStepsOnePageTowardsThePointNeverPast)
{
    // Range 0..127 with a page of 0.1: 12.7 units a click.
    EXPECT_DOUBLE_EQ(SliderStepTarget(false, 0.5, 0.9, 0.1), 0.6);
    EXPECT_DOUBLE_EQ(SliderStepTarget(false, 0.5, 0.55, 0.1), 0.55) << "not past the point";
    EXPECT_DOUBLE_EQ(SliderStepTarget(true, 0.5, 0.1, 0.1), 0.4);
    EXPECT_DOUBLE_EQ(SliderStepTarget(true, 0.5, 0.45, 0.1), 0.45);
}

TEST(SliderGeometry, CoincidentMarkersGiveNoNaN)
{
    const PointT<double> m(30, 30);
    EXPECT_EQ(SliderPointToNormalized({50, 50}, m, m), 0);
    const PointT<int> got = ConstrainSliderPoint({80, 90}, m, m, {30, 30});
    EXPECT_EQ(got.x, 30);
    EXPECT_EQ(got.y, 30);
}

} // namespace

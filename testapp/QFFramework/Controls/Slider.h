#pragma once

// The slider's track geometry, ahead of the control itself: where a pointer
// lands on the track between the thumbStart and thumbEnd markers, the
// normalized value of a point, and the page step of a click on the track.
// Coincident markers (a track of no length) never divide by zero.

#include "Utilities/Graphics/Geometry.h"

namespace QF {

// |p − start| / |end − start| (Euclidean; no projection, no clamping); 0 on
// a track of no length.
double SliderPointToNormalized(const PointT<double>& point, const PointT<double>& start,
                               const PointT<double>& end);

// The pointer (already less the grab offset) moved onto the track: a
// vertical track keeps the thumb's x, a horizontal one its y, a diagonal one
// takes the perpendicular foot; then held inside the track's bounding box.
// start and end are the markers' unrounded positions.
PointT<int> ConstrainSliderPoint(const PointT<int>& pointer, const PointT<double>& start,
                                 const PointT<double>& end, const PointT<double>& thumb);

// A click's target value: one page step from value towards the clicked
// point's value clicked, never past it. thumbIsFarther: the thumb lies
// farther from the start than the click.
double SliderStepTarget(bool thumbIsFarther, double value, double clicked, double pageStep);

} // namespace QF

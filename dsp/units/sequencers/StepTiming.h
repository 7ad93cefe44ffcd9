#pragma once

#include "dsp/units/blocks/Groove.h"

#include <cmath>
#include <cstdint>

// Frames to a due time; a hair above the product, so that a step on the grid lands on its
// sample whatever rounding the running position has gathered.
inline int32_t framesFor(double frames)
{
    return static_cast<int32_t>(frames + 1e-4);
}

// Steps keep time order; an edit moves one at most a little, so an insertion pass suffices
// (and it neither allocates nor reorders steps at the same position).
template <class Step> void sortByPosition(Step* steps, int count)
{
    for (int i = 1; i < count; ++i) {
        const Step s = steps[i];
        int k = i;
        while (k > 0 && steps[k - 1].position > s.position) {
            steps[k] = steps[k - 1];
            --k;
        }
        steps[k] = s;
    }
}

// 0 on the half-beat grid, -1 nearer the straight grid of eighths, 1 nearer triplets.
inline int classifyStepGrid(double x)
{
    if (std::fabs(x - 0.5 * static_cast<int>((x + 0.25) * 2.0)) < 0.1)
        return 0;
    const double triplet = std::fabs(x - (1.0 / 6.0) * static_cast<int>((x + 1.0 / 12.0) * 6.0));
    const double straight = std::fabs(x - 0.125 * static_cast<int>((x + 0.0625) * 8.0));
    return triplet >= straight ? -1 : 1;
}

// The closest two steps come, counting the gap from the last one to its bar's end.
template <class Step> double tightestGap(const Step* steps, int count)
{
    if (count <= 0)
        return 4.0;
    double gap = x7PositiveMod(16.0 - steps[count - 1].position, 4.0);
    for (int i = 1; i < count; ++i)
        gap = std::fmin(gap, double(steps[i].position) - double(steps[i - 1].position));
    return gap;
}

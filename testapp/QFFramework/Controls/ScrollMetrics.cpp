/*
 * Turns content and client sizes into scroll bar settings, and a thumb position into a value, with
 * functions that share no state. Which bars are shown has to be settled first, since a bar shrinks
 * the visible size the step functions take.
 */
#include "QFFramework/Controls/ScrollMetrics.h"

#include <algorithm>
#include <cmath>

namespace QF {

ScrollbarNeeds NeedScrollbars(double extentW, double extentH, double fullW, double fullH,
                              double verticalBarWidth, double horizontalBarHeight)
{
    ScrollbarNeeds needs;
    needs.vertical = extentH > fullH;
    needs.horizontal = extentW > fullW - (needs.vertical ? verticalBarWidth : 0);
    // Content of 110 by 95 in 100 by 100 with bars of 10 needs the horizontal bar; that leaves a
    // height of 90, so the vertical one appears too.
    if (needs.horizontal && !needs.vertical)
        needs.vertical = extentH > fullH - horizontalBarHeight;
    return needs;
}

ScrollbarSteps PixelModeSteps(double extent, double visible)
{
    ScrollbarSteps steps;
    if (extent > visible) {
        steps.thumb = static_cast<float>(visible) / static_cast<float>(extent);
        steps.page = std::min(
            1.0f, std::max(0.0f, static_cast<float>(visible) / static_cast<float>(extent - visible)));
    }
    steps.rangeMax = extent - visible;
    steps.line = steps.page / 10.0f;
    return steps;
}

bool IsLineMode(int stepMode, double lineSize)
{
    // Any mode but pixels counts lines, which need a size.
    return stepMode != 0 && lineSize > 0;
}

ScrollbarSteps LineModeSteps(double extent, double visible, double lineSize)
{
    if (!(lineSize > 0))
        return PixelModeSteps(extent, visible);
    const int total = static_cast<int>(extent / lineSize);
    const int shown = static_cast<int>(visible / lineSize);
    ScrollbarSteps steps;
    steps.line = shown < total ? 1.0f / static_cast<float>(total - shown) : 1.0f;
    steps.page = std::min(static_cast<float>(shown) * steps.line, 1.0f);
    steps.thumb = shown < total ? static_cast<float>(shown) / static_cast<float>(total) : 1.0f;
    steps.rangeMax = shown < total ? total - shown : 0;
    return steps;
}

double ValueFromThumb(double thumbPosition, double channelStart, double channelEnd, double thumbLength)
{
    const double travel = channelEnd - channelStart - thumbLength;
    if (!(travel > 0))
        return 0;
    // The result is not clamped: a thumb outside the channel gives a value outside 0 to 1.
    return (thumbPosition - channelStart) / travel;
}

} // namespace QF

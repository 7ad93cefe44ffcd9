#pragma once

// The arithmetic of scrolling, kept apart from the scroll view and scroll
// bar controls so that every rule is checked on plain numbers: which bars a
// content needs, the bars' value range, thumb, page and line steps in pixel
// and line mode, and a bar's value from its thumb. A bad skin (line size 0,
// no thumb travel) never divides by zero.

namespace QF {

struct ScrollbarNeeds
{
    bool vertical = false;
    bool horizontal = false;
};

// Content of extent (w, h) in a client area of (fullW, fullH) without bars:
// strictly larger content needs a bar; the horizontal bar's height may make
// the vertical one necessary.
ScrollbarNeeds NeedScrollbars(double extentW, double extentH, double fullW, double fullH,
                              double verticalBarWidth, double horizontalBarHeight);

struct ScrollbarSteps
{
    double rangeMax = 0; // the value range is 0 .. rangeMax
    float thumb = 1;     // thumb length as a share of the channel
    float page = 1;      // normalized page step
    float line = 1;      // normalized line step
};

// Pixel mode: extent e, visible v (pixels along the axis).
ScrollbarSteps PixelModeSteps(double extent, double visible);
// Line mode with lines of lineSize pixels; the range counts lines. A line
// size of 0 or less falls back to pixel mode.
ScrollbarSteps LineModeSteps(double extent, double visible, double lineSize);
bool IsLineMode(int stepMode, double lineSize);

// A bar's normalized value from its thumb position along the channel; 0 when
// the thumb fills the channel (no travel).
double ValueFromThumb(double thumbPosition, double channelStart, double channelEnd, double thumbLength);

} // namespace QF

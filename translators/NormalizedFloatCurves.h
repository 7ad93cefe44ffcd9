#pragma once

#include <QString>

#include <cstdint>

// The display mappings of normalized-float values: the curve type of a value relates its
// position (0..1) to the number shown (dB, ms, a ratio, a plain number). All arithmetic is in
// single precision unless a curve needs double, so texts match across the system.
namespace NormalizedFloatCurve {

enum Type : int32_t
{
    Linear = 0,
    Bipolar = 1,         // minimum at 0, display 0 at 0.5, maximum at 1
    Decibel = 2,         // the position is a linear gain, shown in dB
    Ratio = 3,           // linear; shown as a two-sided ratio
    BipolarSquare = 4,   // square law around 0 between -maximum and +maximum; shown in ms
    Square = 5,          // square law between minimum and maximum
    Logarithmic = 6,     // exponential display between minimum and maximum, both > 0
    ExponentialGain = 7, // 0 to about +12 dB, unity gain at 0.7
    RelativeDecibel = 8, // dB below the maximum
    FaderGain = 9,       // linear gain below a knee at -14 dB, dB-linear above
};

// Display to position; always within [0, 1] (NaN and negatives give 0).
float normalize(int32_t curve, float x, float minimum, float maximum);
// Position to display, without grid rounding; the position is not clamped.
float unnormalize(int32_t curve, float n, float minimum, float maximum);
// The nearest multiple of the grid (no change for a grid of 0 or less, or for a number that
// has no nearest multiple in range).
float snapToGrid(float x, float grid);

// True when a display format reads at most one floating-point number and nothing else, so that
// printing it cannot touch memory beyond its one argument.
bool isSafeFormat(const char* format);
// printf of one number; the decimal point of the default locale replaces every ".". A format
// that is not safe prints the number with "%.2f".
QString formatNumber(const char* format, double number);
// Text typed by the user: "," and "." are both taken as the decimal separator. False when the
// text is not a number (units are not stripped).
bool parseNumber(const QString& text, double& number);

} // namespace NormalizedFloatCurve

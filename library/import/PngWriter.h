#pragma once

#include <cstdint>
#include <vector>

class QImage;

// Writes a picture as an 8-bit PNG (grey, RGB or RGBA, whichever holds its pixels) at zlib's
// strongest level. The rows are filtered as libpng chooses its filters; a large picture's
// compressed stream is made in horizontal bands on several threads, each band primed with
// the window before it, so that the strongest level costs a fraction of its single-stream
// time at nearly the same size. False, leaving out as it was, for a null picture or when
// zlib fails.
bool writePng(const QImage& image, std::vector<uint8_t>& out);

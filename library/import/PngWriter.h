#pragma once

#include <cstdint>
#include <vector>

class QImage;

// Writes a picture as an 8-bit PNG (grey, RGB or RGBA, whichever holds its pixels). The rows
// are filtered as libpng chooses its filters and deflated by libdeflate at the platform
// writer's strongest level, which gives its sizes at a third of its CPU time on one thread.
// False, leaving out as it was, for a null picture or when the compressor cannot be had.
bool writePng(const QImage& image, std::vector<uint8_t>& out);

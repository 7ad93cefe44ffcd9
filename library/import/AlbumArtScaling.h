#pragma once

#include <cstdint>
#include <vector>

// Embedded pictures are stored no larger than 256 x 256: a picture larger on both sides is
// scaled to fit, keeping its shape, and stored as PNG. True when the bytes are a picture
// (scaled or not); false, leaving them as they are, when they are empty or no picture.
bool scaleAlbumArt(std::vector<uint8_t>& bytes);

#pragma once

// The two pixel kernels of a waveform tile: the band rows built from the waveform entries, and
// the blend that paints the three bands into the tile canvas.

#include "engine/deck/util/NormExponential.h"

#include <array>
#include <cstdint>

class QImage;

namespace waveform {

using BandCurves = std::array<veyInOutCurves::NormExponentialLookUp<100>, 4>;

// Colour pairs of the three bands (low, mid, high): the height colour, then the colour-mix colour,
// each as red, green, blue, alpha bytes.
struct BandColourPairs
{
    uint8_t pair[3][2][4];
};

// Fills the heights row and the colour-mix row (both Format_ARGB32, one pixel high) of the tile
// with the given key: pixel i shows entry key + (tileStride - pixelPerTileTexture) / 2 + i,
// entries below 0 read entry 0, pixels past the data stay transparent black. factors holds one
// normalisation factor per entry byte.
void fillBandRows(int key, int entryCount, const uint8_t* entries, const float factors[6], int tileStride,
                  int pixelPerTileTexture, const BandCurves& curves, QImage& heights, QImage& colourMix);

// Normalisation factor of one entry byte from its stored maximum byte: a zero maximum (the band
// holds nothing) leaves the band as it is instead of dividing by zero.
float normalisationFactor(uint8_t maximum);

// The row threshold of canvas row r of a canvas with the given rows: high at the edges, 0 in
// the middle, so the bands are mirrored about the centre line.
int rowThreshold(int row, int rows);

// Paints the canvas (width x rows 32-bit ARGB pixels, rows packed) from the two scaled rows.
// Uses the processor's vector unit where there is one; the results are those of the scalar form.
void blendTileBands(uint32_t* canvas, const uint32_t* heights, const uint32_t* colourMix,
                    const BandColourPairs& pairs, int width, int rows);
// The one-pixel-at-a-time reference of the same blend.
void blendTileBandsScalar(uint32_t* canvas, const uint32_t* heights, const uint32_t* colourMix,
                          const BandColourPairs& pairs, int width, int rows);

} // namespace waveform

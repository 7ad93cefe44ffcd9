/*
 * Renders waveform tiles made of three overlaid frequency bands. fillBandRows() turns six-byte
 * entries into two one-row images, one with the band heights and one with the colour mix, passing
 * each byte through a cached table of normalisation and curves. blendTileBands() then expands
 * those rows into a full canvas: rowThreshold() gives each row the height a band must exceed to be
 * visible there, and the visible bands are laid over each other. The SSE2 and scalar paths use the
 * same truncating integer steps, so a change to one has to be made in the other.
 */
#include "gui/waveform/TileBands.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace waveform {

namespace {

// QColor::fromRgbF's rounding to 16 bits, then its 8-bit channel.
inline uint32_t colourByte(float v)
{
    // Truncates after the 16-bit rounding: 0.5 becomes 32768 and then 128, and 1.0 becomes 65535
    // and then 255.
    return uint32_t(qRound(double(v) * 65535.0)) >> 8;
}

// Caps the upper end only. NaN fails the comparison and comes out as 1.
inline float clampOne(float v)
{
    return v < 1.0f ? v : 1.0f;
}

// One band's colour: C[c] = ((255 - f) * X[c]) >> 8 plus (f * Y[c]) >> 8, modulo 256.
inline void bandColour(uint32_t f, const uint8_t (&pair)[2][4], uint32_t (&out)[4])
{
    // The two products are shifted separately, before the addition, so the result falls slightly
    // short: f = 255 with Y = 200 gives 51000 >> 8 = 199. The sum cannot exceed 254.
    for (int c = 0; c < 4; ++c)
        out[c] = ((((255u - f) * pair[0][c]) >> 8) + ((f * pair[1][c]) >> 8)) & 255u;
}

inline uint32_t blendPixel(uint32_t heightPixel, uint32_t mixPixel, int threshold,
                           const BandColourPairs& pairs)
{
    // red = high, green = mid, blue = low, in both rows.
    const uint32_t h[3] = {heightPixel & 255u, (heightPixel >> 8) & 255u, (heightPixel >> 16) & 255u};
    const uint32_t f[3] = {mixPixel & 255u, (mixPixel >> 8) & 255u, (mixPixel >> 16) & 255u};
    uint32_t colour[3][4];
    uint32_t m[3];
    for (int b = 0; b < 3; ++b) {
        bandColour(f[b], pairs.pair[b], colour[b]);
        // The comparison is strict, so a height of 0 stays hidden even where the threshold is 0. A
        // visible band contributes its mixed alpha, a hidden one nothing.
        m[b] = int(h[b]) > threshold ? colour[b][3] : 0u;
    }
    // High covers mid, and both cover low. k is what they leave for low, (256 - mid) * (256 -
    // high) / 256 rounded down, so the unsigned sum cannot wrap below zero. With both hidden it is
    // 256, cut to 255; with both at 254 it is 252 + 1 + 255 - 508 = 0 and low disappears.
    const uint32_t k = std::min(255u, ((m[1] * m[2]) >> 8) + 1u + 255u - m[1] - m[2]);
    const uint32_t wLow = (k * m[0]) >> 8;
    const uint32_t wMid = (m[1] * (255u - m[2])) >> 8;
    const uint32_t wHigh = m[2];
    uint32_t out[4];
    for (int c = 0; c < 4; ++c)
        out[c] =
            (((wLow * colour[0][c]) >> 8) + ((wMid * colour[1][c]) >> 8) + ((wHigh * colour[2][c]) >> 8)) &
            255u;
    return (out[3] << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
}

} // namespace

float normalisationFactor(uint8_t maximum)
{
    // Scales the loudest byte to 1: a maximum of 51 gives 5, and 51 / 255 * 5 = 1. A maximum of 0
    // gives 1 to avoid dividing by zero.
    return maximum == 0 ? 1.0f : 1.0f / (float(maximum) / 255.0f);
}

namespace {

// The output byte of every possible input byte of the six entry bytes: each pixel then costs six
// table reads. Kept per thread for the last factors and curves, which stay the same for a track.
struct ByteTables
{
    // Identifies the curves by address, not by content: a BandCurves object changed in place would
    // still get the old tables.
    const BandCurves* curves = nullptr;
    float factors[6] = {};
    uint8_t out[6][256] = {};
};

// Channels 0 to 2 are the low, mid and high heights, 3 to 5 the mixes in the same order. The low
// band's two channels stay linear; the other four go through curves 0 to 3. With factor 1, byte 51
// on a linear channel gives 0.2, then 13107 >> 8 = 51 again.
uint32_t bandByte(int channel, uint8_t byte, const float factors[6], const BandCurves& curves)
{
    const float v = float(byte) / 255.0f * factors[channel];
    switch (channel) {
    case 1:
        return colourByte(clampOne(curves[0].value(v)));
    case 2:
        return colourByte(clampOne(curves[1].value(v)));
    case 4:
        return colourByte(clampOne(curves[2].value(v)));
    case 5:
        return colourByte(clampOne(curves[3].value(v)));
    default:
        return colourByte(clampOne(v));
    }
}

const ByteTables& byteTables(const float factors[6], const BandCurves& curves)
{
    // One table per thread needs no lock, but the returned reference is overwritten by this
    // thread's next call with other factors or curves.
    thread_local ByteTables tables;
    thread_local bool filled = false;
    if (filled && tables.curves == &curves &&
        std::memcmp(tables.factors, factors, sizeof tables.factors) == 0)
        return tables;
    tables.curves = &curves;
    std::memcpy(tables.factors, factors, sizeof tables.factors);
    for (int channel = 0; channel < 6; ++channel)
        for (int byte = 0; byte < 256; ++byte)
            tables.out[channel][byte] = uint8_t(bandByte(channel, uint8_t(byte), factors, curves));
    filled = true;
    return tables;
}

} // namespace

void fillBandRows(int key, int entryCount, const uint8_t* entries, const float factors[6], int tileStride,
                  int pixelPerTileTexture, const BandCurves& curves, QImage& heights, QImage& colourMix)
{
    // Cleared before the early return, so null entries or a tile beyond the data leave zero
    // heights, which no row threshold lets through.
    heights.fill(0u);
    colourMix.fill(0u);
    // The margin on each side of the stride that is not drawn. With stride 272 and 256 pixels it
    // is 8. For key 1000 and 1200 entries, last is min(264, 200) = 200, so 192 pixels are filled
    // from entries 1008 to 1199 and the other 64 stay zero.
    const int m = (tileStride - pixelPerTileTexture) / 2;
    const int last = std::min(tileStride - m, entryCount - key);
    if (m >= last || entries == nullptr)
        return;
    // Bounded by the width of heights alone, so colourMix must be at least as wide. Both images
    // must hold 32-bit pixels.
    const int count = std::min(last - m, heights.width());
    const ByteTables& t = byteTables(factors, curves);
    auto* heightRow = reinterpret_cast<uint32_t*>(heights.scanLine(0));
    auto* mixRow = reinterpret_cast<uint32_t*>(colourMix.scanLine(0));
    for (int i = 0; i < count; ++i) {
        // Positions before the start of the track, from a negative key, repeat entry 0.
        const uint8_t* e = entries + size_t(std::max(key + m + i, 0)) * 6;
        // red = high, green = mid, blue = low.
        heightRow[i] =
            0xff000000u | (uint32_t(t.out[2][e[2]]) << 16) | (uint32_t(t.out[1][e[1]]) << 8) | t.out[0][e[0]];
        mixRow[i] =
            0xff000000u | (uint32_t(t.out[5][e[5]]) << 16) | (uint32_t(t.out[4][e[4]]) << 8) | t.out[3][e[3]];
    }
}

int rowThreshold(int row, int rows)
{
    // Folds the rows around the middle so the waveform is mirrored: four rows give thresholds 255,
    // 127, 0 and 127. A height of 200 is then visible in rows 1 to 3. rows must not be 0.
    const float q = 1.0f / float(rows);
    const int n = rows - row;
    const float x = float(n) * q;
    float d = x - 0.5f;
    d = d + d;
    return int(std::fabs(d) * 255.0f);
}

void blendTileBandsScalar(uint32_t* canvas, const uint32_t* heights, const uint32_t* colourMix,
                          const BandColourPairs& pairs, int width, int rows)
{
    // The same two source rows serve the whole canvas, and only the threshold changes from row to
    // row. Canvas rows follow each other without padding.
    for (int r = 0; r < rows; ++r) {
        const int t = rowThreshold(r, rows);
        uint32_t* line = canvas + size_t(r) * size_t(width);
        for (int x = 0; x < width; ++x)
            line[x] = blendPixel(heights[x], colourMix[x], t, pairs);
    }
}

#if defined(__SSE2__)

namespace {

// The parts of a pixel that do not depend on the row, eight pixels per block, in 16-bit lanes:
// the three heights, the three band colours' four channels.
struct ColumnBlock
{
    __m128i height[3];
    __m128i colour[3][4];
};

// The shift must be the logical one: 255 * 255 = 65025 would be negative as a signed lane, and an
// arithmetic shift would carry the sign down.
inline __m128i mul8(__m128i a, __m128i b)
{
    // Both factors are at most 255, so the 16-bit product is exact.
    return _mm_srli_epi16(_mm_mullo_epi16(a, b), 8);
}

} // namespace

void blendTileBands(uint32_t* canvas, const uint32_t* heights, const uint32_t* colourMix,
                    const BandColourPairs& pairs, int width, int rows)
{
    // Whole blocks of eight; a width of 20 gives two blocks and leaves pixels 16 to 19 to the
    // scalar tail.
    const int blocks = width / 8;
    std::vector<ColumnBlock> columns(size_t(blocks > 0 ? blocks : 0));
    const __m128i ff = _mm_set1_epi16(255);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i zero = _mm_setzero_si128();
    // Colour mixing does not depend on the row, so it is done once per column here instead of once
    // per pixel below.
    for (int bl = 0; bl < blocks; ++bl) {
        const __m128i* hp = reinterpret_cast<const __m128i*>(heights + bl * 8);
        const __m128i* fp = reinterpret_cast<const __m128i*>(colourMix + bl * 8);
        const __m128i h0 = _mm_loadu_si128(hp), h1 = _mm_loadu_si128(hp + 1);
        const __m128i f0 = _mm_loadu_si128(fp), f1 = _mm_loadu_si128(fp + 1);
        ColumnBlock& col = columns[size_t(bl)];
        for (int b = 0; b < 3; ++b) {
            // Byte b of every pixel: blue (low), green (mid), red (high).
            const int shift = 8 * b;
            // The mask isolates one byte per pixel first; values up to 255 then pass through the
            // signed saturating pack unchanged.
            const __m128i hb = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(h0, shift), _mm_set1_epi32(255)),
                                               _mm_and_si128(_mm_srli_epi32(h1, shift), _mm_set1_epi32(255)));
            const __m128i fb = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(f0, shift), _mm_set1_epi32(255)),
                                               _mm_and_si128(_mm_srli_epi32(f1, shift), _mm_set1_epi32(255)));
            col.height[b] = hb;
            const __m128i inv = _mm_sub_epi16(ff, fb);
            for (int c = 0; c < 4; ++c) {
                const __m128i x = _mm_set1_epi16(pairs.pair[b][0][c]);
                const __m128i y = _mm_set1_epi16(pairs.pair[b][1][c]);
                col.colour[b][c] = _mm_and_si128(_mm_add_epi16(mul8(inv, x), mul8(fb, y)), ff);
            }
        }
    }
    for (int r = 0; r < rows; ++r) {
        const int t = rowThreshold(r, rows);
        // Thresholds and heights are at most 255, so the signed 16-bit comparison orders them
        // correctly.
        const __m128i tv = _mm_set1_epi16(short(t));
        uint32_t* line = canvas + size_t(r) * size_t(width);
        for (int bl = 0; bl < blocks; ++bl) {
            const ColumnBlock& col = columns[size_t(bl)];
            // The comparison yields all ones or all zeros, so the AND keeps the band's alpha or
            // clears it, as the conditional in blendPixel() does.
            const __m128i mLow = _mm_and_si128(_mm_cmpgt_epi16(col.height[0], tv), col.colour[0][3]);
            const __m128i mMid = _mm_and_si128(_mm_cmpgt_epi16(col.height[1], tv), col.colour[1][3]);
            const __m128i mHigh = _mm_and_si128(_mm_cmpgt_epi16(col.height[2], tv), col.colour[2][3]);
            // k = min(255, (mid * high >> 8) + 1 + 255 - mid - high); never below 0.
            __m128i k = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(mul8(mMid, mHigh), one), ff),
                                      _mm_add_epi16(mMid, mHigh));
            k = _mm_min_epi16(k, ff);
            const __m128i wLow = mul8(k, mLow);
            const __m128i wMid = mul8(mMid, _mm_sub_epi16(ff, mHigh));
            const __m128i wHigh = mHigh;
            __m128i out[4];
            for (int c = 0; c < 4; ++c)
                out[c] = _mm_and_si128(
                    _mm_add_epi16(_mm_add_epi16(mul8(wLow, col.colour[0][c]), mul8(wMid, col.colour[1][c])),
                                  mul8(wHigh, col.colour[2][c])),
                    ff);
            // Byte order in memory: blue, green, red, alpha.
            const __m128i bg = _mm_or_si128(out[2], _mm_slli_epi16(out[1], 8));
            const __m128i ra = _mm_or_si128(out[0], _mm_slli_epi16(out[3], 8));
            __m128i* dst = reinterpret_cast<__m128i*>(line + bl * 8);
            // Interleaving the blue-green and red-alpha words rebuilds 32-bit pixels, the low half
            // holding pixels 0 to 3 and the high half 4 to 7.
            _mm_storeu_si128(dst, _mm_unpacklo_epi16(bg, ra));
            _mm_storeu_si128(dst + 1, _mm_unpackhi_epi16(bg, ra));
        }
        (void)zero;
        // Handles the columns past the last full block, or the whole row when width is below 8.
        for (int x = blocks * 8; x < width; ++x)
            line[x] = blendPixel(heights[x], colourMix[x], t, pairs);
    }
}

#else

// Without SSE2 the scalar loop does the whole canvas, so callers use the same function either way.
void blendTileBands(uint32_t* canvas, const uint32_t* heights, const uint32_t* colourMix,
                    const BandColourPairs& pairs, int width, int rows)
{
    blendTileBandsScalar(canvas, heights, colourMix, pairs, width, rows);
}

#endif

} // namespace waveform

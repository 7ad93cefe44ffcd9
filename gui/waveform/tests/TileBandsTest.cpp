#include "gui/waveform/TileBands.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using waveform::BandColourPairs;

BandColourPairs pairsFrom(std::mt19937& random)
{
    BandColourPairs p{};
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& band : p.pair)
        for (auto& side : band)
            for (auto& c : side)
                c = uint8_t(byte(random));
    return p;
}

TEST(TileBands, RowThresholdsMirrorAboutTheCentre)
{
    struct Case
    {
        int row, rows, threshold;
    } const cases[] = {
        {0, 300, 255}, {1, 300, 253}, {150, 300, 0}, {299, 300, 253}, {0, 41, 254}, {0, 1, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "/" << c.rows);
        EXPECT_EQ(waveform::rowThreshold(c.row, c.rows), c.threshold);
    }
}

// The vector kernel must give the scalar integer results bit for bit, at every width (with and
// without a remainder of the eight-pixel steps) and never write outside the canvas.
TEST(TileBands, VectorKernelMatchesScalarBitForBit)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<uint32_t> pixel;
    for (int width : {1, 7, 8, 9, 31, 64, 77, 3072}) {
        const int rows = width == 3072 ? 12 : 41;
        std::vector<uint32_t> heights(static_cast<size_t>(width)), mix(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x) {
            heights[size_t(x)] = pixel(random);
            mix[size_t(x)] = pixel(random);
        }
        // Edge heights too: never lit, always lit.
        heights[0] = 0x00000000u;
        if (width > 1)
            heights[1] = 0xffffffffu;
        const BandColourPairs pairs = pairsFrom(random);
        const size_t size = size_t(width) * size_t(rows);
        std::vector<uint32_t> vectorCanvas(size + 8, 0xdeadbeefu), scalarCanvas(size, 0u);
        waveform::blendTileBands(vectorCanvas.data(), heights.data(), mix.data(), pairs, width, rows);
        waveform::blendTileBandsScalar(scalarCanvas.data(), heights.data(), mix.data(), pairs, width, rows);
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(vectorCanvas[i], scalarCanvas[i]) << "width " << width << " pixel " << i;
        for (size_t i = size; i < size + 8; ++i)
            EXPECT_EQ(vectorCanvas[i], 0xdeadbeefu) << "written past the canvas";
    }
}

TEST(TileBands, LitBandsAndTransparentPixels)
{
    BandColourPairs pairs{};
    for (auto& band : pairs.pair)
        for (auto& side : band)
            for (auto& c : side)
                c = 255;
    const int rows = 300;
    struct Case
    {
        const char* name;
        uint32_t height;
        int row;
        uint32_t expected;
    } const cases[] = {
        // Height 0 is never lit: all coverages 0 give transparent black.
        {"height 0 mid row", 0x00000000u, 150, 0x00000000u},
        {"height 0 top row", 0x00000000u, 0, 0x00000000u},
        // Height 255 is lit on every row below threshold 255: only the top row stays dark.
        {"low 255 top row", 0x000000ffu, 0, 0x00000000u},
        // Colours of 254 (255 x 255 >> 8): low alone is weighted by k = 255, high drawn as it is.
        {"low 255 second row", 0x000000ffu, 1, 0xfbfbfbfbu},
        {"low 255 last row", 0x000000ffu, 299, 0xfbfbfbfbu},
        {"high 128 centre", 0x00800000u, 150, 0xfcfcfcfcu},
        {"high 128 near the edge", 0x00800000u, 10, 0x00000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> canvas(size_t(rows) * 8);
        std::vector<uint32_t> heights(8, c.height), mix(8, 0u);
        waveform::blendTileBands(canvas.data(), heights.data(), mix.data(), pairs, 8, rows);
        EXPECT_EQ(canvas[size_t(c.row) * 8], c.expected);
    }
}

class BandRows : public ::testing::Test
{
protected:
    waveform::BandCurves curves = veyInOutCurves::waveformCurves();
    QImage heights{1024, 1, QImage::Format_ARGB32};
    QImage mix{1024, 1, QImage::Format_ARGB32};
    const float ones[6] = {1, 1, 1, 1, 1, 1};

    uint32_t heightAt(int x) const { return reinterpret_cast<const uint32_t*>(heights.constScanLine(0))[x]; }
    uint32_t mixAt(int x) const { return reinterpret_cast<const uint32_t*>(mix.constScanLine(0))[x]; }
};

TEST_F(BandRows, PixelsFollowTheEntriesAroundTheTile)
{
    // Entry i holds i in its low-height byte and 255 - i in its low colour byte.
    std::vector<uint8_t> entries;
    const int n = 200;
    for (int i = 0; i < n; ++i) {
        const uint8_t e[6] = {uint8_t(i), 0, 0, uint8_t(255 - i), 0, 0};
        entries.insert(entries.end(), e, e + 6);
    }
    waveform::fillBandRows(0, n, entries.data(), ones, 976, 1024, curves, heights, mix);
    // Key 0: pixel i shows entry i - 24; below 0 reads entry 0.
    EXPECT_EQ(qBlue(heightAt(0)), 0);
    EXPECT_EQ(qBlue(heightAt(24)), 0);
    EXPECT_EQ(qBlue(heightAt(25)), 1);
    EXPECT_EQ(qBlue(heightAt(124)), 100);
    EXPECT_EQ(qBlue(mixAt(124)), 155);
    EXPECT_EQ(qAlpha(heightAt(124)), 255);
    // Past the end of the data: transparent black.
    EXPECT_EQ(heightAt(n + 24), 0u);
    EXPECT_EQ(mixAt(1023), 0u);

    waveform::fillBandRows(100, n, entries.data(), ones, 976, 1024, curves, heights, mix);
    EXPECT_EQ(qBlue(heightAt(0)), 76);
    EXPECT_EQ(heightAt(n - 100 + 24), 0u);
    // A key past the data leaves the whole tile transparent.
    waveform::fillBandRows(5000, n, entries.data(), ones, 976, 1024, curves, heights, mix);
    EXPECT_EQ(heightAt(0), 0u);
}

TEST_F(BandRows, CurvesShapeMidAndHighAndClampAtOne)
{
    const uint8_t e[6] = {255, 255, 255, 255, 255, 255};
    waveform::fillBandRows(24, 1, e, ones, 976, 1024, curves, heights, mix);
    // Full scale reads the last table entry; the curves' ranges above 1 are clamped.
    EXPECT_NEAR(curves[0].table[99], 1.1033162f, 1e-5f);
    EXPECT_EQ(heightAt(0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(heightAt(1), 0u);
    const uint8_t quiet[6] = {0, 0, 0, 0, 0, 0};
    waveform::fillBandRows(24, 1, quiet, ones, 976, 1024, curves, heights, mix);
    EXPECT_EQ(heightAt(0), qRgba(0, 0, 0, 255));
}

TEST_F(BandRows, ZeroMaximumAndNotANumberStayDark)
{
    EXPECT_EQ(waveform::normalisationFactor(0), 1.0f);
    EXPECT_FLOAT_EQ(waveform::normalisationFactor(51), 5.0f);
    EXPECT_EQ(curves[1].index(std::nanf("")), 0u);
    EXPECT_EQ(curves[1].index(-3.0f), 0u);
    EXPECT_EQ(curves[1].index(1.0f), 99u);
    EXPECT_EQ(curves[1].index(0.999f), 98u);
    const float nanFactors[6] = {1, std::nanf(""), std::nanf(""), 1, std::nanf(""), std::nanf("")};
    const uint8_t e[6] = {10, 10, 10, 10, 10, 10};
    waveform::fillBandRows(24, 1, e, nanFactors, 976, 1024, curves, heights, mix);
    EXPECT_EQ(qRed(heightAt(0)), 0);
    EXPECT_EQ(qGreen(heightAt(0)), 0);
}

TEST(WaveformCurves, TablesOfTheFourBands)
{
    const auto curves = veyInOutCurves::waveformCurves();
    EXPECT_NEAR(curves[0].curvature, 1.373611f, 1e-4f);
    EXPECT_NEAR(curves[1].curvature, 2.8646488f, 1e-4f);
    EXPECT_NEAR(curves[1].table[99], 1.2597953f, 1e-5f);
    for (const auto& c : curves) {
        EXPECT_EQ(c.table[0], 0.0f);
        EXPECT_NEAR(c.table[99], c.scale, c.scale * 1e-5f);
    }
    veyInOutCurves::NormExponential plain;
    plain.setShape(-1.0f);
    EXPECT_FLOAT_EQ(plain.curvature, 0.05f);
    plain.setShape(2.0f);
    EXPECT_FLOAT_EQ(plain.curvature, 50.0f);
    EXPECT_FLOAT_EQ(plain.value(0.0f), 0.0f);
    EXPECT_NEAR(plain.value(1.0f), 1.0f, 1e-5f);

    // A pair at 0 dB ends both tables at 1; each table keeps its own curvature.
    const veyInOutCurves::ExponentialCurvePair pair(0.0f, 0.0f, 1.5f, 0.0f);
    EXPECT_FLOAT_EQ(pair.first.curvature, 0.05f);
    EXPECT_FLOAT_EQ(pair.second.curvature, 50.0f);
    for (const auto* table : {&pair.first.table, &pair.second.table}) {
        EXPECT_EQ((*table)[0], 0.0f);
        EXPECT_NEAR((*table)[99], 1.0f, 1e-5f);
    }
}

} // namespace

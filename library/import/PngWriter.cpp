/*
 * Encodes a QImage as a complete PNG byte stream in memory. The pixels are first brought to one of
 * three plain layouts and packed into rows without padding; filterRows then puts a filter byte
 * before each row, and libdeflate compresses the whole as one zlib stream. That stream is cut into
 * IDAT chunks between the header and end chunks, with putChunk framing each of them. The result is
 * built in a local vector and handed to the caller as the last step, so an early return leaves the
 * caller's vector alone.
 */
#include "library/import/PngWriter.h"

#include <QImage>

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The strongest level of the platform's writer: libdeflate reaches its sizes at a fraction of
// zlib's time, on one thread.
constexpr int kLevel = 9;
// Beyond this the chunk lengths no longer fit; the caller keeps its own way.
constexpr std::size_t kLargestStream = std::size_t(1) << 30;
// Decoders join the data of consecutive IDAT chunks, so the stream may be cut at any byte; 2.5 MiB
// gives chunks of 1, 1 and 0.5 MiB.
constexpr std::size_t kLargestIdat = std::size_t(1) << 20;

// The values are PNG's own colour type numbers and go into the header as they are, so they must
// not be renumbered.
enum ColourType : uint8_t
{
    Grey = 0,
    Rgb = 2,
    Rgba = 6
};

// PNG integers are big-endian: 258 is written as 00 00 01 02.
void putUint32(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// The checksum covers the type and the data but not the length, so start is taken after the length
// is written.
void putChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, std::size_t size)
{
    putUint32(out, uint32_t(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size)
        out.insert(out.end(), data, data + size);
    putUint32(out, libdeflate_crc32(0, out.data() + start, size + 4));
}

// libpng's measure of a filtered row: the sum of its bytes taken as signed.
inline unsigned weight(uint8_t value)
{
    // 255 stands for -1 and weighs 1; 128 stands for -128 and weighs the most, 128.
    return value < 128 ? value : 256u - value;
}

// PNG's Paeth predictor from left, above and corner. Ties must go to a, then b, then c, or a
// decoder rebuilds other bytes. With 10, 20 and 15, p is 15, the distances are 5, 5 and 0, and the
// corner 15 is chosen.
inline uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Each row gets the filter whose output weighs least, earlier filters winning ties, as
// libpng's default choice does: the stored size then matches what the platform's writer made.
void filterRows(const std::vector<uint8_t>& raw, std::size_t rowBytes, std::size_t pixelBytes,
                std::size_t rows, std::vector<uint8_t>& out)
{
    out.resize(rows * (rowBytes + 1));
    const std::vector<uint8_t> zeros(rowBytes, 0);
    std::vector<uint8_t> candidates(5 * rowBytes);
    for (std::size_t y = 0; y < rows; ++y) {
        const uint8_t* row = raw.data() + y * rowBytes;
        // The format takes the row above the first one as all zeros.
        const uint8_t* prior = y ? row - rowBytes : zeros.data();
        uint8_t* none = candidates.data();
        uint8_t* sub = none + rowBytes;
        uint8_t* up = sub + rowBytes;
        uint8_t* average = up + rowBytes;
        uint8_t* paethRow = average + rowBytes;
        unsigned sums[5] = {0, 0, 0, 0, 0};
        for (std::size_t x = 0; x < rowBytes; ++x) {
            const int left = x >= pixelBytes ? row[x - pixelBytes] : 0;
            const int above = prior[x];
            const int corner = x >= pixelBytes ? prior[x - pixelBytes] : 0;
            none[x] = row[x];
            sub[x] = uint8_t(row[x] - left);
            up[x] = uint8_t(row[x] - above);
            // The sum is made in int, so 255 + 255 halves to 255 instead of wrapping at a byte
            // first.
            average[x] = uint8_t(row[x] - ((left + above) >> 1));
            paethRow[x] = uint8_t(row[x] - paeth(left, above, corner));
            sums[0] += weight(none[x]);
            sums[1] += weight(sub[x]);
            sums[2] += weight(up[x]);
            sums[3] += weight(average[x]);
            sums[4] += weight(paethRow[x]);
        }
        std::size_t best = 0;
        for (std::size_t f = 1; f < 5; ++f)
            if (sums[f] < sums[best])
                best = f;
        uint8_t* target = out.data() + y * (rowBytes + 1);
        // The candidates lie in the order of PNG's filter types 0 to 4, so the index of the best
        // one is also its type byte.
        target[0] = uint8_t(best);
        std::memcpy(target + 1, candidates.data() + best * rowBytes, rowBytes);
    }
}

} // namespace

bool writePng(const QImage& image, std::vector<uint8_t>& out)
{
    if (image.isNull())
        return false;
    ColourType colour = Rgb;
    QImage pixels;
    if (image.format() == QImage::Format_Grayscale8) {
        colour = Grey;
        pixels = image;
    } else if (image.hasAlphaChannel()) {
        colour = Rgba;
        // PNG stores colours not multiplied by alpha, hence ARGB32 and not its premultiplied
        // variant.
        pixels = image.convertToFormat(QImage::Format_ARGB32);
    } else {
        pixels = image.convertToFormat(QImage::Format_RGB32);
    }
    const std::size_t width = std::size_t(pixels.width());
    const std::size_t rows = std::size_t(pixels.height());
    const std::size_t pixelBytes = colour == Grey ? 1 : colour == Rgb ? 3 : 4;
    const std::size_t rowBytes = width * pixelBytes;
    // Counts one filter byte per row, the exact size that filterRows will produce.
    if ((rowBytes + 1) * rows >= kLargestStream)
        return false;

    std::vector<uint8_t> raw(rowBytes * rows);
    for (std::size_t y = 0; y < rows; ++y) {
        uint8_t* target = raw.data() + y * rowBytes;
        if (colour == Grey) {
            // Copied row by row because QImage pads its scan lines to four bytes, while raw has no
            // gaps.
            std::memcpy(target, pixels.constScanLine(int(y)), rowBytes);
            continue;
        }
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(int(y)));
        for (std::size_t x = 0; x < width; ++x) {
            *target++ = uint8_t(qRed(line[x]));
            *target++ = uint8_t(qGreen(line[x]));
            *target++ = uint8_t(qBlue(line[x]));
            if (colour == Rgba)
                *target++ = uint8_t(qAlpha(line[x]));
        }
    }
    std::vector<uint8_t> filtered;
    filterRows(raw, rowBytes, pixelBytes, rows, filtered);

    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(kLevel), libdeflate_free_compressor);
    if (!compressor)
        return false;
    std::vector<uint8_t> zlibStream(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    const std::size_t compressed = libdeflate_zlib_compress(
        compressor.get(), filtered.data(), filtered.size(), zlibStream.data(), zlibStream.size());
    // Zero is libdeflate's sign that the output did not fit.
    if (compressed == 0)
        return false;
    zlibStream.resize(compressed);

    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The signature takes 8 bytes, IHDR 12 + 13, pHYs 12 + 9, and IDAT and IEND 12 of framing
    // each.
    png.reserve(8 + 25 + 21 + zlibStream.size() + 12 * (zlibStream.size() / kLargestIdat + 1) + 12);
    std::vector<uint8_t> header;
    putUint32(header, uint32_t(width));
    putUint32(header, uint32_t(rows));
    // Eight bits per channel, the colour type, then deflate, the standard filter set and no
    // interlacing.
    header.insert(header.end(), {8, uint8_t(colour), 0, 0, 0});
    putChunk(png, "IHDR", header.data(), header.size());
    // The picture's resolution, as the platform's writer keeps it.
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        std::vector<uint8_t> resolution;
        putUint32(resolution, uint32_t(image.dotsPerMeterX()));
        putUint32(resolution, uint32_t(image.dotsPerMeterY()));
        // Unit 1 means the two numbers are pixels per metre, as QImage gives them.
        resolution.push_back(1);
        putChunk(png, "pHYs", resolution.data(), resolution.size());
    }
    for (std::size_t at = 0; at < zlibStream.size(); at += kLargestIdat)
        putChunk(png, "IDAT", zlibStream.data() + at, std::min(kLargestIdat, zlibStream.size() - at));
    putChunk(png, "IEND", nullptr, 0);
    out = std::move(png);
    return true;
}

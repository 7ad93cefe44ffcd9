#include "library/import/PngWriter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A picture that deflate finds hard: a diagonal gradient under grain, with an alpha ramp
// when asked for.
QImage picture(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(10, 20, 120, 255));
    gradient.setColorAt(1, QColor(250, 220, 30, format == QImage::Format_ARGB32 ? 40 : 255));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    std::uint32_t seed = 99;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 29) - 4;
            const auto channel = [grain](int value) { return qBound(0, value + grain, 255); };
            row[x] =
                qRgba(channel(qRed(row[x])), channel(qGreen(row[x])), channel(qBlue(row[x])), qAlpha(row[x]));
        }
    }
    return image.convertToFormat(format);
}

// The chunks of a PNG whose every CRC holds, and the inflated contents of its IDAT chunks;
// empty when anything is amiss. Inflating to the end checks the stream's Adler-32 too, which
// a picture decoder may never look at.
struct Parsed
{
    std::vector<std::string> chunks;
    std::vector<uint8_t> rows;
};

Parsed parse(const std::vector<uint8_t>& png, std::size_t rawSize)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Parsed out;
    if (png.size() < 8 || !std::equal(signature, signature + 8, png.begin()))
        return {};
    std::vector<uint8_t> idat;
    for (std::size_t at = 8; at < png.size();) {
        if (at + 12 > png.size())
            return {};
        const uint32_t length = qFromBigEndian<quint32>(png.data() + at);
        if (at + 12 + length > png.size())
            return {};
        const uint32_t crc = qFromBigEndian<quint32>(png.data() + at + 8 + length);
        if (crc != uint32_t(crc32(0, png.data() + at + 4, length + 4)))
            return {};
        const std::string type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
        if (type == "IDAT")
            idat.insert(idat.end(), png.data() + at + 8, png.data() + at + 8 + length);
        if (out.chunks.empty() || out.chunks.back() != type)
            out.chunks.push_back(type);
        at += 12 + length;
    }
    out.rows.resize(rawSize + 1);
    uLongf size = uLongf(out.rows.size());
    if (uncompress(out.rows.data(), &size, idat.data(), uLong(idat.size())) != Z_OK || size != rawSize)
        return {};
    out.rows.resize(size);
    return out;
}

QByteArray platformPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return bytes;
}

} // namespace

// Every pixel comes back, the file is sound to the last checksum, and it is no larger than
// a few percent over the platform's writer at its strongest level (libdeflate's matches give
// up to 4 % more than zlib's on smooth pictures), from a single pixel to long thin pictures.
TEST(PngWriter, PicturesComeBackPixelForPixelAtThePlatformsSize)
{
    const struct
    {
        int width;
        int height;
        QImage::Format format;
        int pixelBytes;
    } cases[] = {
        {1, 1, QImage::Format_RGB32, 3},          {3, 7, QImage::Format_ARGB32, 4},
        {256, 256, QImage::Format_RGB32, 3},      {256, 171, QImage::Format_ARGB32_Premultiplied, 4},
        {255, 256, QImage::Format_Grayscale8, 1}, {1000, 9, QImage::Format_RGB32, 3},
        {37, 1200, QImage::Format_RGB16, 3},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " format " +
                                 std::to_string(int(c.format));
        const QImage image = picture(c.width, c.height, c.format);
        std::vector<uint8_t> png;
        ASSERT_TRUE(writePng(image, png)) << name;
        const Parsed parsed = parse(png, std::size_t(c.height) * (std::size_t(c.width) * c.pixelBytes + 1));
        ASSERT_FALSE(parsed.rows.empty()) << name;
        EXPECT_EQ(parsed.chunks.front(), "IHDR") << name;
        EXPECT_EQ(parsed.chunks.back(), "IEND") << name;

        QImage back;
        ASSERT_TRUE(back.loadFromData(png.data(), int(png.size()), "PNG")) << name;
        ASSERT_EQ(back.size(), image.size()) << name;
        const QImage::Format compared =
            c.format == QImage::Format_Grayscale8 ? QImage::Format_Grayscale8 : QImage::Format_ARGB32;
        const QImage expected = image.convertToFormat(compared);
        const QImage actual = back.convertToFormat(compared);
        int different = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                different += expected.pixel(x, y) != actual.pixel(x, y);
        EXPECT_EQ(different, 0) << name;

        const QByteArray platform = platformPng(image);
        if (c.width * c.height >= 256 * 128) {
            EXPECT_LT(double(png.size()), platform.size() * 1.05) << name << ": platform " << platform.size();
        }
    }
}

TEST(PngWriter, ANullPictureIsRefused)
{
    std::vector<uint8_t> png{1, 2, 3};
    EXPECT_FALSE(writePng(QImage(), png));
    EXPECT_EQ(png, (std::vector<uint8_t>{1, 2, 3}));
}

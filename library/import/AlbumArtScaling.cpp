#include "library/import/AlbumArtScaling.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace {

constexpr int kLargestSide = 256;

} // namespace

bool scaleAlbumArt(std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return false;
    QImage image;
    if (!image.loadFromData(bytes.data(), int(bytes.size())))
        return false;
    if (image.width() <= kLargestSide || image.height() <= kLargestSide)
        return true;
    const QImage scaled =
        image.scaled(kLargestSide, kLargestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Quality 0 is PNG's strongest compression.
    if (!scaled.save(&buffer, "PNG", 0))
        return true;
    bytes.assign(png.begin(), png.end());
    return true;
}

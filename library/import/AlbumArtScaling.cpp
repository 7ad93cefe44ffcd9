#include "library/import/AlbumArtScaling.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>

namespace {

constexpr int kLargestSide = 256;

} // namespace

bool scaleAlbumArt(std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return false;
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    QBuffer source(&data);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    const QSize size = reader.size();
    const bool large = size.width() > kLargestSide && size.height() > kLargestSide;
    // A large picture is decoded straight to the stored size: a camera's JPEG then costs a
    // fraction of its full decode.
    if (large)
        reader.setScaledSize(size.scaled(kLargestSide, kLargestSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return false;
    if (!large && (image.width() <= kLargestSide || image.height() <= kLargestSide))
        return true;
    const QImage scaled =
        image.width() <= kLargestSide && image.height() <= kLargestSide
            ? image
            : image.scaled(kLargestSide, kLargestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Quality 0 is PNG's strongest compression.
    if (!scaled.save(&buffer, "PNG", 0))
        return true;
    bytes.assign(png.begin(), png.end());
    return true;
}

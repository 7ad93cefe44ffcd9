#include "library/import/AlbumArtScaling.h"

#include "library/import/PngWriter.h"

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
    // Stored at zlib's strongest level, as the platform's writer at quality 0 would, in a
    // fraction of its time.
    std::vector<uint8_t> png;
    if (!writePng(scaled, png))
        return true;
    bytes = std::move(png);
    return true;
}

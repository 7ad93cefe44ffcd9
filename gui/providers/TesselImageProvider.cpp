#include "gui/providers/TesselImageProvider.h"

#include "gui/providers/TesselTextureFactory.h"

#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"

#include <QImage>

TesselImageProvider::TesselImageProvider(std::shared_ptr<librarian::Librarian> librarian)
    : QQuickImageProvider(QQmlImageProviderBase::Texture, QQmlImageProviderBase::ForceAsynchronousImageLoading),
      m_librarian(std::move(librarian))
{
}

TesselImageProvider::~TesselImageProvider() = default;

QQuickTextureFactory* TesselImageProvider::requestTexture(const QString& id, QSize* size,
                                                          const QSize& requestedSize)
{
    if (!m_librarian)
        return nullptr;
    const int slash = id.lastIndexOf(QLatin1Char('/'));
    const long long universalId = (slash < 0 ? id : id.left(slash)).toULongLong();
    if (const std::shared_ptr<librarian::Track> track = m_librarian->track(universalId)) {
        const librarian::Blob bytes = track->albumArtData();
        QImage image;
        if (!bytes.empty() &&
            image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()))) {
            if (size)
                *size = image.size();
            return new TesselTextureFactory(image, requestedSize);
        }
    }
    QImage black(requestedSize.isValid() ? requestedSize : QSize(), QImage::Format_ARGB32_Premultiplied);
    black.fill(Qt::black);
    return new TesselTextureFactory(black, requestedSize);
}

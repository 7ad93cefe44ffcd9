#include "gui/providers/TesselFileIconProvider.h"

#include "gui/providers/TesselTextureFactory.h"

#include <QFileInfo>
#include <QPainter>

TesselFileIconProvider::TesselFileIconProvider()
    : QQuickImageProvider(QQuickImageProvider::Texture, QQuickImageProvider::ForceAsynchronousImageLoading)
{
}

QQuickTextureFactory* TesselFileIconProvider::requestTexture(const QString& id, QSize* size,
                                                             const QSize& requestedSize)
{
    QIcon icon = m_icons.icon(QFileInfo(id));
    // A path with no icon of its own here (another player's folder, a drive gone) still shows
    // its kind: a trailing '/' names a folder.
    if (icon.isNull())
        icon =
            m_icons.icon(id.endsWith(QLatin1Char('/')) ? QFileIconProvider::Folder : QFileIconProvider::File);
    if (icon.isNull())
        return nullptr;
    if (size)
        *size = QSize(IconSide, IconSide);
    const bool requested = requestedSize.width() >= 0 && requestedSize.height() >= 0;
    QImage image(requested ? requestedSize : QSize(IconSide, IconSide), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        icon.paint(&painter, image.rect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
    return new TesselTextureFactory(image, requestedSize);
}

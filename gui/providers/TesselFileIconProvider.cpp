#include "gui/providers/TesselFileIconProvider.h"

#include "gui/providers/TesselTextureFactory.h"

#include <QColor>
#include <QFileInfo>
#include <QPainter>

TesselFileIconProvider::TesselFileIconProvider()
    : QQuickImageProvider(QQuickImageProvider::Texture, QQuickImageProvider::ForceAsynchronousImageLoading)
{
}

QQuickTextureFactory* TesselFileIconProvider::requestTexture(const QString& request, QSize* size,
                                                             const QSize& requestedSize)
{
    // "tint/<aarrggbb>/<path>": the icon's shape filled with that colour.
    QString id = request;
    QColor tint;
    static const QString tintPrefix = QStringLiteral("tint/");
    if (id.startsWith(tintPrefix)) {
        const int end = id.indexOf(QLatin1Char('/'), tintPrefix.size());
        if (end > 0) {
            tint = QColor(QLatin1Char('#') + id.mid(tintPrefix.size(), end - tintPrefix.size()));
            id = id.mid(end + 1);
        }
    }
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
        if (tint.isValid()) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), tint);
        }
    }
    return new TesselTextureFactory(image, requestedSize);
}

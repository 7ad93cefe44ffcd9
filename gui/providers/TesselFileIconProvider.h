#pragma once

#include <QFileIconProvider>
#include <QQuickImageProvider>

// The platform's icon of a file ("image://icon/<path>"), painted centred into a 64 x 64
// image or into the requested size. A path the platform has no icon for gets the generic
// icon of its kind ("<path>/" for a folder). "image://icon/tint/<aarrggbb>/<path>" fills the
// icon's shape with that colour.
class TesselFileIconProvider : public QQuickImageProvider
{
public:
    static constexpr int IconSide = 64;

    TesselFileIconProvider();

    QQuickTextureFactory* requestTexture(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    QFileIconProvider m_icons;
};

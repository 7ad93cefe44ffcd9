#pragma once

#include <QImage>
#include <QQuickTextureFactory>

// One decoded picture for Qt Quick, scaled to the requested size (when both sides are given)
// on the render thread.
class TesselTextureFactory : public QQuickTextureFactory
{
public:
    explicit TesselTextureFactory(const QImage& image, const QSize& requestedSize = QSize(-1, -1));

    QSGTexture* createTexture(QQuickWindow* window) const override;
    QSize textureSize() const override;
    // Three bytes a pixel, as the image cache counts them.
    int textureByteCount() const override;
    QImage image() const override;

private:
    bool hasRequestedSize() const { return m_requestedWidth >= 0 && m_requestedHeight >= 0; }

    QImage m_image;
    int m_requestedWidth;
    int m_requestedHeight;
};

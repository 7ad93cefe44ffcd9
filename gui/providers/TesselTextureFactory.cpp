#include "gui/providers/TesselTextureFactory.h"

#include "core/thread/HandOver.h"

#include <QQuickWindow>

TesselTextureFactory::TesselTextureFactory(const QImage& image, const QSize& requestedSize)
    : m_image(image), m_requestedWidth(requestedSize.width()), m_requestedHeight(requestedSize.height())
{
    // Made on Qt's image reader thread and handed by Qt to the GUI and render threads.
    vey::handOverGiven(this);
}

QSGTexture* TesselTextureFactory::createTexture(QQuickWindow* window) const
{
    vey::handOverTaken(this);
    if (!window)
        return nullptr;
    if (hasRequestedSize())
        return window->createTextureFromImage(m_image.scaled(m_requestedWidth, m_requestedHeight,
                                                             Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return window->createTextureFromImage(m_image);
}

QSize TesselTextureFactory::textureSize() const
{
    vey::handOverTaken(this);
    return hasRequestedSize() ? QSize(m_requestedWidth, m_requestedHeight) : m_image.size();
}

int TesselTextureFactory::textureByteCount() const
{
    const QSize size = textureSize();
    return size.width() * size.height() * 3;
}

QImage TesselTextureFactory::image() const
{
    vey::handOverTaken(this);
    return m_image;
}

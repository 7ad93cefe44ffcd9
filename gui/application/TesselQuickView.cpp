#include "gui/application/TesselQuickView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QSGRendererInterface>
#include <QScreen>
#include <QSettings>

#include <private/qquickpixmapcache_p.h>
#include <private/qquickwindow_p.h>
#include <private/qsgrenderloop_p.h>

QVariant TesselSettings::getValue(const QString& key, const QVariant& defaultValue) const
{
    return QSettings().value(key, defaultValue);
}

QVariant TesselSettings::getValue(const QString& key) const
{
    return QSettings().value(key);
}

void TesselSettings::setValue(const QString& key, const QVariant& value)
{
    QSettings().setValue(key, value);
}

TesselQuickView::TesselQuickView(QWindow* parent)
    : QQuickView(parent), m_settings(new TesselSettings(this)), m_savedState(windowStates()),
      m_lastState(windowStates())
{
    setResizeMode(QQuickView::SizeRootObjectToView);
    connect(this, &QWindow::windowStateChanged, this, &TesselQuickView::onWindowStateChanged);
}

TesselQuickView::~TesselQuickView()
{
    // Qt Quick's window, at its end, lets its render context go first and empties its picture
    // cache only then, and the software scene graph frees a texture whose picture has gone only
    // at its next frame: the textures of the pictures shown (the file icons) would be lost. The
    // scene and the pictures it leaves go here, while the window can still make that frame.
    // A list's rows are deleted later than the scene: they go first, or their pictures would
    // be left to the cache's end at exit, after the last frame.
    setSource(QUrl());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QQuickPixmap::purgeCache();
    // The frame is asked of the render loop itself: for a window already hidden,
    // QQuickWindow::grabWindow takes the software loop for an OpenGL one (it lacks the flag
    // that says it can draw unexposed) and reads a framebuffer that is not there.
    if (rendererInterface() && rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        if (QSGRenderLoop* loop = QQuickWindowPrivate::get(this)->windowManager)
            loop->grab(this);
    }
}

QRect TesselQuickView::lastNormalGeometry() const
{
    return m_history.isEmpty() ? geometry() : m_history.last().geometry;
}

void TesselQuickView::addImageProvider(const QString& name, QQmlImageProviderBase* provider)
{
    if (!m_imageProviders.contains(name))
        m_imageProviders.insert(name, provider);
}

QPoint TesselQuickView::centredPosition(const QRect& available, const QRect& window)
{
    const int x =
        available.left() + ((available.right() - available.left()) - (window.right() - window.left())) / 2;
    // The vertical position carries half of the screen's top offset as well.
    const int y = available.top() +
                  ((available.bottom() - available.top()) - (window.bottom() - window.top())) / 2 +
                  available.top() / 2;
    return QPoint(qMax(x, available.left()), qMax(y, available.top()));
}

void TesselQuickView::centerWidget()
{
    QScreen* screen = this->screen();
    if (!screen)
        return;
    setPosition(centredPosition(screen->availableGeometry(), geometry()));
}

void TesselQuickView::toggleFullScreenMode(bool on)
{
    if (on == isFullScreen())
        return;
    if (on) {
        m_savedState = windowStates();
        setWindowStates(Qt::WindowFullScreen);
    } else {
        setWindowStates(m_savedState);
    }
    emit isFullScreenChanged();
}

void TesselQuickView::setFixedSize(const QSize& size)
{
    setMinimumSize(size);
    setMaximumSize(size);
}

void TesselQuickView::setupWindowState()
{
    const int state = QSettings().value(QStringLiteral("WindowState"), 0).toInt();
    if (state == Qt::WindowMinimized)
        setWindowStates(Qt::WindowNoState);
    else if (state == Qt::WindowFullScreen)
        toggleFullScreenMode(true);
    else
        setWindowStates(Qt::WindowStates(state));
}

bool TesselQuickView::recordsGeometry() const
{
    return !(windowStates() & (Qt::WindowFullScreen | Qt::WindowMaximized));
}

void TesselQuickView::resizeEvent(QResizeEvent* event)
{
    if (recordsGeometry())
        m_history.append({QRect(position(), event->oldSize()), windowStates()});
    QQuickView::resizeEvent(event);
}

void TesselQuickView::moveEvent(QMoveEvent* event)
{
    if (recordsGeometry())
        m_history.append({QRect(event->pos(), size()), windowStates()});
    QQuickView::moveEvent(event);
}

void TesselQuickView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_PowerOff) {
        QCoreApplication::postEvent(QCoreApplication::instance(), new QCloseEvent);
        return;
    }
    QQuickView::keyPressEvent(event);
}

void TesselQuickView::onWindowStateChanged(Qt::WindowState changed)
{
    const Qt::WindowStates newState(changed);
    if (m_lastState.testFlag(Qt::WindowFullScreen) || newState.testFlag(Qt::WindowFullScreen)) {
        emit isFullScreenChanged();
        if (newState == m_lastState)
            return;
        if (newState.testFlag(Qt::WindowFullScreen) && m_lastState == Qt::WindowNoState) {
            // The switch itself recorded a move and a resize; keep the last normal geometry.
            for (int i = 0; i < 2; ++i)
                if (m_history.size() >= 2)
                    m_history.removeLast();
            m_lastState = newState;
            return;
        }
    } else if (newState == m_lastState) {
        return;
    }
    if (m_lastState != Qt::WindowNoState) {
        while (!m_history.isEmpty() && m_history.last().state == m_lastState)
            m_history.removeLast();
        if (m_history.isEmpty()) {
            m_lastState = newState;
            return;
        }
    }
    if (newState == Qt::WindowNoState && !m_history.isEmpty()) {
        const GeometryRecord newest = m_history.last();
        m_history.clear();
        m_history.append(newest);
    }
    m_lastState = newState;
}

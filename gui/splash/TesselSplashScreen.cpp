/*
 * Shows the splash QML with this window as its "GUI" object and steps aside while a modal dialog
 * blocks it. Until progress reaches 1.0, a press raises the window and ends there.
 */
#include "gui/splash/TesselSplashScreen.h"

#include "core/qml/StateMapQmlTypes.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>

#include <cstdlib>

TesselSplashScreen::TesselSplashScreen(QWindow* parent) : QQuickView(parent) {}

TesselSplashScreen::~TesselSplashScreen() = default;

void TesselSplashScreen::showSplash()
{
    addQmlImportPaths(engine());
    setFlags(Qt::SplashScreen);
    // Set before the source is loaded, so the bindings find "GUI" when they are first evaluated.
    rootContext()->setContextProperty(QStringLiteral("GUI"), this);
    setSource(QUrl(QStringLiteral("qrc:/SplashScreen.qml")));
    show();
    raise();
}

QString TesselSplashScreen::version() const
{
    return QCoreApplication::instance() ? QCoreApplication::instance()->property("VersionRevision").toString()
                                        : QString();
}

void TesselSplashScreen::forceQuit()
{
    // std::exit runs the static destructors but does not unwind the stack, so objects local to
    // main are not destroyed.
    std::exit(0);
}

bool TesselSplashScreen::event(QEvent* event)
{
    // A modal dialog during the start-up is not hidden behind the splash.
    if (event->type() == QEvent::WindowBlocked)
        hide();
    else if (event->type() == QEvent::WindowUnblocked)
        show();
    return QQuickView::event(event);
}

void TesselSplashScreen::mousePressEvent(QMouseEvent* event)
{
    if (progress() < 1.0f) {
        raise();
        event->accept();
        return;
    }
    QQuickView::mousePressEvent(event);
}

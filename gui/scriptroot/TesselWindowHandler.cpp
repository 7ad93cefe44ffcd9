#include "gui/scriptroot/TesselWindowHandler.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

TesselWindowHandlerHandle::TesselWindowHandlerHandle(QScreen* screen, QWindow* window, int location,
                                                     int visibility, QObject* parent)
    : QObject(parent), m_screen(screen), m_window(window), m_location(location), m_visibility(visibility)
{
}

TesselWindowHandler::TesselWindowHandler(QObject* parent) : QObject(parent) {}

QScreen* TesselWindowHandler::screenFor(int location)
{
    QScreen* chosen = QGuiApplication::primaryScreen();
    if (!chosen || (location != LocationLeftOfMainScreen && location != LocationRightOfMainScreen))
        return chosen;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        const int x = screen->geometry().x();
        if (location == LocationLeftOfMainScreen ? x < chosen->geometry().x() : x > chosen->geometry().x())
            chosen = screen;
    }
    return chosen;
}

void TesselWindowHandler::place(QWindow* window, int location, int visibility)
{
    for (const TesselWindowHandlerHandle* handle : m_handles)
        if (handle->window() == window)
            return;
    QScreen* screen = screenFor(location);
    auto* handle = new TesselWindowHandlerHandle(screen, window, location, visibility, this);
    if (screen && window) {
        const QRect available = screen->availableGeometry();
        window->setX(available.x());
        window->setY(available.y());
    }
    if (window)
        window->setVisibility(QWindow::Visibility(visibility));
    m_handles.append(handle);
}

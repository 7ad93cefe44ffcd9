#pragma once

#include <QPoint>
#include <QPointF>
#include <QString>

#include <memory>

// The desktop's own mouse, driven from outside the program as a user's hand would: pointer
// events faked into the X server (XTest), which deliver them to whatever window is under the
// pointer. The player's window is found on the server by its size.
class DesktopPointer
{
public:
    DesktopPointer();
    ~DesktopPointer();

    // Opens the X server of DISPLAY and finds the top-level window that shows the player.
    bool open(QString* error);
    // A point of the window's scene (window coordinates) on the screen.
    QPoint onScreen(QPointF scenePoint) const;
    void moveTo(QPoint screenPoint);
    void press();
    void release();

private:
    struct X;
    std::unique_ptr<X> m_x;
    QPoint m_origin;
};

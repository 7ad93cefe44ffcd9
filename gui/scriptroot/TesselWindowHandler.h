#pragma once

#include <QObject>
#include <QVector>

class QScreen;
class QWindow;

// Where one window was placed; kept so that each window is placed once.
class TesselWindowHandlerHandle : public QObject
{
    Q_OBJECT
public:
    TesselWindowHandlerHandle(QScreen* screen, QWindow* window, int location, int visibility,
                              QObject* parent);

    QScreen* screen() const { return m_screen; }
    QWindow* window() const { return m_window; }
    int location() const { return m_location; }
    int visibility() const { return m_visibility; }

private:
    QScreen* m_screen;
    QWindow* m_window;
    int m_location;
    int m_visibility;
};

// The window placements of the skin's extra windows, by location relative to the main screen.
class TesselWindowHandler : public QObject
{
    Q_OBJECT
public:
    enum TesselWindowLocation
    {
        LocationMainScreen = 0,
        LocationLeftOfMainScreen = 1,
        LocationRightOfMainScreen = 2,
    };
    Q_ENUM(TesselWindowLocation)

    explicit TesselWindowHandler(QObject* parent = nullptr);

    // Places the window on the chosen screen with the visibility; a window placed before is
    // left as it is.
    void place(QWindow* window, int location, int visibility);
    const QVector<TesselWindowHandlerHandle*>& handles() const { return m_handles; }
    // The primary screen, or for the side locations the screen furthest to that side.
    static QScreen* screenFor(int location);

private:
    QVector<TesselWindowHandlerHandle*> m_handles;
};

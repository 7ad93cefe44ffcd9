#pragma once

#include "gui/views/EmbeddedDJFxViewController.h"
#include "gui/views/QuickBrowserSourceMenuViewController.h"
#include "gui/views/SplashScreenController.h"

#include <QObject>

#include <functional>

class BrowserSourceNavigation;
class PowerStatusControlInterface;
class ShutdownInterface;
class StateMap;

namespace BrowserSource {
class ControllerInterface;
} // namespace BrowserSource

// The view controllers of the player's own screens, handed to QML as "TesselGUI.views".
class ViewsControllerInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(EmbeddedDJFxViewControllerInterface* embeddedDJFx READ embeddedDJFx NOTIFY
                   embeddedDJFxViewControllerChanged)
    Q_PROPERTY(SplashScreenControllerInterface* splashScreenController READ splashScreenController NOTIFY
                   splashScreenControllerChanged)
    Q_PROPERTY(QuickBrowserSourceMenuViewControllerInterface* quickBrowserSourceMenu READ
                   quickBrowserSourceMenu NOTIFY quickBrowserSourceMenuViewControllerChanged)

public:
    using QObject::QObject;

    virtual void update() = 0;
    virtual EmbeddedDJFxViewControllerInterface* embeddedDJFx() const = 0;
    virtual SplashScreenControllerInterface* splashScreenController() const = 0;
    virtual QuickBrowserSourceMenuViewControllerInterface* quickBrowserSourceMenu() const = 0;

signals:
    void embeddedDJFxViewControllerChanged();
    void splashScreenControllerChanged();
    void quickBrowserSourceMenuViewControllerChanged();
};

class ViewsController : public ViewsControllerInterface
{
    Q_OBJECT

public:
    // Monotonic nanoseconds, for the boot lock's countdowns.
    using Clock = SplashScreenController::Clock;

    // Players and consoles get the boot lock, the DJ effects when configured, and, given a
    // browser source, its navigation and quick menu; a view whose properties are missing is
    // left out with a warning, the others are still built. The browser source is not owned.
    ViewsController(StateMap* map, PowerStatusControlInterface* power, ShutdownInterface* shutdown,
                    BrowserSource::ControllerInterface* browserSourceController, Clock clock = Clock(),
                    QObject* parent = nullptr);
    ~ViewsController() override;

    // The DJ effects' timers, then the boot lock's countdowns.
    void update() override;
    EmbeddedDJFxViewControllerInterface* embeddedDJFx() const override;
    SplashScreenControllerInterface* splashScreenController() const override;
    QuickBrowserSourceMenuViewControllerInterface* quickBrowserSourceMenu() const override;

    SplashScreenController* bootLock() const { return m_splashScreenController; }
    BrowserSourceNavigation* browserSourceNavigation() const { return m_navigation; }

private:
    EmbeddedDJFxViewController* m_embeddedDJFx = nullptr;
    SplashScreenController* m_splashScreenController = nullptr;
    BrowserSourceNavigation* m_navigation = nullptr;
    QuickBrowserSourceMenuViewControllerInterface* m_quickBrowserSourceMenu = nullptr;
};

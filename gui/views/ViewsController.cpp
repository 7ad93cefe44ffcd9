#include "views/ViewsController.h"

#include "views/EmbeddedDJFxViewController.h"
#include "views/QuickBrowserSourceMenuViewController.h"
#include "views/SplashScreenController.h"

#include "statetree/StateMap.h"
#include "util/ConfigAccessors.h"
#include "util/LoggingCategories.h"

#include <QDebug>

#include <stdexcept>

ViewsController::ViewsController(StateMap* map, PowerStatusControlInterface* power, ShutdownInterface* shutdown,
                                 QObject* browserSourceController, Clock clock, QObject* parent)
    : ViewsControllerInterface(parent)
{
    Q_UNUSED(browserSourceController)
    if (!map || !isPlayerOrConsole(map))
        return;
    if (configDJFx(map)) {
        try {
            m_embeddedDJFx = new EmbeddedDJFxViewController(map);
        } catch (const std::exception& error) {
            // The rest of the screen must still come up.
            qCWarning(lcGui) << "DJ effect view left out:" << error.what();
        }
    }
    const bool unlockToBoot = StateMap::propertyVariant(map, QStringLiteral("/Configuration/UnlockToBoot")).toBool();
    m_splashScreenController =
        new SplashScreenController(new SplashScreenViewModel, unlockToBoot, power, shutdown,
                                   clock ? SplashScreenController::Clock([clock] { return std::int64_t(clock()); })
                                         : SplashScreenController::Clock());
}

ViewsController::~ViewsController()
{
    delete m_quickBrowserSourceMenu;
    delete m_navigation;
    delete m_splashScreenController;
    delete m_embeddedDJFx;
}

void ViewsController::update()
{
    if (m_embeddedDJFx)
        m_embeddedDJFx->update();
    if (m_splashScreenController)
        m_splashScreenController->tick();
}

EmbeddedDJFxViewControllerInterface* ViewsController::embeddedDJFx() const
{
    return m_embeddedDJFx;
}

SplashScreenControllerInterface* ViewsController::splashScreenController() const
{
    return m_splashScreenController;
}

QuickBrowserSourceMenuViewControllerInterface* ViewsController::quickBrowserSourceMenu() const
{
    return m_quickBrowserSourceMenu;
}

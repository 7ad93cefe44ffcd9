/*
 * Builds the view controllers for a player or console screen and hands them out through getters,
 * which return null for a view that was not built. The constructor does all the building in a
 * fixed order: DJ effects, boot lock, browser source properties, then navigation and quick menu.
 * The pointers are not replaced afterwards, so update() and the getters work on whatever the
 * constructor managed to build.
 */
#include "gui/views/ViewsController.h"

#include "gui/views/BrowserSourceNavigation.h"
#include "gui/views/EmbeddedDJFxView.h"
#include "gui/views/EmbeddedDJFxViewController.h"
#include "gui/views/QuickBrowserSourceMenuViewController.h"
#include "gui/views/SplashScreenController.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>

#include <stdexcept>

ViewsController::ViewsController(StateMap* map, PowerStatusControlInterface* power,
                                 ShutdownInterface* shutdown,
                                 BrowserSource::ControllerInterface* browserSourceController, Clock clock,
                                 QObject* parent)
    : ViewsControllerInterface(parent)
{
    // Without a map, or on another kind of device, the object stays empty: the getters return null
    // and update() does nothing.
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
    // Each effect view on its own: a missing channel property leaves out that view only.
    const auto build = [&](const char* which, const std::function<EmbeddedDJFxViewInterface*()>& make,
                           void (EmbeddedDJFxViewController::*set)(EmbeddedDJFxViewInterface*)) {
        // make() runs before the setter is called, so a view whose constructor throws is never
        // handed to the effect controller, and the next build() still runs.
        try {
            (m_embeddedDJFx->*set)(make());
        } catch (const std::exception& error) {
            qCWarning(lcGui) << "DJ effect view" << which << "left out:" << error.what();
        }
    };
    // m_embeddedDJFx is null when the effects are not configured or their controller threw; both
    // branches are then skipped and construction goes on with the boot lock.
    if (m_embeddedDJFx && isQN32(map)) {
        build(
            "1", [&] { return new EmbeddedDJFxView(map, 1, clock); }, &EmbeddedDJFxViewController::setFx1);
        build(
            "2", [&] { return new EmbeddedDJFxView(map, 2, clock); }, &EmbeddedDJFxViewController::setFx2);
    } else if (m_embeddedDJFx && isQM23(map)) {
        build(
            "1", [&] { return new EmbeddedDJFxSingleView(map, clock); }, &EmbeddedDJFxViewController::setFx1);
    }
    const bool unlockToBoot =
        StateMap::propertyVariant(map, QStringLiteral("/Configuration/UnlockToBoot")).toBool();
    m_splashScreenController =
        new SplashScreenController(new SplashScreenViewModel, unlockToBoot, power, shutdown, clock);

    // Controller scripts address these whether or not a browser source is there to walk.
    const vey::refptr<Property> index = map->createProperty(
        QByteArray("/GUI/Views/BrowserSource/Index"), StateValue::makeInteger(-16777216, 16777216), false);
    const vey::refptr<Property> select = map->createProperty(QByteArray("/GUI/Views/BrowserSource/Select"),
                                                             StateValue::makeEmptyActionTrigger(), false);
    const vey::refptr<Property> toggle = map->createProperty(
        QByteArray("/GUI/Views/ToggleQuickBrowserSource"), StateValue::makeEmptyActionTrigger(), false);
    // This return has to stay below the boot lock and the three createProperty calls, none of
    // which depends on a browser source.
    if (!browserSourceController) {
        qCInfo(lcGui) << "Quick browser source menu left out: no browser source";
        return;
    }
    try {
        // Comes first because the menu is given the navigation's pointer.
        m_navigation = new BrowserSourceNavigation(browserSourceController, index, select);
        m_quickBrowserSourceMenu = new QuickBrowserSourceMenuViewController(
            browserSourceController, map->findProperty("/GUI/SelectDatabaseSource"), toggle, m_navigation);
    } catch (const std::exception& error) {
        qCWarning(lcGui) << "Quick browser source menu left out:" << error.what();
        // If the menu threw, its own pointer was never assigned and is still null, but the
        // navigation exists and has to go with it. If the navigation itself threw, this deletes
        // null, which does nothing.
        delete m_navigation;
        m_navigation = nullptr;
    }
}

ViewsController::~ViewsController()
{
    // This object was not passed to them as parent, so they are deleted by hand, the menu before
    // the navigation it was given.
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

/*
 * Offers the browser's sources as a selectable list on a player or console and keeps that
 * selection in step with the library's current drive. A drive change selects the matching source,
 * while picking a drive's source sends the sidebar back to the library. The devices controller
 * must exist before setup, because the list's handler and the first selection both read from it.
 */
#include "library/controllers/LibrarianController.h"

#include "core/util/ConfigAccessors.h"
#include "library/controllers/BrowserSourceController.h"
#include "library/controllers/DevicesController.h"
#include "library/controllers/SidebarController.h"

#include <QMetaObject>
#include <QQmlEngine>

void LibrarianController::setupBrowserSources(const vey::refptr<StateMap>& stateMap)
{
    if (!isPlayerOrConsole(stateMap) || !m_devicesController)
        return;
    auto* model = new BrowserSource::Model();
    // Without this, the QML engine could take over and delete a parentless object it is handed.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    // No streaming service is connected in this build: the providers' model is not there, so
    // the list holds the drives only.
    model->addHandler(new BrowserSource::Handler(
        model,
        new BrowserSource::DeviceAdapter(&m_devicesController->deviceModel(), m_devicesController.get())));
    m_browserSourceController = std::make_unique<BrowserSource::Controller>(model);
    QQmlEngine::setObjectOwnership(m_browserSourceController.get(), QQmlEngine::CppOwnership);
    BrowserSource::Controller* sources = m_browserSourceController.get();
    connect(m_devicesController.get(), &DevicesController::currentDeviceChanged, sources,
            &BrowserSource::Controller::selectByIdentifier);
    // A drive shown again brings the library's own collections back to the sidebar.
    connect(sources, &BrowserSource::ControllerInterface::currentChanged, this,
            [this](const QModelIndex& current) {
                const QVariant type = current.data(BrowserSource::Roles::TypeRole);
                // A cleared selection has an invalid index and so no type; it counts as a drive.
                const int kind = type.canConvert<int>() ? type.toInt() : BrowserSource::Roles::Device;
                if (kind == BrowserSource::Roles::Device && m_sidebarController)
                    QMetaObject::invokeMethod(m_sidebarController.get(), "backToTessel");
            });
    // The signal only tells of later changes, so the drive that is already current is selected by
    // hand.
    sources->selectByIdentifier(m_devicesController->currentDevicePath());
}

BrowserSource::ControllerInterface* LibrarianController::browserSourceControllerPtr() const
{
    return m_browserSourceController.get();
}

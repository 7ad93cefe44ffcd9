#include "gui/application/WifiController.h"

#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QDebug>
#include <QMetaObject>
#include <QQmlEngine>
#include <QThread>

namespace {

const char kFixAutoConnect[] = "void {anonymous}::fixAutoConnect(NetworkService&)";

// The daemon's cached AutoConnect reads false right after the first write of a network joined
// for the first time: it is written again, off and on.
void fixAutoConnect(NetworkService& service)
{
    service.setAutoConnect(true);
    if (!service.autoConnect()) {
        qCWarning(lcNetworkWifi).noquote()
            << kFixAutoConnect << "Fixing auto connect property of" << service.name();
        service.setAutoConnect(false);
        service.setAutoConnect(true);
    }
}

} // namespace

bool WifiSelectedModel::setSelectedRow(int row)
{
    if (m_selectedRow == row)
        return false;
    m_selectedRow = row;
    return true;
}

bool WifiSelectedModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    return sourceRow == m_selectedRow;
}

WifiConnectedModel::WifiConnectedModel(TechnologyModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), m_lastRowCount(source ? source->rowCount() : 0)
{
    setSourceModel(source);
}

bool WifiConnectedModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return false;
    const QVariant value =
        source->data(source->index(sourceRow, 0, sourceParent), TechnologyModel::ServiceRole);
    const auto* service = qobject_cast<NetworkService*>(value.value<QObject*>());
    return service && service->connected();
}

// One inhibit of the technology model, released with the holder.
class WifiController::Hold
{
public:
    explicit Hold(WifiController& controller) : m_controller(controller)
    {
        m_controller.inhibitModelEntryCountChanges();
    }
    ~Hold() { m_controller.allowModelEntryCountChanges(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    WifiController& m_controller;
};

WifiController::WifiController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                               TechnologyModel* model, UserAgent* agent)
    : QObject(nullptr), RefcountedStateNode(parent, "Wifi", stateMap), m_model(model), m_agent(agent)
{
    if (!m_agent) {
        m_ownAgent = std::make_unique<UserAgent>();
        m_agent = m_ownAgent.get();
    }
    m_agent->setAgentPath(QStringLiteral("/ConnectivityUserAgent"));
    QObject::connect(NetworkManager::instance(), &NetworkManager::technologiesChanged, this,
                     &WifiController::wifiTechnologyChanged);
    QObject::connect(m_agent, &UserAgent::userInputRequested, this, &WifiController::onUserInputRequested);
    QObject::connect(m_agent, &UserAgent::errorReported, this, &WifiController::onErrorReported);
    QObject::connect(m_agent, &UserAgent::userInputCanceled, this, &WifiController::onUserInputCanceled);

    m_selectionIndex = createProperty("SelectionIndex", StateValue::makeIntegerWithDefault(0, 0, 0), Observe);
    m_select = createProperty("Select", StateValue::makeActionTriggerValue("", ""), Observe);
    m_showPasswordDialog =
        createProperty("ShowWifiPasswordDialog", StateValue::makeActionTriggerValue("", ""), 0);
    m_disableWifi =
        createProperty("DisableWifi", StateValue::makeTwoStateValue("On", "Off", false), Observe | Keep);
    m_lastConnected = createProperty("WifiPathLastConnectedTo", StateValue::makeEmptyString(), 0);
    m_showInformationDialog =
        createProperty("ShowWifiInformationDialog", StateValue::makeActionTriggerValue("", ""), 0);
    m_autoConnectToReenable = createProperty("autoConnectToReenable", StateValue::fromQStringList({}), Keep);
    if (m_model) {
        m_selectedModel = std::make_unique<WifiSelectedModel>();
        m_selectedModel->setSourceModel(m_model);
        m_connectedModel = std::make_unique<WifiConnectedModel>(m_model);
        QObject::connect(m_model, &TechnologyModel::connectedChanged, m_connectedModel.get(),
                         &WifiConnectedModel::invalidate);
        QObject::connect(m_model, &TechnologyModel::countChanged, this, &WifiController::applyRescanRule);
        QQmlEngine::setObjectOwnership(m_model, QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(m_selectedModel.get(), QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(m_connectedModel.get(), QQmlEngine::CppOwnership);
        m_model->setName(QStringLiteral("wifi"));
        // The selection's range follows the rows at once, frozen list or not (before the
        // reconnect check, which may select a new row).
        const auto follow = [this] {
            if (const auto index = translatorCast<IntegerTranslator>(m_selectionIndex))
                index->setMaximum(std::max(m_model->rowCount() - 1, 0));
        };
        for (auto change : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            QObject::connect(m_model, change, this, follow);
        QObject::connect(m_model, &QAbstractItemModel::modelReset, this, follow);
        follow();
        QObject::connect(m_model, &QAbstractItemModel::rowsInserted, this,
                         &WifiController::checkForReconnect);
        QObject::connect(m_model, &QAbstractItemModel::rowsInserted, this, &WifiController::updateEntryCount);
        QObject::connect(m_model, &QAbstractItemModel::rowsRemoved, this, &WifiController::updateEntryCount);
        QObject::connect(m_model, &QAbstractItemModel::modelReset, this, &WifiController::updateEntryCount);
        QObject::connect(m_model, &TechnologyModel::connectedChanged, m_model,
                         [model = m_model](bool connected) {
                             if (connected)
                                 model->requestScan();
                         });
        m_entryCount = m_model->rowCount();
        updateEntryCount();
        if (m_model->rowCount() > 0)
            checkForReconnect({}, 0, m_model->rowCount() - 1);
        m_model->requestScan();
    }
}

void WifiController::applyRescanRule()
{
    if (!m_model || !m_connectedModel)
        return;
    const int count = m_model->rowCount();
    if (count == m_connectedModel->rowCount() && count < m_connectedModel->lastRowCount())
        m_model->requestScan();
    m_connectedModel->setLastRowCount(count);
}

void WifiController::onUserInputCanceled()
{
    qCDebug(lcNetworkWifi).noquote() << "void WifiController::onUserInputCanceled()";
    m_passwordPending = false;
}

WifiController::~WifiController()
{
    // Networks whose automatic connection is off stay so: their paths stay listed.
    m_selectionHold.reset();
}

void WifiController::inhibitModelEntryCountChanges()
{
    std::lock_guard<std::recursive_mutex> lock(m_inhibitMutex);
    if (++m_inhibit == 1) {
        if (m_model && !m_model->changesInhibited())
            m_model->setChangesInhibited(true);
        qCDebug(lcNetworkWifi).noquote() << "void WifiController::inhibitModelEntryCountChanges()"
                                         << "Inhibiting changes to technology model";
    } else {
        qCDebug(lcNetworkWifi).noquote()
            << "void WifiController::inhibitModelEntryCountChanges()"
            << "Increasing number of active inhibits to technology model to" << m_inhibit;
    }
}

void WifiController::allowModelEntryCountChanges()
{
    std::lock_guard<std::recursive_mutex> lock(m_inhibitMutex);
    const char* signature = "void WifiController::allowModelEntryCountChanges()";
    if (m_inhibit == 0) {
        qCWarning(lcNetworkWifi).noquote()
            << signature << "Trying to allow technoloy model changes, although it's not inhibited!";
        return;
    }
    if (--m_inhibit == 0) {
        qCDebug(lcNetworkWifi).noquote() << signature << "Allowing changes to technology model";
        if (m_model)
            m_model->setChangesInhibited(false);
        updateEntryCount();
    } else {
        qCDebug(lcNetworkWifi).noquote() << signature << "Still not allowing changes to technology model ("
                                         << m_inhibit << "lock(s) still active )";
    }
}

int WifiController::inhibitCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_inhibitMutex);
    return m_inhibit;
}

void WifiController::updateEntryCount()
{
    if (inhibitCount() > 0 || !m_model)
        return;
    const int count = m_model->rowCount();
    if (count == m_entryCount)
        return;
    m_entryCount = count;
    emit modelEntryCountChanged(count);
}

NetworkService* WifiController::serviceAt(int row) const
{
    return m_model ? m_model->get(row) : nullptr;
}

int WifiController::selectedRow() const
{
    const auto index = translatorCast<IntegerTranslator>(m_selectionIndex);
    return index ? index->getUnnormalized() : -1;
}

void WifiController::setSelectedRow(int row)
{
    if (const auto index = translatorCast<IntegerTranslator>(m_selectionIndex))
        index->setUnnormalized(row);
}

bool WifiController::dialogShown() const
{
    const auto dialog = translatorCast<TwoStateTranslator>(m_showPasswordDialog);
    return dialog && dialog->state();
}

void WifiController::setDialogShown(bool shown)
{
    if (const auto dialog = translatorCast<TwoStateTranslator>(m_showPasswordDialog))
        dialog->toggle(shown);
}

void WifiController::selectWifi()
{
    const Hold hold(*this);
    if (NetworkService* service = serviceAt(selectedRow())) {
        m_selectedPath = service->path();
        selectWifi(m_selectedPath, false);
    }
}

void WifiController::selectWifi(const QString& path, bool resetRetryCounter)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, path, resetRetryCounter] { selectWifi(path, resetRetryCounter); },
            Qt::QueuedConnection);
        return;
    }
    const char* signature = "void WifiController::selectWifi(const QString&, bool)";
    if (resetRetryCounter)
        m_retriesLeft = kRetries;
    m_selectedPath = path;
    m_selectionHold.reset();
    m_selectionHold = std::make_unique<Hold>(*this);
    const int rows = m_model ? m_model->rowCount() : 0;
    const auto reenable = translatorCast<StringListTranslator>(m_autoConnectToReenable);
    // The chosen network too: nothing else may be joined while the attempt runs.
    for (int row = 0; row < rows; ++row) {
        NetworkService* service = serviceAt(row);
        if (!service || !service->autoConnect())
            continue;
        m_disabledAutoConnects.push_back(service);
        if (reenable)
            reenable->appendString(service->path());
        service->setAutoConnect(false);
        qCInfo(lcNetworkWifi).noquote() << signature << "Disabling auto connect for" << service->name();
    }
    bool found = false;
    for (int row = 0; row < rows; ++row) {
        NetworkService* service = serviceAt(row);
        if (!service)
            continue;
        if (service->path() == m_selectedPath) {
            found = true;
            m_selectedService = service;
            m_selectedWasNotFavorite = !service->favorite();
            QObject::connect(service, &NetworkService::connectedChanged, this,
                             &WifiController::onNetworkServiceConnectedChanged, Qt::UniqueConnection);
            QObject::connect(service, &NetworkService::stateChanged, this,
                             &WifiController::onNetworkServiceStateChanged, Qt::UniqueConnection);
            service->requestConnect();
            m_connectRequested = true;
            if (service->connected())
                onNetworkServiceConnectedChanged(true);
        } else if (service->connecting()) {
            service->requestDisconnect();
        }
    }
    if (!found)
        qCWarning(lcNetworkWifi).noquote()
            << signature << "Network with path" << path << "is not available. Unable to connect.";
}

void WifiController::enableAutoConnect()
{
    const char* signature = "void WifiController::enableAutoConnect()";
    qCInfo(lcNetworkWifi).noquote() << signature
                                    << "Number of disabled auto connects:" << m_disabledAutoConnects.size();
    const auto reenable = translatorCast<StringListTranslator>(m_autoConnectToReenable);
    for (const QPointer<NetworkService>& service : m_disabledAutoConnects) {
        if (!service)
            continue;
        qCInfo(lcNetworkWifi).noquote() << signature << "Re-enabling auto connect for" << service->name();
        service->setAutoConnect(true);
        if (reenable)
            reenable->removeString(service->path());
    }
    m_selectionHold.reset();
    m_disabledAutoConnects.clear();
}

void WifiController::onUserInputRequested(const QString& servicePath, const QVariantMap& fields)
{
    if (!m_connectRequested)
        return;
    // The request may carry an earlier passphrase among its values: only the names are logged.
    const QStringList names = fields.keys();
    const char* signature = "void WifiController::onUserInputRequested(const QString&, const QVariantMap&)";
    if (dialogShown()) {
        qCDebug(lcNetworkWifi).noquote()
            << signature << "Password dialog already visible" << servicePath << names;
        connect(m_password);
        return;
    }
    m_passwordPending = true;
    qCDebug(lcNetworkWifi).noquote() << signature << "Password dialog not visible yet" << servicePath
                                     << names;
    setDialogShown(true);
}

void WifiController::connect(const QString& password)
{
    const Hold hold(*this);
    NetworkService* selected = serviceAt(selectedRow());
    if (!selected)
        return;
    m_password = password;
    const char* signature = "void WifiController::connect(const QString&)";
    if (m_passwordPending) {
        qCInfo(lcNetworkWifi).noquote() << signature << "sending password response";
        m_passwordPending = false;
        if (m_agent)
            m_agent->sendUserReply({{QStringLiteral("Passphrase"), password}});
        return;
    }
    qCInfo(lcNetworkWifi).noquote() << signature << "remembering password and triggering connect to wifi";
    m_passwordPending = true;
    selectWifi(m_selectedPath, false);
}

void WifiController::disconnectSelected()
{
    m_connectRequested = false;
    const Hold hold(*this);
    NetworkService* service = serviceAt(selectedRow());
    if (!service || !(service->connected() || service->connecting()))
        return;
    QObject::disconnect(service, nullptr, this, nullptr);
    service->requestDisconnect();
}

void WifiController::abortPasswordConnectionRequest()
{
    NetworkService* service = serviceAt(selectedRow());
    if (!service)
        return;
    const Hold hold(*this);
    if (service->connecting() || service->connected()) {
        service->requestDisconnect();
        setDialogShown(false);
    }
}

void WifiController::forgetWifi()
{
    NetworkService* service = serviceAt(selectedRow());
    if (!service)
        return;
    const Hold hold(*this);
    service->remove();
}

int WifiController::indexOfActiveWifi()
{
    const Hold hold(*this);
    const int rows = m_model ? m_model->rowCount() : 0;
    for (int row = 0; row < rows; ++row)
        if (NetworkService* service = serviceAt(row))
            if (service->connected() || service->connecting())
                return row;
    return -1;
}

void WifiController::reinitializeWifi(const QString& path, const QString& password)
{
    const char* signature = "void WifiController::reinitializeWifi(const QString&, const QString&)";
    m_passwordPending = false;
    if (path.isEmpty()) {
        qCWarning(lcNetworkWifi).noquote()
            << signature << "Path to network is empty, not retriggering reconnect.";
        return;
    }
    if (password.isEmpty()) {
        qCInfo(lcNetworkWifi).noquote() << signature << "Reselecting wifi with path:" << path;
        selectWifi(path, false);
        return;
    }
    int found = -1;
    {
        const Hold hold(*this);
        const int rows = m_model ? m_model->rowCount() : 0;
        for (int row = 0; row < rows && found < 0; ++row)
            if (NetworkService* service = serviceAt(row))
                if (service->path() == path)
                    found = row;
    }
    if (found < 0) {
        qCInfo(lcNetworkWifi).noquote() << signature << "Failed to find network to re-connect to";
        emit loginFailed(QStringLiteral("lost-connection"));
        return;
    }
    qCInfo(lcNetworkWifi).noquote() << signature << "Reconnecting to network";
    setSelectedRow(found);
    connect(password);
}

void WifiController::onErrorReported(const QString& servicePath, const QString& error)
{
    qCInfo(lcNetworkWifi).noquote() << "void WifiController::onErrorReported(const QString&, const QString&)"
                                    << servicePath << error;
    // A failed connection is handled where the service's state reports it.
    if (error == QLatin1String("connect-failed"))
        return;
    disconnectSelected();
    emit loginFailed(error);
}

void WifiController::onNetworkServiceConnectedChanged(bool connected)
{
    if (!connected)
        return;
    {
        const Hold hold(*this);
        if (NetworkService* service = m_selectedService.data()) {
            if (m_selectedWasNotFavorite && !service->autoConnect())
                fixAutoConnect(*service);
            if (service->connected())
                if (const vey::refptr<Translator> last = m_lastConnected->translator())
                    last->setStringValue(service->path());
        }
    }
    emit loginSucceeded();
}

void WifiController::onNetworkServiceStateChanged(const QString& state)
{
    const Hold hold(*this);
    const char* signature = "void WifiController::onNetworkServiceStateChanged(const QString&)";
    qCDebug(lcNetworkWifi).noquote() << signature << state;
    if (state == QLatin1String("failure")) {
        qCInfo(lcNetworkWifi).noquote() << signature << "Failure state!";
        auto* service = qobject_cast<NetworkService*>(sender());
        if (!service) {
            qCWarning(lcNetworkWifi).noquote() << signature << "Unable to find network service with failure";
            return;
        }
        const QString error = service->error();
        qCDebug(lcNetworkWifi).noquote() << signature << "Error:" << error;
        if (error == QLatin1String("connect-failed")) {
            if (m_retriesLeft > 0) {
                qCWarning(lcNetworkWifi).noquote()
                    << signature << "Failed to connect, triggering reinitialization of Wi-Fi driver";
                reinitializeWifi(service->path(), m_password);
            } else {
                qCWarning(lcNetworkWifi).noquote()
                    << signature << "Failed to connect, giving up and informing user";
                m_password.clear();
                emit loginFailed(error);
            }
        } else if (error == QLatin1String("invalid-key") || error == QLatin1String("auth-failed")) {
            disconnectSelected();
            emit loginFailed(error);
        }
    } else if (state == QLatin1String("idle")) {
        if (!m_connectRequested)
            return;
        if (m_retriesLeft <= 0) {
            qCWarning(lcNetworkWifi).noquote()
                << signature << "Giving up on reconnecting to AP. Informing user.";
            enableAutoConnect();
            emit loginFailed(QStringLiteral("lost-connection"));
            return;
        }
        --m_retriesLeft;
        if (NetworkService* service = m_selectedService.data()) {
            qCWarning(lcNetworkWifi).noquote()
                << signature << "Triggering reconnect." << m_retriesLeft << "additional retries left.";
            m_passwordPending = !m_password.isEmpty();
            service->requestConnect();
        }
    } else if (state == QLatin1String("ready") || state == QLatin1String("online")) {
        qCInfo(lcNetworkWifi).noquote() << signature << "Connected";
        m_connectRequested = false;
        m_password.clear();
        enableAutoConnect();
    }
}

void WifiController::stateChanged(Property* property)
{
    if (property == m_select.get()) {
        const auto select = translatorCast<TwoStateTranslator>(m_select);
        if (!select || !select->state())
            return;
        selectWifi();
        select->toggle(false);
    } else if (property == m_selectionIndex.get()) {
        // The proxy belongs to the GUI's thread; a change from elsewhere is applied there.
        const auto follow = [this] {
            if (m_selectedModel && m_selectedModel->setSelectedRow(selectedRow()))
                m_selectedModel->invalidate();
        };
        if (QThread::currentThread() == thread())
            follow();
        else
            QMetaObject::invokeMethod(this, follow, Qt::QueuedConnection);
    } else if (property == m_disableWifi.get()) {
        const auto disable = translatorCast<TwoStateTranslator>(m_disableWifi);
        if (disable && disable->state())
            disableWifi();
        else
            enableWifi();
    }
}

void WifiController::enableWifi()
{
    m_retriesLeft = kRetries;
    setTechnologyPowered(QStringLiteral("/net/connman/technology/wifi"), true);
}

void WifiController::disableWifi()
{
    enableAutoConnect();
    setTechnologyPowered(QStringLiteral("/net/connman/technology/wifi"), false);
}

void WifiController::setTechnologyPowered(const QString& path, bool powered)
{
    for (NetworkTechnology* technology : NetworkManager::instance()->technologiesList()) {
        if (technology->path() != path || technology->powered() == powered)
            continue;
        technology->setPowered(powered);
        qCInfo(lcNetworkWifi).noquote() << "void WifiController::setTechnologyPowered(const "
                                           "QVector<NetworkTechnology*>&, const QString&, bool)"
                                        << "Changed power state of technology" << path << "to" << powered;
    }
}

void WifiController::checkForReconnect(const QModelIndex&, int first, int last)
{
    if (!m_model)
        return;
    const Hold hold(*this);
    const int rows = m_model->rowCount();
    const auto reenable = translatorCast<StringListTranslator>(m_autoConnectToReenable);
    for (int i = std::max(first, 0); i <= last && i < rows; ++i) {
        NetworkService* service = serviceAt(i);
        if (!service || !reenable)
            continue;
        const QStringList paths = reenable->entries();
        if (!paths.isEmpty() && paths.contains(service->path())) {
            service->setAutoConnect(true);
            reenable->removeString(service->path());
        }
    }
    for (int j = 0; j < rows; ++j) {
        NetworkService* service = serviceAt(j);
        if (service && service->connected()) {
            if (const vey::refptr<Translator> lastConnected = m_lastConnected->translator())
                lastConnected->setStringValue(service->path());
            return;
        }
    }
    const QString lastPath = StateValue::stringText(m_lastConnected->currentValue());
    if (lastPath.isEmpty())
        return;
    for (int a = std::max(first, 0); a <= last && a < rows; ++a) {
        NetworkService* service = serviceAt(a);
        if (service && service->autoConnect() && service->path() == lastPath) {
            qCWarning(lcNetworkWifi).noquote()
                << "void WifiController::checkForReconnect(const QModelIndex&, int, int)"
                << "reconnecting to: " << lastPath;
            setSelectedRow(a);
            selectWifi();
            break;
        }
    }
}

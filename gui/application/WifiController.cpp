#include "gui/application/WifiController.h"

#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"

NetworkService::NetworkService(const QString& path, QObject* parent) : QObject(parent), m_path(path) {}

void NetworkService::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged(connected);
}

void NetworkService::setAutoConnect(bool autoConnect)
{
    if (m_properties.value(QStringLiteral("AutoConnect")).toBool() == autoConnect &&
        m_properties.contains(QStringLiteral("AutoConnect")))
        return;
    m_properties.insert(QStringLiteral("AutoConnect"), autoConnect);
    emit autoConnectChanged(autoConnect);
}

int TechnologyModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_services.size());
}

QVariant TechnologyModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    NetworkService* service = get(index.row());
    return service ? QVariant::fromValue<QObject*>(service) : QVariant();
}

NetworkService* TechnologyModel::get(int row) const
{
    return row >= 0 && row < int(m_services.size()) ? m_services[size_t(row)].data() : nullptr;
}

void TechnologyModel::insertService(int row, NetworkService* service)
{
    row = qBound(0, row, int(m_services.size()));
    beginInsertRows(QModelIndex(), row, row);
    if (service)
        service->setParent(this);
    m_services.insert(m_services.begin() + row, service);
    endInsertRows();
}

void TechnologyModel::removeService(int row)
{
    if (row < 0 || row >= int(m_services.size()))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    delete m_services[size_t(row)].data();
    m_services.erase(m_services.begin() + row);
    endRemoveRows();
}

WifiController::WifiController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                               TechnologyModel* model)
    : QObject(nullptr), RefcountedStateNode(parent, "Wifi", stateMap), m_model(model)
{
    m_autoConnectToReenable = createProperty("autoConnectToReenable", StateValue::fromQStringList({}), Keep);
    m_lastConnected = createProperty("WifiPathLastConnectedTo", StateValue::makeEmptyString(), Keep);
    m_selectionIndex = createProperty("SelectionIndex", StateValue::makeIntegerWithDefault(0, 0, 1000), 0);
    if (m_model) {
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &WifiController::checkForReconnect);
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &WifiController::updateEntryCount);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, &WifiController::updateEntryCount);
        connect(m_model, &QAbstractItemModel::modelReset, this, &WifiController::updateEntryCount);
        m_entryCount = m_model->rowCount();
    }
}

WifiController::~WifiController() = default;

void WifiController::inhibitModelEntryCountChanges()
{
    ++m_inhibit;
}

void WifiController::allowModelEntryCountChanges()
{
    if (m_inhibit > 0 && --m_inhibit == 0)
        updateEntryCount();
}

void WifiController::updateEntryCount()
{
    if (m_inhibit > 0 || !m_model)
        return;
    const int count = m_model->rowCount();
    if (count == m_entryCount)
        return;
    m_entryCount = count;
    emit modelEntryCountChanged(count);
}

void WifiController::selectWifi()
{
    const auto index = translatorCast<IntegerTranslator>(m_selectionIndex);
    if (!m_model || !index)
        return;
    if (NetworkService* service = m_model->get(index->getUnnormalized()))
        service->requestConnect();
}

void WifiController::checkForReconnect(const QModelIndex&, int first, int last)
{
    if (!m_model)
        return;
    inhibitModelEntryCountChanges();
    const int rows = m_model->rowCount();
    const auto reenable = translatorCast<StringListTranslator>(m_autoConnectToReenable);
    for (int i = first; i <= last && i < rows; ++i) {
        NetworkService* service = i >= 0 ? m_model->get(i) : nullptr;
        if (!service || !reenable)
            continue;
        const QStringList paths = reenable->entries();
        if (!paths.isEmpty() && paths.contains(service->path())) {
            service->setAutoConnect(true);
            reenable->removeString(service->path());
        }
    }
    for (int j = 0; j < rows; ++j) {
        NetworkService* service = m_model->get(j);
        if (service && service->connected()) {
            if (const vey::refptr<Translator> last = m_lastConnected->translator())
                last->setStringValue(service->path());
            allowModelEntryCountChanges();
            return;
        }
    }
    const QString lastPath = StateValue::stringText(m_lastConnected->currentValue());
    if (!lastPath.isEmpty()) {
        for (int a = std::max(first, 0); a <= last && a < rows; ++a) {
            NetworkService* service = m_model->get(a);
            if (!service)
                continue;
            if (service->properties().value(QStringLiteral("AutoConnect"), false).toBool() &&
                service->path() == lastPath) {
                qCWarning(lcNetworkWifi()).noquote()
                    << "void WifiController::checkForReconnect(const QModelIndex&, int, int)"
                    << "reconnecting to: " << lastPath;
                if (const auto index = translatorCast<IntegerTranslator>(m_selectionIndex))
                    index->setUnnormalized(a);
                selectWifi();
                break;
            }
        }
    }
    allowModelEntryCountChanges();
}

/*
 * Keeps a flat, name-sorted list of weak references to the hosts a discoverer knows and presents
 * it to Qt views, one row per host and one column per address. The constructor takes over the
 * hosts already known; after that onHostAdded and onHostRemoved change one row at a time, and
 * follow() routes a host's own changes to dataChanged. The model does not keep hosts alive, so its
 * methods lock a reference before use and cope with a host that is gone.
 */
#include "network/discovery/HostModel.h"

#include "network/discovery/Discoverer.h"

#include <algorithm>

namespace veyDiscoverer {

HostModel::HostModel(const vey::refptr<AbstractDiscoverer>& discoverer) : m_discoverer(discoverer)
{
    if (!m_discoverer)
        return;
    // Connected before the list is copied: a host arriving in between is still reported, and
    // onHostAdded drops it if the copy already holds it.
    connect(m_discoverer.get(), &AbstractDiscoverer::hostAdded, this, &HostModel::onHostAdded);
    connect(m_discoverer.get(), &AbstractDiscoverer::hostRemoved, this, &HostModel::onHostRemoved);
    m_hosts = m_discoverer->hosts();
    sortByName(m_hosts);
    for (const vey::WeakRef<Host>& weak : m_hosts) {
        if (vey::refptr<Host> host = weak.lock())
            follow(host.get());
    }
}

HostModel::~HostModel()
{
    // The discoverer may go with this model's reference and report its hosts gone as it goes.
    if (m_discoverer)
        disconnect(m_discoverer.get(), nullptr, this, nullptr);
}

void HostModel::follow(Host* host)
{
    // A unique connection, so following the same host twice does not deliver its changes twice.
    connect(host, &Host::addressesChanged, this, &HostModel::onHostAddressesChanged, Qt::UniqueConnection);
    connect(host, &Host::nameChanged, this, &HostModel::onHostNameChanged, Qt::UniqueConnection);
}

void HostModel::sortByName(QList<vey::WeakRef<Host>>& hosts) const
{
    // Names are read once: a name changing meanwhile cannot break the ordering.
    QList<QPair<QString, vey::WeakRef<Host>>> keyed;
    for (const vey::WeakRef<Host>& weak : hosts) {
        const vey::refptr<Host> host = weak.lock();
        // A host that is gone sorts under an empty name, so it comes before the named ones: "b",
        // gone, "a" becomes gone, "a", "b".
        keyed.append({host ? host->name() : QString(), weak});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    hosts.clear();
    for (const auto& entry : keyed)
        hosts.append(entry.second);
}

// Compares objects, not uuids. The row count stands for "not found", so callers test the result
// against m_hosts.size() before using it as a row.
int HostModel::rowOf(const Host* host) const
{
    for (int row = 0; row < m_hosts.size(); ++row) {
        if (m_hosts.at(row).lock().get() == host)
            return row;
    }
    return m_hosts.size();
}

vey::refptr<Host> HostModel::hostAt(int row) const
{
    return row >= 0 && row < m_hosts.size() ? m_hosts.at(row).lock() : vey::refptr<Host>();
}

QModelIndex HostModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks against rowCount and columnCount, so while no host has an address there are
    // no columns and no valid index.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    vey::refptr<Host> host = hostAt(row);
    // The index carries a bare pointer that does not keep the host alive; data() therefore goes by
    // the row and locks the reference again.
    return host ? createIndex(row, column, host.get()) : QModelIndex();
}

QModelIndex HostModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int HostModel::rowCount(const QModelIndex&) const
{
    return m_hosts.size();
}

// The widest row decides: with hosts of one and three addresses there are three columns, and the
// first host answers columns 1 and 2 with empty addresses.
int HostModel::columnCount(const QModelIndex&) const
{
    int columns = 0;
    for (const vey::WeakRef<Host>& weak : m_hosts) {
        if (vey::refptr<Host> host = weak.lock())
            columns = std::max(columns, host->addresses().size());
    }
    return columns;
}

QVariant HostModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    vey::refptr<Host> host = hostAt(index.row());
    if (!host)
        return QVariant();
    // One copy serves the whole call, so the size tested and the element read belong to the same
    // list.
    const QList<QHostAddress> addresses = host->addresses();
    const int column = index.column();
    switch (role) {
    case AddressesRole:
        return QVariant::fromValue(addresses);
    case AddressesStringRole:
        return host->addressStrings().join(QLatin1Char(','));
    case AddressRole:
        return QVariant::fromValue(column < addresses.size() ? addresses.at(column) : QHostAddress());
    case AddressStringRole:
        return column < addresses.size() ? addresses.at(column).toString() : QString();
    case NameRole:
        return host->name();
    case UuidRole:
        return host->uuid().toString();
    case AppVersionRole:
        return host->appVersion();
    case AppIdRole:
        return host->appId();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> HostModel::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {AddressesRole, "addresses"},
        {AddressesStringRole, "addressesString"},
        {AddressRole, "address"},
        {AddressStringRole, "addressString"},
        {NameRole, "name"},
        {UuidRole, "uuid"},
        {AppVersionRole, "appVersion"},
        {AppIdRole, "appId"},
    };
    return names;
}

void HostModel::onHostAdded(vey::refptr<Host> host)
{
    if (!host || !m_discoverer || rowOf(host.get()) < m_hosts.size())
        return;
    // Gone again before the relay arrived.
    const QList<vey::WeakRef<Host>> current = m_discoverer->hosts();
    if (std::none_of(current.begin(), current.end(),
                     [&](const vey::WeakRef<Host>& weak) { return weak.lock().get() == host.get(); }))
        return;
    // Only this host is inserted: hosts whose relays are still queued come with their own, so
    // the views are told of every row as it comes and keep the delegates of the others.
    const QString name = host->name();
    // Finds the first row with a greater name, passing over hosts that are gone. With "anna" and
    // "carl" listed, "ben" goes to row 1, and a second "carl" to row 2, after its equal, as the
    // stable sort would place it.
    int row = 0;
    while (row < m_hosts.size()) {
        const vey::refptr<Host> listed = m_hosts.at(row).lock();
        if (listed && name < listed->name())
            break;
        ++row;
    }
    follow(host.get());
    // The list may change only between the begin and end calls, or views would hold wrong row
    // numbers.
    beginInsertRows(QModelIndex(), row, row);
    m_hosts.insert(row, vey::WeakRef<Host>(host));
    endInsertRows();
}

void HostModel::onHostRemoved(vey::refptr<Host> host)
{
    if (!host)
        return;
    const int row = rowOf(host.get());
    if (row >= m_hosts.size())
        return;
    // The host may live on elsewhere; without this its later changes would still reach a model
    // that no longer lists it.
    disconnect(host.get(), nullptr, this, nullptr);
    beginRemoveRows(QModelIndex(), row, row);
    m_hosts.removeAt(row);
    endRemoveRows();
}

void HostModel::hostChanged(QObject* sender, int role)
{
    const Host* host = qobject_cast<Host*>(sender);
    if (!host)
        return;
    // The row is looked up at each change, since insertions and removals shift it.
    const QModelIndex at = index(rowOf(host), 0);
    emit dataChanged(at, at, {role});
}

void HostModel::onHostAddressesChanged()
{
    hostChanged(sender(), AddressesRole);
}

void HostModel::onHostNameChanged()
{
    hostChanged(sender(), NameRole);
}

} // namespace veyDiscoverer

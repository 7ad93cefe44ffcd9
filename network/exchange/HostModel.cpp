/*
 * Extends discovery's list of players with what the exchange knows about each. The base class owns
 * the rows; m_exchangeHosts is a side list that does not follow the row order, and the two are
 * joined by comparing UUIDs whenever a row or host is looked up. A host's signals arrive through
 * the connections made in follow and become dataChanged for its row, after which views call data
 * again.
 */
#include "network/exchange/HostModel.h"

#include "network/discovery/Discoverer.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"

#include <QtQml/qqml.h>

namespace veyNetworkExchange {

namespace {
// A function because the base class needs the discoverer before m_network exists; a null network
// gives a null discoverer.
vey::refptr<veyDiscoverer::AbstractDiscoverer> discovererOf(const vey::refptr<AbstractNetwork>& network)
{
    return network ? network->discoverer().lock() : vey::refptr<veyDiscoverer::AbstractDiscoverer>();
}
} // namespace

HostModel::HostModel(const vey::refptr<AbstractNetwork>& network)
    : veyDiscoverer::HostModel(discovererOf(network)), m_network(network)
{
    if (!m_network)
        return;
    registerHostMetaType();
    for (const vey::refptr<Host>& host : m_network->hosts()) {
        if (host && !m_exchangeHosts.contains(host)) {
            follow(host.get());
            m_exchangeHosts.append(host);
        }
    }
    connect(m_network.get(), &AbstractNetwork::hostAdded, this, &HostModel::onHostAdded);
    connect(m_network.get(), &AbstractNetwork::hostRemoved, this, &HostModel::onHostRemoved);
}

HostModel::~HostModel() = default;

void registerHostModelQmlType()
{
    qmlRegisterType<HostModel>("Tessel", 1, 0, "HostModel");
}

// Connects without a uniqueness check, so callers first make sure the host is not in
// m_exchangeHosts; a second call would deliver every change twice.
void HostModel::follow(Host* host)
{
    connect(host, &Host::isConnectedChanged, this, &HostModel::onConnectedChanged);
    connect(host, &Host::pingChanged, this, &HostModel::onPingChanged);
    connect(host, &Host::servicesChanged, this, &HostModel::onServicesChanged);
    connect(host, &Host::numberOfDirectorySocketsChanged, this,
            &HostModel::onNumberOfDirectorySocketsChanged);
}

// Null both for a row without a player and for a player the exchange does not know; data answers
// either with an empty QVariant.
vey::refptr<Host> HostModel::exchangeHostForRow(int row) const
{
    const vey::refptr<veyDiscoverer::Host> discovered = hostAt(row);
    if (!discovered)
        return vey::refptr<Host>();
    for (const vey::refptr<Host>& host : m_exchangeHosts) {
        if (host->peerIdentifier() == discovered->uuid())
            return host;
    }
    return vey::refptr<Host>();
}

int HostModel::rowOfExchangeHost(const vey::refptr<Host>& host) const
{
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        const vey::refptr<veyDiscoverer::Host> discovered = hostAt(row);
        if (discovered && discovered->uuid() == host->peerIdentifier())
            return row;
    }
    // One past the last row stands for not found, which exchangeRolesChanged tests for.
    return rows;
}

QVariant HostModel::data(const QModelIndex& index, int role) const
{
    // The order of the role numbers matters: below ConnectedRole the base class answers, above
    // ServiceListRole the result is empty even for a valid row.
    if (role < ConnectedRole)
        return veyDiscoverer::HostModel::data(index, role);
    if (!index.isValid() || role > ServiceListRole)
        return QVariant();
    const vey::refptr<Host> host = exchangeHostForRow(index.row());
    if (!host)
        return QVariant();
    switch (role) {
    case ConnectedRole:
        return host->isConnected();
    case PingRole:
        // A ping of 2.5 ms reads "2.50"; an unknown one of -1e-6 rounds to "-0.00".
        return QString::asprintf("%.2f", host->ping());
    case IsServerRole:
        // Seen from the peer the two UUIDs swap places, so of two ends with different UUIDs
        // exactly one gets true.
        return host->localIdentifier() < host->peerIdentifier();
    case CurrentConnectionRole: {
        const QPair<QHostAddress, QHostAddress> connection = host->lowestPingConnection();
        return QStringLiteral("%1 => %2").arg(connection.first.toString(), connection.second.toString());
    }
    case NumberOfDirectorySocketsRole:
        return host->numberOfDirectorySockets();
    case HostServicesRole:
        return host->services().join(QLatin1Char(','));
    // ServiceListRole: the same names as HostServicesRole, but as a list instead of one
    // comma-separated string.
    default:
        return host->services();
    }
}

QHash<int, QByteArray> HostModel::roleNames() const
{
    static const QHash<int, QByteArray> names = [this] {
        QHash<int, QByteArray> all = veyDiscoverer::HostModel::roleNames();
        all.insert(ConnectedRole, "connected");
        all.insert(PingRole, "ping");
        all.insert(IsServerRole, "isServer");
        all.insert(CurrentConnectionRole, "currentConnection");
        all.insert(NumberOfDirectorySocketsRole, "numberOfDirectorySockets");
        all.insert(HostServicesRole, "hostServices");
        return all;
    }();
    return names;
}

// The rows are the discovered players: an exchange host that comes or goes changes what its
// row answers, never which rows there are. Telling the views so keeps the delegates of every
// other row (a reset would rebuild them all for each player that appears).
void HostModel::exchangeRolesChanged(const vey::refptr<Host>& host)
{
    const int row = rowOfExchangeHost(host);
    if (row >= rowCount())
        return;
    const QModelIndex at = index(row, 0);
    emit dataChanged(at, at,
                     {ConnectedRole, PingRole, IsServerRole, CurrentConnectionRole,
                      NumberOfDirectorySocketsRole, HostServicesRole, ServiceListRole});
}

void HostModel::onHostAdded(vey::refptr<Host> host)
{
    if (!host || m_exchangeHosts.contains(host))
        return;
    follow(host.get());
    m_exchangeHosts.append(host);
    exchangeRolesChanged(host);
}

void HostModel::onHostRemoved(vey::refptr<Host> host)
{
    // Taken out before the announcement, so that views asking again get empty values for the
    // exchange roles of the row.
    if (!host || !m_exchangeHosts.removeOne(host))
        return;
    // Others may still hold the host; without this its later signals would keep reaching the
    // model.
    disconnect(host.get(), nullptr, this, nullptr);
    exchangeRolesChanged(host);
}

// Names just the one role, so views need not fetch the others again.
void HostModel::exchangeHostChanged(const vey::refptr<Host>& host, int role)
{
    if (!host)
        return;
    const QModelIndex at = index(rowOfExchangeHost(host), 0);
    emit dataChanged(at, at, {role});
}

void HostModel::onConnectedChanged(vey::refptr<Host> host)
{
    exchangeHostChanged(host, ConnectedRole);
}

// Starts in discovery, whose pingChanged is passed on by Host::onPingChanged.
void HostModel::onPingChanged(vey::refptr<Host> host)
{
    exchangeHostChanged(host, PingRole);
}

void HostModel::onNumberOfDirectorySocketsChanged(vey::refptr<Host> host)
{
    exchangeHostChanged(host, NumberOfDirectorySocketsRole);
}

void HostModel::onServicesChanged(vey::refptr<Host> host)
{
    exchangeHostChanged(host, HostServicesRole);
}

} // namespace veyNetworkExchange

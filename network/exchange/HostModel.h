#pragma once

#include "network/discovery/HostModel.h"
#include "network/exchange/Host.h"

namespace veyNetworkExchange {

class AbstractNetwork;

// The players on the network for the GUI: the discovered-host rows with what the
// exchange knows of each (connection, ping, role, sockets, services).
class HostModel : public veyDiscoverer::HostModel
{
    Q_OBJECT
public:
    enum Role
    {
        ConnectedRole = 265,
        PingRole,
        IsServerRole,
        CurrentConnectionRole,
        NumberOfDirectorySocketsRole,
        HostServicesRole,
        ServiceListRole,
    };

    // Without a network (as QML makes it): no discoverer, no rows, no exchange hosts.
    explicit HostModel(const vey::refptr<AbstractNetwork>& network = {});
    ~HostModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QList<vey::refptr<Host>> exchangeHosts() const { return m_exchangeHosts; }

private slots:
    void onConnectedChanged(vey::refptr<veyNetworkExchange::Host> host);
    void onPingChanged(vey::refptr<veyNetworkExchange::Host> host);
    void onHostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void onHostRemoved(vey::refptr<veyNetworkExchange::Host> host);
    void onNumberOfDirectorySocketsChanged(vey::refptr<veyNetworkExchange::Host> host);
    void onServicesChanged(vey::refptr<veyNetworkExchange::Host> host);

private:
    void follow(Host* host);
    int rowOfExchangeHost(const vey::refptr<Host>& host) const;
    void exchangeHostChanged(const vey::refptr<Host>& host, int role);
    void exchangeRolesChanged(const vey::refptr<Host>& host);
    vey::refptr<Host> exchangeHostForRow(int row) const;

    vey::refptr<AbstractNetwork> m_network;
    QList<vey::refptr<Host>> m_exchangeHosts;
};

// "HostModel" as a creatable type of the application's QML module "Tessel" 1.0.
void registerHostModelQmlType();

} // namespace veyNetworkExchange

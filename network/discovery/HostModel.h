#pragma once

#include "network/discovery/Host.h"

#include <QAbstractItemModel>
#include <QHash>

namespace veyDiscoverer {

class AbstractDiscoverer;

// The discovered players for the GUI: one row per host, ordered by host name; the
// address roles answer per column.
class HostModel : public QAbstractItemModel, public vey::refcounted
{
    Q_OBJECT
public:
    enum Role
    {
        AddressesRole = 257,
        AddressesStringRole,
        AddressRole,
        AddressStringRole,
        NameRole,
        UuidRole,
        AppVersionRole,
        AppIdRole,
    };

    explicit HostModel(const vey::refptr<AbstractDiscoverer>& discoverer);
    ~HostModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const vey::refptr<AbstractDiscoverer>& discoverer() const { return m_discoverer; }
    // The discovered host of a row; null when there is none or it is gone.
    vey::refptr<Host> hostAt(int row) const;

protected slots:
    void onHostAdded(vey::refptr<veyDiscoverer::Host> host);
    void onHostRemoved(vey::refptr<veyDiscoverer::Host> host);
    void onHostAddressesChanged();
    void onHostNameChanged();

protected:
    // The row of the host object, the row count when it has none.
    int rowOf(const Host* host) const;
    void hostChanged(QObject* sender, int role);

private:
    void sortByName(QList<vey::WeakRef<Host>>& hosts) const;
    void follow(Host* host);

    vey::refptr<AbstractDiscoverer> m_discoverer;
    QList<vey::WeakRef<Host>> m_hosts;
};

} // namespace veyDiscoverer

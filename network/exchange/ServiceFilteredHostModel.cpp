/*
 * Narrows a host model to the rows that offer all required services and keeps them ordered by uuid
 * text. Changing the requirements runs the filter over every row again, while dynamic sorting
 * keeps the order as the source changes.
 */
#include "network/exchange/ServiceFilteredHostModel.h"

#include "network/exchange/Host.h"
#include "network/exchange/HostModel.h"

#include <QAbstractSocket>
#include <QtQml/qqml.h>

namespace veyNetworkExchange {

ServiceFilteredHostModel::ServiceFilteredHostModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
    // A proxy model stays in source order until sort() names a column, so dynamic sorting needs
    // this call to have an effect.
    sort(0, Qt::AscendingOrder);
}

void ServiceFilteredHostModel::setRequiredServices(const QStringList& services)
{
    // The reset brackets the change even for an equal list, and the signal is emitted then too.
    beginResetModel();
    if (m_requiredServices != services)
        m_requiredServices = services;
    endResetModel();
    invalidateFilter();
    emit requiredServicesChanged(m_requiredServices);
}

void ServiceFilteredHostModel::setSortingData(const QVariantMap& data)
{
    if (m_sortingData == data)
        return;
    m_sortingData = data;
    sort(0, Qt::AscendingOrder);
}

void ServiceFilteredHostModel::setSourceModel(QAbstractItemModel* model)
{
    // Any other model, null included, is ignored and the present source stays, because the filter
    // and the order read roles of HostModel.
    if (!qobject_cast<HostModel*>(model))
        return;
    QSortFilterProxyModel::setSourceModel(model);
    sort(0, Qt::AscendingOrder);
}

bool ServiceFilteredHostModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QVariant services =
        sourceModel()->index(sourceRow, 0, sourceParent).data(HostModel::ServiceListRole);
    if (!services.isValid() || !services.canConvert<QStringList>())
        return false;
    const QStringList offered = services.toStringList();
    // One missing service rejects the row. With no requirements, each row that has a service list
    // passes.
    for (const QString& required : m_requiredServices) {
        if (!offered.contains(required))
            return false;
    }
    return true;
}

bool ServiceFilteredHostModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QString a = left.isValid() ? left.data(HostModel::UuidRole).toString() : QString();
    const QString b = right.isValid() ? right.data(HostModel::UuidRole).toString() : QString();
    return a < b;
}

void registerNetworkExchangeTypes()
{
    registerHostMetaType();
    // The text must match the spelling in the signal's signature for queued delivery to find the
    // type.
    qRegisterMetaType<vey::refptr<veyNetworkExchange::Host>>("vey::refptr<veyNetworkExchange::Host>");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qmlRegisterType<ServiceFilteredHostModel>("Network", 1, 0, "ServiceFilteredHostModel");
}

} // namespace veyNetworkExchange

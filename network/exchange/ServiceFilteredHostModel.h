#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVariantMap>

namespace veyNetworkExchange {

// The players whose exchange host offers every required service, in order of their
// uuid text. Takes only an exchange host model as its source.
class ServiceFilteredHostModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QStringList requiredServices READ requiredServices WRITE setRequiredServices NOTIFY
                   requiredServicesChanged)
    Q_PROPERTY(QVariantMap sortingData READ sortingData WRITE setSortingData)
public:
    explicit ServiceFilteredHostModel(QObject* parent = nullptr);

    QStringList requiredServices() const { return m_requiredServices; }
    void setRequiredServices(const QStringList& services);
    QVariantMap sortingData() const { return m_sortingData; }
    // An equal value changes nothing.
    void setSortingData(const QVariantMap& data);

    void setSourceModel(QAbstractItemModel* model) override;

signals:
    void requiredServicesChanged(QStringList requiredServices);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QStringList m_requiredServices;
    QVariantMap m_sortingData;
};

// The exchange types for queued signals and QML ("ServiceFilteredHostModel" in "Network" 1.0).
void registerNetworkExchangeTypes();

} // namespace veyNetworkExchange

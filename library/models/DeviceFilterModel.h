#pragma once

#include <QSortFilterProxyModel>
#include <QVariant>

#include <utility>
#include <vector>

// A view of the device model with the rows whose roles hold the required values (all of
// them); no criteria pass every row.
class DeviceFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using Criteria = std::vector<std::pair<int, QVariant>>;

    DeviceFilterModel(QAbstractItemModel* source, Criteria criteria, QObject* parent = nullptr);
    ~DeviceFilterModel() override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private slots:
    // A change of a criterion's role can let a row in or out.
    void onDataChange(const QModelIndex& first, const QModelIndex& last, const QVector<int>& roles);

private:
    Criteria m_criteria;
};

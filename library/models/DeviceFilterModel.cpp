/*
 * Shows the source rows that meet each criterion, comparing role values in filterAcceptsRow. The
 * constructor listens to the source's dataChanged as well, so that onDataChange can filter again
 * when a compared role changes.
 */
#include "library/models/DeviceFilterModel.h"

DeviceFilterModel::DeviceFilterModel(QAbstractItemModel* source, Criteria criteria, QObject* parent)
    : QSortFilterProxyModel(parent), m_criteria(std::move(criteria))
{
    setSourceModel(source);
    if (source)
        connect(source, &QAbstractItemModel::dataChanged, this, &DeviceFilterModel::onDataChange);
}

DeviceFilterModel::~DeviceFilterModel() = default;

bool DeviceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    // Only top-level rows can pass; anything below them is rejected.
    if (!source || sourceParent.isValid())
        return false;
    const QModelIndex row = source->index(sourceRow, 0);
    for (const auto& [role, required] : m_criteria) {
        if (source->data(row, role) != required)
            return false;
    }
    return true;
}

void DeviceFilterModel::onDataChange(const QModelIndex&, const QModelIndex&, const QVector<int>& roles)
{
    for (const auto& criterion : m_criteria) {
        // An empty role list means that any role may have changed.
        if (roles.isEmpty() || roles.contains(criterion.first)) {
            invalidateFilter();
            return;
        }
    }
}

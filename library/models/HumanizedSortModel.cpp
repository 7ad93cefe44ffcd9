/*
 * Reads both display texts from the source model and lets one collator, set up in the constructor,
 * decide.
 */
#include "library/models/HumanizedSortModel.h"

#include <QLocale>

HumanizedSortModel::HumanizedSortModel(QObject* parent) : QSortFilterProxyModel(parent), m_collator(QLocale())
{
    m_collator.setNumericMode(true);
    setSortRole(Qt::DisplayRole);
    setSortLocaleAware(true);
    sort(0, Qt::AscendingOrder);
}

bool HumanizedSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QString a = sourceModel()->data(left, Qt::DisplayRole).toString();
    const QString b = sourceModel()->data(right, Qt::DisplayRole).toString();
    // Equal texts give false both ways, as a strict ordering requires.
    return m_collator.compare(a, b) < 0;
}

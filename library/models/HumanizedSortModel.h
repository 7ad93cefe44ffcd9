#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>

// Orders the rows of any list by their display text as people order file names: by the
// locale's alphabet, with runs of digits compared as numbers ("Track 2" before "Track 10").
// Sorting is on from the start, so a model set later is shown sorted and stays so.
class HumanizedSortModel : public QSortFilterProxyModel
{
public:
    explicit HumanizedSortModel(QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QCollator m_collator;
};

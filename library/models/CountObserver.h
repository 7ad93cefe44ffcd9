#pragma once

#include <QModelIndex>
#include <QObject>

class QAbstractItemModel;

// Publishes the number of rows an item model has under one parent (the invalid index: the
// top level) as "count"; rows of other parents leave it alone.
class CountObserver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    CountObserver(QAbstractItemModel* model, const QModelIndex& parent);

    int count() const { return m_count; }

signals:
    void countChanged(int count);

public slots:
    void updateCount();
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onModelReset();

private:
    QAbstractItemModel* m_model;
    QPersistentModelIndex m_parent;
    int m_count = 0;
};

/*
 * Mirrors a model's row count under one parent into a property. The row and reset slots all lead
 * to updateCount, which asks the model afresh rather than adding differences, and emits only when
 * the number really changed.
 */
#include "library/models/CountObserver.h"

#include <QAbstractItemModel>

CountObserver::CountObserver(QAbstractItemModel* model, const QModelIndex& parent)
    : m_model(model), m_parent(parent)
{
    updateCount();
    if (!m_model)
        return;
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CountObserver::onRowsInserted);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &CountObserver::onRowsRemoved);
    connect(m_model, &QAbstractItemModel::modelReset, this, &CountObserver::onModelReset);
}

void CountObserver::updateCount()
{
    // Without a model the count stays 0 and nothing is connected.
    const int count = m_model ? m_model->rowCount(m_parent) : 0;
    if (count == m_count)
        return;
    m_count = count;
    emit countChanged(count);
}

void CountObserver::onRowsInserted(const QModelIndex& parent, int, int)
{
    if (parent == m_parent)
        updateCount();
}

void CountObserver::onRowsRemoved(const QModelIndex& parent, int, int)
{
    if (parent == m_parent)
        updateCount();
}

void CountObserver::onModelReset()
{
    updateCount();
}

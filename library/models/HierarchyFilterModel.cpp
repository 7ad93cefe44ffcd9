/*
 * Maps the children of one source item onto root rows here: row and column stay as they are, and
 * m_sourceParentIndex supplies the parent. Source signals come in pairs; the first handler checks
 * whether the shown level is affected and opens the matching begin call, the second closes it,
 * with m_removing and m_moving carrying that decision across. A change of level goes through
 * setSourceParentIndex as a model reset. After resets, inserts and removals updateRowsState
 * fetches rows and refreshes hasRows. m_levelGone tells an invalid parent that means the root from
 * one whose item was removed.
 */
#include "library/models/HierarchyFilterModel.h"

#include <QDebug>
#include <QJSValue>

HierarchyFilterModel::HierarchyFilterModel(QObject* parent) : QAbstractProxyModel(parent) {}

HierarchyFilterModel::~HierarchyFilterModel() = default;

bool HierarchyFilterModel::isSourceParent(const QModelIndex& index) const
{
    // A removed level has an invalid parent index too, so without this test changes at the top
    // level would pass as changes to the shown rows.
    if (m_levelGone)
        return false;
    // Qt passes an invalid index for the root, so it matches while the top level is the one shown.
    if (!index.isValid())
        return !m_sourceParentIndex.isValid();
    return m_sourceParentIndex == index;
}

QModelIndex HierarchyFilterModel::index(int row, int column, const QModelIndex& parent) const
{
    // The rows form a flat list: anything asked for below a valid parent has no index.
    if (!sourceModel() || parent.isValid() || row < 0 || column < 0)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex HierarchyFilterModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

QModelIndex HierarchyFilterModel::sibling(int row, int column, const QModelIndex& index) const
{
    if (!sourceModel() || index.isValid())
        return QModelIndex();
    return sourceModel()->sibling(row, column, m_sourceParentIndex);
}

int HierarchyFilterModel::rowCount(const QModelIndex& parent) const
{
    // With the level gone the source would be asked for the rows of an invalid parent, which are
    // those of the top level.
    if (!sourceModel() || parent.isValid() || m_levelGone)
        return 0;
    return sourceModel()->rowCount(m_sourceParentIndex);
}

int HierarchyFilterModel::columnCount(const QModelIndex& parent) const
{
    if (!sourceModel() || parent.isValid())
        return 0;
    return sourceModel()->columnCount(m_sourceParentIndex);
}

QVariant HierarchyFilterModel::data(const QModelIndex& index, int role) const
{
    if (!sourceModel())
        return QVariant();
    return sourceModel()->data(mapToSource(index), role);
}

QMap<int, QVariant> HierarchyFilterModel::itemData(const QModelIndex& index) const
{
    if (!sourceModel())
        return {};
    return sourceModel()->itemData(mapToSource(index));
}

void HierarchyFilterModel::fetchMore(const QModelIndex& parent)
{
    if (sourceModel() && !parent.isValid())
        sourceModel()->fetchMore(m_sourceParentIndex);
}

bool HierarchyFilterModel::canFetchMore(const QModelIndex& parent) const
{
    return sourceModel() && !parent.isValid() && sourceModel()->canFetchMore(m_sourceParentIndex);
}

void HierarchyFilterModel::setSourceModel(QAbstractItemModel* model)
{
    // The reset spans the change of source, so views drop their old indexes before the first read
    // from the new model.
    beginResetModel();
    // Cuts the old model off first; its later signals would otherwise open inserts or removals for
    // rows that are no longer shown.
    if (QAbstractItemModel* old = sourceModel())
        disconnect(old, nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::dataChanged, this, &HierarchyFilterModel::onDataChanged);
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this,
                &HierarchyFilterModel::layoutAboutToBeChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, &HierarchyFilterModel::layoutChanged);
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
                &HierarchyFilterModel::onRowsAboutToBeInserted);
        connect(model, &QAbstractItemModel::rowsInserted, this, &HierarchyFilterModel::onRowsInserted);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &HierarchyFilterModel::onRowsAboutToBeRemoved);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &HierarchyFilterModel::onRowsRemoved);
        // The source's reset is opened and closed in step with its own signals, so views do not
        // read while the source is rebuilding.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            endResetModel();
            // Comes after endResetModel because it may fetch, and rows inserted by a fetch need
            // their own begin and end calls outside the reset.
            updateRowsState();
        });
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this,
                &HierarchyFilterModel::onRowsAboutToBeMoved);
        connect(model, &QAbstractItemModel::rowsMoved, this, &HierarchyFilterModel::onRowsMoved);
    }
    endResetModel();
    updateRowsState();
}

QModelIndex HierarchyFilterModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!sourceModel() || !proxyIndex.isValid() || m_levelGone)
        return QModelIndex();
    // Proxy row 2, column 0 becomes row 2, column 0 under m_sourceParentIndex; no row table is
    // kept, so the mapping cannot go stale.
    return sourceModel()->index(proxyIndex.row(), proxyIndex.column(), m_sourceParentIndex);
}

QModelIndex HierarchyFilterModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    // An index of another model, or one from a different level of the tree, has no row here and
    // maps to an invalid index.
    if (!sourceModel() || !sourceIndex.isValid() || sourceIndex.model() != sourceModel() ||
        !isSourceParent(sourceModel()->parent(sourceIndex)))
        return QModelIndex();
    return createIndex(sourceIndex.row(), sourceIndex.column());
}

bool HierarchyFilterModel::hasDirectChild(const QModelIndex& proxyIndex) const
{
    // Takes a source index: mapFromSource gives a valid result just when that item's parent is the
    // shown level.
    return mapFromSource(proxyIndex).isValid();
}

void HierarchyFilterModel::goTo(const QModelIndex& proxyIndex)
{
    // The row is mapped before the level changes, while its position still refers to the old
    // parent. An index that does not map leads to the top level.
    setSourceParentIndex(mapToSource(proxyIndex));
}

void HierarchyFilterModel::setSourceParentIndex(const QModelIndex& index)
{
    // A different parent means a wholly different set of rows, so the change is announced as a
    // reset and not as inserts and removals.
    beginResetModel();
    m_sourceParentIndex = index;
    // Choosing a level ends the empty state left by a removed one, even when the new choice is the
    // root.
    m_levelGone = false;
    endResetModel();
    updateRowsState();
    // Sent last, so that listeners find the new rows and an updated hasRows.
    emit sourceParentIndexChanged(m_sourceParentIndex);
}

void HierarchyFilterModel::setSourceParentIndexVariant(const QVariant& value)
{
    // A wrapped QModelIndex is used directly; the longer way below is for a script object that has
    // the properties of an index.
    if (value.canConvert<QModelIndex>()) {
        setSourceParentIndex(value.value<QModelIndex>());
        return;
    }
    if (value.canConvert<QJSValue>()) {
        const QJSValue object = value.value<QJSValue>();
        // All five names must be present for the object to count as an index, though internalId is
        // not read afterwards. An object that lacks one is ignored without a warning.
        for (const char* name : {"column", "internalId", "model", "parent", "row"})
            if (!object.hasProperty(QLatin1String(name)))
                return;
        auto* model = qobject_cast<QAbstractItemModel*>(object.property(QStringLiteral("model")).toQObject());
        if (!model)
            return;
        const QModelIndex parent = object.property(QStringLiteral("parent")).toVariant().value<QModelIndex>();
        // The index is built anew by the object's own model from row, column and parent, which
        // gives it a proper internal id.
        setSourceParentIndex(model->index(object.property(QStringLiteral("row")).toInt(),
                                          object.property(QStringLiteral("column")).toInt(), parent));
        return;
    }
    qWarning() << "Invalid variant provided to setSourceParentIndexVariant, type:" << value.typeName();
}

QModelIndex HierarchyFilterModel::sourceIndex(int row, int column) const
{
    if (!sourceModel())
        return QModelIndex();
    return sourceModel()->index(row, column, m_sourceParentIndex);
}

void HierarchyFilterModel::goUp()
{
    // At the root there is nothing above, so the call does nothing; from a child of the root the
    // parent is invalid, which selects the top level.
    if (sourceModel() && m_sourceParentIndex.isValid())
        setSourceParentIndex(m_sourceParentIndex.parent());
}

bool HierarchyFilterModel::hasRows() const
{
    if (sourceModel() && m_forceHasRowsRole >= 0) {
        const QVariant forced = sourceModel()->data(m_sourceParentIndex, m_forceHasRowsRole);
        // The role can only raise the answer: a true value wins over an empty level, while null or
        // false falls through to the counted state.
        if (!forced.isNull() && forced.toBool())
            return true;
    }
    return m_hasRows;
}

int HierarchyFilterModel::childRowCount() const
{
    // Without a role the count is 0. It comes from the parent item's data, so it may differ from
    // rowCount.
    if (m_childRowCountRole < 0 || !sourceModel())
        return 0;
    return sourceModel()->data(m_sourceParentIndex, m_childRowCountRole).toInt();
}

void HierarchyFilterModel::setChildRowCountRole(int role)
{
    if (role == m_childRowCountRole)
        return;
    m_childRowCountRole = role;
    emit childRowCountRoleChanged(role);
}

void HierarchyFilterModel::setForceHasRowsRole(int role)
{
    if (role == m_forceHasRowsRole)
        return;
    m_forceHasRowsRole = role;
    emit forceHasRowsRoleChanged(role);
    // The new role can change the answer without a change of rows, so hasRows is announced again.
    emit hasRowsChanged(hasRows());
}

void HierarchyFilterModel::updateRowsState()
{
    bool rows = false;
    if (QAbstractItemModel* model = m_levelGone ? nullptr : sourceModel()) {
        // Fetches before counting, since a lazily filled level would look empty. A source that
        // inserts during fetchMore comes back here through onRowsInserted, which may fetch the
        // next batch; the outer call then counts the rows present.
        if (model->canFetchMore(m_sourceParentIndex))
            model->fetchMore(m_sourceParentIndex);
        rows = model->rowCount(m_sourceParentIndex) > 0;
    }
    // Listeners hear of a change between empty and filled, not of each new row: going from 3 rows
    // to 5 sends nothing.
    if (rows == m_hasRows)
        return;
    m_hasRows = rows;
    emit hasRowsChanged(rows);
}

void HierarchyFilterModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                         const QVector<int>& roles)
{
    // Only the parent item itself matters: its child count is shown with the level.
    if (!m_sourceParentIndex.isValid() || topLeft != m_sourceParentIndex ||
        bottomRight != m_sourceParentIndex)
        return;
    if (m_childRowCountRole >= 0 && roles.contains(m_childRowCountRole))
        emit childRowCountChanged(childRowCount());
    emit dataChanged(topLeft, bottomRight, roles);
}

void HierarchyFilterModel::onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last)
{
    if (isSourceParent(parent))
        beginInsertRows(QModelIndex(), first, last);
}

void HierarchyFilterModel::onRowsInserted(const QModelIndex& parent, int, int)
{
    if (!isSourceParent(parent))
        return;
    endInsertRows();
    updateRowsState();
}

void HierarchyFilterModel::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    // Climbs from the shown level to the top, looking for an ancestor inside the removed range.
    // With A/B/C shown, removing B matches when level is B, as its parent is A and its row lies
    // between first and last.
    for (QModelIndex level = m_sourceParentIndex; level.isValid(); level = level.parent()) {
        if (level.parent() == parent && level.row() >= first && level.row() <= last) {
            if (!m_isOrphan) {
                m_isOrphan = true;
                // Sent before the rows go, while the source indexes are still valid and the owner
                // can navigate from them.
                emit orphaned();
            }
            break;
        }
    }
    // Tested after orphaned(), whose handler may already have moved the model to the very level
    // that loses the rows; that removal must then be announced.
    if (isSourceParent(parent)) {
        beginRemoveRows(QModelIndex(), first, last);
        // Remembered for onRowsRemoved, so that endRemoveRows is called just when beginRemoveRows
        // was.
        m_removing = true;
    }
}

void HierarchyFilterModel::onRowsRemoved(const QModelIndex&, int, int)
{
    // The persistent parent is invalid now; read as the root it would show the top level's
    // rows, which were never announced.
    if (m_isOrphan && !m_levelGone && !m_sourceParentIndex.isValid() && !m_removing) {
        beginResetModel();
        // Set inside the reset, so rowCount drops to 0 as part of an announced change.
        m_levelGone = true;
        endResetModel();
        updateRowsState();
        return;
    }
    if (!m_removing)
        return;
    endRemoveRows();
    m_removing = false;
    updateRowsState();
}

void HierarchyFilterModel::onRowsAboutToBeMoved(const QModelIndex& sourceParent, int start, int end,
                                                const QModelIndex& destinationParent, int destinationRow)
{
    if (isSourceParent(sourceParent) && isSourceParent(destinationParent))
        m_moving = beginMoveRows(QModelIndex(), start, end, QModelIndex(), destinationRow);
}

void HierarchyFilterModel::onRowsMoved(const QModelIndex&, int, int, const QModelIndex&, int)
{
    if (!m_moving)
        return;
    m_moving = false;
    endMoveRows();
}

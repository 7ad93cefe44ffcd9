#include "library/models/AbstractDatabaseModel.h"

#include "library/models/ModelItem.h"
#include "core/thread/ThreadHop.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QSet>

namespace {

QString rolesText(const ModelItem& item)
{
    QStringList values;
    for (auto it = item.roles().constBegin(); it != item.roles().constEnd(); ++it)
        values << it.value().toString();
    return values.join(QStringLiteral(", "));
}

} // namespace

AbstractDatabaseModel::AbstractDatabaseModel()
    : QAbstractItemModel(nullptr), m_root(std::make_unique<ModelItem>())
{
    static const int registered = [] {
        qRegisterMetaType<Streaming::APIAction>("Streaming::APIAction");
        return qRegisterMetaType<AbstractDatabaseModelCallbackData>("AbstractDatabaseModelCallbackData");
    }();
    Q_UNUSED(registered)
    m_roleNames.reserve(7);
    m_roleNames.insert(IdRole, "id");
    m_roleNames.insert(DisplayRole, "display");
    m_roleNames.insert(DevicePathRole, "devicePath");
    m_roleNames.insert(SpecialFlagsRole, "specialFlags");
    m_roleNames.insert(ForceFolderRole, "forceFolder");
    m_roleNames.insert(FetchStatusRole, "fetchStatus");
    m_roleNames.insert(UserRole, "user");
}

AbstractDatabaseModel::~AbstractDatabaseModel() = default;

ModelItem* AbstractDatabaseModel::itemFromIndex(const QModelIndex& index) const
{
    return ModelItem::fromIndex(index, m_root.get());
}

ModelItem* AbstractDatabaseModel::itemOrRoot(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_root.get();
    ModelItem* item = itemFromIndex(parent);
    return item ? item : m_root.get();
}

QModelIndex AbstractDatabaseModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    ModelItem* child = nullptr;
    if (parent.isValid()) {
        const ModelItem* parentItem = itemFromIndex(parent);
        child = parentItem ? parentItem->childIfExists(row) : nullptr;
        if (!child)
            return QModelIndex();
    } else {
        child = m_root->childIfExists(row);
    }
    return createIndex(row, column, child);
}

QModelIndex AbstractDatabaseModel::parent(const QModelIndex& index) const
{
    const ModelItem* item = index.isValid() ? itemFromIndex(index) : nullptr;
    ModelItem* parentItem = item ? item->parent() : nullptr;
    if (!parentItem || parentItem == m_root.get())
        return QModelIndex();
    const ModelItem* grandParent = parentItem->parent();
    return createIndex(grandParent ? grandParent->rowOf(parentItem) : -1, 0, parentItem);
}

int AbstractDatabaseModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_root->childCount();
    const ModelItem* item = itemFromIndex(parent);
    return item ? item->childCount() : 0;
}

int AbstractDatabaseModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool AbstractDatabaseModel::hasChildren(const QModelIndex& parent) const
{
    // The invalid index stands for the root, as everywhere in Qt: its rows are the top level.
    return rowCount(parent) > 0;
}

QVariant AbstractDatabaseModel::data(const QModelIndex& index, int role) const
{
    const ModelItem* item = index.isValid() ? itemFromIndex(index) : nullptr;
    return item ? item->data(role) : QVariant();
}

bool AbstractDatabaseModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    ModelItem* item = index.isValid() ? itemFromIndex(index) : nullptr;
    if (!item)
        return false;
    item->setData(role, value);
    emit dataChanged(index, index, {role});
    return true;
}

QMap<int, QVariant> AbstractDatabaseModel::itemData(const QModelIndex& index) const
{
    const ModelItem* item = index.isValid() ? itemFromIndex(index) : nullptr;
    return item ? item->roles() : QMap<int, QVariant>();
}

bool AbstractDatabaseModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                     const QModelIndex& destinationParent, int destinationChild)
{
    ModelItem* from = itemOrRoot(sourceParent);
    ModelItem* to = itemOrRoot(destinationParent);
    if (count < 1 || sourceRow < 0 || sourceRow + count > from->childCount() || destinationChild < 0 ||
        destinationChild > to->childCount())
        return false;
    // A row cannot go into its own subtree.
    for (const ModelItem* item = to; item; item = item->parent())
        for (int row = sourceRow; row < sourceRow + count; ++row)
            if (item == from->childIfExists(row))
                return false;
    if (!beginMoveRows(sourceParent, sourceRow, sourceRow + count - 1, destinationParent, destinationChild))
        return false;
    std::vector<ModelItem*> moved;
    for (int i = 0; i < count; ++i)
        moved.push_back(from->takeChild(sourceRow));
    int at = destinationChild;
    if (from == to && destinationChild > sourceRow)
        at -= count;
    for (ModelItem* item : moved)
        to->insertChild(at++, item);
    endMoveRows();
    return true;
}

bool AbstractDatabaseModel::hasData(const QModelIndex& index, int role) const
{
    const ModelItem* item = index.isValid() ? itemFromIndex(index) : nullptr;
    return item && !item->data(role).isNull();
}

QModelIndex AbstractDatabaseModel::findIndex(const QVariant& value, int role) const
{
    if (!value.isValid() || role < 0)
        return QModelIndex();
    const QString text = value.toString();
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex found = findIndexBelow(index(row, 0), text, role);
        if (found.isValid())
            return found;
    }
    return QModelIndex();
}

QModelIndex AbstractDatabaseModel::findIndexBelow(const QModelIndex& start, const QString& text,
                                                  int role) const
{
    const ModelItem* item = start.isValid() ? itemFromIndex(start) : nullptr;
    if (!item)
        return QModelIndex();
    if (item->data(role).toString() == text)
        return index(start.row(), start.column(), start.parent());
    for (int row = 0; row < item->childCount(); ++row) {
        const QModelIndex found = findIndexBelow(index(row, 0, start), text, role);
        if (found.isValid())
            return found;
    }
    return QModelIndex();
}

bool AbstractDatabaseModel::hasSiblingWithName(const QModelIndex& index, const QString& name) const
{
    const ModelItem* item = index.isValid() ? itemFromIndex(index) : nullptr;
    const ModelItem* parentItem = item ? item->parent() : nullptr;
    if (!parentItem)
        return false;
    for (int row = 0; row < parentItem->childCount(); ++row) {
        const ModelItem* sibling = parentItem->childIfExists(row);
        if (sibling == item)
            continue;
        const QVariant display = sibling->data(DisplayRole);
        if (display.isValid() && display.canConvert<QString>() && display.toString() == name)
            return true;
    }
    return false;
}

QModelIndex AbstractDatabaseModel::indexFromVariant(const QVariant& index)
{
    if (!index.canConvert<QModelIndex>())
        return QModelIndex();
    const QModelIndex converted = index.value<QModelIndex>();
    return converted.row() >= 0 && converted.column() >= 0 && converted.model() ? converted : QModelIndex();
}

int AbstractDatabaseModel::rowOfChildWithId(const ModelItem* parent, const QString& id)
{
    if (!parent)
        return -1;
    for (int row = 0; row < parent->childCount(); ++row)
        if (parent->childIfExists(row)->id() == id)
            return row;
    return -1;
}

QModelIndex AbstractDatabaseModel::indexFromPath(const QStringList& path) const
{
    if (path.size() == 1 && path.first().isEmpty())
        return createIndex(0, 0, m_root.get());
    return indexOfPath(m_root.get(), path, 0);
}

QModelIndex AbstractDatabaseModel::indexOfPath(ModelItem* item, const QStringList& path, int row) const
{
    if (path.isEmpty())
        return createIndex(row, 0, item);
    const int found = rowOfChildWithId(item, path.first());
    if (found < 0)
        return QModelIndex();
    return indexOfPath(item->childIfExists(found), path.mid(1), found);
}

QStringList AbstractDatabaseModel::listPath(const QModelIndex& index, int role) const
{
    QStringList path;
    for (const ModelItem* item = index.isValid() ? itemFromIndex(index) : nullptr;
         item && item != m_root.get(); item = item->parent())
        path.prepend(item->data(role).toString());
    return path;
}

QModelIndex AbstractDatabaseModel::indexForDevicePath(const QString& devicePath) const
{
    if (devicePath.isEmpty())
        return QModelIndex();
    for (int row = 0; row < m_root->childCount(); ++row)
        if (m_root->childIfExists(row)->data(DevicePathRole).toString() == devicePath)
            return index(row, 0);
    return QModelIndex();
}

bool AbstractDatabaseModel::haveSameTopLevel(const QModelIndex& first, const QModelIndex& second) const
{
    if (!first.isValid())
        return false;
    const QStringList a = listPath(first, DisplayRole);
    const QStringList b = listPath(second, DisplayRole);
    return !a.isEmpty() && !b.isEmpty() && a.first() == b.first();
}

QString AbstractDatabaseModel::nameOfRole(int role) const
{
    const QByteArray name = m_roleNames.value(role);
    const int end = name.indexOf('\0');
    return QString::fromUtf8(end < 0 ? name : name.left(end));
}

int AbstractDatabaseModel::roleOfName(const QByteArray& name) const
{
    // The lowest role of the name, whatever the hash's order.
    int found = 0;
    bool any = false;
    for (auto it = m_roleNames.constBegin(); it != m_roleNames.constEnd(); ++it)
        if (it.value() == name && (!any || it.key() < found)) {
            found = it.key();
            any = true;
        }
    return found;
}

bool AbstractDatabaseModel::isAncestorOf(const QModelIndex& ancestor, const QModelIndex& index) const
{
    const ModelItem* older = ancestor.isValid() ? itemFromIndex(ancestor) : nullptr;
    if (!older || !index.isValid())
        return false;
    for (const ModelItem* item = itemFromIndex(index); item; item = item->parent())
        if (item == older)
            return true;
    return false;
}

bool AbstractDatabaseModel::hasChildMatching(const QModelIndex& parent, const Criteria& criteria) const
{
    const ModelItem* item = parent.isValid() ? itemFromIndex(parent) : nullptr;
    if (!item || criteria.isEmpty())
        return false;
    for (int row = 0; row < item->childCount(); ++row) {
        const ModelItem* child = item->childIfExists(row);
        bool matches = true;
        for (const auto& criterion : criteria) {
            const QVariant value = child->data(criterion.first);
            if (!value.isValid() || value != criterion.second) {
                matches = false;
                break;
            }
        }
        if (matches)
            return true;
    }
    return false;
}

void AbstractDatabaseModel::removeItem(const QModelIndex& index)
{
    ModelItem* item = index.isValid() ? itemFromIndex(index) : nullptr;
    ModelItem* parentItem = item ? item->parent() : nullptr;
    if (!parentItem)
        return;
    const int row = parentItem->rowOf(item);
    beginRemoveRows(index.parent(), row, row);
    parentItem->removeChild(row);
    endRemoveRows();
}

void AbstractDatabaseModel::insertItem(const QModelIndex& parent, int row, const QMap<int, QVariant>& roles)
{
    ModelItem* parentItem = itemOrRoot(parent);
    const QModelIndex shown = parentItem == m_root.get() ? QModelIndex() : parent;
    const int at = std::clamp(row, 0, parentItem->childCount());
    beginInsertRows(shown, at, at);
    parentItem->insertChild(at, new ModelItem(roles, parentItem));
    endInsertRows();
}

void AbstractDatabaseModel::insertItems(const QModelIndex& parent, const std::vector<const ModelItem*>& items)
{
    if (items.empty())
        return;
    ModelItem* parentItem = itemOrRoot(parent);
    const QModelIndex shown = parentItem == m_root.get() ? QModelIndex() : parent;
    const int first = parentItem->childCount();
    beginInsertRows(shown, first, first + int(items.size()) - 1);
    for (const ModelItem* item : items)
        parentItem->appendChild(new ModelItem(item ? item->roles() : QMap<int, QVariant>(), parentItem));
    endInsertRows();
}

void AbstractDatabaseModel::setItemRoles(const QModelIndex& index, const ModelItem* source)
{
    ModelItem* item = index.isValid() ? itemFromIndex(index) : nullptr;
    if (!item || !source)
        return;
    if (item->roles() != source->roles())
        item->setRoles(source->roles());
    emit dataChanged(index, index, {});
}

void AbstractDatabaseModel::resetModel()
{
    beginResetModel();
    m_root = std::make_unique<ModelItem>(QMap<int, QVariant>{{IdRole, QString()},
                                                             {DisplayRole, QString()},
                                                             {DevicePathRole, QString()},
                                                             {SpecialFlagsRole, QString()}});
    updateModelStructure(AbstractDatabaseModelCallbackData());
    endResetModel();
}

void AbstractDatabaseModel::dumpItem(const ModelItem* item, const QString& indent) const
{
    if (!item || !lcAbstractModelTranslate().isDebugEnabled())
        return;
    qCDebug(lcAbstractModelTranslate).noquote() << QStringLiteral("%1%2").arg(indent, rolesText(*item));
    for (int row = 0; row < item->childCount(); ++row)
        dumpItem(item->childIfExists(row), indent + QLatin1Char(' '));
}

void AbstractDatabaseModel::translateTo(const ModelItem& newRoot)
{
    emit modelAboutToBeTranslated();
    const bool dumping = lcAbstractModelTranslate().isDebugEnabled();
    if (dumping) {
        qCDebug(lcAbstractModelTranslate) << "Current tree:";
        dumpItem(m_root.get(), QString());
        qCDebug(lcAbstractModelTranslate) << "New tree:";
        dumpItem(&newRoot, QString());
    }
    // Row operations only: the views' persistent indexes follow every step.
    mergeChildren(newRoot, QModelIndex());
    if (dumping) {
        qCDebug(lcAbstractModelTranslate) << "Merged tree:";
        dumpItem(m_root.get(), QString());
    }
    emit modelTranslated();
}

void AbstractDatabaseModel::mergeChildren(const ModelItem& newItem, const QModelIndex& parentIndex)
{
    ModelItem* existing = itemOrRoot(parentIndex);
    const int wanted = newItem.childCount();
    QSet<QString> wantedIds;
    for (int row = 0; row < wanted; ++row)
        wantedIds.insert(newItem.childIfExists(row)->id());
    for (int row = 0; row < existing->childCount();) {
        if (wantedIds.contains(existing->childIfExists(row)->id()))
            ++row;
        else
            removeItem(index(row, 0, parentIndex));
    }
    // An empty branch takes every new row in one insertion.
    bool insertedAll = false;
    if (existing->childCount() == 0 && wanted > 0) {
        std::vector<const ModelItem*> children;
        for (int row = 0; row < wanted; ++row)
            children.push_back(newItem.childIfExists(row));
        insertItems(parentIndex, children);
        insertedAll = true;
    }
    // Row j ends holding the new row j: the first row with its id further down moves up to
    // it, or it is inserted.
    for (int row = 0; row < wanted; ++row) {
        const ModelItem* target = newItem.childIfExists(row);
        if (!insertedAll) {
            int found = -1;
            for (int at = row; at < existing->childCount(); ++at)
                if (existing->childIfExists(at)->id() == target->id()) {
                    found = at;
                    break;
                }
            if (found < 0) {
                insertItem(parentIndex, row, target->roles());
            } else {
                if (found != row)
                    moveRows(parentIndex, found, 1, parentIndex, row);
                const QModelIndex shown = index(row, 0, parentIndex);
                const ModelItem* item = existing->childIfExists(row);
                for (auto it = target->roles().constBegin(); it != target->roles().constEnd(); ++it)
                    if (item->data(it.key()) != it.value())
                        setData(shown, it.value(), it.key());
            }
        }
        mergeChildren(*target, index(row, 0, parentIndex));
    }
    // Rows left over repeat an id that the new tree holds fewer times.
    while (existing->childCount() > wanted)
        removeItem(index(existing->childCount() - 1, 0, parentIndex));
}

bool AbstractDatabaseModel::lessThan(const QVector<QVariant>& left, const QVector<QVariant>& right) const
{
    if (left.isEmpty() || right.isEmpty())
        return !left.isEmpty() ? false : !right.isEmpty();
    return QString::compare(left.first().toString(), right.first().toString(), Qt::CaseInsensitive) < 0;
}

void AbstractDatabaseModel::setFetchingContent(bool fetching)
{
    if (fetching == m_fetchingContent)
        return;
    m_fetchingContent = fetching;
    emit fetchingContentChanged();
}

QVariantMap AbstractDatabaseModel::getRoles(const QModelIndex& index) const
{
    QVariantMap roles;
    for (auto it = m_roleNames.constBegin(); it != m_roleNames.constEnd(); ++it)
        roles.insert(QString::fromUtf8(it.value()), data(index, it.key()));
    return roles;
}

bool AbstractDatabaseModel::canLazyLoadMore(const QModelIndex& parent) const
{
    const ModelItem* item = parent.isValid() ? itemFromIndex(parent) : nullptr;
    if (!item || item->isLazyLoading())
        return false;
    const Streaming::APIAction& action = item->lastLazyLoadAction();
    if (action.total < 0)
        return true;
    return qint64(action.limit) + qint64(action.offset) < qint64(action.total);
}

bool AbstractDatabaseModel::isLazyLoading(const QModelIndex& parent) const
{
    const ModelItem* item = parent.isValid() ? itemFromIndex(parent) : nullptr;
    return item && item->isLazyLoading();
}

Streaming::APIAction AbstractDatabaseModel::lastLazyLoadAction(const QModelIndex& parent) const
{
    const ModelItem* item = parent.isValid() ? itemFromIndex(parent) : nullptr;
    return item ? item->lastLazyLoadAction() : Streaming::APIAction();
}

void AbstractDatabaseModel::setIsLazyLoading(bool loading, const QModelIndex& parent)
{
    ModelItem* item = parent.isValid() ? itemFromIndex(parent) : nullptr;
    if (!item || item->isLazyLoading() == loading)
        return;
    item->setIsLazyLoading(loading);
    emit isLazyLoadingChanged();
}

void AbstractDatabaseModel::setLastLazyLoadAction(const Streaming::APIAction& action,
                                                  const QModelIndex& parent)
{
    ModelItem* item = parent.isValid() ? itemFromIndex(parent) : nullptr;
    if (!item)
        return;
    item->setLastLazyLoadAction(action);
    emit lastLazyLoadActionChanged();
    emit canLazyLoadMoreChanged();
}

void AbstractDatabaseModel::updateModelStructure(AbstractDatabaseModelCallbackData data)
{
    // Numbered where it is asked for, so that a later request from any thread supersedes it.
    if (!data.stamped) {
        data.serial = ++m_requestCounter;
        data.stamped = true;
    }
    if (hopToThreadOf(this, [this, data] { updateModelStructure(data); }))
        return;
    // Of several quick requests only the last is carried out.
    if (data.serial != m_requestCounter.load())
        return;
    setFetchingContent(true);
    internalUpdateModelStructure(data);
}

void AbstractDatabaseModel::onModelStructureUpdated(AbstractDatabaseModelCallbackData data)
{
    if (hopToThreadOf(this, [this, data] { onModelStructureUpdated(data); }))
        return;
    if (data.serial != m_requestCounter.load())
        return;
    setFetchingContent(false);
    if (data.item) {
        // The record shares the tree; it lives for the whole merge.
        const std::shared_ptr<ModelItem> tree = data.item;
        translateTo(*tree);
        emit modelStructureUpdated();
    }
    if (!data.selectPath.isEmpty())
        emit selectionRequested(indexFromPath(data.selectPath));
    if (!data.renamePath.isEmpty())
        emit renameRequested(indexFromPath(data.renamePath));
}

/*
 * Turns service rows into tree items and announces each change to the views, so that subclasses
 * need only supply role values. appendRows and removeChildren each wrap their work in one begin
 * and end pair. The root has no valid index, which is why loading state is set on it by a separate
 * path.
 */
#include "library/models/StreamingTreeModel.h"

#include <QJsonDocument>
#include <QJsonObject>

QModelIndex StreamingTreeModel::indexOfItem(const ModelItem* item) const
{
    if (!item || item == rootItem() || !item->parent())
        return QModelIndex();
    // The item pointer travels inside the index; createIndex takes it non-const, hence the cast.
    return createIndex(item->parent()->rowOf(item), 0, const_cast<ModelItem*>(item));
}

void StreamingTreeModel::appendRows(ModelItem* parent, const std::vector<Roles>& rows)
{
    if (!parent || rows.empty())
        return;
    const int first = parent->childCount();
    // The last row is inclusive: 3 children and 2 new rows announce rows 3 to 4.
    beginInsertRows(indexOfItem(parent), first, first + int(rows.size()) - 1);
    for (const Roles& roles : rows)
        parent->appendChild(new ModelItem(roles, parent));
    endInsertRows();
}

void StreamingTreeModel::removeChildren(ModelItem* parent,
                                        const std::function<void(const ModelItem*)>& forget)
{
    if (!parent || parent->childCount() == 0)
        return;
    const QModelIndex index = indexOfItem(parent);
    // Loading state is reset while the children are still in place, ahead of the removal.
    setLastLazyLoadAction(Streaming::APIAction(), index);
    setIsLazyLoading(false, index);
    // An invalid index means the root, whose state is set on the item itself.
    if (!index.isValid()) {
        parent->setLastLazyLoadAction(Streaming::APIAction());
        parent->setIsLazyLoading(false);
    }
    beginRemoveRows(index, 0, parent->childCount() - 1);
    if (forget) {
        // Visits an item first and then its descendants. The whole walk ends before the first
        // child is removed, so the pointers given to forget are still valid.
        const std::function<void(const ModelItem*)> below = [&](const ModelItem* item) {
            forget(item);
            for (int row = 0; row < item->childCount(); ++row)
                below(item->childIfExists(row));
        };
        for (int row = 0; row < parent->childCount(); ++row)
            below(parent->childIfExists(row));
    }
    // Removing from the end leaves the numbers of the remaining rows unchanged.
    while (parent->childCount() > 0)
        parent->removeChild(parent->childCount() - 1);
    endRemoveRows();
}

void StreamingTreeModel::finishPage(ModelItem* item, const Streaming::APIAction& action)
{
    const QModelIndex index = indexOfItem(item);
    // A page finished for the root therefore changes nothing here.
    if (!index.isValid())
        return;
    setLastLazyLoadAction(action, index);
    setIsLazyLoading(false, index);
}

QString StreamingTreeModel::subtextJson(const QString& subtext)
{
    // Building it through QJsonDocument escapes quotes and backslashes in the text.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("subtext"), subtext}}).toJson(QJsonDocument::Compact));
}

QString StreamingTreeModel::artistNames(const std::vector<Streaming::Artist>& artists)
{
    QStringList names;
    for (const Streaming::Artist& artist : artists)
        names.append(QString::fromStdString(artist.name));
    return names.join(QStringLiteral(", "));
}

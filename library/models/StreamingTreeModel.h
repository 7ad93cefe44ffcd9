#pragma once

#include "library/models/AbstractDatabaseModel.h"
#include "library/models/ModelItem.h"
#include "streaming/api/CatalogueRecords.h"

#include <functional>
#include <vector>

// What the streaming browse and search trees share: rows that the service's answers add and
// remove directly (no worker builds these trees).
class StreamingTreeModel : public AbstractDatabaseModel
{
    Q_OBJECT

public:
    using Roles = QMap<int, QVariant>;

    // The item's index; invalid for the root.
    QModelIndex indexOfItem(const ModelItem* item) const;
    // Appends one child per row value set, in one insertion.
    void appendRows(ModelItem* parent, const std::vector<Roles>& rows);
    // Drops the item's children (and their loading state); `forget` sees each removed item and
    // every item below it before it goes.
    void removeChildren(ModelItem* parent, const std::function<void(const ModelItem*)>& forget = {});
    // The page's request becomes the item's last one, and the item stops loading.
    void finishPage(ModelItem* item, const Streaming::APIAction& action);

    // {"subtext": text} in compact form: the second line of a row.
    static QString subtextJson(const QString& subtext);
    static QString artistNames(const std::vector<Streaming::Artist>& artists);

protected:
    // The rows come from the service, never from a worker.
    void internalUpdateModelStructure(AbstractDatabaseModelCallbackData) override {}
};

#pragma once

#include "streaming/api/APIAction.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QMetaType>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class ModelItem;

// What travels with a request for a new tree and comes back with it: the request's number,
// the tree a worker built and the lists to select and to rename once it is shown.
struct AbstractDatabaseModelCallbackData
{
    AbstractDatabaseModelCallbackData() = default;
    // A request that selects the list at the path once the tree is rebuilt.
    explicit AbstractDatabaseModelCallbackData(QStringList selectPath) : selectPath(std::move(selectPath)) {}

    int serial = -1;
    bool stamped = false;
    std::shared_ptr<ModelItem> item;
    QStringList selectPath;
    QStringList renamePath;
};

Q_DECLARE_METATYPE(AbstractDatabaseModelCallbackData)

// The tree model behind the library's hierarchical views (the lists of each drive, the
// streaming services' categories). Its rows are ModelItems. A worker builds every new tree
// off the GUI thread; the model merges it into the tree the views hold, item by item matched
// by id, so that selections and expanded branches survive a refresh. Only the newest request
// is applied.
class AbstractDatabaseModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(bool fetchingContent READ fetchingContent NOTIFY fetchingContentChanged)

public:
    // Small numbers, not offset from Qt's user roles.
    enum Roles
    {
        IdRole = 0,
        DisplayRole = 1,
        DevicePathRole = 2,
        SpecialFlagsRole = 3,
        ForceFolderRole = 4,
        FetchStatusRole = 5,
        UserRole = 6,
    };
    Q_ENUM(Roles)

    using Criteria = QVector<QPair<int, QVariant>>;

    AbstractDatabaseModel();
    ~AbstractDatabaseModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    // Moves rows under one parent or to another one.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                  const QModelIndex& destinationParent, int destinationChild) override;
    bool canFetchMore(const QModelIndex&) const override { return false; }
    QHash<int, QByteArray> roleNames() const override { return m_roleNames; }

    // The item's value for the role is present.
    virtual bool hasData(const QModelIndex& index, int role) const;
    // The first index, depth first in row order, whose value for the role reads as the value's
    // text; invalid for an invalid value or a negative role.
    virtual QModelIndex findIndex(const QVariant& value, int role) const;
    QModelIndex indexForRoleValue(const QVariant& value, int role) const { return findIndex(value, role); }
    // The same search within the subtree of the start index, the start included.
    QModelIndex findIndexBelow(const QModelIndex& start, const QString& text, int role) const;
    // Another child of the item's parent shows exactly the name (case counts).
    virtual bool hasSiblingWithName(const QModelIndex& index, const QString& name) const;
    // The index a QML argument holds: invalid unless it converts to an index of a model with a
    // row and a column.
    static QModelIndex indexFromVariant(const QVariant& index);
    // The row of the parent's first child with the id; -1 when none has it.
    static int rowOfChildWithId(const ModelItem* parent, const QString& id);

    // Paths are the ids from a top-level row down; [""] names the root item itself.
    QModelIndex indexFromPath(const QStringList& path) const;
    QModelIndex indexForPath(const QStringList& path) const { return indexFromPath(path); }
    QModelIndex indexForListPath(const QStringList& path) const { return indexFromPath(path); }
    // The values of the role of the item and its ancestors, from the top level down.
    QStringList listPath(const QModelIndex& index, int role) const;
    // The top-level row that shows the device's root path; invalid for an empty path.
    QModelIndex indexForDevicePath(const QString& devicePath) const;
    QModelIndex indexOfDevicePath(const QString& devicePath) const { return indexForDevicePath(devicePath); }
    // Both lie under the same top-level row (their display paths start alike); false for an
    // invalid first index.
    bool haveSameTopLevel(const QModelIndex& first, const QModelIndex& second) const;
    // The model's role names both ways: the name up to its first NUL (empty for an unknown
    // role), and the first role of that name (0 for an unknown name).
    QString nameOfRole(int role) const;
    int roleOfName(const QByteArray& name) const;
    // The item of the first is the item of the second or one of its ancestors.
    bool isAncestorOf(const QModelIndex& ancestor, const QModelIndex& index) const;
    // A direct child has, for every criterion, a valid value equal to it.
    bool hasChildMatching(const QModelIndex& parent, const Criteria& criteria) const;
    bool hasChildWithRoleValue(const QModelIndex& parent, int role, const QVariant& value) const
    {
        return hasChildMatching(parent, {{role, value}});
    }
    bool hasChildWithTitle(const QModelIndex& parent, const QString& title) const
    {
        return hasChildWithRoleValue(parent, DisplayRole, title);
    }

    // Row changes, each announced to the views.
    void removeItem(const QModelIndex& index);
    // Under the parent's item, or the root for an invalid parent.
    void insertItem(const QModelIndex& parent, int row, const QMap<int, QVariant>& roles);
    // Appends items with copies of the given items' values (not their children), in one
    // insertion: meant for a parent without children.
    void insertItems(const QModelIndex& parent, const std::vector<const ModelItem*>& items);
    // The item takes the source's values; views repaint every role.
    void setItemRoles(const QModelIndex& index, const ModelItem* source);
    // An empty tree, and a request for a new one.
    void resetModel();
    // Brings the shown tree in line with the new one by row operations only.
    void translateTo(const ModelItem& newRoot);
    // With debug output of its category on: the item and its subtree, one line each.
    void dumpItem(const ModelItem* item, const QString& indent) const;

    virtual ModelItem* itemFromIndex(const QModelIndex& index) const;
    ModelItem* rootItem() const { return m_root.get(); }
    // Row order of a worker's lists: the first values' texts, case ignored.
    virtual bool lessThan(const QVector<QVariant>& left, const QVector<QVariant>& right) const;

    bool fetchingContent() const { return m_fetchingContent; }
    Q_INVOKABLE QVariantMap getRoles(const QModelIndex& index) const;

    // Children fetched page by page.
    Q_INVOKABLE bool canLazyLoadMore(const QModelIndex& parent) const;
    Q_INVOKABLE bool isLazyLoading(const QModelIndex& parent) const;
    Q_INVOKABLE Streaming::APIAction lastLazyLoadAction(const QModelIndex& parent) const;
    void setIsLazyLoading(bool loading, const QModelIndex& parent);
    void setLastLazyLoadAction(const Streaming::APIAction& action, const QModelIndex& parent);

signals:
    void modelStructureUpdated();
    void selectionRequested(const QModelIndex& modelIndex);
    void renameRequested(const QModelIndex& modelIndex);
    void fetchingContentChanged();
    void modelAboutToBeTranslated();
    void modelTranslated();
    void isLazyLoadingChanged();
    void canLazyLoadMoreChanged();
    void lastLazyLoadActionChanged();

public slots:
    // Applies a worker's tree unless a newer request was made since.
    virtual void onModelStructureUpdated(AbstractDatabaseModelCallbackData data);
    // Numbers the request; the newest starts the worker (requests from other threads are
    // carried over to the model's thread).
    virtual void updateModelStructure(AbstractDatabaseModelCallbackData data);
    void updateModelStructure() { updateModelStructure(AbstractDatabaseModelCallbackData()); }

protected slots:
    // Starts the subclass's worker for the request.
    virtual void internalUpdateModelStructure(AbstractDatabaseModelCallbackData data) = 0;
    void internalUpdateModelStructure() { internalUpdateModelStructure(AbstractDatabaseModelCallbackData()); }

protected:
    void addRoleName(int role, const QByteArray& name) { m_roleNames.insert(role, name); }
    void setFetchingContent(bool fetching);
    int requestCounter() const { return m_requestCounter.load(); }

private:
    QModelIndex indexOfPath(ModelItem* item, const QStringList& path, int row) const;
    void mergeChildren(const ModelItem& newItem, const QModelIndex& parentIndex);
    ModelItem* itemOrRoot(const QModelIndex& parent) const;

    std::unique_ptr<ModelItem> m_root;
    QHash<int, QByteArray> m_roleNames;
    std::atomic<int> m_requestCounter{0};
    bool m_fetchingContent = false;
};

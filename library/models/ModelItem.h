#pragma once

#include "streaming/api/APIAction.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <vector>

class QModelIndex;

// One node of the library's tree models: its values by role, its parent and the children
// it owns, in row order.
class ModelItem
{
public:
    explicit ModelItem(QMap<int, QVariant> roles = {}, ModelItem* parent = nullptr);
    virtual ~ModelItem();
    ModelItem(const ModelItem&) = delete;
    ModelItem& operator=(const ModelItem&) = delete;

    // The value of a role; an invalid QVariant when the item has none.
    QVariant data(int role) const;
    void setData(int role, const QVariant& value);
    const QMap<int, QVariant>& roles() const { return m_roles; }
    void setRoles(const QMap<int, QVariant>& roles) { m_roles = roles; }
    // False without a value for the role; else whether its text equals the text.
    bool roleEqualsText(int role, const QString& text) const;
    // The id role (0) as text: what the tree models match items by.
    QString id() const { return m_roles.value(0).toString(); }

    ModelItem* parent() const { return m_parent; }
    int childCount() const { return int(m_children.size()); }
    // The child at the row; out of range is logged and gives null.
    ModelItem* child(int row) const;
    // The same without the log line.
    ModelItem* childIfExists(int row) const;
    // The row of this item among its parent's children; 0 without a parent, -1 when the
    // parent does not list it.
    int row() const;
    int rowOf(const ModelItem* child) const;
    // Takes ownership; the row is clamped into 0..childCount.
    void insertChild(int row, ModelItem* child);
    void appendChild(ModelItem* child) { insertChild(childCount(), child); }
    // Deletes the child at the row.
    void removeChild(int row);
    // Hands the child at the row over to the caller; null out of range.
    ModelItem* takeChild(int row);

    // Children fetched page by page (streaming trees): whether a page is on its way, and the
    // request of the last page.
    bool isLazyLoading() const { return m_isLazyLoading; }
    void setIsLazyLoading(bool loading) { m_isLazyLoading = loading; }
    const Streaming::APIAction& lastLazyLoadAction() const { return m_lastLazyLoadAction; }
    void setLastLazyLoadAction(const Streaming::APIAction& action) { m_lastLazyLoadAction = action; }

    // The item of an index of a model whose root is given: null without a root or for an
    // invalid index; a valid index without an item is logged ("Invalid model item !!").
    static ModelItem* fromIndex(const QModelIndex& index, const ModelItem* root);

private:
    QMap<int, QVariant> m_roles;
    ModelItem* m_parent;
    std::vector<ModelItem*> m_children;
    bool m_isLazyLoading = false;
    Streaming::APIAction m_lastLazyLoadAction;
};

#pragma once

#include <QMap>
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
    // Deletes the child at the row.
    void removeChild(int row);

    // The item of an index of a model whose root is given: null without a root or for an
    // invalid index; a valid index without an item is logged ("Invalid model item !!").
    static ModelItem* fromIndex(const QModelIndex& index, const ModelItem* root);

private:
    QMap<int, QVariant> m_roles;
    ModelItem* m_parent;
    std::vector<ModelItem*> m_children;
};

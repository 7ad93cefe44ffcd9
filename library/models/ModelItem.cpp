/*
 * Implements the nodes of a tree in which each parent owns its children through raw pointers.
 * Insertion sets the child's parent link, taking a child out clears it, and deleting a node
 * deletes everything below it. Row numbers are not stored but searched for in the parent's list,
 * so they stay right when siblings move.
 */
#include "library/models/ModelItem.h"

#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QModelIndex>

#include <algorithm>

// The parent is only remembered here, not told: until insertChild lists the item, row() gives -1.
ModelItem::ModelItem(QMap<int, QVariant> roles, ModelItem* parent)
    : m_roles(std::move(roles)), m_parent(parent)
{
}

// The parent's list is not updated, so a listed child must go through removeChild or takeChild,
// not a plain delete.
ModelItem::~ModelItem()
{
    for (ModelItem* child : m_children)
        delete child;
}

QVariant ModelItem::data(int role) const
{
    return m_roles.value(role);
}

void ModelItem::setData(int role, const QVariant& value)
{
    m_roles.insert(role, value);
}

ModelItem* ModelItem::child(int row) const
{
    if (row < 0 || row >= childCount()) {
        qCWarning(lcDatabaseModel).noquote()
            << QStringLiteral("Unable to provide ModelItem::child for index %1 child "
                              "items size is only %2")
                   .arg(row)
                   .arg(childCount());
        return nullptr;
    }
    return m_children[std::size_t(row)];
}

ModelItem* ModelItem::childIfExists(int row) const
{
    return row < 0 || row >= childCount() ? nullptr : m_children[std::size_t(row)];
}

bool ModelItem::roleEqualsText(int role, const QString& text) const
{
    const auto found = m_roles.constFind(role);
    // A missing role differs from an empty text here, whereas data(role).toString() would make
    // them equal.
    return found != m_roles.constEnd() && found->toString() == text;
}

int ModelItem::row() const
{
    return m_parent ? m_parent->rowOf(this) : 0;
}

int ModelItem::rowOf(const ModelItem* child) const
{
    const auto found = std::find(m_children.begin(), m_children.end(), child);
    return found == m_children.end() ? -1 : int(found - m_children.begin());
}

void ModelItem::insertChild(int row, ModelItem* child)
{
    if (!child)
        return;
    // An old parent is not informed, so take the child out of it first.
    child->m_parent = this;
    // With three children, row -1 becomes 0 and row 9 becomes 3, which appends.
    const int at = std::clamp(row, 0, childCount());
    m_children.insert(m_children.begin() + at, child);
}

void ModelItem::removeChild(int row)
{
    if (row < 0 || row >= childCount())
        return;
    delete m_children[std::size_t(row)];
    m_children.erase(m_children.begin() + row);
}

ModelItem* ModelItem::takeChild(int row)
{
    if (row < 0 || row >= childCount())
        return nullptr;
    ModelItem* child = m_children[std::size_t(row)];
    m_children.erase(m_children.begin() + row);
    child->m_parent = nullptr;
    return child;
}

ModelItem* ModelItem::fromIndex(const QModelIndex& index, const ModelItem* root)
{
    if (!root || !index.isValid() || !index.model())
        return nullptr;
    // The cast relies on the index's model having stored a ModelItem pointer; root is only tested
    // for null.
    auto* item = static_cast<ModelItem*>(index.internalPointer());
    if (!item)
        qCCritical(lcDatabaseModel) << "Invalid model item !!";
    return item;
}

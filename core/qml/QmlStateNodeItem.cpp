/*
 * Gives a Qt Quick item a StateNode, linked below the node of the nearest node item above it.
 * updateStateNode needs a non-empty id and a map, which may come from an ancestor; lacking either,
 * it drops the node. Otherwise it replaces the node with a new one, then calls the
 * stateNodeUpdated hook and emits stateNodeChanged. Node items below are connected to that signal,
 * so a replaced node makes them rebuild theirs in turn.
 */
#include "core/qml/QmlStateNodeItem.h"

#include "core/qml/QmlStatePropertyItem.h"

namespace {

void registerNodeItemTypes()
{
    static const bool done = [] {
        qRegisterMetaType<vey::refptr<StateNode>>("vey::refptr<StateNode>");
        qRegisterMetaType<StateMap*>("StateMap*");
        return true;
    }();
    Q_UNUSED(done)
}

// Tells the items below that record the dying node item as theirs; deeper ones record a
// nearer node item.
void forgetNodeItem(QQuickItem* item, const QmlStateNodeItem* dying)
{
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (auto* node = qobject_cast<QmlStateNodeItem*>(child)) {
            node->forgetParentNodeItem(dying);
            continue;
        }
        if (auto* property = qobject_cast<QmlStatePropertyItem*>(child))
            property->forgetParentNodeItem(dying);
        forgetNodeItem(child, dying);
    }
}

} // namespace

// The item itself counts as a match, so a search for a parent must start at the parent item. Null
// gives null.
QmlStateNodeItem* findStateNodeItem(QQuickItem* item)
{
    for (; item; item = item->parentItem()) {
        if (auto* node = qobject_cast<QmlStateNodeItem*>(item))
            return node;
    }
    return nullptr;
}

QmlStateNodeItem::QmlStateNodeItem(QQuickItem* parent) : QQuickItem(parent)
{
    registerNodeItemTypes();
}

QmlStateNodeItem::~QmlStateNodeItem()
{
    // Runs before the node and map are dropped, so items below no longer reach this half-destroyed
    // one through their recorded parent.
    forgetNodeItem(this, this);
    dropStateNode();
    m_stateMap.reset();
    m_parentNodeItem.clear();
}

void QmlStateNodeItem::forgetParentNodeItem(const QmlStateNodeItem* dying)
{
    if (m_parentNodeItem.data() == dying)
        m_parentNodeItem.clear();
}

void QmlStateNodeItem::setNodeId(const QString& nodeId)
{
    if (nodeId == m_nodeId)
        return;
    m_nodeId = nodeId;
    updateStateNode();
    emit nodeIdChanged(m_nodeId);
}

StateMap* QmlStateNodeItem::stateMap() const
{
    return effectiveStateMap().get();
}

void QmlStateNodeItem::setStateMap(StateMap* stateMap)
{
    if (m_stateMap.get() == stateMap)
        return;
    m_stateMap = stateMap;
    updateStateNode();
    emit stateMapChanged(m_stateMap.get());
}

vey::refptr<StateMap> QmlStateNodeItem::effectiveStateMap() const
{
    // At each level an explicitly set map wins over the one held by the node; the first level with
    // either ends the search.
    for (const QmlStateNodeItem* item = this; item; item = item->parentNodeItem()) {
        if (item->m_stateMap)
            return item->m_stateMap;
        if (item->m_stateNode)
            return item->m_stateNode->stateMap();
    }
    return {};
}

void QmlStateNodeItem::dropStateNode()
{
    vey::refptr<StateNode> old;
    // Empties m_stateNode first, so the member never refers to a node that is being detached.
    old.swap(m_stateNode);
    // Leaves the tree here, on the GUI thread: its last release may come on the collector
    // thread, which must not touch nodes the GUI is still changing. This also frees its name
    // in the parent for the node that replaces it.
    if (old)
        old->detach(false);
}

void QmlStateNodeItem::updateStateNode()
{
    const vey::refptr<StateMap> map = effectiveStateMap();
    if (m_nodeId.isEmpty() || !map) {
        if (!m_stateNode)
            return;
        dropStateNode();
        stateNodeUpdated();
        emit stateNodeChanged(m_stateNode);
        return;
    }
    QmlStateNodeItem* parentItem = parentNodeItem();
    // With no parent item, or one without a node, the new node becomes a root.
    StateNode* parentNode = parentItem ? parentItem->stateNode().get() : nullptr;
    dropStateNode();
    vey::refptr<StateNode> node =
        vey::makeRefcounted<StateNode>(parentNode, m_nodeId.toUtf8().toStdString(), nullptr, 0);
    if (parentNode)
        parentNode->addChild(node.get());
    node->setStateMap(map);
    m_stateNode = node;
    // The hook runs before the signal, so a derived item has rebuilt what depends on the node by
    // the time handlers react.
    stateNodeUpdated();
    emit stateNodeChanged(m_stateNode);
}

void QmlStateNodeItem::stateNodeUpdated() {}

void QmlStateNodeItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemParentHasChanged)
        return;
    QmlStateNodeItem* found = findStateNodeItem(value.item);
    if (found) {
        // A move between two plain items below the same node item changes neither parent node nor
        // map.
        if (found == parentNodeItem())
            return;
        m_parentNodeItem = found;
        // Unique, so returning to an earlier node item does not add a second connection and
        // rebuild twice per change.
        connect(found, &QmlStateNodeItem::stateNodeChanged, this, &QmlStateNodeItem::updateStateNode,
                Qt::UniqueConnection);
        updateStateNode();
        emit parentNodeItemChanged(found);
        return;
    }
    if (!parentNodeItem())
        return;
    m_parentNodeItem.clear();
    updateStateNode();
    emit parentNodeItemChanged(nullptr);
}

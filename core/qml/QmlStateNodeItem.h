#pragma once

#include "core/statetree/StateMap.h"
#include "core/statetree/StateNode.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>

// An invisible item that owns one state node named after its nodeId, created below the node
// of the nearest node item above it in the visual item tree. Lets a skin declare a branch of the
// state tree by nesting items. GUI thread only.
class QmlStateNodeItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString nodeId READ nodeId WRITE setNodeId NOTIFY nodeIdChanged)
    Q_PROPERTY(StateMap* stateMap READ stateMap WRITE setStateMap NOTIFY stateMapChanged)

public:
    explicit QmlStateNodeItem(QQuickItem* parent = nullptr);
    ~QmlStateNodeItem() override;

    QString nodeId() const { return m_nodeId; }
    void setNodeId(const QString& nodeId);
    // The map set here, else the owned node's, else the parent node item's.
    StateMap* stateMap() const;
    void setStateMap(StateMap* stateMap);

    const vey::refptr<StateNode>& stateNode() const { return m_stateNode; }
    QmlStateNodeItem* parentNodeItem() const { return m_parentNodeItem.data(); }
    // Called by a dying parent node item, before it unparents its children: they must neither
    // rebuild below it nor look at it again.
    void forgetParentNodeItem(const QmlStateNodeItem* dying);

signals:
    void nodeIdChanged(QString nodeId);
    void stateMapChanged(StateMap* stateMap);
    void stateNodeChanged(vey::refptr<StateNode> stateNode);
    void parentNodeItemChanged(QmlStateNodeItem* parentNodeItem);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    // Called after every change of the owned node.
    virtual void stateNodeUpdated();

private slots:
    void updateStateNode();

private:
    vey::refptr<StateMap> effectiveStateMap() const;
    void dropStateNode();

    QString m_nodeId;
    vey::refptr<StateMap> m_stateMap;
    vey::refptr<StateNode> m_stateNode;
    QPointer<QmlStateNodeItem> m_parentNodeItem;
};

// The first QmlStateNodeItem among the item and its visual ancestors.
QmlStateNodeItem* findStateNodeItem(QQuickItem* item);

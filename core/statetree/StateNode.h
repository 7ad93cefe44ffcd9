#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/Node.h"
#include "core/statetree/Property.h"
#include "core/statetree/State.h"

#include <QByteArray>
#include <QMetaType>

#include <atomic>
#include <string>
#include <vector>

class StateMap;
class StateRestoreProgress;

// An inner node of the state tree. Its properties live at its path, "/" and the property
// name; its "children" property (a child list) names its child nodes and kept properties.
//
// Nodes are built and changed on the main thread; their properties may be set from any
// thread, and a node's property callbacks run on the storing thread.
class StateNode : public vey::Node, public Property::Observer, public virtual vey::refcounted
{
public:
    // Options of createProperty.
    enum PropertyFlag
    {
        Observe = 1,
        ForceDefault = 2,
        Keep = 4,
        AttributeFlagA = 8,
        AttributeFlagB = 16,
        Deferred = 32,
    };
    // Constructor flag: the parent lists the node as its child.
    enum NodeFlag
    {
        AddToParent = 1
    };

    struct Params
    {
        vey::INode* parent = nullptr;
        vey::refptr<StateMap> stateMap;
        std::string name;
    };

    StateNode(vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap,
              int flags = AddToParent);
    explicit StateNode(const Params& params);
    ~StateNode() override;

    // Overloads of the names below must stay visible.
    using vey::Node::addChild;
    using vey::Node::removeChild;

    // Lists the child in the children property with the kind "Node".
    void addChild(vey::INode* child) override;
    bool removeChild(vey::INode* child) override;

    void setStateMap(const vey::refptr<StateMap>& stateMap);
    const vey::refptr<StateMap>& stateMap() const { return m_stateMap; }
    const vey::refptr<Property>& childrenProperty() const { return m_children; }
    const std::vector<vey::refptr<Property>>& keptProperties() const { return m_properties; }
    bool isRestoring() const { return m_restoring; }
    bool isDetached() const { return m_detached; }

    // The path of a property of this node (the node's path alone for an empty name).
    QByteArray propertyPath(const std::string& name) const;
    // Null when the node has no map.
    virtual vey::refptr<Property> createProperty(const std::string& name, const State& defaultValue,
                                                 int flags = 0);
    vey::refptr<Property> createPropertyWithOptions(const std::string& name, const State& defaultValue,
                                                    int flags, bool force, bool keep, bool deferred);
    vey::refptr<Property> propertyByName(const std::string& name) const;

    // Applies the stored state of this node from the map's pending state file (bit 0 of the
    // flags: child nodes too). False without a pending file or stored state for the node.
    virtual bool restoreState(int flags, StateRestoreProgress* progress);
    virtual void addChild(vey::INode* child, int quiet);
    virtual void addChildNode(vey::INode* child, std::string kind, int quiet);
    virtual bool removeChildNode(vey::INode* child);
    virtual bool restoreProperty(const QByteArray& path);
    virtual void reset();
    virtual void renotify();
    virtual void resetToDefaults(bool clearStrings);
    // Given true, every String value the node keeps announces itself again through its
    // translator, so that readers that came after the start-up broadcast see it.
    virtual void refreshOwnProperties(bool strings);

    // The tree builder marks a node ready when the tree is complete; a node whose refresh is
    // held skips the refresh then, and the hold is published for other threads.
    void setNodeReady(bool ready) { m_nodeReady = ready; }
    bool nodeReady() const { return m_nodeReady; }
    void setRefreshHeld(bool held) { m_refreshHeld = held; }
    bool refreshHeld() const { return m_refreshHeld; }
    void setSharedHold(bool held) { m_sharedHold.store(held, std::memory_order_release); }
    bool sharedHold() const { return m_sharedHold.load(std::memory_order_acquire); }
    // Leaves the parent and the children, empties the children property and drops the kept
    // properties, which stay in the map with their values and observers. A second call does
    // nothing.
    virtual void detach(bool recursive);

    // Drops a kept property from the node and its entry from the children property (used when
    // a state file no longer lists it).
    void removeKeptProperty(const std::string& name);

private:
    void listChild(const std::string& name, const std::string& kind);
    void unlistChild(const std::string& name);
    bool childListHas(const std::string& name) const;

    vey::refptr<StateMap> m_stateMap;
    vey::refptr<Property> m_children;
    bool m_restoring = false;
    std::vector<vey::refptr<Property>> m_properties;
    bool m_detached = false;
    bool m_nodeReady = false;
    bool m_refreshHeld = false;
    std::atomic<bool> m_sharedHold{false};
};

// A node owned through vey::refptr; its parent does not list it until its owner adds it.
class RefcountedStateNode : public StateNode
{
public:
    RefcountedStateNode(vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap);
};

Q_DECLARE_METATYPE(vey::refptr<StateNode>)

#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace vey {

class IObject
{
public:
    virtual ~IObject() = default;
};

// A node of a named tree. Nodes own neither their children nor their parent,
// and nothing here locks: trees are built and changed on one thread.
class INode : public IObject
{
public:
    class IAttribute : public IObject
    {
    };

    using List = std::vector<INode*>;
    using AttributeList = std::vector<IAttribute*>;

    virtual INode* parent() const = 0;
    virtual void setParent(INode* parent) = 0;
    virtual std::string fullPath() const = 0;
    virtual std::string name() const = 0;
    virtual void setName(const std::string& name) = 0;
    virtual void addChild(INode* child) = 0;
    virtual bool removeChild(INode* child) = 0;
    virtual bool removeChild(const std::string& name) = 0;
    virtual bool hasChild(const std::string& name) const = 0;
    virtual INode* child(const std::string& name) const = 0;
    virtual List children(const std::string& name = std::string()) const = 0;
    virtual AttributeList attributes() const = 0;
    virtual IAttribute* attribute(const std::string& name) const = 0;
    virtual bool hasAttribute(const std::string& name) const = 0;
    virtual void children(List& out, const std::string& name) const = 0;
    virtual bool removeAllChildren() = 0;

    // Older names, kept for callers that use them.
    bool removeChildByName(const std::string& name) { return removeChild(name); }
    INode* findChild(const std::string& name) const { return child(name); }
    void collectChildren(List& out, const std::string& name) const { children(out, name); }
};

class Node : public INode
{
public:
    explicit Node(INode* parent = nullptr, const std::string& name = std::string());
    ~Node() override;

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    INode* parent() const override;
    void setParent(INode* parent) override;
    // The parent's path, then "/" and the name; a node with an empty name has
    // its parent's path, so the unnamed root gives top-level paths like "/Engine".
    std::string fullPath() const override;
    std::string name() const override;
    void setName(const std::string& name) override;
    // Appends only; the caller sets the child's parent.
    void addChild(INode* child) override;
    bool removeChild(INode* child) override;
    bool removeChild(const std::string& name) override;
    bool hasChild(const std::string& name) const override;
    INode* child(const std::string& name) const override;
    List children(const std::string& name = std::string()) const override;
    AttributeList attributes() const override;
    IAttribute* attribute(const std::string& name) const override;
    bool hasAttribute(const std::string& name) const override;
    // An empty name makes out a copy of all children; a name appends the matches.
    void children(List& out, const std::string& name) const override;
    bool removeAllChildren() override;

    int childCount() const { return static_cast<int>(m_children.size()); }

private:
    struct Child
    {
        INode* node;
        uint64_t order; // grows with each add: the list's order, for the name index
    };
    using Slot = std::list<Child>::iterator;

    // A child's name changed (through setName while this node is its parent).
    void childRenamed(INode* child, const std::string& from, const std::string& to);
    void unindexName(Slot slot, const std::string& name);
    void eraseSlot(Slot slot, const std::string& name);

    // The children in order, each also found by pointer and by name, so that adding,
    // removing or finding one child costs the same beside ten or ten thousand siblings (the
    // job queue keeps one child per queued job). A child listed twice has two slots.
    std::list<Child> m_children;
    std::unordered_map<INode*, std::vector<Slot>> m_slotsByNode;
    std::unordered_map<std::string, std::vector<Slot>> m_slotsByName;
    uint64_t m_nextOrder = 0;
    INode* m_parent = nullptr;
    std::string m_name;
};

} // namespace vey

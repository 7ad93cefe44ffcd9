#include "core/statetree/Node.h"

#include <algorithm>

namespace vey {

Node::Node(INode* parent, const std::string& name) : m_parent(parent), m_name(name) {}

Node::~Node()
{
    if (m_parent)
        m_parent->removeChild(this);
    // Children outlive us; they only lose their parent.
    removeAllChildren();
}

INode* Node::parent() const
{
    return m_parent;
}

void Node::setParent(INode* parent)
{
    m_parent = parent;
}

std::string Node::fullPath() const
{
    std::string path = m_parent ? m_parent->fullPath() : std::string();
    if (!m_name.empty()) {
        path += '/';
        path += m_name;
    }
    return path;
}

std::string Node::name() const
{
    return m_name;
}

void Node::setName(const std::string& name)
{
    if (name == m_name)
        return;
    if (auto* parent = dynamic_cast<Node*>(m_parent))
        parent->childRenamed(this, m_name, name);
    m_name = name;
}

void Node::addChild(INode* child)
{
    // All or nothing: a child whose constructor fails here (out of memory) is destroyed at
    // once, so no list or index may keep pointing at it.
    const Slot slot = m_children.insert(m_children.end(), Child{child, m_nextOrder++});
    bool byNode = false;
    try {
        m_slotsByNode[child].push_back(slot);
        byNode = true;
        m_slotsByName[child->name()].push_back(slot);
    } catch (...) {
        auto found = m_slotsByNode.find(child);
        if (found != m_slotsByNode.end()) {
            if (byNode)
                found->second.pop_back();
            if (found->second.empty())
                m_slotsByNode.erase(found);
        }
        auto named = m_slotsByName.find(child->name());
        if (named != m_slotsByName.end() && named->second.empty())
            m_slotsByName.erase(named);
        m_children.erase(slot);
        throw;
    }
}

void Node::unindexName(Slot slot, const std::string& name)
{
    auto named = m_slotsByName.find(name);
    auto at = named == m_slotsByName.end() ? std::vector<Slot>::iterator()
                                           : std::find(named->second.begin(), named->second.end(), slot);
    if (named == m_slotsByName.end() || at == named->second.end()) {
        // Renamed while another node was its parent: find it under the old name.
        for (named = m_slotsByName.begin(); named != m_slotsByName.end(); ++named) {
            at = std::find(named->second.begin(), named->second.end(), slot);
            if (at != named->second.end())
                break;
        }
        if (named == m_slotsByName.end())
            return;
    }
    named->second.erase(at);
    if (named->second.empty())
        m_slotsByName.erase(named);
}

void Node::eraseSlot(Slot slot, const std::string& name)
{
    unindexName(slot, name);
    m_children.erase(slot);
}

bool Node::removeChild(INode* child)
{
    auto found = m_slotsByNode.find(child);
    if (found == m_slotsByNode.end())
        return false;
    // The first time it is listed, as a search from the front would find it.
    const Slot slot = found->second.front();
    found->second.erase(found->second.begin());
    if (found->second.empty())
        m_slotsByNode.erase(found);
    child->setParent(nullptr);
    eraseSlot(slot, child->name());
    return true;
}

bool Node::removeChild(const std::string& name)
{
    auto found = m_slotsByName.find(name);
    if (found == m_slotsByName.end())
        return false;
    // Through the node removal, so that subclasses keep their own bookkeeping.
    return removeChild(found->second.front()->node);
}

bool Node::hasChild(const std::string& name) const
{
    return m_slotsByName.count(name) != 0;
}

INode* Node::child(const std::string& name) const
{
    auto found = m_slotsByName.find(name);
    return found == m_slotsByName.end() ? nullptr : found->second.front()->node;
}

INode::List Node::children(const std::string& name) const
{
    List out;
    children(out, name);
    return out;
}

INode::AttributeList Node::attributes() const
{
    return {};
}

INode::IAttribute* Node::attribute(const std::string&) const
{
    return nullptr;
}

bool Node::hasAttribute(const std::string&) const
{
    return false;
}

void Node::children(List& out, const std::string& name) const
{
    if (name.empty()) {
        out.clear();
        out.reserve(m_children.size());
        for (const Child& c : m_children)
            out.push_back(c.node);
        return;
    }
    auto found = m_slotsByName.find(name);
    if (found == m_slotsByName.end())
        return;
    for (const Slot& slot : found->second)
        out.push_back(slot->node);
}

bool Node::removeAllChildren()
{
    const List all = children();
    for (INode* c : all)
        removeChild(c);
    return true;
}

void Node::childRenamed(INode* child, const std::string& from, const std::string& to)
{
    auto found = m_slotsByNode.find(child);
    if (found == m_slotsByNode.end())
        return;
    for (const Slot& slot : found->second) {
        unindexName(slot, from);
        std::vector<Slot>& slots = m_slotsByName[to];
        const auto at = std::lower_bound(slots.begin(), slots.end(), slot->order,
                                         [](const Slot& s, uint64_t order) { return s->order < order; });
        slots.insert(at, slot);
    }
}

} // namespace vey

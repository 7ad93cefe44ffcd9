#include "statetree/Node.h"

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
    m_name = name;
}

void Node::addChild(INode* child)
{
    m_children.push_back(child);
}

bool Node::removeChild(INode* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return false;
    child->setParent(nullptr);
    m_children.erase(it);
    return true;
}

bool Node::removeChild(const std::string& name)
{
    auto it =
        std::find_if(m_children.begin(), m_children.end(), [&name](INode* c) { return c->name() == name; });
    if (it == m_children.end())
        return false;
    // Through the node removal, so that subclasses keep their own bookkeeping.
    return removeChild(*it);
}

bool Node::hasChild(const std::string& name) const
{
    return std::any_of(m_children.begin(), m_children.end(), [&name](INode* c) { return c->name() == name; });
}

INode* Node::child(const std::string& name) const
{
    const List found = children(name);
    return found.empty() ? nullptr : found.front();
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
        out = m_children;
        return;
    }
    for (INode* c : m_children) {
        if (c->name() == name)
            out.push_back(c);
    }
}

bool Node::removeAllChildren()
{
    const List all = children();
    for (INode* c : all)
        removeChild(c);
    return true;
}

} // namespace vey

/*
 * Ties a tree node to its branch of the state map. The node's full path prefixes the paths of its
 * properties, and the "children" property below it lists the names of child nodes and kept
 * properties alike. Adding a child or creating a kept property enters the name in that list, and
 * removal takes it out, which is what lets the map be walked by path alone. The references in
 * m_properties are what renotifying and resetting work on. detach gives up parent, children and
 * properties, and does so once.
 */
#include "core/statetree/StateNode.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/StateDeSerializer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/statetree/Translator.h"
#include "core/util/LoggingCategories.h"

#include <algorithm>

namespace {

QString toQString(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

StateNode::StateNode(vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap,
                     int flags)
    : vey::Node(parent, name)
{
    // Without AddToParent the parent is only passed to the base class; adding the node as a child
    // is left to the caller.
    if (parent && (flags & AddToParent))
        parent->addChild(this);
    setStateMap(stateMap);
}

StateNode::StateNode(const Params& params)
    : StateNode(params.parent, params.name, params.stateMap, AddToParent)
{
}

StateNode::~StateNode()
{
    // Not recursive: children are released but not told to detach themselves.
    detach(false);
}

void StateNode::setStateMap(const vey::refptr<StateMap>& stateMap)
{
    m_stateMap = stateMap;
    if (!m_stateMap)
        return;
    m_children = m_stateMap->findProperty(propertyPath("children"));
    // A list that already has a translator keeps its entries, so a second node at the same path
    // does not wipe them.
    if (!m_children->translator())
        m_children->setState(StateValue::makeEmptyChildList());
}

QByteArray StateNode::propertyPath(const std::string& name) const
{
    // Full path "/a/b" and name "c" give "/a/b/c"; an empty name gives the node's own path without
    // a trailing slash.
    std::string path = fullPath();
    if (!name.empty()) {
        path += '/';
        path += name;
    }
    return QByteArray::fromStdString(path);
}

vey::refptr<Property> StateNode::createProperty(const std::string& name, const State& defaultValue, int flags)
{
    if (!m_stateMap)
        return {};
    // Keep alone gives force false, Keep with ForceDefault gives true, and without Keep it is true
    // whatever ForceDefault says.
    const bool keep = flags & Keep;
    // A kept property keeps a value of its type (and takes one from a state file being
    // applied); any other property is reset to its default each time it is created.
    const bool force = keep ? (flags & ForceDefault) != 0 : true;
    vey::refptr<Property> property = m_stateMap->createProperty(propertyPath(name), defaultValue, force);

    // The map can return the same object for a name created before; the search keeps m_properties
    // free of duplicates.
    if (keep && std::find(m_properties.begin(), m_properties.end(), property) == m_properties.end())
        m_properties.push_back(property);
    if (flags & Observe)
        property->addObserver(this);
    if (flags & Deferred)
        property->setDeferredNotification(true);
    // Kept properties are listed with an empty kind, while child nodes get "Node" by default.
    if (keep && !childListHas(name))
        listChild(name, std::string());
    // AttributeFlagA alone sends the bytes 1, 0. StateMap::writeValue only reports a command of
    // this type, so it does not change the property's value.
    if (flags & (AttributeFlagA | AttributeFlagB)) {
        uint8_t* bytes = nullptr;
        State attribute = StateValue::allocate(State::AttributeFlags, 2, &bytes);
        bytes[0] = (flags & AttributeFlagA) ? 1 : 0;
        bytes[1] = (flags & AttributeFlagB) ? 1 : 0;
        property->write(attribute, false);
    }
    return property;
}

vey::refptr<Property> StateNode::createPropertyWithOptions(const std::string& name, const State& defaultValue,
                                                           int flags, bool force, bool keep, bool deferred)
{
    int all = flags;
    if (force)
        all |= ForceDefault;
    if (keep)
        all |= Keep;
    if (deferred)
        all |= Deferred;
    // The mask lets the low eight bits through; a flag above them does not reach createProperty.
    return createProperty(name, defaultValue, all & 0xff);
}

vey::refptr<Property> StateNode::propertyByName(const std::string& name) const
{
    if (!m_stateMap)
        return {};
    // An unknown name gives a new property without a type, not null; null means that the node has
    // no map.
    return m_stateMap->findProperty(propertyPath(name));
}

bool StateNode::restoreState(int flags, StateRestoreProgress* progress)
{
    StateDeSerializer* deserializer = StateDeSerializer::pending(m_stateMap.get());
    if (!deserializer)
        return false;
    m_restoring = true;
    const bool restored = deserializer->restoreNode(this, flags, progress, false);
    m_restoring = false;
    return restored;
}

void StateNode::addChild(vey::INode* child)
{
    addChildNode(child, "Node", 0);
}

void StateNode::addChild(vey::INode* child, int quiet)
{
    addChildNode(child, "Node", quiet);
}

void StateNode::addChildNode(vey::INode* child, std::string kind, int quiet)
{
    if (!child)
        return;
    const std::string name = child->name();
    // Names are unique within a node: a second child of the same name is not added, and quiet
    // decides only whether that is logged.
    if (!hasChild(name)) {
        vey::Node::addChild(child);
        // The name may be in the list already, left there by an earlier value of the property; its
        // entry then stays as it is.
        if (!childListHas(name))
            listChild(name, kind);
        return;
    }
    if (quiet == 0)
        qCWarning(lcStateMap)
            << "virtual void StateNode::addChildNode(vey::INode*, std::__cxx11::string, int)"
            << "Node" << toQString(name) << "already is a Child of" << toQString(fullPath());
}

bool StateNode::removeChild(vey::INode* child)
{
    if (!child)
        return false;
    // The list entry goes first, while the child is still there to give its name.
    unlistChild(child->name());
    return vey::Node::removeChild(child);
}

bool StateNode::removeChildNode(vey::INode* child)
{
    if (!child)
        return false;
    unlistChild(child->name());
    return vey::Node::removeChild(child);
}

bool StateNode::restoreProperty(const QByteArray& path)
{
    if (!m_stateMap)
        return false;
    // The current value serves as the default handed to the reader. restoreValue overwrites this
    // local copy, and the restored value itself stays in the property.
    State current = m_stateMap->findProperty(path)->currentValue();
    return m_stateMap->restoreValue(path, current);
}

void StateNode::reset()
{
    // Only passes the call down; children that are not StateNodes are skipped together with what
    // lies below them.
    for (vey::INode* child : children()) {
        if (auto* node = dynamic_cast<StateNode*>(child))
            node->reset();
    }
}

void StateNode::renotify()
{
    // Works on a copy, because an observer may create or remove kept properties, which would
    // invalidate iterators into m_properties.
    const std::vector<vey::refptr<Property>> properties = m_properties;
    for (const vey::refptr<Property>& property : properties)
        property->notifyStateObservers();
    for (vey::INode* child : children()) {
        if (auto* node = dynamic_cast<StateNode*>(child))
            node->renotify();
    }
}

// With strings false nothing happens. Otherwise only string properties that have a translator
// announce themselves, and child nodes are not visited.
void StateNode::refreshOwnProperties(bool strings)
{
    if (!strings)
        return;
    const std::vector<vey::refptr<Property>> properties = m_properties;
    for (const vey::refptr<Property>& property : properties)
        if (property->currentValue().type == StateTag::String && property->translator())
            property->notifyStateObservers();
}

void StateNode::resetToDefaults(bool clearStrings)
{
    const std::vector<vey::refptr<Property>> properties = m_properties;
    for (const vey::refptr<Property>& property : properties) {
        // Controller-capable values go back to their defaults. Their interface lives with the
        // translators, above the core, so it is reached through Qt's interface cast and slot.
        vey::refptr<Translator> translator = property->translator();
        if (translator && translator->qt_metacast("ExternalControllerTranslator")) {
            // The direct connection runs the slot before the call returns. The continue below
            // keeps such a property from also being cleared as a string.
            QMetaObject::invokeMethod(translator.get(), "setValueToDefault", Qt::DirectConnection);
            continue;
        }
        if (!clearStrings || property->currentValue().type != StateTag::String)
            continue;
        if (vey::refptr<StringTranslator> text = translatorCast<StringTranslator>(property))
            text->setStringValue(QString());
    }
    for (vey::INode* child : children()) {
        if (auto* node = dynamic_cast<StateNode*>(child))
            node->resetToDefaults(clearStrings);
    }
}

void StateNode::detach(bool recursive)
{
    // After an explicit detach the call from the destructor finds the flag set and does nothing.
    if (m_detached)
        return;
    if (vey::INode* p = parent()) {
        p->removeChild(this);
        setParent(nullptr);
    }
    if (recursive) {
        for (vey::INode* child : children()) {
            if (auto* node = dynamic_cast<StateNode*>(child))
                node->detach(true);
        }
    }
    removeAllChildren();
    if (m_children) {
        // The children property belongs to the map and can outlive the node, so it is emptied
        // before the reference is dropped; otherwise a walk would still find the old names.
        m_children->setState(StateValue::makeEmptyChildList());
        m_children.reset();
    }
    m_properties.clear();
    m_detached = true;
}

void StateNode::removeKeptProperty(const std::string& name)
{
    const QByteArray path = propertyPath(name);
    // Matches by full path. The property itself stays in the map; only this node's reference and
    // the list entry go.
    m_properties.erase(
        std::remove_if(m_properties.begin(), m_properties.end(),
                       [&path](const vey::refptr<Property>& p) { return p->pathUtf8() == path; }),
        m_properties.end());
    unlistChild(name);
}

bool StateNode::childListHas(const std::string& name) const
{
    // Without a child list translator no name counts as listed, and listChild and unlistChild then
    // do nothing.
    vey::refptr<ChildListTranslator> list = toChildListTranslator(m_children.get());
    return list && list->hasChild(toQString(name));
}

void StateNode::listChild(const std::string& name, const std::string& kind)
{
    if (vey::refptr<ChildListTranslator> list = toChildListTranslator(m_children.get()))
        list->addChild(toQString(name), toQString(kind));
}

void StateNode::unlistChild(const std::string& name)
{
    if (vey::refptr<ChildListTranslator> list = toChildListTranslator(m_children.get()))
        list->removeChild(toQString(name));
}

// Passes 0 as flags, so unlike the other constructors this one does not add the node to its
// parent.
RefcountedStateNode::RefcountedStateNode(vey::INode* parent, const std::string& name,
                                         const vey::refptr<StateMap>& stateMap)
    : StateNode(parent, name, stateMap, 0)
{
}

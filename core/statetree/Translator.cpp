/*
 * Keeps a property's value cached under a small lock and passes writes on to the state map that
 * owns the property. Writes look up the property through a weak reference, then its map, and are
 * dropped silently when either is gone. The second half finds stored objects in a state document,
 * where a "/" in a path may separate two names or be part of one.
 */
#include "core/statetree/Translator.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"

#include <QJsonArray>

#include <cstring>

Translator::Translator(const vey::WeakRef<Property>& property) : m_property(property) {}

Translator::~Translator() = default;

vey::refptr<Property> Translator::stateProperty() const
{
    return m_property.lock();
}

void Translator::storeValue(const State& value)
{
    // Declared before the locked block so that it outlives the locker: if this was the buffer's
    // last share, the release does not make readers wait for the lock.
    State replaced;
    {
        ValueLocker locker(m_lock);
        // With the same buffer on both sides no share has to change hands, so only the type, size
        // and data pointer are brought up to date.
        if (m_value.sharesBufferWith(value)) {
            m_value.type = value.type;
            m_value.size = value.size;
            m_value.data = value.data;
        } else {
            replaced = std::move(m_value);
            m_value = value;
        }
    }
    // The old buffer share goes here, outside the lock.
}

State Translator::transformValue(const State& current, const State&)
{
    return current;
}

bool Translator::applyInPlace(const State&)
{
    return false;
}

void Translator::replaceValue(const State& value)
{
    // The strong reference keeps the property alive until the map has returned, even if its other
    // owners let go meanwhile.
    vey::refptr<Property> p = m_property.lock();
    if (!p)
        return;
    if (vey::refptr<StateMap> map = p->stateMap())
        map->applyValue(p.get(), value);
}

void Translator::writeValue(const State& value)
{
    vey::refptr<Property> p = m_property.lock();
    if (!p)
        return;
    if (vey::refptr<StateMap> map = p->stateMap())
        map->writeValue(p.get(), value);
}

bool Translator::isSameCommand(const State&, const State&) const
{
    return false;
}

QString Translator::string() const
{
    return QString();
}

void Translator::resetNonValueRelated() {}

bool Translator::signalsEnabled() const
{
    // Without a property or a map there is no one to deliver for, so this counts as disabled.
    vey::refptr<Property> p = m_property.lock();
    if (!p)
        return false;
    vey::refptr<StateMap> map = p->stateMap();
    return map && map->emitSignals();
}

void Translator::notifyStateChanged()
{
    if (signalsEnabled())
        emit stateChanged();
}

void Translator::notifyStateRejected()
{
    if (signalsEnabled())
        emit stateRejected();
}

QString Translator::describe() const
{
    vey::refptr<Property> p = m_property.lock();
    if (!p)
        return QString();
    // Reads the property's own value, not the copy cached here.
    const State value = p->currentValue();
    return QStringLiteral("State:\n\tType: %1\n\tSize: %2").arg(value.type).arg(value.size);
}

void Translator::setStringValue(const QString& text)
{
    const State current = snapshot();
    if (current.type != StateTag::String) {
        qCDebug(lcTranslator) << "String: Wrong Type";
        return;
    }
    // The last two bytes are the one behind the text, normally the NUL, and the editable flag.
    // Values shorter than two bytes have neither, so both count as 0.
    const uint8_t afterText = current.size >= 2 && current.data ? current.data[current.size - 2] : 0;
    const uint8_t editable = current.size >= 2 && current.data ? current.data[current.size - 1] : 0;
    if (StateValue::stringText(current) != text) {
        const QByteArray utf8 = text.toUtf8();
        uint8_t* p = nullptr;
        // Two bytes more than the text: "ab" takes 4, with the text at 0 and 1, the carried-over
        // byte at 2 and the editable flag at 3. Both flags are normalised to 0 or 1.
        State value = StateValue::allocate(StateTag::String, utf8.size() + 2, &p);
        std::memcpy(p, utf8.constData(), size_t(utf8.size()));
        p[utf8.size()] = afterText ? 1 : 0;
        p[utf8.size() + 1] = editable ? 1 : 0;
        replaceValue(value);
    } else if (afterText) {
        // A value whose byte behind the text is set goes to the map again although its text is the
        // same; otherwise an equal text writes nothing.
        replaceValue(current);
    }
}

namespace {

const QString kStoredChildren = QStringLiteral("children");
const QString kStoredChildOrder = QStringLiteral("childorder");

// A member of a stored node's "children", by the name its child order lists. Earlier writers
// stored a child whose name holds "/" under the name's last part only: such a file is still
// read, unless that last part is a child of its own.
QJsonValue storedMember(const QJsonObject& children, const QJsonArray& order, const QString& name)
{
    // An exact match wins over the last-part form. For "a/b" stored as "b", the order must list
    // "a/b" and must not list "b", or the object could belong to the other child.
    const auto found = children.constFind(name);
    if (found != children.constEnd())
        return *found;
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || order.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    const QString last = name.mid(slash + 1);
    const auto stored = children.constFind(last);
    if (stored == children.constEnd() || !order.contains(QJsonValue(name)) ||
        order.contains(QJsonValue(last)))
        return QJsonValue(QJsonValue::Undefined);
    return *stored;
}

// rest: the path below the members, without its leading "/". Each "/" may part two names or
// belong to a name, so every split is tried, the shortest first name first.
QJsonObject findStored(const QJsonObject& members, const QJsonArray& order, const QString& rest)
{
    // For "a/b/c" the first names tried are "a" and then "a/b"; the whole "a/b/c" comes last,
    // after the loop.
    for (int slash = rest.indexOf(QLatin1Char('/')); slash >= 0;
         slash = rest.indexOf(QLatin1Char('/'), slash + 1)) {
        // A "/" at the start would give an empty first name, so it can only be part of a longer
        // one.
        if (slash == 0)
            continue;
        const QJsonValue member = storedMember(members, order, rest.left(slash));
        if (member.isUndefined())
            continue;
        const QJsonObject object = member.toObject();
        const QString tail = rest.mid(slash + 1);
        // Nothing follows the "/", so "a/" finds the same object as "a".
        if (tail.isEmpty())
            return object;
        const QJsonObject found = findStored(object.value(kStoredChildren).toObject(),
                                             object.value(kStoredChildOrder).toArray(), tail);
        // An empty result counts as not found, so the search goes on with a longer first name.
        if (!found.isEmpty())
            return found;
    }
    return storedMember(members, order, rest).toObject();
}

} // namespace

QJsonObject findStateJsonObject(const QJsonObject& document, const QString& path)
{
    if (document.isEmpty())
        return QJsonObject();
    QString rest = path;
    // Only one leading "/" goes; a second one stays as part of the first name.
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    // "/" is stored under its own name.
    if (rest.isEmpty() || rest == QLatin1String("/"))
        return document.value(path).toObject();
    // The top level has no child order, and the empty array switches off the last-part lookup in
    // storedMember there.
    return findStored(document, QJsonArray(), rest);
}

QJsonObject storedChildObject(const QJsonObject& node, const QString& name)
{
    return storedMember(node.value(kStoredChildren).toObject(), node.value(kStoredChildOrder).toArray(), name)
        .toObject();
}

vey::refptr<Translator> translatorOf(const Property* property)
{
    return property ? property->translator() : vey::refptr<Translator>();
}

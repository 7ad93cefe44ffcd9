#include "core/statetree/Translator.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"

#include <cstring>

Translator::Translator(const vey::WeakRef<Property>& property) : m_property(property) {}

Translator::~Translator() = default;

vey::refptr<Property> Translator::stateProperty() const
{
    return m_property.lock();
}

void Translator::storeValue(const State& value)
{
    State replaced;
    {
        ValueLocker locker(m_lock);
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
    const uint8_t afterText = current.size >= 2 && current.data ? current.data[current.size - 2] : 0;
    const uint8_t editable = current.size >= 2 && current.data ? current.data[current.size - 1] : 0;
    if (StateValue::stringText(current) != text) {
        const QByteArray utf8 = text.toUtf8();
        uint8_t* p = nullptr;
        State value = StateValue::allocate(StateTag::String, utf8.size() + 2, &p);
        std::memcpy(p, utf8.constData(), size_t(utf8.size()));
        p[utf8.size()] = afterText ? 1 : 0;
        p[utf8.size() + 1] = editable ? 1 : 0;
        replaceValue(value);
    } else if (afterText) {
        replaceValue(current);
    }
}

QJsonObject findStateJsonObject(const QJsonObject& document, const QString& path)
{
    if (document.isEmpty())
        return QJsonObject();
    QString rest = path;
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    const int slash = rest.indexOf(QLatin1Char('/'));
    QString head = slash < 0 ? rest : rest.left(slash);
    const QString tail = slash < 0 ? QString() : rest.mid(slash);
    if (head.isEmpty())
        head = path;
    const auto found = document.constFind(head);
    if (found == document.constEnd())
        return QJsonObject();
    const QJsonObject object = found->toObject();
    if (tail.isEmpty())
        return object;
    return findStateJsonObject(object.value(QLatin1String("children")).toObject(), tail);
}

vey::refptr<Translator> translatorOf(const Property* property)
{
    return property ? property->translator() : vey::refptr<Translator>();
}

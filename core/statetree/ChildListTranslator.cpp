#include "statetree/ChildListTranslator.h"

#include "statetree/Property.h"
#include "statetree/StateValue.h"
#include "util/LoggingCategories.h"

#include <cstring>

namespace {

struct Entry
{
    int32_t start; // first byte of the entry (its name length)
    int32_t nameLength;
    int32_t kindLength;
    int32_t size() const { return 8 + nameLength + kindLength; }
};

int32_t readInt(const uint8_t* p, int32_t offset)
{
    int32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

// Entries of a well-formed child list.
QVector<Entry> entriesOf(const State& list)
{
    QVector<Entry> entries;
    const int32_t count = readInt(list.data, 0);
    entries.reserve(count);
    int32_t pos = 4;
    for (int32_t i = 0; i < count; ++i) {
        Entry e;
        e.start = pos;
        e.nameLength = readInt(list.data, pos);
        e.kindLength = readInt(list.data, pos + 4 + e.nameLength);
        entries.append(e);
        pos += e.size();
    }
    return entries;
}

QString textAt(const State& list, int32_t offset, int32_t length)
{
    if (length <= 0)
        return QString(QLatin1String(""));
    const char* text = reinterpret_cast<const char*>(list.data + offset);
    return QString::fromUtf8(text, int(strnlen(text, size_t(length))));
}

// Whether the entry's name is these UTF-8 bytes; decodes nothing, so that lookups in long
// lists stay cheap.
bool nameIs(const State& list, const Entry& e, const QByteArray& utf8)
{
    if (e.nameLength <= 0)
        return utf8.isEmpty();
    const char* text = reinterpret_cast<const char*>(list.data + e.start + 4);
    const size_t length = strnlen(text, size_t(e.nameLength));
    return length == size_t(utf8.size()) && std::memcmp(text, utf8.constData(), length) == 0;
}

QString nameOf(const State& list, const Entry& e)
{
    return textAt(list, e.start + 4, e.nameLength);
}

QString kindOf(const State& list, const Entry& e)
{
    return textAt(list, e.start + 8 + e.nameLength, e.kindLength);
}

// The current value as a child list; a failing value counts as the wrong type.
bool listOf(const State& value, State& list)
{
    if (value.type != StateTag::ChildList || !StateValue::isWellFormed(value)) {
        qCDebug(lcTranslator) << "ChildList: Wrong Type";
        return false;
    }
    list = value;
    return true;
}

// One field of the entry at the index: empty for a value that is no child list, null
// for an index out of range.
QString fieldAt(const State& value, int index, QString (*field)(const State&, const Entry&))
{
    State list;
    if (!listOf(value, list))
        return QString(QLatin1String(""));
    const QVector<Entry> entries = entriesOf(list);
    if (index < 0 || index >= entries.size())
        return QString();
    return field(list, entries[index]);
}

} // namespace

ChildListTranslator::ChildListTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

int ChildListTranslator::childCount() const
{
    State list;
    if (!listOf(snapshot(), list))
        return -1;
    return readInt(list.data, 0);
}

QString ChildListTranslator::childAt(int index) const
{
    return fieldAt(snapshot(), index, nameOf);
}

QString ChildListTranslator::kindAt(int index) const
{
    return fieldAt(snapshot(), index, kindOf);
}

QStringList ChildListTranslator::children() const
{
    QStringList names;
    State list;
    if (!listOf(snapshot(), list))
        return names;
    for (const Entry& e : entriesOf(list))
        names.append(nameOf(list, e));
    return names;
}

bool ChildListTranslator::hasChild(const QString& name) const
{
    State list;
    if (!listOf(snapshot(), list))
        return false;
    const QByteArray utf8 = name.toUtf8();
    for (const Entry& e : entriesOf(list)) {
        if (nameIs(list, e, utf8))
            return true;
    }
    return false;
}

void ChildListTranslator::addChild(const QString& name, const QString& kind)
{
    const QByteArray nameUtf8 = name.toUtf8();
    const QByteArray kindUtf8 = kind.toUtf8();
    const int32_t a = nameUtf8.size() + 1;
    const int32_t b = kindUtf8.isEmpty() ? 0 : kindUtf8.size() + 1;
    uint8_t* p = nullptr;
    State command = StateValue::allocate(StateTag::ChildListAdd, 8 + a + b, &p);
    std::memcpy(p, &a, 4);
    std::memcpy(p + 4, &b, 4);
    std::memcpy(p + 8, nameUtf8.constData(), size_t(a));
    if (b)
        std::memcpy(p + 8 + a, kindUtf8.constData(), size_t(b));
    writeValue(command);
    emit numChildrenChanged();
}

void ChildListTranslator::removeChild(const QString& name)
{
    const State snap = snapshot();
    State list;
    if (!listOf(snap, list))
        return;
    const QVector<Entry> entries = entriesOf(list);
    const QByteArray utf8 = name.toUtf8();
    // From the back, so that removing one entry leaves the indices of the earlier ones as
    // they were in the snapshot.
    for (int i = entries.size() - 1; i >= 0; --i) {
        if (!nameIs(list, entries[i], utf8))
            continue;
        if (i >= childCount())
            continue;
        const QString removed = childAt(i);
        uint8_t* p = nullptr;
        State command = StateValue::allocate(StateTag::ChildListRemove, 4, &p);
        const int32_t index = i;
        std::memcpy(p, &index, 4);
        writeValue(command);
        emit numChildrenChanged();
        emit childRemoved(removed);
    }
}

State ChildListTranslator::transformValue(const State& current, const State& incoming)
{
    if (current.type != StateTag::ChildList) {
        qCDebug(lcTranslator) << "ChildList: Wrong Type";
        return State();
    }
    const State base = current.size == 0 ? StateValue::makeEmptyChildList() : current;
    State list;
    if (!listOf(base, list))
        return State();
    const int32_t count = readInt(list.data, 0);

    if (incoming.type == StateTag::ChildListAdd) {
        if (!StateValue::isWellFormed(incoming))
            return list;
        const int32_t a = readInt(incoming.data, 0);
        const int32_t b = readInt(incoming.data, 4);
        // Names and kinds are read as C strings: both must end inside their fields.
        if ((a > 0 && incoming.data[8 + a - 1] != 0) || (b > 0 && incoming.data[8 + a + b - 1] != 0))
            return list;
        if (int64_t(list.size) + 8 + a + b > INT32_MAX)
            return list;
        uint8_t* p = nullptr;
        State result = StateValue::allocate(StateTag::ChildList, list.size + 8 + a + b, &p);
        std::memcpy(p, list.data, size_t(list.size));
        const int32_t newCount = count + 1;
        std::memcpy(p, &newCount, 4);
        uint8_t* out = p + list.size;
        std::memcpy(out, &a, 4);
        std::memcpy(out + 4, incoming.data + 8, size_t(a));
        std::memcpy(out + 4 + a, &b, 4);
        std::memcpy(out + 8 + a, incoming.data + 8 + a, size_t(b));
        return result;
    }
    if (incoming.type == StateTag::ChildListRemove) {
        int32_t index = -1;
        if (!incoming.read(0, index) || index < 0 || index >= count)
            return list;
        const Entry e = entriesOf(list)[index];
        uint8_t* p = nullptr;
        State result = StateValue::allocate(StateTag::ChildList, list.size - e.size(), &p);
        std::memcpy(p, list.data, size_t(e.start));
        std::memcpy(p + e.start, list.data + e.start + e.size(), size_t(list.size - e.start - e.size()));
        const int32_t newCount = count - 1;
        std::memcpy(p, &newCount, 4);
        return result;
    }
    return State();
}

void ChildListTranslator::notifyStateChanged()
{
    emit numChildrenChanged();
    Translator::notifyStateChanged();
}

void ChildListTranslator::toJson(QJsonObject&, const State&)
{
    qCritical() << "ChildListTranslator::toJson(...)  should never be called";
}

void ChildListTranslator::fromJson(QJsonObject)
{
    qCritical() << "ChildListTranslator::fromJson(...)  should never be called";
}

vey::refptr<ChildListTranslator> toChildListTranslator(const Property* property)
{
    return translatorCast<ChildListTranslator>(property);
}

QStringList stringListFromCallback(const ChildListTranslator* translator)
{
    return translator ? translator->children() : QStringList();
}

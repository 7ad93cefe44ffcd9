/*
 * Keeps a list of children, each with a name and a kind, as one packed byte value and carries out
 * add and remove commands on it. addChild and removeChild build such commands and pass them to
 * writeValue; applyInPlace carries a command out in the existing buffer, transformValue by
 * building a new one. The last list built stays in m_remembered with a count per name in
 * m_nameCounts, both guarded by m_rememberedMutex. Readers take a snapshot, and when it is that
 * same list they skip the full check and can answer name lookups from the counts.
 */
#include "core/statetree/ChildListTranslator.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"

#include <QPair>
#include <QVector>

#include <algorithm>
#include <cstring>

namespace {

// Position and field lengths of one entry: name length, name, kind length, kind. The lengths
// include the terminators, so name "ab" with kind "c" has lengths 3 and 2 and takes 8 + 3 + 2 = 13
// bytes.
struct Entry
{
    int32_t start; // first byte of the entry (its name length)
    int32_t nameLength;
    int32_t kindLength;
    int32_t size() const { return 8 + nameLength + kindLength; }
};

// Copied bytewise because the integers sit behind texts of arbitrary length and so may be
// unaligned: after a 3-byte name, the kind length is 7 bytes into its entry.
int32_t readInt(const uint8_t* p, int32_t offset)
{
    int32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

// Entries of a well-formed child list are walked from the front; each starts with its
// name length.
Entry entryAt(const State& list, int32_t pos)
{
    Entry e;
    e.start = pos;
    e.nameLength = readInt(list.data, pos);
    e.kindLength = readInt(list.data, pos + 4 + e.nameLength);
    return e;
}

// The entry at the index of a well-formed list; the index must be in range.
Entry entryWithIndex(const State& list, int32_t index)
{
    // The first entry follows the 4-byte count. Entries vary in size, so reaching index n takes n
    // hops from the front.
    Entry e = entryAt(list, 4);
    for (int32_t i = 0; i < index; ++i)
        e = entryAt(list, e.start + e.size());
    return e;
}

QString textAt(const State& list, int32_t offset, int32_t length)
{
    if (length <= 0)
        return QString(QLatin1String(""));
    const char* text = reinterpret_cast<const char*>(list.data + offset);
    // strnlen ends at the terminator or at the field's end, so a field without a terminator is not
    // read past.
    return QString::fromUtf8(text, int(strnlen(text, size_t(length))));
}

// The entry's name as stored (up to its terminator); decodes nothing.
QByteArray nameBytes(const State& list, const Entry& e)
{
    if (e.nameLength <= 0)
        return QByteArray();
    const char* text = reinterpret_cast<const char*>(list.data + e.start + 4);
    return QByteArray(text, int(strnlen(text, size_t(e.nameLength))));
}

// Whether the entry's name is these UTF-8 bytes; decodes nothing, so that lookups in long
// lists stay cheap.
bool nameIs(const State& list, const Entry& e, const QByteArray& utf8)
{
    // An empty name may be stored with length 0 or as a lone terminator; both match an empty
    // search name, just as nameBytes gives both the same key.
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
    // The kind text lies behind both 4-byte lengths and the name.
    return textAt(list, e.start + 8 + e.nameLength, e.kindLength);
}

// An add command whose name and kind both end inside their fields (they are read as C
// strings); a and b receive the two field lengths.
bool validAdd(const State& command, int32_t& a, int32_t& b)
{
    // The lengths may be read and used as offsets only once the command is known to be well
    // formed.
    if (!StateValue::isWellFormed(command))
        return false;
    a = readInt(command.data, 0);
    b = readInt(command.data, 4);
    // With a = 3 and b = 2 the terminators must be at offsets 10 and 12; a field of length 0 has
    // none to check.
    return (a == 0 || command.data[8 + a - 1] == 0) && (b == 0 || command.data[8 + a + b - 1] == 0);
}

// Cuts the name at its terminator as nameBytes does, so that an added entry is counted under the
// key its removal will look up.
QByteArray addedName(const State& command, int32_t a)
{
    const char* text = reinterpret_cast<const char*>(command.data + 8);
    return a > 0 ? QByteArray(text, int(strnlen(text, size_t(a)))) : QByteArray();
}

// Writes the entry of an add command at `out`.
void writeEntry(uint8_t* out, const State& command, int32_t a, int32_t b)
{
    std::memcpy(out, &a, 4);
    // The command holds both lengths in front, the entry has the kind length between the texts, so
    // the parts are copied one by one. The kind starts at 8 + a in both.
    std::memcpy(out + 4, command.data + 8, size_t(a));
    std::memcpy(out + 4 + a, &b, 4);
    std::memcpy(out + 8 + a, command.data + 8 + a, size_t(b));
}

// Writes through a const State into its buffer, so the buffer must be a new one or one that
// applyInPlace has found unshared.
void writeCount(const State& list, int32_t count)
{
    std::memcpy(list.data, &count, 4);
}

// Lists from this size on are built with as much room again behind them, so that the
// following adds append in place; shorter ones are cheap to copy.
constexpr int32_t ReserveFrom = 512;

} // namespace

ChildListTranslator::ChildListTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

// Compares buffer, position, size and type, not contents. Takes the mutex, which is not recursive,
// so it must not be called with the mutex held.
bool ChildListTranslator::isRemembered(const State& list) const
{
    std::lock_guard<std::mutex> lock(m_rememberedMutex);
    return m_remembered.owner() && list.sharesBufferWith(m_remembered) && list.data == m_remembered.data &&
           list.size == m_remembered.size && list.type == m_remembered.type;
}

// The current value as a child list; a failing value counts as the wrong type.
bool ChildListTranslator::listOf(const State& value, State& list) const
{
    // The remembered list was built or edited here from checked input, so it is spared the full
    // check, which would otherwise be repeated on each read.
    if (value.type != StateTag::ChildList || (!isRemembered(value) && !StateValue::isWellFormed(value))) {
        qCDebug(lcTranslator) << "ChildList: Wrong Type";
        return false;
    }
    list = value;
    return true;
}

// Gives -1 when the list is not the remembered one and the caller has to walk it; 0 is a definite
// answer that the name is absent.
int ChildListTranslator::knownCount(const State& list, const QByteArray& name) const
{
    std::lock_guard<std::mutex> lock(m_rememberedMutex);
    if (!m_remembered.owner() || !list.sharesBufferWith(m_remembered) || list.data != m_remembered.data ||
        list.size != m_remembered.size)
        return -1;
    return m_nameCounts.value(name, 0);
}

// Makes result the remembered list. If base was the remembered one, only the changed name's count
// is adjusted; otherwise all names are counted afresh, which takes one walk over the list.
void ChildListTranslator::remember(const State& base, const State& result, int change, const QByteArray& name)
{
    std::lock_guard<std::mutex> lock(m_rememberedMutex);
    // Has to be determined before m_remembered is overwritten, as the counts still describe the
    // old list.
    const bool fromRemembered = m_remembered.owner() && base.sharesBufferWith(m_remembered) &&
                                base.data == m_remembered.data && base.size == m_remembered.size;
    m_remembered = result;
    if (fromRemembered) {
        int& count = m_nameCounts[name];
        count += change;
        // Names that reach 0 are dropped, so the table holds no more keys than the list has
        // distinct names.
        if (count <= 0)
            m_nameCounts.remove(name);
        return;
    }
    m_nameCounts.clear();
    const int32_t count = readInt(result.data, 0);
    int32_t pos = 4;
    for (int32_t i = 0; i < count; ++i) {
        const Entry e = entryAt(result, pos);
        ++m_nameCounts[nameBytes(result, e)];
        pos += e.size();
    }
}

// Gives -1 when the value is no child list, which differs from 0 for an empty one.
int ChildListTranslator::childCount() const
{
    State list;
    if (!listOf(snapshot(), list))
        return -1;
    return readInt(list.data, 0);
}

QString ChildListTranslator::fieldAt(int index, bool kind) const
{
    State list;
    if (!listOf(snapshot(), list))
        return QString(QLatin1String(""));
    // An index outside the list gives a null string; entryWithIndex does no range check of its
    // own.
    if (index < 0 || index >= readInt(list.data, 0))
        return QString();
    const Entry e = entryWithIndex(list, index);
    return kind ? kindOf(list, e) : nameOf(list, e);
}

QString ChildListTranslator::childAt(int index) const
{
    return fieldAt(index, false);
}

QString ChildListTranslator::kindAt(int index) const
{
    return fieldAt(index, true);
}

QStringList ChildListTranslator::children() const
{
    QStringList names;
    State list;
    if (!listOf(snapshot(), list))
        return names;
    const int32_t count = readInt(list.data, 0);
    names.reserve(count);
    // Advancing by entry size reads the list in one pass, where calling childAt for each index
    // would start from the front every time.
    int32_t pos = 4;
    for (int32_t i = 0; i < count; ++i) {
        const Entry e = entryAt(list, pos);
        names.append(nameOf(list, e));
        pos += e.size();
    }
    return names;
}

bool ChildListTranslator::hasChild(const QString& name) const
{
    State list;
    if (!listOf(snapshot(), list))
        return false;
    const QByteArray utf8 = name.toUtf8();
    // The counts settle the question without a walk if they belong to this list; the loop below
    // serves any other list.
    const int known = knownCount(list, utf8);
    if (known >= 0)
        return known > 0;
    const int32_t count = readInt(list.data, 0);
    int32_t pos = 4;
    for (int32_t i = 0; i < count; ++i) {
        const Entry e = entryAt(list, pos);
        if (nameIs(list, e, utf8))
            return true;
        pos += e.size();
    }
    return false;
}

void ChildListTranslator::addChild(const QString& name, const QString& kind)
{
    const QByteArray nameUtf8 = name.toUtf8();
    const QByteArray kindUtf8 = kind.toUtf8();
    // The name is sent with its terminator, so an empty name has length 1, while an empty kind has
    // length 0 and no bytes. Name "ab" and kind "c" give a 13-byte command.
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

// Removes every entry with this name, one command per entry, and emits childRemoved for each
// command sent.
void ChildListTranslator::removeChild(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    // Indices and names of the matching entries, found from the front; a remembered list
    // says how many there are, so that the walk ends at the last one.
    QVector<QPair<int32_t, QString>> matches;
    {
        State list;
        if (!listOf(snapshot(), list))
            return;
        const int known = knownCount(list, utf8);
        if (known == 0)
            return;
        const int32_t count = readInt(list.data, 0);
        int32_t pos = 4;
        // An unknown count is -1, which matches.size() never equals, so the walk then covers the
        // whole list.
        for (int32_t i = 0; i < count && matches.size() != known; ++i) {
            const Entry e = entryAt(list, pos);
            if (nameIs(list, e, utf8))
                matches.append(qMakePair(i, nameOf(list, e)));
            pos += e.size();
        }
        // The list's share goes here, so that the removals below can edit it in place.
    }
    // From the back, so that removing one entry leaves the indices of the earlier ones as
    // they were in the snapshot.
    for (int m = matches.size() - 1; m >= 0; --m) {
        const int32_t index = matches[m].first;
        // The list may have become shorter since the snapshot, or be of another type, for which
        // childCount gives -1; such an index is skipped. The share childCount takes is gone again
        // before writeValue.
        if (index >= childCount())
            continue;
        uint8_t* p = nullptr;
        State command = StateValue::allocate(StateTag::ChildListRemove, 4, &p);
        std::memcpy(p, &index, 4);
        writeValue(command);
        emit numChildrenChanged();
        emit childRemoved(matches[m].second);
    }
}

// Edits the current buffer without copying the list. Each refusal comes before the first byte is
// written, so false leaves the value, the remembered list and the counts as they were.
bool ChildListTranslator::applyInPlace(const State& command)
{
    int32_t a = 0;
    int32_t b = 0;
    int32_t index = -1;
    if (command.type == StateTag::ChildListAdd) {
        if (!validAdd(command, a, b))
            return false;
    } else if (command.type != StateTag::ChildListRemove || !command.read(0, index) || index < 0) {
        return false;
    }
    // Held through the whole edit, because the bytes, m_remembered and m_nameCounts must change
    // together. The comparison below is therefore written out, as isRemembered would lock the
    // mutex again.
    std::lock_guard<std::mutex> lock(m_rememberedMutex);
    if (!m_remembered.owner())
        return false;
    // The value and the remembered share of it: nothing else may hold the buffer.
    return editUnshared(1, [&](State& value) {
        // The counts and the skipped check hold for the remembered list alone, so any other value
        // is refused.
        if (!value.sharesBufferWith(m_remembered) || value.data != m_remembered.data ||
            value.size != m_remembered.size || value.type != StateTag::ChildList)
            return false;
        const int32_t count = readInt(value.data, 0);
        QByteArray name;
        if (command.type == StateTag::ChildListAdd) {
            const int32_t needed = 8 + a + b;
            if (StateValue::roomAfter(value) < needed)
                return false;
            // The entry goes to the old end of the list; size may grow only afterwards, since it
            // is the write offset.
            writeEntry(value.data + value.size, command, a, b);
            value.size += needed;
            writeCount(value, count + 1);
            name = addedName(command, a);
            ++m_nameCounts[name];
        } else {
            if (index >= count)
                return false;
            const Entry e = entryWithIndex(value, index);
            // Taken as a copy before the bytes move, since the moves below may overwrite the
            // entry.
            name = nameBytes(value, e);
            const int32_t removed = e.size();
            const int32_t after = value.size - e.start - removed;
            // Whichever side of the entry is shorter moves over it.
            if (e.start <= after) {
                // In a 43-byte list of three 13-byte entries, removing the first moves just the 4
                // count bytes up by 13 and lets data start there, leaving 30 bytes. Removing the
                // last has nothing behind it to move and only shortens size.
                std::memmove(value.data + removed, value.data, size_t(e.start));
                value.data += removed;
            } else {
                std::memmove(value.data + e.start, value.data + e.start + removed, size_t(after));
            }
            value.size -= removed;
            writeCount(value, count - 1);
            int& left = m_nameCounts[name];
            if (--left <= 0)
                m_nameCounts.remove(name);
        }
        // The remembered list must follow the new start and size, or the next comparison would
        // fail and the counts would go unused.
        m_remembered.data = value.data;
        m_remembered.size = value.size;
        return true;
    });
}

// Builds the list that results from a command in a new buffer, leaving current untouched. An
// invalid add or an index out of range gives the list back unchanged; a current value of the wrong
// type or an unknown command gives an empty State.
State ChildListTranslator::transformValue(const State& current, const State& incoming)
{
    if (current.type != StateTag::ChildList) {
        qCDebug(lcTranslator) << "ChildList: Wrong Type";
        return State();
    }
    // A value of the right type but without bytes has no count to read, so an empty list takes its
    // place.
    const State base = current.size == 0 ? StateValue::makeEmptyChildList() : current;
    State list;
    if (!listOf(base, list))
        return State();
    const int32_t count = readInt(list.data, 0);

    if (incoming.type == StateTag::ChildListAdd) {
        int32_t a = 0;
        int32_t b = 0;
        if (!validAdd(incoming, a, b))
            return list;
        // Summed in 64 bits so that a list near the limit is refused instead of overflowing.
        const int64_t size = int64_t(list.size) + 8 + a + b;
        if (size > INT32_MAX)
            return list;
        // A 600-byte result gets a capacity of 1200, a 500-byte one passes 0; doubling stops at
        // INT32_MAX.
        const int32_t capacity = size >= ReserveFrom ? int32_t(std::min<int64_t>(2 * size, INT32_MAX)) : 0;
        uint8_t* p = nullptr;
        State result = StateValue::allocateReserved(StateTag::ChildList, int32_t(size), capacity, &p);
        std::memcpy(p, list.data, size_t(list.size));
        writeEntry(p + list.size, incoming, a, b);
        writeCount(result, count + 1);
        remember(list, result, +1, addedName(incoming, a));
        return result;
    }
    if (incoming.type == StateTag::ChildListRemove) {
        int32_t index = -1;
        if (!incoming.read(0, index) || index < 0 || index >= count)
            return list;
        const Entry e = entryWithIndex(list, index);
        uint8_t* p = nullptr;
        State result = StateValue::allocate(StateTag::ChildList, list.size - e.size(), &p);
        std::memcpy(p, list.data, size_t(e.start));
        // Closes the gap: the bytes behind the removed entry go to where it started. The count
        // copied with the front part is still the old one until writeCount.
        std::memcpy(p + e.start, list.data + e.start + e.size(), size_t(list.size - e.start - e.size()));
        writeCount(result, count - 1);
        remember(list, result, -1, nameBytes(list, e));
        return result;
    }
    return State();
}

// A changed value may hold a different number of children, so this signal goes out before the base
// class notifies.
void ChildListTranslator::notifyStateChanged()
{
    emit numChildrenChanged();
    Translator::notifyStateChanged();
}

// Only logs; the JSON object stays as it was passed in.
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

// Accepts a null translator, which gives an empty list.
QStringList stringListFromCallback(const ChildListTranslator* translator)
{
    return translator ? translator->children() : QStringList();
}

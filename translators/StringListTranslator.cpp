#include "translators/StringListTranslator.h"

#include "core/statetree/StateValue.h"
#include "translators/TranslatorSupport.h"
#include "core/util/LoggingCategories.h"

#include <QJsonValue>

#include <cstring>

using namespace translators;
namespace Layout = StringListLayout;
namespace Header = ControllerHeader;

namespace {

int32_t countOf(const State& v)
{
    return get<int32_t>(v.data, Layout::Count);
}

// Count and table lie inside the value and its last byte ends the last text, so that any entry
// offset inside the text area reads a terminated text. Checked in constant time: entries are
// checked where they are read.
bool headerOk(const State& v)
{
    if (!v.data || v.size < Layout::Extra)
        return false;
    const int32_t count = countOf(v);
    const int32_t table = get<int32_t>(v.data, Layout::TableOffset);
    if (count < 0 || table < Layout::Extra || table > v.size || int64_t(table) + 4 * int64_t(count) > v.size)
        return false;
    return count == 0 || v.data[v.size - 1] == 0;
}

// Entry i of a value whose header passed; null when its offset points outside the texts.
const char* entryAt(const State& v, int32_t i, int32_t& length)
{
    const int32_t table = get<int32_t>(v.data, Layout::TableOffset);
    const int32_t offset = get<int32_t>(v.data, table + 4 * i);
    if (offset < table + 4 * countOf(v) || offset >= v.size)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(v.data + offset);
    length = int32_t(strnlen(text, size_t(v.size - offset)));
    return text;
}

// Index of the first entry with these UTF-8 bytes, or -1; compares bytes, decodes nothing.
int indexOfEntry(const State& v, const QByteArray& utf8)
{
    const int32_t count = countOf(v);
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        const char* text = entryAt(v, i, length);
        if (text && length == utf8.size() && std::memcmp(text, utf8.constData(), size_t(length)) == 0)
            return i;
    }
    return -1;
}

// The texts of a checked value in order, each ended by its NUL, without the skipped entry;
// false when an entry points outside the value. List edits work on these bytes: long lists
// are edited often (the job lists), and decoding every entry would cost far more than the
// copy. Runs of entries that lie one after the other are copied at once.
bool appendTexts(const State& v, int32_t skipped, QByteArray& block)
{
    const int32_t count = countOf(v);
    const char* runStart = nullptr;
    int32_t runLength = 0;
    auto flush = [&] {
        if (runLength > 0)
            block.append(runStart, runLength);
        runStart = nullptr;
        runLength = 0;
    };
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        const char* text = entryAt(v, i, length);
        if (!text)
            return false;
        if (i == skipped) {
            flush();
            continue;
        }
        // An entry read up to the value's end has no NUL of its own inside it.
        const bool terminated = text + length < reinterpret_cast<const char*>(v.data) + v.size;
        if (runStart && text == runStart + runLength && terminated) {
            runLength += length + 1;
            continue;
        }
        flush();
        if (terminated) {
            runStart = text;
            runLength = length + 1;
        } else {
            block.append(text, length);
            block.append('\0');
        }
    }
    flush();
    return true;
}

float positionOf(int32_t index, int32_t count)
{
    return count < 2 ? 0.0f : float(index) / float(count - 1);
}

int32_t indexOfPosition(float position, int32_t count)
{
    return count <= 1 ? 0 : int32_t(position * float(count - 1) + 0.5f);
}

} // namespace

StringListTranslator::StringListTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

bool StringListTranslator::acceptsValue(const State& value) const
{
    return value.type == StateTag::StringList;
}

int StringListTranslator::numEntriesOf(const State& value) const
{
    return headerOk(value) ? countOf(value) : 0;
}

StringListTranslator::Read StringListTranslator::read(State& value, bool log) const
{
    value = snapshot();
    if (acceptsValue(value) && value.size == 0)
        return Read::Empty;
    if (acceptsValue(value) && headerOk(value))
        return Read::Ok;
    if (log)
        qCDebug(lcTranslator) << "StringList: Wrong Type";
    return Read::Wrong;
}

QString StringListTranslator::selectedText(const State& value)
{
    const int32_t selected = get<int32_t>(value.data, Layout::SelectedIndex);
    if (selected < 0 || selected >= countOf(value))
        return QString();
    int32_t length = 0;
    const char* text = entryAt(value, selected, length);
    return text ? QString::fromUtf8(text, length) : QString();
}

int StringListTranslator::numEntries() const
{
    State v;
    return read(v, false) == Read::Ok ? numEntriesOf(v) : 0;
}

float StringListTranslator::value() const
{
    State v;
    if (read(v, true) != Read::Ok)
        return 0.0f;
    return positionOf(get<int32_t>(v.data, Layout::SelectedIndex), numEntriesOf(v));
}

float StringListTranslator::defaultValue() const
{
    State v;
    if (read(v, true) != Read::Ok)
        return 0.0f;
    return positionOf(get<int32_t>(v.data, Layout::DefaultIndex), numEntriesOf(v));
}

int StringListTranslator::currentIndex() const
{
    State v;
    return read(v, true) == Read::Ok ? get<int32_t>(v.data, Layout::SelectedIndex) : -1;
}

int StringListTranslator::defaultIndex() const
{
    State v;
    return read(v, true) == Read::Ok ? get<int32_t>(v.data, Layout::DefaultIndex) : -1;
}

float StringListTranslator::unnormalizedValue() const
{
    State v;
    return read(v, true) == Read::Ok ? float(get<int32_t>(v.data, Layout::SelectedIndex)) : 0.0f;
}

bool StringListTranslator::stateFlag() const
{
    State v;
    return read(v, true) == Read::Ok && get<int32_t>(v.data, Layout::SelectedIndex) != 0;
}

int StringListTranslator::lastChangeType() const
{
    State v;
    return read(v, true) == Read::Ok ? get<int32_t>(v.data, Header::ChangeKind) : 0;
}

bool StringListTranslator::editable() const
{
    State v;
    return read(v, true) != Read::Ok || v.data[Header::Editable] != 0;
}

QString StringListTranslator::valueKind() const
{
    return QStringLiteral("DiscreteValue");
}

QString StringListTranslator::string() const
{
    State v;
    return read(v, false) == Read::Ok ? selectedText(v) : QString();
}

QString StringListTranslator::translatedString() const
{
    const QByteArray disambiguation = string().toUtf8();
    return tr("StateTranslator", disambiguation.constData(), 0);
}

QStringList StringListTranslator::entries() const
{
    QStringList result;
    State v;
    if (read(v, true) != Read::Ok)
        return result;
    const int32_t count = countOf(v);
    result.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        const char* text = entryAt(v, i, length);
        if (!text) {
            qCDebug(lcTranslator) << "StringList: Wrong Type";
            return QStringList();
        }
        result.append(QString::fromUtf8(text, length));
    }
    return result;
}

QString StringListTranslator::joinedEntries() const
{
    return entries().join(QLatin1Char(','));
}

QStringList StringListTranslator::translatedEntries() const
{
    QStringList result;
    for (const QString& entry : entries()) {
        const QByteArray disambiguation = entry.toUtf8();
        result.append(tr("PropertyValue", disambiguation.constData(), 0));
    }
    return result;
}

// Writers

void StringListTranslator::setEntries(const QStringList& entries)
{
    replaceValue(StateValue::fromQStringList(entries));
}

void StringListTranslator::setQStringListWithIndex(const QStringList& newList, int index, int defaultIndex)
{
    replaceValue(StateValue::fromQStringListWithIndex(index, defaultIndex, newList, true));
}

void StringListTranslator::setCurrentIndex(int index)
{
    State v;
    if (read(v, true) != Read::Ok || index < 0 || index >= numEntriesOf(v))
        return;
    writeValue(makeCommand(Select, int32_t(index), int32_t(0), int32_t(-1)));
}

void StringListTranslator::setString(const QString& text)
{
    State v;
    if (read(v, true) != Read::Ok)
        return;
    const QByteArray utf8 = text.toUtf8();
    const int index = indexOfEntry(v, utf8);
    if (index >= 0 && selectedText(v) != text)
        setCurrentIndex(index);
}

void StringListTranslator::appendString(const QString& text)
{
    State v;
    QByteArray block;
    int32_t selected = -1;
    int32_t defaultEntry = -1;
    if (read(v, true) == Read::Ok) {
        // A list with a broken entry reads as no entries.
        if (!appendTexts(v, -1, block))
            block.clear();
        selected = get<int32_t>(v.data, Layout::SelectedIndex);
        defaultEntry = get<int32_t>(v.data, Layout::DefaultIndex);
    }
    block.append(text.toUtf8());
    block.append('\0');
    replaceValue(
        StateValue::makeStringList(selected, defaultEntry, block.constData(), block.size(), 0, true));
}

bool StringListTranslator::removeString(const QString& text)
{
    State v;
    if (read(v, true) != Read::Ok)
        return false;
    const int32_t removed = indexOfEntry(v, text.toUtf8());
    QByteArray block;
    if (removed < 0 || !appendTexts(v, removed, block))
        return false;
    const int32_t selected = get<int32_t>(v.data, Layout::SelectedIndex);
    replaceValue(StateValue::makeStringList(removed < selected ? selected - 1 : selected,
                                            get<int32_t>(v.data, Layout::DefaultIndex), block.constData(),
                                            block.size(), 0, true));
    return true;
}

void StringListTranslator::setStateFlag(bool state)
{
    setValue(state ? 1.0f : 0.0f, 0, 0);
}

void StringListTranslator::setValue(float value, unsigned takeOverType, unsigned changeType)
{
    const float x = clampUnit(value);
    State v;
    if (read(v, true) != Read::Ok)
        return;
    const int32_t index = indexOfPosition(x, numEntriesOf(v));
    writeValue(makeCommand(Select, index, int32_t(takeOverType), int32_t(changeType)));
}

void StringListTranslator::setValueToDefault()
{
    State v;
    if (read(v, true) != Read::Ok)
        return;
    writeValue(makeCommand(Select, get<int32_t>(v.data, Layout::DefaultIndex), int32_t(0), int32_t(3)));
}

void StringListTranslator::storeState()
{
    State v;
    if (read(v, true) != Read::Ok)
        return;
    writeValue(makeCommand(StoreIndex, get<int32_t>(v.data, Layout::SelectedIndex)));
}

void StringListTranslator::restoreState()
{
    State v;
    if (read(v, true) != Read::Ok)
        return;
    writeValue(makeCommand(Select, get<int32_t>(v.data, Layout::StoredIndex), int32_t(0), int32_t(-1)));
}

void StringListTranslator::setEditable(bool editable)
{
    writeValue(makeCommand(SetEditable, uint8_t(editable ? 1 : 0)));
}

void StringListTranslator::incValue(float, float limit, float lowLimit, bool roundRobin, bool, double)
{
    State v;
    if (read(v, true) != Read::Ok)
        return;
    const int32_t n = numEntriesOf(v);
    int64_t next = int64_t(get<int32_t>(v.data, Layout::SelectedIndex)) + 1;
    const int64_t upper = int64_t(clampUnit(limit) * float(n - 1) + 0.1f);
    if (roundRobin && v.data[Layout::Wrap] != 0 && next > upper)
        next = int64_t(float(n - 1) * clampUnit(lowLimit) + 0.1f);
    else
        next = std::min(next, upper);
    const int32_t index = indexOfPosition(positionOf(int32_t(next), n), n);
    writeValue(makeCommand(Select, index, int32_t(0), int32_t(1)));
}

void StringListTranslator::decValue(float, float limit, float highLimit, bool roundRobin, bool, double)
{
    State v;
    if (read(v, true) != Read::Ok)
        return;
    const int32_t n = numEntriesOf(v);
    int64_t next = int64_t(get<int32_t>(v.data, Layout::SelectedIndex)) - 1;
    const int64_t lower = int64_t(clampUnit(limit) * float(n - 1) + 0.1f);
    if (roundRobin && v.data[Layout::Wrap] != 0 && next < lower)
        next = int64_t(float(n - 1) * clampUnit(highLimit) + 0.1f);
    else
        next = std::max(next, lower);
    const int32_t index = indexOfPosition(positionOf(int32_t(next), n), n);
    writeValue(makeCommand(Select, index, int32_t(0), int32_t(2)));
}

// Commands

State StringListTranslator::transformValue(const State& current, const State& incoming)
{
    if (incoming.type < Select || incoming.type > SetEditable)
        return current;
    if (!acceptsValue(current) || !headerOk(current) || !StateValue::isWellFormed(incoming))
        return current;
    State result = privateCopy(current);
    uint8_t* p = result.data;
    const uint8_t* in = incoming.data;
    switch (incoming.type) {
    case Select: {
        put<int32_t>(p, Layout::SelectedIndex, get<int32_t>(in, 0));
        const int32_t takeOver = get<int32_t>(in, 4);
        if (takeOver != -1) {
            put<int32_t>(p, Header::TakeOver, takeOver);
            put<int32_t>(p, Header::ChangeKind, get<int32_t>(in, 8));
        }
        break;
    }
    case StoreIndex:
        put<int32_t>(p, Layout::StoredIndex, get<int32_t>(in, 0));
        break;
    case SetEditable:
        p[Header::Editable] = in[0];
        break;
    default:
        break;
    }
    return result;
}

void StringListTranslator::notifyStateChanged()
{
    emit valueChanged();
    emit toggled();
    emit stringChanged();
    emit flashChanged();
    emit editableChanged();
    Translator::notifyStateChanged();
}

void StringListTranslator::toJson(QJsonObject& json, const State& state)
{
    json.insert(QStringLiteral("string"),
                acceptsValue(state) && headerOk(state) ? selectedText(state) : QString());
}

void StringListTranslator::fromJson(QJsonObject json)
{
    const QString text = json.value(QStringLiteral("string")).toString();
    if (text != string())
        setString(text);
}

/*
 * Keeps properties of a state tree and the parameters and text chunks of a wzDSP unit in step, in
 * both directions. Each created property gets a binding; unit notifications and idle carry the
 * unit's value to the property, while parameterChanged carries an edit back to the unit. The unit
 * has to be set before parameter properties are created, as setting it drops their bindings.
 * Comparisons before each write, the m_showing marker and the depth count keep the two directions
 * from chasing each other.
 */
#include "engine/nodes/X7ParamWrapper.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"

#include "core/util/LoggingCategories.h"

#include <dsp/framework/wzDSP.h>
#include <dsp/framework/wzParameterType.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace deckprops;

namespace {

// Equal within float resolution, else the difference relative to the larger magnitude.
bool differs(float p, float x, float tolerance)
{
    // This comes first because near zero a relative difference says nothing: 0 against 1e-8 would
    // count as a full difference.
    if (std::fabs(p - x) < 1.1920929e-7f)
        return false;
    float d;
    // Dividing by the larger magnitude keeps the result the same whichever way round the values
    // come. 0.5 against 0.502 gives about 0.004, within a tolerance of 0.005. Equal magnitudes of
    // opposite sign differ whatever the tolerance.
    if (std::fabs(p) < std::fabs(x) && x != 0.0f)
        d = std::fabs((p - x) / x);
    else if (std::fabs(p) > std::fabs(x) && p != 0.0f)
        d = std::fabs((p - x) / p);
    else
        return p != x;
    return d > tolerance;
}

// The semitone knobs are finer around the middle than the unit's own law.
float bipolarRoot(float c)
{
    // Each half is bent by itself around the fixed middle: 0.75 becomes 0.5 + 0.5 * sqrt(0.5),
    // about 0.854, and 0.25 becomes about 0.146.
    if (c > 0.5f)
        return 0.5f + 0.5f * std::sqrt(2.0f * (c - 0.5f));
    if (c < 0.5f)
        return 0.5f - 0.5f * std::sqrt(2.0f * (0.5f - c));
    return 0.5f;
}

// Inverse of bipolarRoot, so that a value sent to the unit comes back to the same knob position:
// 0.854 gives about 0.75. A change to one of the two needs the matching change in the other.
float bipolarSquare(float p)
{
    if (p > 0.5f) {
        const float d = 2.0f * (p - 0.5f);
        return 0.5f + 0.5f * d * d;
    }
    if (p < 0.5f) {
        const float d = 2.0f * (0.5f - p);
        return 0.5f - 0.5f * d * d;
    }
    return 0.5f;
}

// For these kinds the property's normalized position is the unit's value, copied without
// conversion; the kinds differ in the text format, the shown range and, for Percent6, the
// tolerance.
bool isNormalizedKind(int kind)
{
    return kind == X7ParamWrapper::Percent2 || kind == X7ParamWrapper::Percent6 ||
           kind == X7ParamWrapper::Decibel || kind == X7ParamWrapper::Float ||
           kind == X7ParamWrapper::Percent0;
}

bool isListType(const wzParameterType* type)
{
    int count = 0;
    return type->valueNames(count) && count > 0;
}

// An integer type that also names its values counts as a list, so it is refused for IntegerList.
bool isIntegerType(const wzParameterType* type)
{
    return dynamic_cast<const wzParameterTypeInt*>(type) != nullptr && !isListType(type);
}

QStringList typeTexts(const wzParameterType* type)
{
    int count = 0;
    const char* const* names = type->valueNames(count);
    QStringList texts;
    for (int i = 0; names && i < count; ++i)
        texts << QString::fromUtf8(names[i]);
    return texts;
}

// Labels name the type's entries; "---" marks one the screen leaves out.
QStringList visibleEntries(const QStringList& labels, const QStringList& texts)
{
    // Labels are matched to the type's entries by position, so a list of another length, such as
    // an empty one, cannot be used and the type's own texts are shown.
    if (labels.size() != texts.size())
        return texts;
    QStringList entries;
    for (const QString& label : labels)
        if (label != QLatin1String("---"))
            entries << label;
    return entries;
}

// What a Described parameter shows as.
enum class Shape
{
    OnOff,
    List,
    Integer,
    Number
};

// Value names win over the step count: two names "Off" and "On" make a switch, other names a list.
// Without names, one step is a switch, more steps an integer, and the rest, like a row without a
// type, a plain number. The texts are filled only when the type has names.
Shape shapeOf(const wzParameterDescription& row, QStringList* texts = nullptr)
{
    const wzParameterType* type = row.type;
    if (!type)
        return Shape::Number;
    int count = 0;
    const char* const* names = type->valueNames(count);
    if (names && count > 0) {
        if (texts)
            for (int i = 0; i < count; ++i)
                texts->push_back(QString::fromUtf8(names[i] ? names[i] : ""));
        if (count == 2 && qstrcmp(names[0], "Off") == 0 && qstrcmp(names[1], "On") == 0)
            return Shape::OnOff;
        return Shape::List;
    }
    if (type->steps() == 1)
        return Shape::OnOff;
    if (type->steps() > 1)
        return Shape::Integer;
    return Shape::Number;
}

int stepsOf(const wzParameterDescription& row)
{
    // Never below 1, because the callers divide by it or scale with it.
    return row.type ? std::max(1, row.type->steps()) : 1;
}

int listIndex(float x, int last)
{
    // Rounds to the nearest entry and clamps: with last = 3, 0.4 gives 1.2 and so entry 1, while
    // 1.5 gives entry 3.
    return std::min(last, std::max(0, int(std::lround(x * float(last)))));
}

State describedValue(const wzParameterDescription& row, float x)
{
    QStringList texts;
    switch (shapeOf(row, &texts)) {
    case Shape::OnOff:
        return StateValue::makeTwoState(x > 0.5f, row.defaultValue > 0.5f, "Off", "On", false);
    case Shape::List: {
        const int last = int(texts.size()) - 1;
        return StateValue::fromQStringListWithIndex(listIndex(x, last), listIndex(row.defaultValue, last),
                                                    texts, false);
    }
    case Shape::Integer: {
        // n steps make n + 1 values. With an offset of -12 and 24 steps the range is -12 to 12,
        // and a default of 0.5 is 0.
        const int first = row.type->indexOffset();
        const int n = stepsOf(row);
        return StateValue::makeIntegerWithDefault(first + int(std::lround(row.defaultValue * float(n))),
                                                  first, first + n);
    }
    case Shape::Number:
    default:
        return StateValue::makeNormalizedFloat("%.2f", 0, 0, x, row.defaultValue, 0.0f, 1.0f, 0.0f);
    }
}

// The way back from describedFromUnit. Entry 2 of 5 becomes 2 / 4 = 0.5, and the value 0 with an
// offset of -12 and 24 steps becomes 12 / 24 = 0.5. No selection counts as entry 0, and a list of
// one entry divides by 1.
float describedToUnit(const Property* property, const wzParameterDescription& row)
{
    QStringList texts;
    switch (shapeOf(row, &texts)) {
    case Shape::OnOff:
        return isOn(property) ? 1.0f : 0.0f;
    case Shape::List:
        return float(std::max(0, selectedIndex(property))) / float(std::max(1, int(texts.size()) - 1));
    case Shape::Integer:
        return float(integer(property) - row.type->indexOffset()) / float(stepsOf(row));
    case Shape::Number:
    default:
        return normalized(property);
    }
}

// Sets the property only when the converted value differs, so unit values that round to the same
// entry or integer cause no further change.
void describedFromUnit(Property* property, const wzParameterDescription& row, float x)
{
    QStringList texts;
    switch (shapeOf(row, &texts)) {
    case Shape::OnOff:
        setOnIfChanged(property, x > 0.5f);
        break;
    case Shape::List: {
        const int index = listIndex(x, int(texts.size()) - 1);
        if (selectedIndex(property) != index)
            setSelectedIndex(property, index);
        break;
    }
    case Shape::Integer: {
        const int v = row.type->indexOffset() + int(std::lround(x * float(stepsOf(row))));
        if (integer(property) != v)
            setInteger(property, v);
        break;
    }
    case Shape::Number:
    default:
        if (normalized(property) != x)
            setUnnormalized(property, x);
        break;
    }
}

} // namespace

X7ParamWrapper::X7ParamWrapper(StateNode* node) : m_node(node)
{
    m_proxy.setReceiver(this);
}

X7ParamWrapper::~X7ParamWrapper()
{
    m_proxy.setTarget(nullptr);
}

// Bindings belong to the unit they were made with, so they go even when the same unit is set
// again, and createParameterState has to be called anew. Chunk bindings stay and use the new unit
// from then on.
void X7ParamWrapper::setParameter(wzDSP* unit)
{
    m_unit = unit;
    if (unit != m_proxy.target())
        m_proxy.setTarget(unit);
    m_bindings.clear();
}

// Returns null, with nothing bound, when there is no node or the kind does not fit the parameter's
// type. An initial value above UnitDefault counts as given by the caller. There is one binding per
// parameter index: a second call for the same index replaces the first binding.
vey::refptr<Property> X7ParamWrapper::createParameterState(int index, const std::string& name, int options,
                                                           float initial, bool follow, int kind,
                                                           const QStringList& labels)
{
    if (!m_node)
        return {};
    const wzParameterDescription* info = m_unit ? m_unit->parameterInfo(index) : nullptr;
    if (kind == Described && !info) {
        // No unit to show yet: the property is there for the screen and the saved state.
        static const wzParameterDescription blank = {0, "", 0, 0.0f, "", nullptr, nullptr, 0};
        // The blank row has no type and so shows as a number from 0 to 1. No binding is stored, so
        // edits of this property reach no unit.
        return m_node->createProperty(name, describedValue(blank, initial > UnitDefault ? initial : 0.0f),
                                      options & ~ReadOnly);
    }
    // A Described parameter can do without a type, as it then shows as a number; the other kinds
    // need one.
    if (!info || (!info->type && kind != Described))
        return {};
    const wzParameterType* type = info->type;
    Binding binding;
    binding.kind = kind;
    binding.index = index;
    binding.follow = follow;
    // ReadOnly is kept here as a refusal to write to the unit and is taken out of the options
    // handed to the node.
    binding.writes = (options & ReadOnly) == 0;
    binding.labels = labels;
    const bool given = initial > UnitDefault;
    // A Described property starts from what the unit holds, as the unit's own state may be
    // ahead of its description (a loaded pattern).
    const float v = given               ? initial
                    : kind == Described ? m_unit->getParameterValue(index)
                                        : info->defaultValue;
    State value;
    switch (kind) {
    case OnOff:
    case Hold:
        value = kind == Hold ? StateValue::makeActionHold("Off", "On", false)
                             : StateValue::makeTwoState(v > 0.0f, v > 0.0f, "Off", "On", false);
        break;
    case Percent2:
        value = StateValue::makeNormalizedFloat("%.2f %%", 0, 0, v, v, 0.0f, 100.0f, 0.0f);
        break;
    case Percent6:
        value = StateValue::makeNormalizedFloat("%.6f %%", 0, 0, v, v, 0.0f, 100.0f, 0.0f);
        break;
    case ValueList: {
        if (!isListType(type))
            return {};
        const QStringList entries = visibleEntries(labels, typeTexts(type));
        // A given start is the index of a shown entry, while the unit's default is a parameter
        // value that the type has to turn into an index.
        const int selected = given ? int(initial) : type->toIndex(v);
        value = StateValue::fromQStringListWithIndex(selected, selected, entries, true);
        break;
    }
    case IntegerList: {
        if (!isIntegerType(type))
            return {};
        const int offset = type->indexOffset();
        QStringList entries;
        // Both ends count, so a type with 24 steps gets 25 entries, numbered from its offset.
        for (int k = 0; k <= type->steps(); ++k)
            entries << QString::number(offset + k);
        // toIndex includes the offset, and list entries count from 0: with an offset of -12, a
        // default of 0 is entry 12.
        const int selected = given ? int(initial) : type->toIndex(v) - offset;
        value = StateValue::fromQStringListWithIndex(selected, selected, entries, true);
        break;
    }
    case Decibel:
        value = StateValue::makeNormalizedFloat("%.1f dB", 8, 0, v, v, 0.0f, 6.0f, 0.0f);
        break;
    case Float: {
        if (!dynamic_cast<const wzParameterTypeFloat*>(type))
            return {};
        QByteArray format("%.2f");
        const char* f = type->format();
        const size_t n = f ? std::strlen(f) : 0;
        // Takes over only the number of decimals from the type's format: "%.3f" gives three, and
        // "%f", with no digit before the f, gives none. A format that does not end in f leaves
        // two.
        if (n >= 2 && f[n - 1] == 'f') {
            const char d = f[n - 2];
            format = QStringLiteral("%.%1f").arg(d >= '0' && d <= '9' ? d - '0' : 0).toUtf8();
        }
        format += ' ';
        format += type->unit() ? type->unit() : "";
        // The shown range is whatever the type makes of its two normalized ends.
        value = StateValue::makeNormalizedFloat(format.constData(), 0, 0, v, v, type->fromNormalized(0.0f),
                                                type->fromNormalized(1.0f), 0.0f);
        break;
    }
    case Semitones24:
    case Semitones6: {
        const float range = kind == Semitones24 ? 24.0f : 6.0f;
        value = StateValue::makeNormalizedFloat("%.2f Semi", 0, 0, v, v, -range, range, 0.0f);
        break;
    }
    case Described:
        value = describedValue(*info, v);
        break;
    case Percent0:
        value = StateValue::makeNormalizedFloat("%.0f %%", 0, 0, v, v, 0.0f, 100.0f, 0.0f);
        break;
    default:
        return {};
    }
    binding.property = m_node->createProperty(name, value, options & ~ReadOnly);
    if (!binding.property)
        return {};
    // A property that only shows the unit starts from it; one that drives it hands over its
    // value when it was given or may have been restored, and otherwise starts from the unit's.
    const StateMap* map = m_node->stateMap().get();
    const bool restoring = map && map->hasDeserializer();
    // Reading the unit has to come before writing to it, or the property's starting value would
    // overwrite what the unit holds. A writing property that was given a value or may have been
    // restored skips the read and only writes.
    if (!binding.writes || (!given && !restoring))
        setValueToTranslator(binding);
    if (binding.writes)
        getValueFromTranslator(binding);
    binding.last = m_unit->getParameterValue(index);
    vey::refptr<Property> property = binding.property;
    // Until this point the new binding is not in the map, so notifications that arrive during
    // creation cannot find it. The property is copied out first because the binding is moved away.
    m_bindings[index] = std::move(binding);
    return property;
}

// Shows a chunk of the unit as text. The property starts empty and takes the unit's text at once
// if the unit has some. Several properties may show the same chunk, as each call adds its own
// binding.
vey::refptr<Property> X7ParamWrapper::createStateProperty(uint32_t chunk, const std::string& name,
                                                          bool observe, bool writeBack)
{
    if (!m_node)
        return {};
    ChunkBinding binding{
        chunk, writeBack,
        m_node->createProperty(name, StateValue::makeString(""),
                               observe ? StateNode::Observe : StateNode::Observe | StateNode::Keep)};
    if (!binding.property)
        return {};
    m_chunks.push_back(binding);
    setTranslatorString(binding);
    return binding.property;
}

void X7ParamWrapper::setParameterValue(int index, float value)
{
    // The exact comparison lets a value that went round through the property and back end here
    // instead of being set again.
    if (m_unit && m_unit->getParameterValue(index) != value)
        m_unit->setParameterValue(index, value);
}

void X7ParamWrapper::setChunkText(uint32_t chunk, const QString& text)
{
    if (!m_unit)
        return;
    const QByteArray bytes = text.toUtf8();
    // The size counts UTF-8 bytes, not characters, and leaves out the ending zero: "é" is sent as
    // 2 bytes.
    m_unit->setChunk(chunk, bytes.constData(), bytes.size());
}

// Formats the value passed in, which need not be the one the unit holds. The result is empty
// without a unit, a description or a type.
QString X7ParamWrapper::parameterText(int index, float value) const
{
    const wzParameterDescription* info = m_unit ? m_unit->parameterInfo(index) : nullptr;
    if (!info || !info->type)
        return {};
    char buffer[wzParameterType::TextSize] = {};
    info->type->toTextWithUnit(buffer, value);
    // The length is bounded by the buffer, so text that fills it without an ending zero is still
    // read within it.
    return QString::fromUtf8(buffer, int(qstrnlen(buffer, sizeof buffer))).trimmed();
}

namespace {

// Shared body of the two text getters below: write picks the type's function, which gets the
// unit's present value. The bytes are read as Latin-1, unlike the UTF-8 of parameterText.
template <class Write> QString typeText(wzDSP* unit, int index, Write write)
{
    const wzParameterDescription* info = unit ? unit->parameterInfo(index) : nullptr;
    if (!info || !info->type)
        return {};
    // Far more than any type writes; a type's text is ended within it.
    char buffer[1024] = {};
    write(*info->type, buffer, unit->getParameterValue(index));
    buffer[sizeof buffer - 1] = 0;
    return QString::fromLatin1(buffer);
}

} // namespace

QString X7ParamWrapper::parameterValueText(wzDSP* unit, int index)
{
    return typeText(unit, index, [](const wzParameterType& t, char* b, float v) { t.toText(b, v); });
}

QString X7ParamWrapper::parameterUnitText(wzDSP* unit, int index)
{
    return typeText(unit, index, [](const wzParameterType& t, char* b, float v) { t.unitText(b, v); });
}

// Carries the property's value to the unit, undoing the conversion of setValueToTranslator for the
// same kind. The two switches have to stay matched, or a value would drift on each round trip.
void X7ParamWrapper::getValueFromTranslator(Binding& b)
{
    if (!m_unit || !b.property)
        return;
    Property* p = b.property.get();
    const wzParameterDescription* info = m_unit->parameterInfo(b.index);
    switch (b.kind) {
    case OnOff:
    case Hold:
        setParameterValue(b.index, isOn(p) ? 1.0f : 0.0f);
        break;
    case Semitones24:
    case Semitones6:
        setParameterValue(b.index, bipolarRoot(normalized(p)));
        break;
    case ValueList: {
        // Without a selection there is no step to send, so the unit keeps its value.
        if (!info || !info->type || selectedIndex(p) < 0)
            return;
        int step = selectedIndex(p);
        if (!b.labels.isEmpty()) {
            // The k-th shown entry is the type's step at the position of the k-th label shown.
            int seen = -1, position = 0;
            // With the labels A, ---, C, shown entry 1 is C: the hidden label is not counted, and
            // the loop stops at position 2, the type's step.
            for (; position < b.labels.size(); ++position)
                if (b.labels[position] != QLatin1String("---") && ++seen == step)
                    break;
            step = position;
        }
        setParameterValue(b.index, info->type->fromIndex(step));
        break;
    }
    case IntegerList:
        if (!info || !info->type || selectedIndex(p) < 0)
            return;
        setParameterValue(b.index, info->type->fromIndex(info->type->indexOffset() + selectedIndex(p)));
        break;
    case Described:
        if (!info)
            return;
        setParameterValue(b.index, describedToUnit(p, *info));
        break;
    default:
        if (!isNormalizedKind(b.kind))
            return;
        setParameterValue(b.index, normalized(p));
        break;
    }
    // Read back instead of remembering what was sent, as the unit may hold something else;
    // otherwise idle would take that for a change of the unit's own.
    b.last = m_unit ? m_unit->getParameterValue(b.index) : b.last;
}

// Carries the unit's value to the property, and leaves the property alone when the difference is
// too small to show or the value has no shown entry.
void X7ParamWrapper::setValueToTranslator(Binding& b)
{
    if (!m_unit || !b.property)
        return;
    Property* property = b.property.get();
    const float p = m_unit->getParameterValue(b.index);
    // Noted before the cases that return early, so that idle does not try again and again with a
    // value that cannot be shown.
    b.last = p;
    const wzParameterDescription* info = m_unit->parameterInfo(b.index);
    // Showing the unit's value is no edit: the property's change notice must not write it back
    // (a list would round the unit's value to its step).
    Property* const outer = m_showing;
    // The earlier marker is put back by the guard on every return, so showing one property from
    // within the showing of another does not lose the outer one.
    m_showing = property;
    struct Restore
    {
        Property*& showing;
        Property* outer;
        ~Restore() { showing = outer; }
    } restore{m_showing, outer};
    switch (b.kind) {
    case OnOff:
    case Hold:
        setOnIfChanged(property, p > 0.5f);
        return;
    case Semitones24:
    case Semitones6: {
        // Compared on the knob's scale, where differences up to 0.005 are left alone so that
        // rounding in the root and square does not move the knob.
        const float c = bipolarSquare(p);
        if (std::fabs(c - normalized(property)) > 0.005f)
            setNormalized(property, c);
        return;
    }
    case ValueList:
    case IntegerList: {
        if (!info || !info->type)
            return;
        int index = info->type->toIndex(p) - (b.kind == IntegerList ? info->type->indexOffset() : 0);
        if (b.kind == ValueList && !b.labels.isEmpty()) {
            // Back through the labels: the type's step is shown at its label's place among the
            // shown ones; a step whose label is hidden is not shown.
            if (index < 0 || index >= b.labels.size() || b.labels[index] == QLatin1String("---"))
                return;
            // With the labels A, ---, C, step 2 has one shown label before it and so becomes shown
            // entry 1.
            int shown = 0;
            for (int i = 0; i < index; ++i)
                shown += b.labels[i] != QLatin1String("---") ? 1 : 0;
            index = shown;
        }
        // An index outside the shown entries leaves the selection as it is.
        if (index != selectedIndex(property) && index >= 0 && index < entries(property).size())
            setSelectedIndex(property, index);
        return;
    }
    case Described:
        if (info)
            describedFromUnit(property, *info, p);
        return;
    default:
        // Percent6 shows six decimals and so needs the far finer tolerance: a move from 0.5 to
        // 0.502 is passed over for the other kinds but shown for this one.
        if (isNormalizedKind(b.kind) && differs(p, normalized(property), b.kind == Percent6 ? 5e-7f : 0.005f))
            setNormalized(property, p);
        return;
    }
}

void X7ParamWrapper::setTranslatorString(const ChunkBinding& binding)
{
    if (!m_unit || !binding.property)
        return;
    int size = 0;
    const char* data = static_cast<const char*>(m_unit->getChunk(binding.chunk, size));
    if (!data || size <= 0)
        return;
    // The text ends at the first zero byte or at the chunk's size, whichever comes first.
    // m_showing is not set here; a change notice for this text is stopped in parameterChanged,
    // which compares it with the chunk.
    setText(binding.property.get(), QString::fromUtf8(data, int(qstrnlen(data, uint(size)))));
}

void X7ParamWrapper::unitNotified(wzDSP* dsp, int event, int index, float value, int, int)
{
    parameterNotification(dsp, event, index, value);
}

void X7ParamWrapper::parameterNotification(wzDSP* unit, int type, int index, float)
{
    // The value sent along is dropped, because setValueToTranslator reads the present one from the
    // unit.
    onParameterNotification(unit, type, index);
}

void X7ParamWrapper::onParameterNotification(wzDSP* unit, int type, int index)
{
    if (!unit || unit != m_unit)
        return;
    if (type == 0) {
        // The unit is going: nothing is read from or written to it any more.
        m_unit = nullptr;
        // Chunk bindings can stay, since the code that uses them does nothing without a unit.
        m_bindings.clear();
        return;
    }
    if (type == 1 || type == 2) {
        // Type 2 updates the property in any case, type 1 only when the binding follows. A lookup
        // with find keeps unbound indices from adding empty bindings.
        const auto it = m_bindings.find(index);
        if (it != m_bindings.end() && (type == 2 || it->second.follow))
            setValueToTranslator(it->second);
    } else if (type == 5) {
        // For type 5 the index is the chunk's number, and the loop runs on after a match because
        // several properties may show the same chunk.
        for (const ChunkBinding& binding : m_chunks)
            if (binding.chunk == uint32_t(index))
                setTranslatorString(binding);
    }
}

// Catches changes that no notification brought to the property, including those of type 1 for
// bindings that do not follow. Comparing with the last value seen, not with the property, avoids
// converting on every call.
void X7ParamWrapper::idle()
{
    if (!m_unit)
        return;
    for (auto& entry : m_bindings)
        if (m_unit && m_unit->getParameterValue(entry.first) != entry.second.last)
            setValueToTranslator(entry.second);
}

void X7ParamWrapper::refresh(Property* property)
{
    for (auto& entry : m_bindings)
        if (entry.second.property.get() == property) {
            setValueToTranslator(entry.second);
            return;
        }
}

// Also false for a property that is not bound here, so false alone does not mean that edits reach
// the unit.
bool X7ParamWrapper::onlyReports(const Property* property) const
{
    for (const auto& entry : m_bindings)
        if (entry.second.property.get() == property)
            return !entry.second.writes;
    for (const ChunkBinding& binding : m_chunks)
        if (binding.property.get() == property)
            return !binding.writeBack;
    return false;
}

// True means that the change is dealt with here, even if nothing was sent to the unit; false means
// that the property is not bound here or the change is mere bookkeeping.
bool X7ParamWrapper::parameterChanged(Property* property)
{
    if (!property || isBookkeepingChange(property))
        return false;
    if (property == m_showing)
        return true;
    // While the panic lasts, changes are swallowed. The first one to arrive with no call left on
    // the stack ends the panic but is still swallowed itself; the next one works again. This
    // returns before the guard exists, so the depth is not touched.
    if (m_panic) {
        qCWarning(lcTranslator).noquote() << "Panic break active for" << property->path();
        // The depth stays balanced: the cut chain's calls unwind through their own guards.
        if (m_depth.load() <= 0)
            m_panic = false;
        return true;
    }
    struct DepthGuard
    {
        std::atomic<int>& depth;
        ~DepthGuard() { depth.fetch_sub(1); }
    } guard{m_depth};
    // The depth is the count before this call, so the outermost call sees 0; warnings start at 21
    // and the chain is cut at 41. The guard above takes the count back on each return from here
    // on.
    const int depth = m_depth.fetch_add(1);
    if (depth > 20)
        qCWarning(lcTranslator).noquote() << "Recursion warning:" << property->path();
    if (depth > 40) {
        qCWarning(lcTranslator) << "Recursion getting out of hand, aborting stack ...";
        m_panic = true;
        return true;
    }
    for (auto& entry : m_bindings) {
        if (entry.second.property.get() == property) {
            // An edit of a property that only reports stays in the property and still counts as
            // handled.
            if (entry.second.writes)
                getValueFromTranslator(entry.second);
            return true;
        }
    }
    for (const ChunkBinding& binding : m_chunks) {
        if (binding.property.get() != property)
            continue;
        if (binding.writeBack && m_unit) {
            const QString value = text(property);
            const QByteArray bytes = value.toUtf8();
            int size = 0;
            const char* held = static_cast<const char*>(m_unit->getChunk(binding.chunk, size));
            // Writes only when the bytes up to the first zero differ, which ends the round trip
            // that setTranslatorString may start. An empty or absent chunk is written in any case.
            if (!held || size <= 0 || QByteArray(held, int(qstrnlen(held, uint(size)))) != bytes)
                setChunkText(binding.chunk, value);
        }
        return true;
    }
    return false;
}

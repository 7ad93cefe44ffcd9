/*
 * Ties parameters and text chunks of a unit to properties, with one binding record per pair.
 * Property changes enter through parameterChanged() and go out by toUnit() or setChunkText(); unit
 * events enter through unitNotified() and go out by fromUnit() or chunkToProperty(). Each
 * direction may trigger the other, so most writes are preceded by a comparison that ends the echo.
 * A unit must be attached with setParameter() before parameter properties can be created, and
 * attaching again drops those bindings while the chunk bindings stay.
 */
#include "dsp/X7ParamWrapper.h"

#include "dsp/wzDSP.h"
#include "dsp/wzParameterType.h"

#include "statetree/StateNode.h"
#include "statetree/StateValue.h"
#include "statetree/StringTranslator.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "util/LoggingCategories.h"

#include <cmath>
#include <cstring>

namespace {

// Gives null for a missing property and for a translator of another type; callers then leave both
// sides untouched.
template <class T> T* translatorOf(const Property* property)
{
    return property ? dynamic_cast<T*>(property->translator().get()) : nullptr;
}

// Beyond the tolerance, relative to the larger magnitude.
bool differs(float p, float x, float tolerance)
{
    // An absolute floor of 2^-23, so that two values next to zero are not judged by their ratio.
    if (std::fabs(p - x) < 1.0f / 8388608.0f)
        return false;
    // Dividing by the larger magnitude keeps the result the same for swapped arguments: 0.500
    // against 0.502 gives 0.002 / 0.502, about 0.004, which is within a tolerance of 0.005.
    if (std::fabs(p) < std::fabs(x) && x != 0.0f)
        return std::fabs((p - x) / x) > tolerance;
    if (std::fabs(p) > std::fabs(x) && p != 0.0f)
        return std::fabs((p - x) / p) > tolerance;
    // Reached when the magnitudes are equal, as with 0.5 and -0.5, or when a value is not a
    // number; both of these count as different.
    return p != x;
}

// Inverse of bipolarSquare(), used on the way to the unit: 0.625 becomes 0.5 + 0.5 * sqrt(0.25) =
// 0.75. The centre 0.5 and the ends 0 and 1 map to themselves.
float bipolarRoot(float c)
{
    if (c > 0.5f)
        return 0.5f + 0.5f * std::sqrt(2.0f * (c - 0.5f));
    if (c < 0.5f)
        return 0.5f - 0.5f * std::sqrt(2.0f * (0.5f - c));
    return 0.5f;
}

// Used on the way from the unit, flattening the curve around the centre: 0.75 gives d = 0.5 and so
// 0.5 + 0.125 = 0.625.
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

// The kinds whose number passes between property and unit unchanged, without a curve or an index.
bool isFloatKind(int kind)
{
    using K = X7ParamWrapper::Kind;
    return kind == K::Percent2 || kind == K::Percent6 || kind == K::Decibel || kind == K::Percent0;
}

// An empty list means that the type has no names. createParameterState() relies on that to tell a
// named list from a plain number range.
QStringList typeTexts(const wzParameterType* type)
{
    int count = 0;
    const char* const* names = type->valueNames(count);
    QStringList texts;
    for (int i = 0; names && i < count; ++i)
        texts << QString::fromUtf8(names[i]);
    return texts;
}

// Marks a label that is left out of the shown list but still takes up an index of the unit.
const QString Hidden = QStringLiteral("---");

} // namespace

X7ParamWrapper::X7ParamWrapper(StateNode* node) : m_node(node), m_proxy(this) {}

X7ParamWrapper::~X7ParamWrapper()
{
    // Members are destroyed in reverse order, so the bindings would go before the proxy. Detaching
    // here keeps the unit from notifying into them.
    m_proxy.setTarget(nullptr);
}

void X7ParamWrapper::setParameter(wzDSP* unit)
{
    // Set before the proxy is moved, because unitNotified() drops events of any unit other than
    // m_unit.
    m_unit = unit;
    if (unit != m_proxy.target())
        m_proxy.setTarget(unit);
    // Happens even when the same unit is attached again; its parameter properties must then be
    // created anew to stay connected.
    m_bindings.clear();
}

// Builds a start value that suits the kind, creates the property, brings both sides level once and
// only then stores the binding. Bindings are keyed by parameter index, so a second property for
// the same index replaces the first, which then no longer follows the unit.
vey::refptr<Property> X7ParamWrapper::createParameterState(int index, const std::string& name, int options,
                                                           float initial, bool follow, int kind,
                                                           const QStringList& labels)
{
    if (!m_unit || !m_node)
        return {};
    const wzParameterDescription* row = m_unit->parameterInfo(index);
    if (!row || !row->type)
        return {};
    const wzParameterType* type = row->type;
    Binding binding;
    binding.kind = kind;
    binding.index = index;
    binding.follow = follow;
    binding.writes = (options & ReadOnly) == 0;
    binding.labels = labels;
    // Exactly -999 still selects the unit's default; only larger values count as given.
    const bool given = initial > UnitDefault;
    const float v = given ? initial : row->defaultValue;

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
    case Decibel:
        value = StateValue::makeNormalizedFloat("%.1f dB", 8, 0, v, v, 0.0f, 6.0f, 0.0f);
        break;
    case Percent0:
        value = StateValue::makeNormalizedFloat("%.0f %%", 0, 0, v, v, 0.0f, 100.0f, 0.0f);
        break;
    case Semitones24:
    case Semitones6: {
        const float range = kind == Semitones24 ? 24.0f : 6.0f;
        value = StateValue::makeNormalizedFloat("%.2f Semi", 0, 0, v, v, -range, range, 0.0f);
        break;
    }
    case ValueList: {
        const QStringList own = typeTexts(type);
        // A named list needs names from the type, whereas IntegerList below refuses a type that
        // has them.
        if (own.isEmpty())
            return {};
        QStringList entries = own;
        if (labels.size() == own.size()) {
            entries.clear();
            for (const QString& label : labels)
                if (label != Hidden)
                    entries << label;
        }
        // A given initial value is already a position in the list. The default is a parameter
        // value and has to be converted: toIndex() = 5 with an offset of 3 selects entry 2.
        const int selected = given ? int(initial) : type->toIndex(v) - type->indexOffset();
        value = StateValue::fromQStringListWithIndex(selected, selected, entries, true);
        break;
    }
    case IntegerList: {
        if (!typeTexts(type).isEmpty())
            return {};
        QStringList entries;
        // The upper bound is included: 4 steps from an offset of 1 give the five entries 1 to 5.
        for (int k = 0; k <= type->steps(); ++k)
            entries << QString::number(type->indexOffset() + k);
        const int selected = given ? int(initial) : type->toIndex(v) - type->indexOffset();
        value = StateValue::fromQStringListWithIndex(selected, selected, entries, true);
        break;
    }
    default:
        return {};
    }
    // ReadOnly is this class's own bit and is taken out before the node sees the flags.
    binding.property = m_node->createProperty(name, value, options & ~ReadOnly);
    if (!binding.property)
        return {};
    // A property that only shows the unit starts from it; one that drives it (perhaps with a
    // value restored from the saved state) hands its value over.
    if (binding.writes)
        toUnit(binding);
    else
        fromUnit(binding);
    // Copied first, because moving the binding into the map may leave its own reference empty.
    vey::refptr<Property> property = binding.property;
    m_bindings[index] = std::move(binding);
    return property;
}

// Works without a unit too; the property then stays empty until a chunk event fills it. Only a
// property that is not observedOnly gets the Keep flag.
vey::refptr<Property> X7ParamWrapper::createStateProperty(uint32_t chunk, const std::string& name,
                                                          bool observedOnly, bool writeBack)
{
    if (!m_node)
        return {};
    ChunkBinding binding;
    binding.chunk = chunk;
    binding.writeBack = writeBack;
    binding.property =
        m_node->createProperty(name, StateValue::makeEmptyString(),
                               observedOnly ? StateNode::Observe : (StateNode::Observe | StateNode::Keep));
    if (!binding.property)
        return {};
    // Stored before the first fill, so that parameterChanged() already recognises the property if
    // the fill triggers it.
    m_chunks.push_back(binding);
    chunkToProperty(binding);
    return binding.property;
}

void X7ParamWrapper::chunkToProperty(const ChunkBinding& binding)
{
    if (!m_unit)
        return;
    int size = 0;
    const void* data = m_unit->getChunk(binding.chunk, size);
    // A missing or empty chunk leaves the property's present text in place.
    if (!data || size <= 0)
        return;
    const char* text = static_cast<const char*>(data);
    // The chunk need not end in a zero: reading stops at the first zero or at size, whichever
    // comes first.
    const QString string = QString::fromUtf8(text, int(strnlen(text, size_t(size))));
    if (auto* t = translatorOf<StringTranslator>(binding.property.get()))
        t->setString(string);
    else if (StateValue::stringText(binding.property->currentValue()) != string)
        binding.property->setState(StateValue::makeString(string));
}

void X7ParamWrapper::setParameterValue(int index, float value)
{
    // The comparison is exact, so a value the unit already holds is not sent and causes no further
    // notification.
    if (!m_unit || m_unit->getParameterValue(index) == value)
        return;
    m_unit->setParameterValue(index, value);
}

void X7ParamWrapper::setChunkText(uint32_t chunk, const QString& text)
{
    if (!m_unit)
        return;
    const QByteArray utf8 = text.toUtf8();
    // The size is in UTF-8 bytes and leaves out the terminating zero, so a single "é" counts as 2.
    m_unit->setChunk(chunk, utf8.constData(), utf8.size());
}

// Turns the property's present value into the unit's scale by kind. Parameter writes pass through
// setParameterValue(), which drops those that change nothing.
void X7ParamWrapper::toUnit(const Binding& b)
{
    if (!m_unit)
        return;
    Property* property = b.property.get();
    const wzParameterDescription* row = m_unit->parameterInfo(b.index);
    switch (b.kind) {
    case OnOff:
    case Hold:
        if (auto* t = translatorOf<TwoStateTranslator>(property))
            setParameterValue(b.index, t->state() ? 1.0f : 0.0f);
        break;
    case Semitones24:
    case Semitones6:
        if (auto* t = translatorOf<NormalizedFloatTranslator>(property))
            setParameterValue(b.index, bipolarRoot(t->value()));
        break;
    case ValueList:
        if (auto* t = translatorOf<StringListTranslator>(property)) {
            if (!row || !row->type)
                break;
            int i = t->currentIndex();
            if (i < 0)
                break;
            // Turns a position among the shown entries into one among all labels: with A, ---, B
            // the shown entry 1 is B, and the loop stops at position 2.
            if (!b.labels.isEmpty()) {
                // The shown entry's place among the labels, hidden ones counted.
                int shown = -1;
                int position = 0;
                for (; position < b.labels.size(); ++position)
                    if (b.labels[position] != Hidden && ++shown == i)
                        break;
                i = position;
            }
            setParameterValue(b.index, row->type->fromIndex(row->type->indexOffset() + i));
        }
        break;
    case IntegerList:
        if (auto* t = translatorOf<StringListTranslator>(property))
            if (row && row->type && t->currentIndex() >= 0)
                setParameterValue(b.index,
                                  row->type->fromIndex(row->type->indexOffset() + t->currentIndex()));
        break;
    default:
        if (isFloatKind(b.kind))
            if (auto* t = translatorOf<NormalizedFloatTranslator>(property))
                setParameterValue(b.index, t->value());
        break;
    }
}

// The way back from toUnit(). Each kind first compares with what the property shows and writes
// only a real difference, which stops the echo of a change that came from the property.
void X7ParamWrapper::fromUnit(const Binding& b)
{
    if (!m_unit)
        return;
    Property* property = b.property.get();
    const float p = m_unit->getParameterValue(b.index);
    const wzParameterDescription* row = m_unit->parameterInfo(b.index);
    switch (b.kind) {
    case OnOff:
    case Hold:
        if (auto* t = translatorOf<TwoStateTranslator>(property))
            if (t->state() != (p > 0.5f))
                t->toggle(p > 0.5f);
        break;
    case Semitones24:
    case Semitones6:
        if (auto* t = translatorOf<NormalizedFloatTranslator>(property)) {
            const float shown = bipolarSquare(p);
            // An absolute tolerance on the 0..1 scale, absorbing the rounding of the root and
            // square round trip.
            if (std::fabs(shown - t->value()) > 0.005f)
                t->setValue(shown, 0, 0);
        }
        break;
    case ValueList:
    case IntegerList:
        if (auto* t = translatorOf<StringListTranslator>(property)) {
            if (!row || !row->type)
                break;
            // Undoes the offset added in toUnit(): toIndex() = 7 with an offset of 5 is entry 2.
            const int index = row->type->toIndex(p) - row->type->indexOffset();
            if (index != t->currentIndex())
                t->setCurrentIndex(index);
        }
        break;
    default:
        // The tolerance is relative. Around 0.5 a step of 0.002 is ignored for most float kinds,
        // while Percent6, which shows six decimals, already takes a step of 0.000001.
        if (isFloatKind(b.kind))
            if (auto* t = translatorOf<NormalizedFloatTranslator>(property))
                if (differs(p, t->value(), b.kind == Percent6 ? 5e-7f : 0.005f))
                    t->setValue(p, 0, 0);
        break;
    }
}

// The value passed along is not used; fromUnit() and chunkToProperty() read the unit again, so
// they show its state at that moment.
void X7ParamWrapper::unitNotified(wzDSP* dsp, int event, int index, float, int, int)
{
    // Drops late events of a unit that has since been replaced or detached.
    if (!dsp || dsp != m_unit)
        return;
    if (event == 0) {
        // The unit is going away: nothing may reach it any more.
        m_unit = nullptr;
        return;
    }
    if (event == 1 || event == 2) {
        auto found = m_bindings.find(index);
        // Event 2 reaches the property in any case, event 1 only when the binding was created with
        // follow.
        if (found != m_bindings.end() && (event == 2 || found->second.follow))
            fromUnit(found->second);
        return;
    }
    // Here index carries the chunk's number. Several properties may show the same chunk, so the
    // search goes on after a match.
    if (event == 5)
        for (const ChunkBinding& binding : m_chunks)
            if (binding.chunk == uint32_t(index))
                chunkToProperty(binding);
}

// Finds the binding by property identity, parameters first and chunks after. True means that the
// change was dealt with here, even if nothing was written, as for a ReadOnly binding; false means
// that the property is not bound here or that the change was not one of value.
bool X7ParamWrapper::parameterChanged(Property* property)
{
    if (!property)
        return false;
    // Label, flag and store changes are not values.
    if (auto* t = translatorOf<ExternalControllerTranslator>(property))
        if (t->lastChangeType() > 4)
            return false;
    if (m_panic) {
        qCWarning(lcTranslator) << "Panic break active for" << property->path();
        if (m_depth.fetch_sub(1) == 0)
            m_panic = false;
        return true;
    }
    // Holds the number of calls already in progress. A property change that reaches the unit and
    // comes back as another change nests one deeper.
    const int before = m_depth.fetch_add(1);
    struct Leave
    {
        std::atomic<int>& depth;
        // Runs on each return below, so the count falls again whichever way the call ends.
        ~Leave() { depth.fetch_sub(1); }
    } leave{m_depth};
    if (before > 20)
        qCWarning(lcTranslator) << "Recursion warning:" << property->path();
    // before = 41 means this is the 42nd nested call; the warning above starts with the 22nd.
    if (before > 40) {
        qCWarning(lcTranslator) << "Recursion getting out of hand, aborting stack ...";
        m_panic = true;
        return true;
    }
    for (const auto& entry : m_bindings) {
        if (entry.second.property.get() == property) {
            if (entry.second.writes)
                toUnit(entry.second);
            return true;
        }
    }
    for (const ChunkBinding& binding : m_chunks) {
        if (binding.property.get() != property)
            continue;
        // The chunk is read back and compared byte for byte, so text that has just come from the
        // unit is not sent to it again when the two match.
        if (binding.writeBack && m_unit) {
            const QByteArray text = StateValue::stringText(property->currentValue()).toUtf8();
            int size = 0;
            const void* data = m_unit->getChunk(binding.chunk, size);
            if (!data || size <= 0 || size != text.size() ||
                std::memcmp(data, text.constData(), size_t(size)) != 0)
                setChunkText(binding.chunk, QString::fromUtf8(text));
        }
        return true;
    }
    return false;
}

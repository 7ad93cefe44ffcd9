#include "sampler/X7ParamWrapper.h"

#include "deck/controls/PropertyAccess.h"

#include "statetree/StateMap.h"
#include "statetree/StateNode.h"
#include "statetree/StateValue.h"

#include "util/LoggingCategories.h"

#include <dsp/wzDSP.h>
#include <dsp/wzParameterType.h>

#include <QLoggingCategory>

#include <cmath>
#include <cstring>

using namespace deckprops;

namespace {

// Equal within float resolution, else the difference relative to the larger magnitude.
bool differs(float p, float x, float tolerance)
{
    if (std::fabs(p - x) < 1.1920929e-7f)
        return false;
    float d;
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
    if (c > 0.5f)
        return 0.5f + 0.5f * std::sqrt(2.0f * (c - 0.5f));
    if (c < 0.5f)
        return 0.5f - 0.5f * std::sqrt(2.0f * (0.5f - c));
    return 0.5f;
}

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

bool isNormalizedKind(int kind)
{
    return kind == X7ParamWrapper::Percent || kind == X7ParamWrapper::FinePercent ||
           kind == X7ParamWrapper::Decibel || kind == X7ParamWrapper::Float ||
           kind == X7ParamWrapper::WholePercent;
}

bool isListType(const wzParameterType* type)
{
    int count = 0;
    return type->valueNames(count) && count > 0;
}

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
    if (labels.size() != texts.size())
        return texts;
    QStringList entries;
    for (const QString& label : labels)
        if (label != QLatin1String("---"))
            entries << label;
    return entries;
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

void X7ParamWrapper::setParameter(wzDSP* unit)
{
    m_unit = unit;
    if (unit != m_proxy.target())
        m_proxy.setTarget(unit);
    m_bindings.clear();
}

vey::refptr<Property> X7ParamWrapper::createParameterState(int index, const std::string& name, int options,
                                                           float initial, bool follow, int kind,
                                                           const QStringList& labels)
{
    if (!m_unit || !m_node)
        return {};
    const wzParameterDescription* info = m_unit->parameterInfo(index);
    if (!info || !info->type)
        return {};
    const wzParameterType* type = info->type;
    Binding binding;
    binding.kind = kind;
    binding.index = index;
    binding.follow = follow;
    binding.writes = (options & ReadOnly) == 0;
    binding.labels = labels;
    const bool given = initial > UnitDefault;
    const float v = given ? initial : info->defaultValue;
    State value;
    switch (kind) {
    case OnOff:
    case Hold:
        value = StateValue::makeTwoState(v > 0.0f, v > 0.0f, "Off", "On", false);
        if (kind == Hold)
            value.type = StateTag::ActionHold;
        break;
    case Percent:
        value = StateValue::makeNormalizedFloat("%.2f %%", 0, 0, v, v, 0.0f, 100.0f, 0.0f);
        break;
    case FinePercent:
        value = StateValue::makeNormalizedFloat("%.6f %%", 0, 0, v, v, 0.0f, 100.0f, 0.0f);
        break;
    case List: {
        if (!isListType(type))
            return {};
        const QStringList entries = visibleEntries(labels, typeTexts(type));
        const int selected = given ? int(initial) : type->toIndex(v);
        value = StateValue::fromQStringListWithIndex(selected, selected, entries, true);
        break;
    }
    case IntegerList: {
        if (!isIntegerType(type))
            return {};
        const int offset = type->indexOffset();
        QStringList entries;
        for (int k = 0; k <= type->steps(); ++k)
            entries << QString::number(offset + k);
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
        if (n >= 2 && f[n - 1] == 'f') {
            const char d = f[n - 2];
            format = QStringLiteral("%.%1f").arg(d >= '0' && d <= '9' ? d - '0' : 0).toUtf8();
        }
        format += ' ';
        format += type->unit() ? type->unit() : "";
        value = StateValue::makeNormalizedFloat(format.constData(), 0, 0, v, v, type->fromNormalized(0.0f),
                                                type->fromNormalized(1.0f), 0.0f);
        break;
    }
    case Semitones:
    case SmallSemitones: {
        const float range = kind == Semitones ? 24.0f : 6.0f;
        value = StateValue::makeNormalizedFloat("%.2f Semi", 0, 0, v, v, -range, range, 0.0f);
        break;
    }
    case WholePercent:
        value = StateValue::makeNormalizedFloat("%.0f %%", 0, 0, v, v, 0.0f, 100.0f, 0.0f);
        break;
    default:
        return {};
    }
    binding.property = m_node->createProperty(name, value, options & ~ReadOnly);
    if (!binding.property)
        return {};
    const StateMap* map = m_node->stateMap().get();
    if (!map || !map->hasDeserializer())
        setValueToTranslator(binding);
    getValueFromTranslator(binding);
    vey::refptr<Property> property = binding.property;
    m_bindings[index] = std::move(binding);
    return property;
}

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
    if (m_unit && m_unit->getParameterValue(index) != value)
        m_unit->setParameterValue(index, value);
}

void X7ParamWrapper::setChunkText(uint32_t chunk, const QString& text)
{
    if (!m_unit)
        return;
    const QByteArray bytes = text.toUtf8();
    m_unit->setChunk(chunk, bytes.constData(), bytes.size());
}

QString X7ParamWrapper::parameterText(int index, float value) const
{
    const wzParameterDescription* info = m_unit ? m_unit->parameterInfo(index) : nullptr;
    if (!info || !info->type)
        return {};
    char buffer[wzParameterType::TextSize] = {};
    info->type->toTextWithUnit(buffer, value);
    return QString::fromUtf8(buffer, int(qstrnlen(buffer, sizeof buffer))).trimmed();
}

void X7ParamWrapper::getValueFromTranslator(const Binding& b)
{
    if (!m_unit || !b.property)
        return;
    Property* p = b.property.get();
    switch (b.kind) {
    case OnOff:
    case Hold:
        setParameterValue(b.index, isOn(p) ? 1.0f : 0.0f);
        return;
    case Semitones:
    case SmallSemitones:
        setParameterValue(b.index, bipolarRoot(normalized(p)));
        return;
    case List: {
        const wzParameterDescription* info = m_unit->parameterInfo(b.index);
        if (!info || !info->type || selectedIndex(p) < 0)
            return;
        int step = selectedIndex(p);
        if (!b.labels.isEmpty()) {
            // The k-th shown entry is the type's step at the position of the k-th label shown.
            int seen = -1, position = 0;
            for (; position < b.labels.size(); ++position)
                if (b.labels[position] != QLatin1String("---") && ++seen == step)
                    break;
            step = position;
        }
        setParameterValue(b.index, info->type->fromIndex(step));
        return;
    }
    case IntegerList: {
        const wzParameterDescription* info = m_unit->parameterInfo(b.index);
        if (!info || !info->type || selectedIndex(p) < 0)
            return;
        setParameterValue(b.index, info->type->fromIndex(info->type->indexOffset() + selectedIndex(p)));
        return;
    }
    default:
        if (isNormalizedKind(b.kind))
            setParameterValue(b.index, normalized(p));
        return;
    }
}

void X7ParamWrapper::setValueToTranslator(const Binding& b)
{
    if (!m_unit || !b.property)
        return;
    Property* property = b.property.get();
    const float p = m_unit->getParameterValue(b.index);
    switch (b.kind) {
    case OnOff:
    case Hold:
        setOnIfChanged(property, p > 0.5f);
        return;
    case Semitones:
    case SmallSemitones: {
        const float c = bipolarSquare(p);
        if (std::fabs(c - normalized(property)) > 0.005f)
            setNormalized(property, c);
        return;
    }
    case List:
    case IntegerList: {
        const wzParameterDescription* info = m_unit->parameterInfo(b.index);
        if (!info || !info->type)
            return;
        int index = info->type->toIndex(p) - (b.kind == IntegerList ? info->type->indexOffset() : 0);
        if (b.kind == List && !b.labels.isEmpty()) {
            // Back through the labels: the type's step is shown at its label's place among the
            // shown ones; a step whose label is hidden is not shown.
            if (index < 0 || index >= b.labels.size() || b.labels[index] == QLatin1String("---"))
                return;
            int shown = 0;
            for (int i = 0; i < index; ++i)
                shown += b.labels[i] != QLatin1String("---") ? 1 : 0;
            index = shown;
        }
        if (index != selectedIndex(property) && index >= 0 && index < entries(property).size())
            setSelectedIndex(property, index);
        return;
    }
    default:
        if (isNormalizedKind(b.kind) &&
            differs(p, normalized(property), b.kind == FinePercent ? 5e-7f : 0.005f))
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
    setText(binding.property.get(), QString::fromUtf8(data, int(qstrnlen(data, uint(size)))));
}

void X7ParamWrapper::unitNotified(wzDSP* dsp, int event, int index, float value, int, int)
{
    parameterNotification(dsp, event, index, value);
}

void X7ParamWrapper::parameterNotification(wzDSP* unit, int type, int index, float)
{
    onParameterNotification(unit, type, index);
}

void X7ParamWrapper::onParameterNotification(wzDSP* unit, int type, int index)
{
    if (!unit || unit != m_unit)
        return;
    if (type == 0) {
        // The unit is going: nothing is read from or written to it any more.
        m_unit = nullptr;
        m_bindings.clear();
        return;
    }
    if (type == 1 || type == 2) {
        const auto it = m_bindings.find(index);
        if (it != m_bindings.end() && (type == 2 || it->second.follow))
            setValueToTranslator(it->second);
    } else if (type == 5) {
        for (const ChunkBinding& binding : m_chunks)
            if (binding.chunk == uint32_t(index))
                setTranslatorString(binding);
    }
}

bool X7ParamWrapper::parameterChanged(Property* property)
{
    if (!property || isBookkeepingChange(property))
        return false;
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
    const int depth = m_depth.fetch_add(1);
    if (depth > 20)
        qCWarning(lcTranslator).noquote() << "Recursion warning:" << property->path();
    if (depth > 40) {
        qCWarning(lcTranslator) << "Recursion getting out of hand, aborting stack ...";
        m_panic = true;
        return true;
    }
    for (const auto& entry : m_bindings) {
        if (entry.second.property.get() == property && entry.second.writes) {
            getValueFromTranslator(entry.second);
            return true;
        }
    }
    for (const ChunkBinding& binding : m_chunks) {
        if (binding.property.get() != property || !binding.writeBack)
            continue;
        if (m_unit) {
            const QString value = text(property);
            const QByteArray bytes = value.toUtf8();
            int size = 0;
            const char* held = static_cast<const char*>(m_unit->getChunk(binding.chunk, size));
            if (!held || size <= 0 || QByteArray(held, int(qstrnlen(held, uint(size)))) != bytes)
                setChunkText(binding.chunk, value);
        }
        return true;
    }
    return false;
}

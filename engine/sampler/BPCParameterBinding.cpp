/*
 * Keeps state properties and unit parameters in step, converting between a property's own value
 * and the parameter's 0 to 1 scale. Binding creates the property, lets its kept value win over the
 * unit's, and records the pair. From then on propertyChanged carries property writes to the unit,
 * while idle and refresh carry the unit's value back. Two things stop a change from echoing: the
 * m_showing flag, set while a unit value is being shown, and each entry's last value, which idle
 * compares against.
 */
#include "sampler/BPCParameterBinding.h"

#include "deck/controls/PropertyAccess.h"

#include "statetree/StateNode.h"
#include "statetree/StateValue.h"

#include <dsp/wzDSP.h>
#include <dsp/wzParameterType.h>

#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace deckprops;

namespace {

enum class Kind
{
    OnOff,
    List,
    Integer,
    Number
};

// Value names decide first: exactly "Off" then "On" makes a switch, and other names make a list.
// Without names, a step count of 1 is also a switch, more is an integer, and 0 or a missing type
// is a plain number.
Kind kindOf(const wzParameterDescription& row, QStringList* entries = nullptr)
{
    const wzParameterType* type = row.type;
    if (!type)
        return Kind::Number;
    int count = 0;
    const char* const* names = type->valueNames(count);
    if (names && count > 0) {
        if (entries)
            for (int i = 0; i < count; ++i)
                entries->push_back(QString::fromUtf8(names[i] ? names[i] : ""));
        if (count == 2 && std::string(names[0] ? names[0] : "") == "Off" &&
            std::string(names[1] ? names[1] : "") == "On")
            return Kind::OnOff;
        return Kind::List;
    }
    if (type->steps() > 0 && type->steps() <= 1)
        return Kind::OnOff;
    if (type->steps() > 1)
        return Kind::Integer;
    return Kind::Number;
}

// Used as a divisor by normalizedOf, hence never below 1.
int steps(const wzParameterDescription& row)
{
    return row.type ? std::max(1, row.type->steps()) : 1;
}

State valueFor(const wzParameterDescription& row, float x)
{
    QStringList entries;
    switch (kindOf(row, &entries)) {
    case Kind::OnOff:
        return StateValue::makeTwoState(x > 0.5f, row.defaultValue > 0.5f, "Off", "On", false);
    case Kind::List: {
        const int last = int(entries.size()) - 1;
        // With three entries last is 2, so x = 0.5 gives index 1; the clamp keeps an x outside 0
        // to 1 on a real entry.
        const int index = std::min(last, std::max(0, int(std::lround(x * float(last)))));
        const int fallback = std::min(last, std::max(0, int(std::lround(row.defaultValue * float(last)))));
        return StateValue::fromQStringListWithIndex(index, fallback, entries, false);
    }
    case Kind::Integer: {
        const int first = row.type->indexOffset();
        const int n = steps(row);
        return StateValue::makeIntegerWithDefault(first + int(std::lround(row.defaultValue * float(n))),
                                                  first, first + n);
    }
    case Kind::Number:
    default:
        return StateValue::makeNormalizedFloat("%.2f", 0, 0, x, row.defaultValue, 0.0f, 1.0f, 0.0f);
    }
}

} // namespace

float BPCParameterBinding::normalizedOf(const Property* property, const wzParameterDescription& row)
{
    QStringList entries;
    switch (kindOf(row, &entries)) {
    case Kind::OnOff:
        return isOn(property) ? 1.0f : 0.0f;
    case Kind::List: {
        // A list with one entry would otherwise divide by zero; no selection (a negative index)
        // counts as the first entry.
        const int last = std::max(1, int(entries.size()) - 1);
        return float(std::max(0, selectedIndex(property))) / float(last);
    }
    case Kind::Integer:
        // Inverse of the integer case in show: with offset 1 and 7 steps, the value 8 gives (8 -
        // 1) / 7 = 1.0, and 1 gives 0.0.
        return float(integer(property) - row.type->indexOffset()) / float(steps(row));
    case Kind::Number:
    default:
        return normalized(property);
    }
}

void BPCParameterBinding::show(Property* property, const wzParameterDescription& row, float x)
{
    QStringList entries;
    switch (kindOf(row, &entries)) {
    case Kind::OnOff:
        setOnIfChanged(property, x > 0.5f);
        break;
    case Kind::List: {
        const int last = int(entries.size()) - 1;
        const int index = std::min(last, std::max(0, int(std::lround(x * float(last)))));
        // Written only on a real difference, so a parameter moving within the same entry leaves
        // the property alone.
        if (selectedIndex(property) != index)
            setSelectedIndex(property, index);
        break;
    }
    case Kind::Integer: {
        const int v = row.type->indexOffset() + int(std::lround(x * float(steps(row))));
        if (integer(property) != v)
            setInteger(property, v);
        break;
    }
    case Kind::Number:
    default:
        if (normalized(property) != x)
            setUnnormalized(property, x);
        break;
    }
}

vey::refptr<Property> BPCParameterBinding::bind(StateNode& node, const std::string& name, wzDSP* unit,
                                                int index, int flags, float initial)
{
    const wzParameterDescription* row = unit ? unit->parameterInfo(index) : nullptr;
    static const wzParameterDescription blank = {0, "", 0, 0.0f, "", nullptr, nullptr, 0};
    const float unitValue = unit && row ? unit->getParameterValue(index) : 0.0f;
    // UnitDefault is compared exactly, so a caller must pass the constant itself to start from the
    // unit's current value.
    const float x = initial == UnitDefault ? unitValue : initial;
    vey::refptr<Property> property = node.createProperty(name, valueFor(row ? *row : blank, x), flags);
    if (!property || !unit || !row)
        return property;
    m_entries.push_back({property, unit, index, x});
    // A value kept from the saved state (or the initial one) is what the unit plays.
    const float kept = normalizedOf(property.get(), *row);
    if (kept != unitValue)
        unit->setParameterValue(index, kept);
    // Read back rather than assumed: if the unit adjusts what it is given, idle must compare
    // against the adjusted value.
    m_entries.back().last = unit->getParameterValue(index);
    return property;
}

const BPCParameterBinding::Entry* BPCParameterBinding::find(const Property* property) const
{
    for (const Entry& e : m_entries)
        if (e.property.get() == property)
            return &e;
    return nullptr;
}

bool BPCParameterBinding::propertyChanged(Property* property)
{
    const Entry* e = find(property);
    if (!e)
        return false;
    // The write came from show, so the unit already holds the value; sending the converted one
    // back could replace it with a rounded one.
    if (m_showing)
        return true;
    const wzParameterDescription* row = e->unit->parameterInfo(e->index);
    if (!row)
        return true;
    const float x = normalizedOf(property, *row);
    if (e->unit->getParameterValue(e->index) != x)
        e->unit->setParameterValue(e->index, x);
    // Without this the next idle pass would take the property's own write for a change made by the
    // unit.
    const_cast<Entry*>(e)->last = e->unit->getParameterValue(e->index);
    return true;
}

// Works like one step of idle but without comparing first, so the property is brought to the
// unit's value even when the parameter has not moved.
void BPCParameterBinding::refresh(Property* property)
{
    const Entry* e = find(property);
    if (!e)
        return;
    const wzParameterDescription* row = e->unit->parameterInfo(e->index);
    if (!row)
        return;
    const float x = e->unit->getParameterValue(e->index);
    const_cast<Entry*>(e)->last = x;
    m_showing = true;
    show(property, *row, x);
    m_showing = false;
}

void BPCParameterBinding::idle()
{
    for (Entry& e : m_entries) {
        const float x = e.unit->getParameterValue(e.index);
        if (x == e.last)
            continue;
        // Stored before showing, so each change is handled once even if the parameter has no
        // description.
        e.last = x;
        if (const wzParameterDescription* row = e.unit->parameterInfo(e.index)) {
            m_showing = true;
            show(e.property.get(), *row, x);
            m_showing = false;
        }
    }
}

#pragma once

#include "statetree/Property.h"

#include <string>
#include <vector>

class StateNode;
class wzDSP;
struct wzParameterDescription;

// Properties of a drum-deck node bound both ways to parameters of a unit of the drum-deck
// patch: a write to the property sets the parameter; the idle pass brings the parameter's own
// changes (the sequencer's bar, step, pending pattern, a pattern's steps) back into the
// property. The property's kind follows the parameter's description: on/off rows become
// two-states, lists string lists with the unit's entries, integer rows integers, the rest
// normalised values.
class BPCParameterBinding
{
public:
    // The marker for "the unit's own value" as the initial value.
    static constexpr float UnitDefault = -999.0f;

    // Creates the property on the node (flags of StateNode::createProperty); null without a
    // map. Without a unit the property is made from the parameter's default and stays unbound.
    vey::refptr<Property> bind(StateNode& node, const std::string& name, wzDSP* unit, int index, int flags,
                               float initial = UnitDefault);
    // True when the property is one of the bound ones; its value is then sent to the unit.
    bool propertyChanged(Property* property);
    // Control side: parameters that changed in the unit since the last pass reach their
    // properties.
    void idle();
    // Forgets every unit: the properties stay, their writes no longer reach a unit.
    void unbind() { m_entries.clear(); }
    // The parameter's value into its property now.
    void refresh(Property* property);
    // The unit's normalised value shown as the property's value (no write to the unit).
    static void show(Property* property, const wzParameterDescription& row, float x);
    // The property's value as the parameter's normalised value.
    static float normalizedOf(const Property* property, const wzParameterDescription& row);

private:
    struct Entry
    {
        vey::refptr<Property> property;
        wzDSP* unit;
        int index;
        float last;
    };
    const Entry* find(const Property* property) const;

    std::vector<Entry> m_entries;
    bool m_showing = false;
};

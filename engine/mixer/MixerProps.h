#pragma once

// Small readers shared by the mixer's controls.

#include "core/statetree/Property.h"
#include "core/statetree/State.h"
#include "core/statetree/StateNode.h"

#include <QByteArray>

class StateMap;

namespace mixerprops {

// The property at path when it exists, else null (found properties are never created).
vey::refptr<Property> existing(StateMap* map, const QByteArray& path);
// A configuration key as a flag; absent reads as false.
bool config(StateMap* map, const char* key);
// The normalised position (0 to 1) of a controllable value; 0 for anything else.
float position(const Property* property);
// Changes the controls ignore: external-controller bookkeeping values above 4.
bool ignored(const Property* property);
// A two-state value (no wrap) whose state and default are state.
State twoState(const char* off, const char* on, bool state);
// A normalised value: position and default value, shown from minimum to maximum.
State normalized(float value, float minimum, float maximum, float grid, int curve, const char* format);
// Registers observer on property when both exist.
void observe(Property* property, Property::Observer* observer);
void unobserve(Property* property, Property::Observer* observer);

} // namespace mixerprops

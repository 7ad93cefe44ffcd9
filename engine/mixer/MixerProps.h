#pragma once

// Small readers shared by the mixer's controls.

#include "statetree/Property.h"
#include "statetree/StateNode.h"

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
// Registers observer on property when both exist.
void observe(Property* property, Property::Observer* observer);
void unobserve(Property* property, Property::Observer* observer);

} // namespace mixerprops

#pragma once

// Reading and writing the values of deck properties through their translators, for the deck
// controls. Each helper accepts a null property or a value of another kind and then reads the
// neutral value or writes nothing.

#include "core/statetree/Property.h"
#include "core/statetree/StateValue.h"

#include <QColor>
#include <QString>

class StateMap;

namespace deckprops {

// The on/off byte of a two-state, action-hold or action-trigger value.
bool isOn(const Property* property);
void setOn(Property* property, bool on);
QString text(const Property* property);
void setText(Property* property, const QString& text);
int integer(const Property* property);
void setInteger(Property* property, int value);
float unnormalized(const Property* property);
// The value of a normalized float within [0, 1].
float normalized(const Property* property);
void setUnnormalized(Property* property, float value);
void setNormalized(Property* property, float value);
double doubleValue(const Property* property);
void setDouble(Property* property, double value);
// A colour value (alpha, red, green, blue); a colour given as text is read as such. The invalid
// colour for anything else.
QColor color(const Property* property);
void setColor(Property* property, const QColor& color);
void setToDefault(Property* property);
// Selected index of a string list, -1 without one.
int selectedIndex(const Property* property);
void setSelectedIndex(Property* property, int index);
QStringList entries(const Property* property);
// The text a value shows: a string's text, or the selected entry of a string list.
QString displayText(const Property* property);
// Selects the string-list entry equal to the text (nothing when there is none).
void selectText(Property* property, const QString& text);
bool editable(const Property* property);
void setEditable(Property* property, bool editable);
bool flashing(const Property* property);
void setFlashing(Property* property, bool flashing);
// A Time value as seconds: hours, minutes, seconds and hundredths, each with the value's sign.
double timeSeconds(const Property* property);
void setTimeSeconds(Property* property, double seconds);
// Writes only when the state differs.
void setEditableIfChanged(Property* property, bool editable);
void setOnIfChanged(Property* property, bool on);
// The change kind in the header of a controllable value; 0 for other values.
int changeKind(const Property* property);
// A change that controllers and engine controls ignore: an external-controller value whose
// change kind is bookkeeping (flashing, editability and the like).
bool isBookkeepingChange(const Property* property);

// Configuration values come as two-states, integers, numbers or texts ("true", "false", a
// number); the fallback when the path is absent or holds something else.
double configNumber(StateMap* map, const char* path, double fallback);
double number(const Property* property, double fallback = 0.0);
bool configFlag(StateMap* map, const char* path);

} // namespace deckprops

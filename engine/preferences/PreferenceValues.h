#pragma once

#include "core/statetree/State.h"

#include <QStringList>

#include <initializer_list>

// Value builders shared by the preference nodes, in the words of the preference tables.
namespace prefvalues {

State list(const QStringList& entries, int index);
State twoState(const char* off, const char* on, bool state);
State actionHold(const char* idle, const char* active);
State trigger(const char* idle, const char* active);
// Linear unless a curve is given; a step at or below 0 is continuous.
State number(const char* format, float value, float minimum, float maximum, float step, int curve = 0);
// A string list with a set of chosen entries besides its selected one.
State selectableList(const QStringList& entries, int index, std::initializer_list<int> chosen);
// "±4", "±8", ... from a table of numbers.
QStringList plusMinus(std::initializer_list<int> numbers);

} // namespace prefvalues

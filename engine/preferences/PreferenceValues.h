#pragma once

#include "core/statetree/State.h"

#include <QColor>
#include <QStringList>
#include <QVector>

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
QStringList plusMinus(const QVector<int>& numbers);

// The option lists of the preferences that more than one place reads.
const QVector<int>& bpmToleranceValues(); // "BpmTolerance": ±0 ... ±15, default ±3
int bpmToleranceDefaultIndex();
const QVector<int>& speedRangeValues(); // "DefaultSpeedRange": ±4 ... ±50
const QVector<int>& loopSizeValues();   // "DefaultLoopSize": 1 ... 16
QStringList loopSizeEntries();
// An empty first entry: the default "78-155" is at index 3.
const QStringList& bpmRangeEntries();
const QStringList& keyCompatibilityEntries();
// Where "Compatible" sits: the key filter then also takes the compatible keys.
int compatibleIndex();
const QStringList& onOffEntries();
const QStringList& productEntries();
inline constexpr const char ApplicationProfileName[] = "Application";
inline constexpr const char UserProfileName[] = "User";
// "Dynamic", "2 Decks", "4 Decks"; the GUI hands them to QML as well.
const QStringList& layerViewModes();
// The factory colour of "PlayerColor<deck><layer>" (layer 'A' or 'B'), or of "PlayerColor<deck>"
// for layer 0.
QColor playerColour(int deck, char layer);

} // namespace prefvalues

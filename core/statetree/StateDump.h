#pragma once

#include <QString>

class QTextStream;
class StateMap;

// Writes the properties below path (a node path ending in "/") as lines of the property path,
// a tab and the display text of its value, descending into the children each node lists.
// False when a node's children property is not a child list.
bool writeStateDump(QTextStream& stream, StateMap* stateMap, const QString& path);
// The same into a file, which is replaced only once it has been written.
bool writeStateDumpFile(const QString& fileName, StateMap* stateMap, const QString& path);

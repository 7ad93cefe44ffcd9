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

// Writes a colour scheme: for each entry of the child list "<root>children", in order, the line
// "path<tab>display text" when a property is at the entry's path, else the entries of
// "<entry>/children" the same way, depth first. Entries are absolute paths (a relative name is
// taken below its node). False, and nothing written, when the file cannot be opened.
bool saveSchemeFile(const QString& fileName, StateMap* stateMap, const QString& root);

#pragma once

#include <QString>

class Property;
class StateMap;

// Reads a colour-scheme settings file ("key<white space>#aarrggbb" per line, '#' in the first
// column starts a comment) into colour properties named prefix + key. The keys whose whole
// value matches the pattern (none when the pattern is empty) go, in file order, into the
// match list when one is given. False when the file cannot be opened; nothing is written then.
bool readSchemeFile(const QString& fileName, StateMap* map, const QString& prefix, Property* matchList,
                    const QString& pattern);

#pragma once

#include <QString>

class StateMap;

// Reads "key value" lines into String properties at pathPrefix + key, creating them when
// missing and turning a property of another kind into a String. A "#" in the first column
// makes a comment; after leading blanks it does not. False when the file cannot be opened.
bool loadKeyValueTextFile(const QString& fileName, StateMap* stateMap, const QString& pathPrefix);

inline bool loadStateTextFile(const QString& fileName, StateMap* stateMap, const QString& pathPrefix)
{
    return loadKeyValueTextFile(fileName, stateMap, pathPrefix);
}

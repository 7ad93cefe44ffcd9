#pragma once

#include "Serializer.h"

#include <string>

namespace veyAssignments {

// Turns assignment records back into QML text: what the QML engine loads and what a
// saved assignment file holds.
class QmlWriter
{
public:
    // `nested` writes an object used as a property value: no empty line after the
    // imports and no line feed after its closing brace.
    static std::string writeObject(const Serializer::Component& object, bool nested);
    // writeObject followed by re-indentation with one tab per brace level.
    static std::string toString(const Serializer::Component& object);
    // The text form of a property's value, "" when it has none.
    static std::string valueToString(const Serializer::Property& property);
};

} // namespace veyAssignments

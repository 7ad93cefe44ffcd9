#pragma once

#include "assignments/Serializer.h"

#include <string>

class QUrl;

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
    // Saves an assignment as text into the local file of the URL; false when it cannot be
    // opened or written.
    static bool writeAssignmentText(const Serializer::Component& object, const QUrl& url);
};

} // namespace veyAssignments

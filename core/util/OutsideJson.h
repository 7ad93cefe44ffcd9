#pragma once

#include <QJsonDocument>

class QByteArray;
class QJsonValue;
class QString;
struct QJsonParseError;

// Qt 5.15's JSON parser leaks the earlier value when an object repeats a key whose value was an
// array or object, so a peer repeating such keys in every message would make the player grow.
// Texts from outside the process (peers, files) are read through here: such a text is refused
// (IllegalValue at the repeated key) before Qt sees it, as is one with a raw NUL byte (which
// makes Qt take two keys for one; IllegalValue at the NUL) and one nested deeper than Qt takes
// (DeepNesting); anything else is parsed as Qt does.
QJsonDocument parseOutsideJson(const QByteArray& text, QJsonParseError* error = nullptr);

// An id or kind that peers send either as text or as a number: a text as it is, a number in
// fixed notation without decimals (12.0 gives "12", 3.7 gives "4"), anything else "".
QString jsonValueToString(const QJsonValue& value);

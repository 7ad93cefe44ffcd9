#pragma once

#include <QJsonDocument>

class QByteArray;
struct QJsonParseError;

// Qt 5.15's JSON parser leaks the earlier value when an object repeats a key whose value was an
// array or object, so a peer repeating such keys in every message would make the player grow.
// Texts from outside the process (peers, files) are read through here: such a text is refused
// (IllegalValue at the repeated key) before Qt sees it, as is one nested deeper than Qt takes
// (DeepNesting); anything else is parsed as Qt does.
QJsonDocument parseOutsideJson(const QByteArray& text, QJsonParseError* error = nullptr);

/*
 * Converts a four-byte colour value to and from QColor and "#aarrggbb" text. Both setters write a
 * whole new value, and transformValue lets it replace the current one only if it is a colour; JSON
 * uses the same text form as string().
 */
#include "translators/ColorTranslator.h"

#include "core/statetree/StateValue.h"

#include <QJsonValue>

namespace {

// Bytes the value doesn't have read as 0, so an empty value shows as "#00000000".
uint8_t byteAt(const State& value, int i)
{
    const uint8_t* p = value.bytes(i, 1);
    return p ? *p : 0;
}

QString colorText(const State& value)
{
    QString text = QStringLiteral("#");
    for (int i = 0; i < 4; ++i)
        text += QStringLiteral("%1").arg(byteAt(value, i), 2, 16, QLatin1Char('0'));
    return text;
}

} // namespace

ColorTranslator::ColorTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

QColor ColorTranslator::color() const
{
    const State value = snapshot();
    // Alpha is stored first but QColor takes it last: bytes ff 10 20 30 are red 10, green 20, blue
    // 30, alpha ff.
    return QColor(byteAt(value, 1), byteAt(value, 2), byteAt(value, 3), byteAt(value, 0));
}

void ColorTranslator::setColor(const QColor& color)
{
    writeValue(StateValue::makeColor(color));
}

QString ColorTranslator::string() const
{
    return colorText(snapshot());
}

void ColorTranslator::setString(const QString& text)
{
    writeValue(StateValue::makeColorFromString(text));
}

State ColorTranslator::transformValue(const State& current, const State& incoming)
{
    return incoming.type == StateTag::Color ? incoming : current;
}

void ColorTranslator::notifyStateChanged()
{
    emit valueChanged();
    Translator::notifyStateChanged();
}

void ColorTranslator::toJson(QJsonObject& json, const State& state)
{
    json.insert(QStringLiteral("color"), colorText(state));
}

void ColorTranslator::fromJson(QJsonObject json)
{
    const QString text = json.value(QStringLiteral("color")).toString();
    // Skips the write when the text is unchanged. The comparison is exact, so "#FF102030" is
    // written even over "#ff102030".
    if (text != string())
        setString(text);
}

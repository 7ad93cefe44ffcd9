/*
 * Reads and edits a text value laid out as the UTF-8 text, a terminator byte and the editable
 * flag. The getters work on one snapshot of the cached value and give an empty or false result
 * when its tag is not String. The setters never touch the cached value: they hand a new value to
 * the property's state map through replaceValue.
 */
#include "core/statetree/StringTranslator.h"

#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"

#include <QDir>
#include <QFile>

#include <cstring>

StringTranslator::StringTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

QString StringTranslator::string() const
{
    const State value = snapshot();
    if (value.type != StateTag::String) {
        qCDebug(lcTranslator) << "String: Wrong Type";
        return QString();
    }
    return StateValue::stringText(value);
}

bool StringTranslator::editable() const
{
    const State value = snapshot();
    if (value.type != StateTag::String) {
        qCDebug(lcTranslator) << "String: Wrong Type";
        return false;
    }
    // The flag is the last byte: for "ab", stored as four bytes, it is data[3]. An empty value
    // reads as not editable.
    return value.size > 0 && value.data && value.data[value.size - 1] != 0;
}

QString StringTranslator::translatedString() const
{
    const QByteArray disambiguation = string().toUtf8();
    return tr("StateTranslator", disambiguation.constData(), 0);
}

bool StringTranslator::isExistingPath() const
{
    // An empty text names no directory (QDir would take it as the working directory).
    const QString text = string();
    return !text.isEmpty() && QDir(QDir::cleanPath(text)).exists();
}

bool StringTranslator::isExistingFile() const
{
    return QFile::exists(string());
}

void StringTranslator::setStringValueUtf8(const char* text)
{
    setString(text ? QString::fromUtf8(text) : QString());
}

void StringTranslator::setEditable(bool editable)
{
    const State value = snapshot();
    if (value.type != StateTag::String) {
        qCDebug(lcTranslator) << "String: Wrong Type";
        return;
    }
    if (value.size < 1 || !value.data)
        return;
    // The snapshot shares its buffer with the cached value, so the flag is written into a copy.
    State changed = State::copy(value);
    changed.data[changed.size - 1] = editable ? 1 : 0;
    replaceValue(changed);
}

QString StringTranslator::valueKind() const
{
    return QStringLiteral("DiscreteValue");
}

void StringTranslator::notifyStateChanged()
{
    emit stringChanged();
    emit editableChanged();
    Translator::notifyStateChanged();
}

void StringTranslator::toJson(QJsonObject& json, const State& state)
{
    json.insert(QStringLiteral("string"), StateValue::stringText(state));
}

void StringTranslator::fromJson(QJsonObject json)
{
    const QString text = json.value(QStringLiteral("string")).toString();
    // A missing or non-string entry reads as the empty text. The comparison is needed because
    // setString may send a value again even when its text is unchanged.
    if (text != string())
        setString(text);
}

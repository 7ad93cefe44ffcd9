/*
 * Reads and replaces a property's raw bytes, and carries them through JSON as base64 text. Reads
 * go through payload, which tells a wrong kind from an empty value; writes first look at the
 * current kind, because it decides whether the new value is a lane, a byte array or refused.
 */
#include "translators/ByteArrayTranslator.h"

#include "core/statetree/StateValue.h"
#include "translators/TranslatorSupport.h"

#include <QDebug>
#include <QJsonValue>

namespace {

QByteArray payload(const State& value)
{
    if (!ByteArrayTranslator::isBytes(value.type))
        return QByteArray();
    // Empty but not null, so that callers can tell an empty value from a property of another kind.
    if (value.size <= 0)
        return QByteArray("");
    return QByteArray(reinterpret_cast<const char*>(value.data), value.size);
}

} // namespace

ByteArrayTranslator::ByteArrayTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

QByteArray ByteArrayTranslator::byteArray() const
{
    const State value = snapshot();
    if (!isBytes(value.type) && value.type != State::NoValue)
        qWarning() << "ByteArray: Wrong Type";
    return payload(value);
}

void ByteArrayTranslator::setByteArray(const QByteArray& bytes)
{
    const State current = snapshot();
    if (!isBytes(current.type) && current.type != State::NoValue) {
        qWarning() << "ByteArray: Wrong Type";
        return;
    }
    // A drum lane stays a lane (of its fixed size); anything else is a plain byte array.
    const int32_t type = current.type == StateTag::BPCLane ? StateTag::BPCLane : StateTag::ByteArray;
    replaceValue(translators::makeByteCommand(type, bytes.constData(), int32_t(bytes.size())));
}

// 0 stands for both an empty value and another kind; byteArray() tells them apart.
qint64 ByteArrayTranslator::size() const
{
    const State value = snapshot();
    return isBytes(value.type) ? value.size : 0;
}

void ByteArrayTranslator::notifyStateChanged()
{
    emit valueChanged();
    Translator::notifyStateChanged();
}

void ByteArrayTranslator::toJson(QJsonObject& json, const State& state)
{
    json.insert(QStringLiteral("state"), QString::fromLatin1(payload(state).toBase64()));
}

void ByteArrayTranslator::fromJson(QJsonObject json)
{
    // A missing "state" reads as empty text and so writes an empty array.
    setByteArray(QByteArray::fromBase64(json.value(QStringLiteral("state")).toString().toLatin1()));
}

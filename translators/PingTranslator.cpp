/*
 * Holds a pair of 32-bit integers, toTime at offset 0 and fromTime at offset 4, and answers a ping
 * command by rewriting both. ping sends the command, transformValue applies it, and
 * notifyStateChanged counts a negative fromTime further down before it signals the change.
 */
#include "translators/PingTranslator.h"

#include "core/statetree/StateValue.h"
#include "translators/TranslatorSupport.h"

#include <QDebug>

using namespace translators;

namespace {

bool isPing(const State& value)
{
    return value.type == StateTag::Ping && StateValue::isWellFormed(value);
}

} // namespace

PingTranslator::PingTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

int PingTranslator::toTime() const
{
    const State v = snapshot();
    // Anything but a well-formed ping record reads as 0.
    return isPing(v) ? get<int32_t>(v.data, 0) : 0;
}

int PingTranslator::fromTime() const
{
    const State v = snapshot();
    return isPing(v) ? get<int32_t>(v.data, 4) : 0;
}

void PingTranslator::ping()
{
    writeValue(makeCommand(Ping, int32_t(-1)));
}

State PingTranslator::transformValue(const State& current, const State& incoming)
{
    const State own = snapshot();
    if (!isPing(own))
        return current;
    State result = privateCopy(own);
    if (incoming.type == Ping && StateValue::isWellFormed(incoming)) {
        put<int32_t>(result.data, 4, 1);
        // The payload is stored with its bits inverted, so the -1 sent by ping becomes 0.
        put<int32_t>(result.data, 0, ~get<int32_t>(incoming.data, 0));
    }
    return result;
}

void PingTranslator::notifyStateChanged()
{
    const State v = snapshot();
    if (isPing(v)) {
        const int32_t from = get<int32_t>(v.data, 4);
        // Only negative counts move, for example -3 to -4; the 1 written by transformValue stays.
        // INT32_MIN is left out because subtracting from it would overflow.
        if (from < 0 && from != INT32_MIN) {
            State adjusted = privateCopy(v);
            put<int32_t>(adjusted.data, 4, from - 1);
            storeValue(adjusted);
        }
    }
    emit timeChanged();
    Translator::notifyStateChanged();
}

void PingTranslator::toJson(QJsonObject&, const State&)
{
    qCritical() << "PingTranslator::toJson()  was not implemented properly";
}

void PingTranslator::fromJson(QJsonObject)
{
    qCritical() << "PingTranslator::fromJson()  was not implemented properly";
}

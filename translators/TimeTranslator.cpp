/*
 * Reads a stored time as numbers, flags and several text forms, and changes it through commands.
 * The getters go through fields(), which takes a fresh snapshot and accepts only a well-formed
 * time value; for anything else they give empty text, zero or false, and time() leaves its outputs
 * alone. The setters do not touch the record: they pack a command and hand it to writeValue(), and
 * transformValue() turns such a command and the current value into a new value. Both sides
 * therefore have to agree on the byte layout of the record and of the command payloads.
 */
#include "translators/TimeTranslator.h"

#include "core/statetree/StateValue.h"
#include "translators/TranslatorSupport.h"
#include "core/util/LoggingCategories.h"

#include <QJsonValue>

using namespace translators;

namespace {

// At least two digits, never cut: 5 gives 05, 123 gives 123, -5 gives -5.
QString twoDigits(int64_t v)
{
    return QString::number(qlonglong(v)).rightJustified(2, QLatin1Char('0'));
}

int64_t absolute(int32_t v)
{
    // Widened before the sign is turned, because -2147483648 has no positive counterpart in 32
    // bits.
    return v < 0 ? -int64_t(v) : int64_t(v);
}

} // namespace

TimeTranslator::TimeTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

bool TimeTranslator::fields(Fields& f, bool log) const
{
    const State v = snapshot();
    // The type and shape are checked before the first byte is read, since the offsets below mean
    // nothing in another kind of value.
    if (v.type != StateTag::Time || !StateValue::isWellFormed(v)) {
        if (log)
            qCDebug(lcTranslator) << "Time: Wrong Type";
        return false;
    }
    // Record layout: four 32-bit numbers at bytes 0, 4, 8 and 12, then the flashing flag at 16 and
    // the shown flag at 17. transformValue() writes to the same places.
    f = {get<int32_t>(v.data, 0),  get<int32_t>(v.data, 4), get<int32_t>(v.data, 8),
         get<int32_t>(v.data, 12), v.data[16] != 0,         v.data[17] != 0};
    return true;
}

void TimeTranslator::time(int& hours, int& minutes, int& seconds, int& hundredths) const
{
    Fields f;
    if (!fields(f))
        return;
    hours = f.hours;
    minutes = f.minutes;
    seconds = f.seconds;
    hundredths = f.hundredths;
}

void TimeTranslator::setTime(int hours, int minutes, int seconds, int hundredths)
{
    // The casts fix the payload at 16 bytes, as makeCommand() packs by argument type and
    // transformValue() copies exactly 16.
    writeValue(makeCommand(SetTime, int32_t(hours), int32_t(minutes), int32_t(seconds), int32_t(hundredths)));
}

bool TimeTranslator::flashing() const
{
    Fields f;
    return fields(f) && f.flashing;
}

void TimeTranslator::setFlashing(bool flashing)
{
    writeValue(makeCommand(SetFlashing, uint8_t(flashing ? 1 : 0)));
}

bool TimeTranslator::isShown() const
{
    Fields f;
    // Asks without logging, so a value of another kind quietly counts as not shown.
    return fields(f, false) && f.shown;
}

void TimeTranslator::setShown(bool shown)
{
    writeValue(makeCommand(SetShown, uint8_t(shown ? 1 : 0)));
}

QString TimeTranslator::fullForm(const Fields& f)
{
    if (!f.shown)
        return QString();
    // The sign belongs to the whole text: one leading minus, then magnitudes. Minus five seconds
    // gives -00:00:05:00.
    const bool negative = f.hours < 0 || f.minutes < 0 || f.seconds < 0 || f.hundredths < 0;
    return (negative ? QStringLiteral("-") : QString()) + twoDigits(absolute(f.hours)) + QLatin1Char(':') +
           twoDigits(absolute(f.minutes)) + QLatin1Char(':') + twoDigits(absolute(f.seconds)) +
           QLatin1Char(':') + twoDigits(absolute(f.hundredths));
}

QString TimeTranslator::string() const
{
    Fields f;
    return fields(f) ? fullForm(f) : QString();
}

QString TimeTranslator::shortString() const
{
    const QString full = string();
    // Cuts off the hundredths with their colon: 01:02:03:04 becomes 01:02:03. A hidden time stays
    // empty.
    return full.isEmpty() ? full : full.left(full.lastIndexOf(QLatin1Char(':')));
}

QString TimeTranslator::shortStringOptionalHour() const
{
    Fields f;
    if (!fields(f) || !f.shown)
        return QString();
    const bool negative = f.hours < 0 || f.minutes < 0 || f.seconds < 0 || f.hundredths < 0;
    QString text = negative ? QStringLiteral("-") : QString();
    // Only a zero hour is left out, and nothing is carried: 0 h 75 min 5 s gives 75:05, 2 h 75 min
    // 5 s gives 02:75:05.
    if (f.hours != 0)
        text += twoDigits(absolute(f.hours)) + QLatin1Char(':');
    return text + twoDigits(absolute(f.minutes)) + QLatin1Char(':') + twoDigits(absolute(f.seconds));
}

QString TimeTranslator::shortStringOptionalHourNormalized() const
{
    Fields f;
    if (!fields(f) || !f.shown)
        return QString();
    const bool negative = f.hours < 0 || f.minutes < 0 || f.seconds < 0 || f.hundredths < 0;
    // Overflow is carried upwards with division truncating toward zero.
    const int64_t s = int64_t(f.seconds) + f.hundredths / 100;
    // Each carry uses the total that already holds the carry from below, so the order from seconds
    // to hours matters. With 0 h 75 min 130 s and 250 hundredths, s is 132, m is 77 and h is 1,
    // which prints 01:17:12.
    const int64_t m = int64_t(f.minutes) + s / 60;
    const int64_t h = int64_t(f.hours) + m / 60;
    QString text = negative ? QStringLiteral("-") : QString();
    if (h != 0)
        text += twoDigits(h < 0 ? -h : h) + QLatin1Char(':');
    // Remainders take the sign of the total, so their magnitudes are printed after the common
    // minus: -90 s gives m = -1 and ss = -30, hence -01:30.
    const int64_t mm = m % 60;
    const int64_t ss = s % 60;
    return text + twoDigits(mm < 0 ? -mm : mm) + QLatin1Char(':') + twoDigits(ss < 0 ? -ss : ss);
}

QString TimeTranslator::hoursString() const
{
    Fields f;
    // A single field carries its own sign, unlike the composed forms: -5 stays -5.
    return fields(f) ? twoDigits(f.hours) : QString();
}

QString TimeTranslator::minutesString() const
{
    Fields f;
    return fields(f) ? twoDigits(f.minutes) : QString();
}

QString TimeTranslator::secondsString() const
{
    Fields f;
    return fields(f) ? twoDigits(f.seconds) : QString();
}

QString TimeTranslator::millisecondsString() const
{
    Fields f;
    return fields(f) ? twoDigits(absolute(f.hundredths)) : QString();
}

float TimeTranslator::seconds() const
{
    Fields f;
    if (!fields(f))
        return 0.0f;
    // Summed in double, so large fields cannot overflow an integer and rounding happens once, in
    // the cast to float. The hundredths are not part of the result.
    return float(double(f.hours) * 3600.0 + double(f.minutes) * 60.0 + double(f.seconds));
}

float TimeTranslator::hundredth() const
{
    Fields f;
    if (!fields(f))
        return 0.0f;
    // The whole time in hundredths: one hour gives 360000. Float holds whole numbers exactly up to
    // 16777216, about 46 hours here.
    return float(double(f.hours) * 360000.0 + double(f.minutes) * 6000.0 + double(f.seconds) * 100.0 +
                 double(f.hundredths));
}

State TimeTranslator::transformValue(const State& current, const State& incoming)
{
    // Relies on the three command tags being consecutive; a tag outside them leaves the value as
    // it is.
    if (incoming.type < SetTime || incoming.type > SetShown)
        return current;
    if (current.type != StateTag::Time || !StateValue::isWellFormed(current) ||
        !StateValue::isWellFormed(incoming))
        return current;
    State result = privateCopy(current);
    uint8_t* p = result.data;
    switch (incoming.type) {
    case SetTime:
        std::memcpy(p, incoming.data, 16);
        // Setting a time also makes it visible, even after setShown(false); the flashing flag is
        // kept.
        p[17] = 1;
        break;
    case SetFlashing:
        p[16] = incoming.data[0];
        break;
    case SetShown:
        p[17] = incoming.data[0];
        break;
    default:
        break;
    }
    return result;
}

void TimeTranslator::notifyStateChanged()
{
    // Sent without comparing old and new values. A change of the shown flag needs timeChanged too,
    // because the composed texts depend on it.
    emit timeChanged();
    emit flashingChanged();
    Translator::notifyStateChanged();
}

void TimeTranslator::toJson(QJsonObject& json, const State&)
{
    json.insert(QStringLiteral("time"), string());
}

// Nothing is read back: the text that toJson() writes is output only.
void TimeTranslator::fromJson(QJsonObject) {}

vey::refptr<TimeTranslator> queryTimeTranslator(const Property* property)
{
    return translatorCast<TimeTranslator>(property);
}

/*
 * Keeps three meter levels in dB inside one property value and accepts them as linear amplitudes.
 * setLevels converts the amplitudes, compares them with the stored levels and sends a single
 * command when one differs; setValue and fromJson go through it as well. transformValue copies the
 * command's floats or the flashing byte into the value, and the getters read them back by offset.
 */
#include "translators/MeterTranslator.h"

#include "core/statetree/StateValue.h"
#include "translators/TranslatorSupport.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

using namespace translators;
namespace Header = ControllerHeader;

namespace {

// Byte offsets of the three floats in the value. The last one ends at byte 36, within the 40 bytes
// isMeter() demands, so reads after that check need no further test.
constexpr int32_t Level = 24;
constexpr int32_t Left = 28;
constexpr int32_t Right = 32;

bool isMeter(const State& v)
{
    return v.type == StateTag::Meter && v.data && v.size >= 40;
}

// Relative equality; infinities and NaN never compare equal, so a silent level always writes.
bool same(float a, float b)
{
    // The tolerance is a hundred-thousandth of the smaller magnitude: -20 and -20.0001 count as
    // equal (10 <= 20), -20 and -20.001 do not (100 > 20). Two zeros are equal.
    return std::fabs(a - b) * 100000.0f <= std::min(std::fabs(a), std::fabs(b));
}

float decibels(float amplitude)
{
    // Amplitude 1 gives 0 dB, 0.5 about -6 dB and 0 minus infinity.
    return 20.0f * std::log10(finiteOrZero(amplitude));
}

} // namespace

MeterTranslator::MeterTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

float MeterTranslator::level(int32_t offset) const
{
    const State v = snapshot();
    return isMeter(v) ? get<float>(v.data, offset) : 0.0f;
}

float MeterTranslator::value() const
{
    return level(Level);
}

float MeterTranslator::leftUnnormalized() const
{
    return level(Left);
}

float MeterTranslator::rightUnnormalized() const
{
    return level(Right);
}

bool MeterTranslator::flashing() const
{
    const State v = snapshot();
    return isMeter(v) && v.data[Header::Flashing] != 0;
}

QString MeterTranslator::valueKind() const
{
    return QStringLiteral("Meter");
}

void MeterTranslator::setLevels(float level, float left, float right)
{
    const State v = snapshot();
    const bool meter = isMeter(v);
    const float stored[3] = {meter ? get<float>(v.data, Level) : 0.0f,
                             meter ? get<float>(v.data, Left) : 0.0f,
                             meter ? get<float>(v.data, Right) : 0.0f};
    const float db[3] = {decibels(level), decibels(left), decibels(right)};
    // One changed level is enough to send all three, since the command carries them together.
    if (same(db[0], stored[0]) && same(db[1], stored[1]) && same(db[2], stored[2]))
        return;
    writeValue(makeCommand(SetLevels, db[0], db[1], db[2]));
}

void MeterTranslator::setValue(float value, unsigned, unsigned)
{
    setLevels(value, value, value);
}

void MeterTranslator::setValueToDefault()
{
    // These zeros are already in dB and bypass decibels(); sent through setLevels they would
    // become minus infinity.
    writeValue(makeCommand(SetLevels, 0.0f, 0.0f, 0.0f));
}

void MeterTranslator::setFlashing(bool flashing)
{
    writeValue(makeCommand(SetFlashing, uint8_t(flashing ? 1 : 0)));
}

State MeterTranslator::transformValue(const State& current, const State& incoming)
{
    // Checking isMeter(current) here is what lets the setters send commands without testing the
    // value's type first.
    if ((incoming.type != SetLevels && incoming.type != SetFlashing) || !isMeter(current) ||
        !StateValue::isWellFormed(incoming))
        return current;
    State result = privateCopy(current);
    if (incoming.type == SetLevels) {
        put<float>(result.data, Level, get<float>(incoming.data, 0));
        put<float>(result.data, Left, get<float>(incoming.data, 4));
        put<float>(result.data, Right, get<float>(incoming.data, 8));
    } else {
        result.data[Header::Flashing] = incoming.data[0];
    }
    return result;
}

void MeterTranslator::notifyStateChanged()
{
    emit valueChanged();
}

void MeterTranslator::toJson(QJsonObject& json, const State& state)
{
    const bool meter = isMeter(state);
    // A stored -51 dB is written as -0.2. A value that is not a meter still gets the three keys,
    // each with 0.
    auto scaled = [&](int32_t offset) {
        return double(meter ? get<float>(state.data, offset) / 255.0f : 0.0f);
    };
    json.insert(QStringLiteral("value"), scaled(Level));
    json.insert(QStringLiteral("leftValue"), scaled(Left));
    json.insert(QStringLiteral("rightValue"), scaled(Right));
}

void MeterTranslator::fromJson(QJsonObject json)
{
    // The stored numbers are levels in dB scaled down, not amplitudes: anything at or below 0
    // reads as silence rather than as the logarithm of a negative number.
    auto amplitude = [&](const char* key) {
        const float x = float(json.value(QLatin1String(key)).toDouble(0.0));
        return x > 0.0f ? x : 0.0f;
    };
    // A missing key counts as amplitude 0, which becomes minus infinity, so such a load always
    // sends a write.
    setLevels(amplitude("value"), amplitude("leftValue"), amplitude("rightValue"));
}

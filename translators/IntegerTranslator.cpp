/*
 * Presents an integer with its bounds, default and stored copy, and turns changes to it into small
 * commands. Getters read fields out of a snapshot, and most setters take a snapshot, compute the
 * new number from it and send a command whose payload transformValue unpacks into a copy of the
 * value. The bounds are enforced on the sending side by clampInto or by wrapping in step;
 * transformValue stores what a command carries. Differences between 32-bit fields are taken in 64
 * bits, because maximum - minimum can exceed the int32_t range.
 */
#include "translators/IntegerTranslator.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateValue.h"
#include "translators/TranslatorSupport.h"
#include "core/util/LoggingCategories.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

using namespace translators;
namespace Layout = IntegerLayout;
namespace Header = ControllerHeader;

namespace {

// The lower bound wins when the range is inverted.
int64_t clampInto(int64_t v, int32_t minimum, int32_t maximum)
{
    // With minimum 10 and maximum 5, a value of 7 first drops to 5 and then rises to 10. The
    // 64-bit input lets callers pass results that lie outside int32_t and narrow them only after
    // clamping.
    return std::max<int64_t>(minimum, std::min<int64_t>(v, maximum));
}

struct Fields
{
    int32_t value, defaultValue, minimum, maximum;
};

Fields fieldsOf(const State& v)
{
    return {get<int32_t>(v.data, Layout::Value), get<int32_t>(v.data, Layout::Default),
            get<int32_t>(v.data, Layout::Minimum), get<int32_t>(v.data, Layout::Maximum)};
}

// The nearest integer to diff * (hi - lo) + lo, in one single-precision fused multiply-add.
int64_t scaled(float diff, int32_t lo, int32_t hi)
{
    // A diff of 0.5 over 0..127 gives 63.5, which lround takes away from zero to 64.
    const float r = std::fma(finiteOrZero(diff), float(int64_t(hi) - int64_t(lo)), float(lo));
    // Written as a negated range test so that NaN would be caught as well as infinity, since
    // lround has no defined result for either. The quarter-of-range substitutes leave step() room
    // to subtract lo and add the value without overflowing int64_t.
    if (!(r > -9.2e18f && r < 9.2e18f))
        return r > 0 ? INT64_MAX / 4 : INT64_MIN / 4;
    return std::lround(r);
}

} // namespace

IntegerTranslator::IntegerTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

// Fills value even when it returns false; checked() relies on that to tell an empty integer from a
// value of another type.
bool IntegerTranslator::current(State& value) const
{
    value = snapshot();
    return value.type == StateTag::Integer && StateValue::isWellFormed(value);
}

bool IntegerTranslator::checked(State& value) const
{
    if (current(value))
        return true;
    // An empty integer value reads as 0 without a message.
    if (value.type != StateTag::Integer || value.size != 0)
        qCDebug(lcTranslator) << "Integer: Wrong Type";
    return false;
}

int IntegerTranslator::getUnnormalized() const
{
    State v;
    return checked(v) ? get<int32_t>(v.data, Layout::Value) : 0;
}

float IntegerTranslator::unnormalized() const
{
    return float(getUnnormalized());
}

float IntegerTranslator::value() const
{
    State v;
    if (!checked(v))
        return 0.0f;
    const Fields f = fieldsOf(v);
    // A value of 15 in 10..20 reads as 5 / 10 = 0.5. Equal bounds would divide by zero, so they
    // read as 0.
    const int64_t range = int64_t(f.maximum) - f.minimum;
    if (range == 0)
        return 0.0f;
    return float(int64_t(f.value) - f.minimum) / float(range);
}

// Uses current() instead of checked(), so reading the default of a value of another type gives 0
// without a log message.
float IntegerTranslator::defaultValue() const
{
    State v;
    return current(v) ? float(get<int32_t>(v.data, Layout::Default)) : 0.0f;
}

int IntegerTranslator::minimum() const
{
    State v;
    return checked(v) ? get<int32_t>(v.data, Layout::Minimum) : 0;
}

int IntegerTranslator::maximum() const
{
    State v;
    return checked(v) ? get<int32_t>(v.data, Layout::Maximum) : 0;
}

QString IntegerTranslator::string() const
{
    return QStringLiteral("%1").arg(qlonglong(getUnnormalized()));
}

QString IntegerTranslator::valueKind() const
{
    return QStringLiteral("IntegerValue");
}

// Writers

void IntegerTranslator::setUnnormalized(int value)
{
    State v;
    if (!checked(v))
        return;
    const Fields f = fieldsOf(v);
    // The three payload fields are change kind, take-over and value, in the order transformValue
    // reads them at offsets 0, 4 and 8.
    writeValue(makeCommand(Set, int32_t(0), int32_t(0), int32_t(clampInto(value, f.minimum, f.maximum))));
}

void IntegerTranslator::setValue(float value, unsigned takeOverType, unsigned changeType)
{
    value = finiteOrZero(value);
    State v;
    if (!checked(v))
        return;
    // An outside position is only reported here and still gets written: 1.5 over 0..10 scales to
    // 15 and is clamped to 10 below. The property is needed just for its path in the message.
    if (value < 0.0f || value > 1.0f) {
        if (vey::refptr<Property> property = stateProperty())
            qCWarning(lcTranslator) << "Invalid value send to:" << property->path() << ", value:" << value;
    }
    const Fields f = fieldsOf(v);
    const int64_t target = scaled(value, f.minimum, f.maximum);
    // The payload has the change type before the take-over type, the reverse of this method's
    // parameter order.
    writeValue(makeCommand(Set, int32_t(changeType), int32_t(takeOverType),
                           int32_t(clampInto(target, f.minimum, f.maximum))));
}

void IntegerTranslator::setRange(int minimumValue, int maximumValue)
{
    State v;
    if (!checked(v))
        return;
    const int32_t value = get<int32_t>(v.data, Layout::Value);
    // SetRange leaves the value alone in transformValue, so a value outside the new bounds needs a
    // Set of its own. Going from 0..10 with value 5 to 20..30 sends Set 20 and then the range; the
    // 20 gets past the old maximum because transformValue does not clamp.
    const int32_t clamped = int32_t(clampInto(value, minimumValue, maximumValue));
    if (clamped != value)
        writeValue(makeCommand(Set, int32_t(0), int32_t(0), clamped));
    writeValue(makeCommand(SetRange, int32_t(minimumValue), int32_t(maximumValue)));
}

void IntegerTranslator::setMinimum(int minimum)
{
    State v;
    if (!checked(v))
        return;
    // Passing the other bound through setRange also brings the value inside when the new minimum
    // lies above it.
    setRange(minimum, get<int32_t>(v.data, Layout::Maximum));
}

void IntegerTranslator::setMaximum(int maximum)
{
    State v;
    if (!checked(v))
        return;
    setRange(get<int32_t>(v.data, Layout::Minimum), maximum);
}

void IntegerTranslator::setString(const QString& text)
{
    bool ok = false;
    // Empty text, text that is not a decimal integer and numbers beyond int all fail the
    // conversion and leave the value as it is.
    const int value = text.toInt(&ok, 10);
    if (ok)
        setUnnormalized(value);
}

void IntegerTranslator::incValue(bool roundRobin, float diff, float rangeMax, float rangeMin)
{
    // The upper bound comes before the lower one in this method's parameters, unlike in decValue,
    // so the two are swapped back for step().
    step(true, roundRobin, diff, rangeMin, rangeMax);
}

void IntegerTranslator::decValue(bool roundRobin, float diff, float rangeMin, float rangeMax)
{
    step(false, roundRobin, diff, rangeMin, rangeMax);
}

void IntegerTranslator::step(bool up, bool roundRobin, float diff, float rangeMin, float rangeMax)
{
    State v;
    if (!checked(v))
        return;
    const Fields f = fieldsOf(v);
    const int32_t lo = saturatingTruncate<int32_t>(rangeMin);
    const int32_t hi = saturatingTruncate<int32_t>(rangeMax);
    // diff is a fraction of rangeMin..rangeMax. Subtracting lo removes the offset that scaled()
    // adds and leaves the distance: 0.1 over 0..50 moves by 5. Zero or negative distances become 1
    // below, so the direction comes from up alone.
    const int64_t scaledStep = scaled(diff, lo, hi) - lo;
    const int64_t move = scaledStep >= 1 ? scaledStep : 1;
    int64_t next = up ? int64_t(f.value) + move : int64_t(f.value) - move;
    // Counts both ends, so 0..9 has 10 positions. It is 0 when the maximum is one below the
    // minimum, and the remainder below must not be taken then.
    const int64_t size = int64_t(f.maximum) - f.minimum + 1;
    // A wrapped step comes back in at the other end: the minimum going up, the maximum going down.
    const int64_t from = up ? f.minimum : f.maximum;
    // In 0..9, stepping up from 8 by 3 gives 0 + 11 % 10 = 1. Stepping down from 0 by 1 gives 9 +
    // (-10 % 10) = 9, and from 5 by 1 gives 9 + (-5 % 10) = 4, because the remainder keeps the
    // sign of the dividend.
    if (roundRobin)
        next = size == 0 ? next : from + (next - from) % size;
    else
        next = clampInto(next, f.minimum, f.maximum);
    // Change kind 1 marks a step up and 2 a step down.
    writeValue(makeCommand(Set, int32_t(up ? 1 : 2), int32_t(0), saturate32(next)));
}

void IntegerTranslator::incValue(float diff, float rangeMax, float rangeMin, bool roundRobin, bool, double)
{
    incValue(roundRobin, diff, rangeMax, rangeMin);
}

void IntegerTranslator::decValue(float diff, float rangeMin, float rangeMax, bool roundRobin, bool, double)
{
    decValue(roundRobin, diff, rangeMin, rangeMax);
}

void IntegerTranslator::setValueToDefault()
{
    State v;
    if (!checked(v))
        return;
    writeValue(makeCommand(Set, int32_t(3), int32_t(0), get<int32_t>(v.data, Layout::Default)));
}

void IntegerTranslator::storeState()
{
    State v;
    if (!checked(v))
        return;
    // The value travels in the command, so what gets stored is the value seen in this snapshot,
    // even if another write lands first.
    writeValue(makeCommand(Store, get<int32_t>(v.data, Layout::Value)));
}

void IntegerTranslator::restoreState()
{
    // No snapshot is needed, since transformValue takes the number from the stored field of the
    // value it is applied to, and returns a value of another type unchanged.
    writeValue(StateValue::makeEmpty(Restore));
}

void IntegerTranslator::setFlashing(bool flashing)
{
    writeValue(makeCommand(SetFlashing, uint8_t(flashing ? 1 : 0)));
}

void IntegerTranslator::setEditable(bool editable)
{
    writeValue(makeCommand(SetEditable, uint8_t(editable ? 1 : 0)));
}

// Commands

State IntegerTranslator::transformValue(const State& current, const State& incoming)
{
    // 1017 lies inside the command range but is not a member of Command.
    if (incoming.type < Set || incoming.type > SetEditable || incoming.type == 1017)
        return current;
    // The reads and writes below use fixed offsets without length checks of their own, so both
    // values must be well formed before any case runs.
    if (current.type != StateTag::Integer || !StateValue::isWellFormed(current) ||
        !StateValue::isWellFormed(incoming))
        return current;
    // A State refers to its bytes by pointer, so edits go through the copy's data and leave the
    // block behind current as it was.
    State result = privateCopy(current);
    uint8_t* p = result.data;
    const uint8_t* in = incoming.data;
    switch (incoming.type) {
    case Set:
        put<int32_t>(p, Header::ChangeKind, get<int32_t>(in, 0));
        put<int32_t>(p, Header::TakeOver, get<int32_t>(in, 4));
        put<int32_t>(p, Layout::Value, get<int32_t>(in, 8));
        break;
    case SetRange:
        put<int32_t>(p, Layout::Minimum, get<int32_t>(in, 0));
        put<int32_t>(p, Layout::Maximum, get<int32_t>(in, 4));
        put<int32_t>(p, Header::ChangeKind, 0);
        put<int32_t>(p, Header::TakeOver, 0);
        break;
    case Store:
        put<int32_t>(p, Layout::Stored, get<int32_t>(in, 0));
        put<int32_t>(p, Header::ChangeKind, 5);
        break;
    case Restore:
        // Both offsets refer to the copy itself: the stored number replaces the value and stays
        // stored, so a second Restore gives the same result.
        put<int32_t>(p, Layout::Value, get<int32_t>(p, Layout::Stored));
        put<int32_t>(p, Header::ChangeKind, 0);
        put<int32_t>(p, Header::TakeOver, 0);
        break;
    case SetFlashing:
        applyFlashing(p, in);
        break;
    case SetEditable:
        applyEditable(p, in);
        break;
    default:
        break;
    }
    return result;
}

void IntegerTranslator::notifyStateChanged()
{
    // Nothing here tells which field changed, so each property's signal is emitted on every
    // change.
    emit valueChanged();
    emit defaultValueChanged();
    emit minimumChanged();
    emit maximumChanged();
    emit flashingChanged();
    emit editableChanged();
    emit stringChanged();
    Translator::notifyStateChanged();
}

void IntegerTranslator::toJson(QJsonObject& json, const State& state)
{
    int32_t value = 0;
    if (state.type == StateTag::Integer && StateValue::isWellFormed(state))
        value = get<int32_t>(state.data, Layout::Value);
    else if (state.type != StateTag::Integer || state.size != 0)
        qCDebug(lcTranslator) << "Integer: Wrong Type";
    json.insert(QStringLiteral("value"), value);
}

void IntegerTranslator::fromJson(QJsonObject json)
{
    // A missing or non-numeric "value" reads as 0 and is then clamped, so a range of 1..8 ends up
    // at 1.
    setUnnormalized(saturatingTruncate<int32_t>(json.value(QStringLiteral("value")).toDouble(0.0)));
}

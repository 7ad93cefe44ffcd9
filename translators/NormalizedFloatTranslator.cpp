/*
 * Keeps a continuous control as one packed record holding a position in 0..1, its range, curve,
 * grid and print format, and turns that position into display numbers and text. Getters take a
 * snapshot and return 0, false or an empty text when the record is not accepted. Setters change
 * nothing themselves: they pack a command and hand it to writeValue, and transformValue works out
 * the new record from the current one and that command. Value, Soft, PickedUp and TakeOver
 * together hold the soft-takeover state, so a command that touches one of them affects how the
 * next hardware move is treated.
 */
#include "translators/NormalizedFloatTranslator.h"

#include "core/statetree/StateValue.h"
#include "translators/NormalizedFloatCurves.h"
#include "translators/TranslatorSupport.h"
#include "core/util/LoggingCategories.h"

#include <QJsonValue>

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace translators;
namespace Layout = NormalizedFloatLayout;
namespace Header = ControllerHeader;

namespace {

// Largest jump in position, exclusive, at which a new hardware source grabs the value at once.
// With the value at 0.50, a control at 0.53 catches it and one at 0.70 does not.
constexpr float CatchDistance = 0.05f;

float fieldFloat(const State& record, int32_t offset)
{
    return get<float>(record.data, offset);
}

// The zero window: a display value this close to 0 prints as 0, never as -0.0.
float zeroWindow(float range)
{
    // A range of 24 gives a window of 0.0095, a range of 1 the narrower 0.00095, so small ranges
    // keep their fine values.
    return range > 2.0f ? 0.0095f : 0.00095f;
}

// The window applies only when the range reaches below 0. With a minimum of 0 or more, a small
// number such as 0.004 is left to the format. Both edges are exclusive, and a NaN is outside.
bool insideWindow(float minimum, float c, float range)
{
    const float t = zeroWindow(range);
    return minimum < 0.0f && -t < c && c < t;
}

// The format field up to its NUL (it always has one in an accepted record).
QByteArray formatBytes(const State& record)
{
    // strnlen stops at the field size, so the scan stays inside the field even without a NUL.
    const char* f = reinterpret_cast<const char*>(record.data + Layout::Format);
    return QByteArray(f, int(strnlen(f, Layout::FormatSize)));
}

} // namespace

NormalizedFloatTranslator::NormalizedFloatTranslator(const vey::WeakRef<Property>& property)
    : Translator(property)
{
}

bool NormalizedFloatTranslator::acceptsValue(const State& value) const
{
    return value.type == StateTag::NormalizedFloat && StateValue::isWellFormed(value);
}

// The snapshot is stored in value even when the result is false, so callers must test the result
// before reading fields. Callers needing several fields take one snapshot and read all of them
// from it, which keeps range, curve and position consistent with each other.
bool NormalizedFloatTranslator::current(State& value) const
{
    value = snapshot();
    return acceptsValue(value);
}

float NormalizedFloatTranslator::currentFloat(int32_t offset) const
{
    State v;
    return current(v) ? fieldFloat(v, offset) : 0.0f;
}

float NormalizedFloatTranslator::value() const
{
    return currentFloat(Layout::Value);
}

float NormalizedFloatTranslator::defaultValue() const
{
    return currentFloat(Layout::Default);
}

float NormalizedFloatTranslator::softValue() const
{
    return currentFloat(Layout::Soft);
}

bool NormalizedFloatTranslator::showSoft() const
{
    State v;
    return current(v) && v.data[Header::ShowSoft] != 0;
}

int NormalizedFloatTranslator::lastTakeOverType() const
{
    State v;
    return current(v) ? get<int32_t>(v.data, Header::TakeOver) : 0;
}

float NormalizedFloatTranslator::minimum() const
{
    return currentFloat(Layout::Minimum);
}

float NormalizedFloatTranslator::maximum() const
{
    return currentFloat(Layout::Maximum);
}

float NormalizedFloatTranslator::grid() const
{
    return currentFloat(Layout::Grid);
}

double NormalizedFloatTranslator::timestamp() const
{
    State v;
    return current(v) ? get<double>(v.data, Header::TimeStamp) : 0.0;
}

QString NormalizedFloatTranslator::format() const
{
    State v;
    return current(v) ? QString::fromLatin1(formatBytes(v)) : QString();
}

QString NormalizedFloatTranslator::valueKind() const
{
    return QStringLiteral("ContinuousValue");
}

float NormalizedFloatTranslator::unnormalized() const
{
    State v;
    return current(v) ? unnormalize(v, fieldFloat(v, Layout::Value)) : 0.0f;
}

// Rounds to the record's grid after applying the curve, so the result can differ slightly from the
// exact display number of n. The guard checks only for data and size, not the tag, and gives 0 for
// a short record.
float NormalizedFloatTranslator::unnormalize(const State& record, float n) const
{
    if (!record.data || record.size < Layout::Size)
        return 0.0f;
    const float x = NormalizedFloatCurve::unnormalize(get<int32_t>(record.data, Layout::Curve), n,
                                                      fieldFloat(record, Layout::Minimum),
                                                      fieldFloat(record, Layout::Maximum));
    return NormalizedFloatCurve::snapToGrid(x, fieldFloat(record, Layout::Grid));
}

// Overridable counterpart of curveNormalize. SetRange in transformValue calls the static function
// directly, so an override of this method does not affect that command.
float NormalizedFloatTranslator::normalize(const State& record, float x) const
{
    return curveNormalize(record, x);
}

float NormalizedFloatTranslator::curveNormalize(const State& record, float x)
{
    if (!record.data || record.size < Layout::Size)
        return 0.0f;
    return NormalizedFloatCurve::normalize(get<int32_t>(record.data, Layout::Curve), x,
                                           fieldFloat(record, Layout::Minimum),
                                           fieldFloat(record, Layout::Maximum));
}

// A linear range of -12..12 gives 0.5. When 0 lies outside the range, the result is the nearer
// end, for example 0 for a range of 5..10.
float NormalizedFloatTranslator::zeroValue() const
{
    State v;
    return current(v) ? clampUnit(normalize(v, 0.0f)) : 0.0f;
}

QString NormalizedFloatTranslator::string() const
{
    State v;
    return current(v) ? textOf(v) : QString();
}

// Each curve either returns its own text or breaks out to the common path at the end, which prints
// the display number with the record's format. Ratio and BipolarSquare ignore that format, and
// Logarithmic uses it only when it is not empty.
QString NormalizedFloatTranslator::textOf(const State& record) const
{
    using namespace NormalizedFloatCurve;
    if (!record.data || record.size < Layout::Size)
        return QString();
    const float n = fieldFloat(record, Layout::Value);
    const float minimum = fieldFloat(record, Layout::Minimum);
    const float maximum = fieldFloat(record, Layout::Maximum);
    const QByteArray format = formatBytes(record);

    switch (get<int32_t>(record.data, Layout::Curve)) {
    case Ratio:
        if (insideWindow(minimum, n, maximum - minimum))
            return formatNumber("%.0f:100", 50.0);
        // The larger side is held at 100 and the other shrinks to 50 at the ends: 0.75 gives
        // "100:75", 0.25 gives "75:100", and 0.5 gives "100:100" through the last return.
        if (n > 0.5f)
            return formatNumber("100:%.0f", double(150.0f - 100.0f * n));
        return formatNumber("%.0f:100", double(100.0f * n + 50.0f));
    case BipolarSquare: {
        const float c = unnormalize(record, n);
        if (insideWindow(minimum, c, maximum - minimum))
            return formatNumber("%.0f ms", 0.0);
        // The switch to seconds sits at 999.5 because "%.0f" would already round a larger number
        // to "1000 ms". 1500 prints as "1.50 s". Negative times are below the threshold, so -1500
        // stays "-1500 ms".
        if (c < 999.5f)
            return formatNumber("%.0f ms", double(c));
        return formatNumber("%.2f s", double(c * 0.001f));
    }
    case Logarithmic: {
        float c = unnormalize(record, n);
        const char* f = format.constData();
        if (format.isEmpty()) {
            // Only a finite positive number can be brought into 1..999 by factors of 1000.
            if (std::isfinite(c) && c > 0.0f) {
                // Zero, negative numbers and infinity would never leave these loops, hence the
                // test before them. 0.25 becomes 250 and 1500 becomes 1.5; the factor is not shown
                // in the text. The threshold is 0.9995 rather than 1 so that 0.9996 prints as
                // "1.00" and not as "1000".
                while (c < 0.9995f)
                    c *= 1000.0f;
                while (c > 999.5f)
                    c *= 0.001f;
                // Keeps about three significant digits: 1.5 prints "1.50", 20 prints "20.0", 250
                // prints "250". The limits lie just below 10 and 100, so a number that rounds up
                // to them already uses the shorter format.
                f = c < 9.995f ? "%.2f" : (c < 99.95f ? "%.1f" : "%.0f");
            } else {
                f = "%.2f";
            }
        }
        if (insideWindow(minimum, c, maximum - minimum))
            c = 0.0f;
        return formatNumber(f, double(c));
    }
    case ExponentialGain:
    case FaderGain: {
        const float c = unnormalize(record, n);
        // The curve gives a linear gain while minimum is in dB, so minimum is converted first: -60
        // becomes 0.001. Taking the larger of the two keeps log10 away from 0, and silence prints
        // as the minimum instead of minus infinity.
        const float floor = std::pow(10.0f, minimum * 0.05f);
        float d = 20.0f * std::log10(std::max(c, floor));
        if (insideWindow(minimum, d, maximum - minimum))
            d = 0.0f;
        return formatNumber(format.constData(), double(d));
    }
    case RelativeDecibel:
        // The bottom of the travel has no finite level, so it gets a fixed text and bypasses the
        // format.
        if (n < 0.0001f)
            return QStringLiteral("-inf");
        break;
    default:
        break;
    }
    float c = unnormalize(record, n);
    const float m = unnormalize(record, minimum);
    const float top = unnormalize(record, maximum);
    if (insideWindow(m, c, top - m))
        c = 0.0f;
    return formatNumber(format.constData(), double(c));
}

// On text that is no number, the signal makes a bound input field read the unchanged value again
// and drop what was typed.
void NormalizedFloatTranslator::setString(const QString& text)
{
    double number = 0.0;
    if (NormalizedFloatCurve::parseNumber(text, number))
        setUnnormalized(float(number), 0);
    else
        emit stringChanged();
}

// Setters

void NormalizedFloatTranslator::setValue(float value, unsigned takeOverType, unsigned changeType)
{
    State v;
    if (!current(v))
        return;
    float n = clampUnit(value);
    // The round trip through the display number applies the grid. On a linear range of 0..10 with
    // grid 1, 0.34 becomes 3.4, then 3, then 0.3.
    if (fieldFloat(v, Layout::Grid) > 0.0f)
        n = normalize(v, unnormalize(v, n));
    // The casts fix the payload layout that transformValue reads back by offset: change type at 0,
    // takeover source at 4, position at 8, timestamp at 12. Changing a type or the order here
    // needs the same change there and in the other callers that send Set.
    writeValue(makeCommand(Set, int32_t(changeType), uint32_t(takeOverType), n, 0.0));
}

void NormalizedFloatTranslator::setUnnormalized(float x)
{
    setUnnormalized(x, 0);
}

void NormalizedFloatTranslator::setUnnormalized(float x, unsigned changeType)
{
    State v;
    if (!current(v))
        return;
    // Rounding must come before normalizing, since normalize knows nothing of the grid.
    x = NormalizedFloatCurve::snapToGrid(finiteOrZero(x), fieldFloat(v, Layout::Grid));
    writeValue(makeCommand(Set, int32_t(changeType), uint32_t(0), normalize(v, x), 0.0));
}

void NormalizedFloatTranslator::setValueToDefault()
{
    State v;
    if (!current(v))
        return;
    // The default is read now and sent as an ordinary direct Set with change kind 3, so the usual
    // takeover rules for source 0 apply. It is not rounded to the grid.
    writeValue(makeCommand(Set, int32_t(3), uint32_t(0), fieldFloat(v, Layout::Default), 0.0));
}

void NormalizedFloatTranslator::setDefaultValue(float value)
{
    writeValue(makeCommand(SetDefault, clampUnit(value)));
}

void NormalizedFloatTranslator::setSoftValue(float value)
{
    writeValue(makeCommand(SetSoft, clampUnit(value)));
}

void NormalizedFloatTranslator::inc(float delta)
{
    // Step is relative and added when the command is applied, so several calls in a row add up.
    // incValue instead sends an absolute position computed from the snapshot.
    writeValue(makeCommand(Step, finiteOrZero(delta)));
}

void NormalizedFloatTranslator::dec(float delta)
{
    writeValue(makeCommand(Step, -finiteOrZero(delta)));
}

void NormalizedFloatTranslator::storeState()
{
    State v;
    if (!current(v))
        return;
    writeValue(makeCommand(Store, fieldFloat(v, Layout::Value)));
}

void NormalizedFloatTranslator::restoreState()
{
    writeValue(StateValue::makeEmpty(Restore));
}

void NormalizedFloatTranslator::setMinimum(float minimum)
{
    State v;
    if (!current(v))
        return;
    // SetRange carries both ends, so the one that stays is read from the current record.
    writeValue(makeCommand(SetRange, finiteOrZero(minimum), fieldFloat(v, Layout::Maximum)));
}

void NormalizedFloatTranslator::setMaximum(float maximum)
{
    State v;
    if (!current(v))
        return;
    writeValue(makeCommand(SetRange, fieldFloat(v, Layout::Minimum), finiteOrZero(maximum)));
}

void NormalizedFloatTranslator::setRange(float minimum, float maximum)
{
    writeValue(makeCommand(SetRange, finiteOrZero(minimum), finiteOrZero(maximum)));
}

void NormalizedFloatTranslator::setGrid(float grid)
{
    // A grid that is not finite becomes 0, which switches rounding off.
    writeValue(makeCommand(SetGrid, finiteOrZero(grid)));
}

void NormalizedFloatTranslator::setFlashing(bool flashing)
{
    writeValue(makeCommand(SetFlashing, uint8_t(flashing ? 1 : 0)));
}

void NormalizedFloatTranslator::setEditable(bool editable)
{
    writeValue(makeCommand(SetEditable, uint8_t(editable ? 1 : 0)));
}

void NormalizedFloatTranslator::setShowSoft(bool showSoft)
{
    writeValue(makeCommand(SetShowSoft, uint8_t(showSoft ? 1 : 0)));
}

void NormalizedFloatTranslator::takeOver()
{
    writeValue(StateValue::makeEmpty(TakeOver));
}

void NormalizedFloatTranslator::releaseTakeOver()
{
    writeValue(StateValue::makeEmpty(ReleaseTakeOver));
}

void NormalizedFloatTranslator::resetNonValueRelated()
{
    writeValue(StateValue::makeEmpty(ResetNonValueRelated));
}

void NormalizedFloatTranslator::setFormat(const QString& format)
{
    const QByteArray utf8 = format.toUtf8();
    // The comparison is in UTF-8 bytes, not characters, and leaves one byte for the closing NUL.
    if (utf8.size() >= Layout::FormatSize) {
        qCWarning(lcTranslator).noquote().nospace() << "Error: Format string to long ( " << format << " )";
        return;
    }
    // Starting from zeros ends the text with a NUL and clears the rest of the field, so nothing of
    // a longer earlier format remains once the whole field is copied.
    uint8_t field[Layout::FormatSize] = {};
    std::memcpy(field, utf8.constData(), size_t(utf8.size()));
    writeValue(makeByteCommand(SetFormat, field, Layout::FormatSize));
}

void NormalizedFloatTranslator::incValue(float diff, float limit, float, bool, bool unNormalized,
                                         double timestamp)
{
    step(true, diff, limit, unNormalized, timestamp);
}

void NormalizedFloatTranslator::decValue(float diff, float limit, float, bool, bool unNormalized,
                                         double timestamp)
{
    step(false, diff, limit, unNormalized, timestamp);
}

// Shared by both directions, with diff negated for down. The limit is a position in 0..1 even when
// diff is in display units, because it is applied after normalizing.
void NormalizedFloatTranslator::step(bool up, float diff, float limit, bool unNormalized, double timestamp)
{
    State v;
    if (!current(v))
        return;
    diff = finiteOrZero(diff);
    if (!up)
        diff = -diff;
    // The limit is a ceiling going up and a floor going down.
    auto bound = [up, limit](float n) { return up ? std::min(n, limit) : std::max(n, limit); };
    const int32_t kind = up ? 1 : 2;
    const float value = fieldFloat(v, Layout::Value);
    if (get<int32_t>(v.data, Layout::Curve) != NormalizedFloatCurve::Linear) {
        // On a curved scale diff is added to the position itself, so equal steps move the control
        // equally far but change the display number by varying amounts.
        writeValue(makeCommand(Set, kind, uint32_t(0), clampUnit(bound(value + diff)), 0.0));
        return;
    }
    const float d = unnormalize(v, value);
    // A normalized diff is scaled to display units here. For -12..12 at 0.5 with grid 1, a diff of
    // 0.1 means 2.4, the sum 2.4 rounds to 2, and the position becomes 14/24, about 0.583. A diff
    // under half a grid step rounds back to where it was.
    if (!unNormalized)
        diff *= fieldFloat(v, Layout::Maximum) - fieldFloat(v, Layout::Minimum);
    const float x = NormalizedFloatCurve::snapToGrid(d + diff, fieldFloat(v, Layout::Grid));
    writeValue(makeCommand(Set, kind, uint32_t(0), bound(normalize(v, x)), finiteOrZero(timestamp)));
}

// Commands

State NormalizedFloatTranslator::transformValue(const State& current, const State& incoming)
{
    // The range test relies on the command numbers being consecutive from Set to SetGrid; a new
    // command must stay inside it or extend it. An unknown command, an unaccepted record or a
    // malformed payload leaves the record as it was.
    if (incoming.type < Set || incoming.type > SetGrid)
        return current;
    if (!acceptsValue(current) || !StateValue::isWellFormed(incoming))
        return current;
    State result = privateCopy(current);
    uint8_t* p = result.data;
    const uint8_t* in = incoming.data;
    auto setKind = [p](int32_t kind) { put<int32_t>(p, Header::ChangeKind, kind); };
    // Clearing the source to 0 makes the next message from a hardware control count as a new
    // source, so it has to pass the CatchDistance test again.
    auto setTakeOver = [p](int32_t t) { put<int32_t>(p, Header::TakeOver, t); };

    switch (incoming.type) {
    case Set: {
        const int32_t changeType = get<int32_t>(in, 0);
        const uint32_t raw = get<uint32_t>(in, 4);
        const float v = finiteOrZero(get<float>(in, 8));
        const double stamp = get<double>(in, 12);
        const bool force = (raw & ForceTakeOver) != 0;
        // The force flag is removed before the source is stored. Otherwise the same control's next
        // unforced message would compare as a different source.
        const int32_t t = int32_t(raw & ~uint32_t(ForceTakeOver));
        const int32_t previous = get<int32_t>(p, Header::TakeOver);
        const float x = get<float>(p, Layout::Value);
        const float soft = get<float>(p, Layout::Soft);
        const bool pickedUp = p[Header::PickedUp] != 0;
        // Brings value and control position together and marks them as joined, without checking
        // the distance.
        auto catchAt = [&](float value, bool showSoft) {
            put<float>(p, Layout::Value, value);
            put<float>(p, Layout::Soft, value);
            p[Header::PickedUp] = 1;
            p[Header::ShowSoft] = showSoft ? 1 : 0;
        };
        if (t == 0) {
            // Source 0 sets the value directly. After a hardware source, Soft keeps that control's
            // last position; otherwise it follows the value while picked up.
            put<float>(p, Layout::Value, v);
            // A direct set after a hardware source: that control has to catch the value again.
            if (previous > 1)
                p[Header::PickedUp] = 0;
            else if (pickedUp)
                put<float>(p, Layout::Soft, v);
        } else if (t == 1) {
            catchAt(v, true);
        } else if (t < 0) {
            // A negative source leaves the value alone and moves only the soft position, and that
            // only while picked up.
            if (pickedUp)
                put<float>(p, Layout::Soft, v);
        } else if (force) {
            catchAt(v, true);
        } else if (previous != t) {
            // First message of another hardware source: whatever was picked up before no longer
            // counts, and only the distance decides.
            p[Header::PickedUp] = 0;
            if (double(std::fabs(v - x)) < double(CatchDistance)) {
                put<float>(p, Layout::Value, v);
                p[Header::PickedUp] = 1;
                p[Header::ShowSoft] = 0;
            } else {
                p[Header::ShowSoft] = 1;
            }
            // Stored in both cases, as the next message needs it as the starting point for the
            // crossing test.
            put<float>(p, Layout::Soft, v);
        } else if (pickedUp) {
            put<float>(p, Layout::Value, v);
            p[Header::ShowSoft] = 1;
            put<float>(p, Layout::Soft, v);
        } else {
            // Caught when the control's move from its last position reaches or crosses the value.
            const bool caught = x < v ? soft <= x : soft >= x;
            if (caught) {
                put<float>(p, Layout::Value, v);
                p[Header::PickedUp] = 1;
            }
            put<float>(p, Layout::Soft, v);
        }
        // A change type of -1 keeps the kind recorded by the previous change.
        if (changeType != -1)
            setKind(changeType);
        setTakeOver(t);
        put<double>(p, Header::TimeStamp, stamp);
        break;
    }
    case SetDefault:
        put<float>(p, Layout::Default, finiteOrZero(get<float>(in, 0)));
        setKind(3);
        setTakeOver(0);
        break;
    case Store:
        put<float>(p, Layout::Stored, finiteOrZero(get<float>(in, 0)));
        setKind(5);
        break;
    case Restore:
        // Only the position comes back; range, grid, Soft and PickedUp stay as they are.
        put<float>(p, Layout::Value, get<float>(p, Layout::Stored));
        setKind(0);
        setTakeOver(0);
        break;
    case SetFlashing:
        applyFlashing(p, in);
        break;
    case SetEditable:
        applyEditable(p, in);
        break;
    case SetShowSoft:
        applyShowSoft(p, in);
        break;
    case SetRange: {
        // The display value stays where it was; its position moves with the new range.
        const float display = unnormalize(current, get<float>(current.data, Layout::Value));
        // Both new ends must be in the record before curveNormalize reads them from it. A linear
        // 0..10 at 0.5 shows 5; with 0..20 the position becomes 0.25. If the new range no longer
        // contains the display value, the position ends up at the nearer end.
        put<float>(p, Layout::Minimum, finiteOrZero(get<float>(in, 0)));
        put<float>(p, Layout::Maximum, finiteOrZero(get<float>(in, 4)));
        put<float>(p, Layout::Value, curveNormalize(result, display));
        setKind(0);
        setTakeOver(0);
        break;
    }
    case Step: {
        const float amount = finiteOrZero(get<float>(in, 0));
        // The sum is clamped but not rounded to the grid.
        put<float>(p, Layout::Value, clampUnit(get<float>(p, Layout::Value) + amount));
        setKind(amount > 0.0f ? 1 : 2);
        setTakeOver(0);
        break;
    }
    case TakeOver:
        setKind(6);
        setTakeOver(0);
        p[Header::PickedUp] = 1;
        p[Header::ShowSoft] = 0;
        break;
    case ReleaseTakeOver:
        setKind(6);
        // The source number is kept, so the same control goes on to the crossing test rather than
        // the distance test.
        p[Header::PickedUp] = 0;
        break;
    case ResetNonValueRelated:
        setKind(0);
        setTakeOver(0);
        p[Header::PickedUp] = 1;
        p[Header::ShowSoft] = 0;
        break;
    case SetFormat:
        std::memcpy(p + Layout::Format, in, Layout::FormatSize);
        // Forces the terminator regardless of the payload, which keeps the accepted record's
        // format field a valid C string.
        p[Layout::Format + Layout::FormatSize - 1] = 0;
        setKind(0);
        break;
    case SetSoft:
        put<float>(p, Layout::Soft, finiteOrZero(get<float>(in, 0)));
        // Moving the soft position separately breaks the pickup; the same source then has to cross
        // the value starting from here.
        p[Header::PickedUp] = 0;
        setKind(6);
        break;
    case SetGrid: {
        const float grid = finiteOrZero(get<float>(in, 0));
        const float old = get<float>(p, Layout::Grid);
        put<float>(p, Layout::Grid, grid);
        // The grid has to be stored first, because unnormalize rounds with the grid found in
        // result. Switching the grid off or sending the same one again leaves the position
        // untouched.
        if (grid != old && grid > 0.0f)
            put<float>(p, Layout::Value,
                       normalize(result, unnormalize(result, get<float>(p, Layout::Value))));
        break;
    }
    default:
        break;
    }
    return result;
}

// Compares only the change type and takeover source in the first 8 bytes. Two Set commands that
// differ just in position or timestamp therefore count as the same, while relative commands such
// as Step do not, even when identical.
bool NormalizedFloatTranslator::isSameCommand(const State& a, const State& b) const
{
    const uint8_t* pa = a.bytes(0, 8);
    const uint8_t* pb = b.bytes(0, 8);
    return a.type == Set && b.type == Set && pa && pb && std::memcmp(pa, pb, 8) == 0;
}

// All signals go out on every change without comparing old and new values, so slots must tolerate
// notifications for properties that did not change.
void NormalizedFloatTranslator::notifyStateChanged()
{
    emit valueChanged();
    emit stringChanged();
    emit softValueChanged();
    emit flashChanged();
    emit editableChanged();
    emit showSoftChanged();
    emit minimumChanged();
    emit maximumChanged();
    emit defaultValueChanged();
    emit formatChanged();
    emit gridChanged();
    Translator::notifyStateChanged();
}

void NormalizedFloatTranslator::toJson(QJsonObject& json, const State& state)
{
    if (!acceptsValue(state))
        return;
    double display = double(unnormalize(state, get<float>(state.data, Layout::Value)));
    // JSON has no infinity: a silent gain (-inf dB) is kept as the lowest number instead of
    // coming back as 0 dB.
    if (std::isinf(display))
        display = display < 0 ? -double(FLT_MAX) : double(FLT_MAX);
    // The display number is saved, not the position, so it is read back against whatever range the
    // record has then.
    json.insert(QStringLiteral("value"), display);
}

void NormalizedFloatTranslator::fromJson(QJsonObject json)
{
    const float x = float(json.value(QStringLiteral("value")).toDouble(0.0));
    // A missing or non-numeric entry reads as 0. Skipping an equal value matters because even a
    // Set that changes nothing clears the takeover source.
    if (std::fabs(x - unnormalized()) >= 1.1920929e-7f)
        setUnnormalized(x, 0);
}

/*
 * Turns controller calls into command values and applies them to a record made of the common
 * header and one float, the latest movement. The setters only pack a command and hand it to
 * writeValue; transformValue is where the record changes, so the packing order in a setter and the
 * offsets read there must stay in step. Reads take a snapshot and fall back to zero or empty text
 * when it isn't a complete record.
 */
#include "translators/DeltaActionTranslator.h"

#include "core/statetree/StateValue.h"
#include "translators/TranslatorSupport.h"

using namespace translators;
namespace Header = ControllerHeader;

namespace {
// Offset of the float, right behind the 24-byte header.
constexpr int32_t Value = 24;
}

DeltaActionTranslator::DeltaActionTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

// The header reads inherited from ExternalControllerTranslator go through this too, so they need
// no override here.
bool DeltaActionTranslator::current(State& value) const
{
    value = snapshot();
    return value.type == StateTag::DeltaAction && StateValue::isWellFormed(value);
}

float DeltaActionTranslator::value() const
{
    State v;
    return current(v) ? get<float>(v.data, Value) : 0.0f;
}

QString DeltaActionTranslator::valueKind() const
{
    return QStringLiteral("ContinuousValue");
}

QString DeltaActionTranslator::string() const
{
    State v;
    return current(v) ? QString::number(double(get<float>(v.data, Value)), 'g', 6) : QString();
}

double DeltaActionTranslator::timestamp() const
{
    State v;
    return current(v) ? get<double>(v.data, Header::TimeStamp) : 0.0;
}

void DeltaActionTranslator::setValue(float value, unsigned takeOverType, unsigned changeType)
{
    // The change type is packed before the take-over type, the reverse of the parameters:
    // transformValue reads them at 0 and 4, and the value at 8.
    writeValue(makeCommand(Set, int32_t(changeType), int32_t(takeOverType), finiteOrZero(value)));
}

// The step is packed at 0, the limit at 4 and the time at 8. The limit travels along, but
// transformValue doesn't use it: a movement has no range.
void DeltaActionTranslator::incValue(float diff, float limit, float, bool, bool, double timestamp)
{
    writeValue(makeCommand(StepUp, finiteOrZero(diff), limit, timestamp));
}

void DeltaActionTranslator::decValue(float diff, float limit, float, bool, bool, double timestamp)
{
    // The sign carries the direction: a diff of 0.25 is stored as -0.25.
    writeValue(makeCommand(StepDown, -finiteOrZero(diff), limit, timestamp));
}

void DeltaActionTranslator::setValueToDefault()
{
    writeValue(makeCommand(Set, int32_t(3), int32_t(0), 0.0f));
}

void DeltaActionTranslator::restoreState()
{
    writeValue(StateValue::makeEmpty(Restore));
}

void DeltaActionTranslator::resetNonValueRelated()
{
    writeValue(StateValue::makeEmpty(ResetNonValueRelated));
}

void DeltaActionTranslator::setFlashing(bool flashing)
{
    writeValue(makeCommand(SetFlashing, uint8_t(flashing ? 1 : 0)));
}

void DeltaActionTranslator::setEditable(bool editable)
{
    writeValue(makeCommand(SetEditable, uint8_t(editable ? 1 : 0)));
}

void DeltaActionTranslator::setShowSoft(bool showSoft)
{
    writeValue(makeCommand(SetShowSoft, uint8_t(showSoft ? 1 : 0)));
}

State DeltaActionTranslator::transformValue(const State& current, const State& incoming)
{
    // The range test relies on the command numbers being contiguous; a new command outside it
    // would be ignored.
    if (incoming.type < Set || incoming.type > ResetNonValueRelated)
        return current;
    // Both records are checked before the fixed offsets below are read or written.
    if (current.type != StateTag::DeltaAction || !StateValue::isWellFormed(current) ||
        !StateValue::isWellFormed(incoming))
        return current;
    State result = privateCopy(current);
    uint8_t* p = result.data;
    const uint8_t* in = incoming.data;
    auto setKind = [p](int32_t kind) { put<int32_t>(p, Header::ChangeKind, kind); };
    switch (incoming.type) {
    case Set:
        put<float>(p, Value, finiteOrZero(get<float>(in, 8)));
        setKind(get<int32_t>(in, 0));
        put<int32_t>(p, Header::TakeOver, get<int32_t>(in, 4));
        break;
    case StepUp:
    case StepDown: {
        const float delta = finiteOrZero(get<float>(in, 0));
        put<float>(p, Value, delta);
        put<int32_t>(p, Header::TakeOver, 0);
        put<double>(p, Header::TimeStamp, get<double>(in, 8));
        // The kind follows the sign, not the command: stepping down by -0.5 stores 0.5 and kind 1.
        // A step of 0 gets kind 2.
        setKind(delta > 0.0f ? 1 : 2);
        break;
    }
    case SetFlashing:
        applyFlashing(p, in);
        break;
    case SetEditable:
        applyEditable(p, in);
        break;
    case SetShowSoft:
        applyShowSoft(p, in);
        break;
    // Nothing was stored to go back to, so restoring means no movement: the float and the change
    // kind become 0, the flags stay.
    case Restore:
        setKind(0);
        put<int32_t>(p, Header::TakeOver, 0);
        put<float>(p, Value, 0.0f);
        break;
    case TakeOver:
        setKind(6);
        put<int32_t>(p, Header::TakeOver, 0);
        p[Header::PickedUp] = 1;
        p[Header::ShowSoft] = 0;
        break;
    // Leaves the movement, its time and the flashing flag as they are.
    case ResetNonValueRelated:
        setKind(6);
        put<int32_t>(p, Header::TakeOver, 0);
        p[Header::Editable] = 1;
        p[Header::PickedUp] = 1;
        p[Header::ShowSoft] = 0;
        break;
    default:
        break;
    }
    return result;
}

void DeltaActionTranslator::notifyStateChanged()
{
    emit valueChanged();
    emit stringChanged();
    emit flashChanged();
    Translator::notifyStateChanged();
}

// A movement is no lasting setting, so nothing goes to JSON and nothing is read from it.
void DeltaActionTranslator::toJson(QJsonObject&, const State&) {}

void DeltaActionTranslator::fromJson(QJsonObject) {}

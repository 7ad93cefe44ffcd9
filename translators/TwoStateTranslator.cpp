/*
 * Implements on/off values and their two action variants over one binary record that holds the
 * state, default, stored state, wrap flag, switch-on count, labels and learned expression. Getters
 * take a snapshot through current() and fall back to off, zero or empty text when it is not a
 * complete two-state record. Most writers pack a command for writeValue(), and transformValue()
 * applies it to a copy of the record; storeState() and restoreState() instead build the new record
 * themselves and pass it to replaceValue(). After a change, notifyStateChanged() tells the
 * listeners to read again.
 */
#include "translators/TwoStateTranslator.h"

#include "core/statetree/StateValue.h"
#include "translators/TranslatorSupport.h"

#include <QCoreApplication>
#include <QJsonValue>

using namespace translators;
namespace Layout = TwoStateLayout;
namespace Header = ControllerHeader;

namespace {

// A text field that is full carries no NUL: readers stop at its end.
QString fieldText(const State& record, int32_t offset, int32_t size)
{
    const char* text = reinterpret_cast<const char*>(record.data + offset);
    // The length is bounded by the field size, so a full field is not read on into its neighbour.
    return QString::fromUtf8(text, int(strnlen(text, size_t(size))));
}

// The UTF-8 text in a field of `size` bytes: all of them when the text is that long or longer
// (cut there), else the text and its NUL.
QByteArray fieldBytes(const QString& text, int32_t size)
{
    // Sizes count UTF-8 bytes, not characters: for a 32-byte field, "On" gives 3 bytes with its
    // NUL, while 20 two-byte letters make 40 bytes and are cut to 32.
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() >= size)
        return utf8.left(size);
    utf8.append('\0');
    return utf8;
}

} // namespace

TwoStateTranslator::TwoStateTranslator(const vey::WeakRef<Property>& property) : Translator(property) {}

bool TwoStateTranslator::isTwoStateTag(int32_t type)
{
    // The three tags share one record layout, which is why one class can read and transform them
    // all.
    return type == StateTag::TwoState || type == StateTag::ActionHold || type == StateTag::ActionTrigger;
}

bool TwoStateTranslator::current(State& value) const
{
    // The output is overwritten even when the result is false, so callers must test the result
    // before they read the record.
    value = snapshot();
    return isTwoStateTag(value.type) && StateValue::isWellFormed(value);
}

bool TwoStateTranslator::state() const
{
    State v;
    return current(v) && v.data[Layout::Value] != 0;
}

float TwoStateTranslator::value() const
{
    // The value has just two levels, so the normalized and unnormalized forms are the same.
    return state() ? 1.0f : 0.0f;
}

float TwoStateTranslator::unnormalized() const
{
    return value();
}

float TwoStateTranslator::defaultValue() const
{
    State v;
    return current(v) && v.data[Layout::Default] != 0 ? 1.0f : 0.0f;
}

int TwoStateTranslator::stateTrueCount() const
{
    State v;
    return current(v) ? get<int32_t>(v.data, Layout::TrueCount) : 0;
}

QString TwoStateTranslator::string() const
{
    State v;
    if (!current(v))
        return QString();
    return fieldText(v, v.data[Layout::Value] != 0 ? Layout::Label1 : Layout::Label0, Layout::LabelSize);
}

QString TwoStateTranslator::stringForState(bool state) const
{
    State v;
    if (!current(v))
        return QString();
    return fieldText(v, state ? Layout::Label1 : Layout::Label0, Layout::LabelSize);
}

QString TwoStateTranslator::learnedExpression() const
{
    State v;
    if (!current(v))
        return QString();
    return fieldText(v, Layout::LearnedExpression, Layout::LearnedExpressionSize);
}

QString TwoStateTranslator::valueKind() const
{
    return QStringLiteral("TwoStateValue");
}

QString ActionHoldTranslator::valueKind() const
{
    return QStringLiteral("HoldAction");
}

QString ActionTriggerTranslator::valueKind() const
{
    return QStringLiteral("Action");
}

QString TwoStateTranslator::translatedString() const
{
    // The bytes are kept in a local because translate() takes a bare pointer into them. The -1
    // means that no plural form is chosen.
    const QByteArray source = string().toUtf8();
    return QCoreApplication::translate("PropertyValue", source.constData(), nullptr, -1);
}

QStringList TwoStateTranslator::entries() const
{
    // The off label comes first, so that a position in the list matches index().
    return {stringForState(false), stringForState(true)};
}

QStringList TwoStateTranslator::translatedEntries() const
{
    QStringList result;
    for (const QString& label : entries()) {
        const QByteArray disambiguation = label.toUtf8();
        result.append(tr("PropertyValue", disambiguation.constData(), 0));
    }
    return result;
}

// Writers

void TwoStateTranslator::toggle(bool state)
{
    // SetState payload: the change kind in bytes 0 to 3, the take-over type in byte 4 and the new
    // state in byte 5. A plain toggle sends change kind 0.
    writeValue(makeCommand(SetState, int32_t(0), uint8_t(0), uint8_t(state ? 1 : 0)));
}

void TwoStateTranslator::setValue(float value, unsigned takeOverType, unsigned changeType)
{
    // Any non-zero value switches on, so 0.2 and -1 are both on, while NaN counts as 0 and
    // switches off. Only the low byte of the take-over type is sent.
    writeValue(makeCommand(SetState, int32_t(changeType), uint8_t(takeOverType & 0xFF),
                           uint8_t(finiteOrZero(value) != 0.0f ? 1 : 0)));
}

void TwoStateTranslator::incValue()
{
    State v;
    const bool valid = current(v);
    const bool on = valid && v.data[Layout::Value] != 0;
    const bool wrap = valid && v.data[Layout::Wrap] != 0;
    // Off goes to on; on stays on without wrap and goes to off with it. An unreadable value is
    // treated as off and so asks for on. Change kind 1 marks an upward step.
    writeValue(makeCommand(SetState, int32_t(1), uint8_t(0), uint8_t(!(on && wrap) ? 1 : 0)));
}

void TwoStateTranslator::decValue()
{
    State v;
    const bool valid = current(v);
    const bool on = valid && v.data[Layout::Value] != 0;
    const bool wrap = valid && v.data[Layout::Wrap] != 0;
    // The mirror case: on goes to off, and off goes to on only with wrap. Change kind 2 marks a
    // downward step.
    writeValue(makeCommand(SetState, int32_t(2), uint8_t(0), uint8_t((!on && wrap) ? 1 : 0)));
}

void TwoStateTranslator::incValue(float, float, float, bool, bool, double)
{
    incValue();
}

void TwoStateTranslator::decValue(float, float, float, bool, bool, double)
{
    decValue();
}

void TwoStateTranslator::setValueToDefault()
{
    State v;
    const bool defaultState = current(v) && v.data[Layout::Default] != 0;
    // Change kind 3 marks a return to the default, which is off when no record can be read.
    writeValue(makeCommand(SetState, int32_t(3), uint8_t(0), uint8_t(defaultState ? 1 : 0)));
}

void TwoStateTranslator::setFlashing(bool flashing)
{
    writeValue(makeCommand(SetFlashing, uint8_t(flashing ? 1 : 0)));
}

void TwoStateTranslator::setEditable(bool editable)
{
    writeValue(makeCommand(SetEditable, uint8_t(editable ? 1 : 0)));
}

void TwoStateTranslator::setShowSoft(bool showSoft)
{
    writeValue(makeCommand(SetShowSoft, uint8_t(showSoft ? 1 : 0)));
}

void TwoStateTranslator::resetNonValueRelated()
{
    writeValue(StateValue::makeEmpty(Reset));
}

void TwoStateTranslator::setLearnedExpression(const QString& expression)
{
    const QByteArray bytes = fieldBytes(expression, Layout::LearnedExpressionSize);
    writeValue(makeByteCommand(SetLearnedExpression, bytes.constData(), bytes.size()));
}

void TwoStateTranslator::setStringForState(const QString& string, bool state)
{
    QByteArray bytes = fieldBytes(string, Layout::LabelSize);
    // The first byte picks the label and the text follows: "On" for the on state is sent as 1,
    // 'O', 'n', NUL. The longest payload is 33 bytes.
    bytes.prepend(char(state ? 1 : 0));
    writeValue(makeByteCommand(SetLabel, bytes.constData(), bytes.size()));
}

void TwoStateTranslator::storeState()
{
    State v;
    if (!current(v))
        return;
    State changed = privateCopy(v);
    // Only the stored byte changes. The edit is made on a copy, because the snapshot's buffer must
    // not be written.
    changed.data[Layout::Stored] = changed.data[Layout::Value];
    replaceValue(changed);
}

void TwoStateTranslator::restoreState()
{
    State v;
    if (!current(v))
        return;
    State changed = privateCopy(v);
    // The state is put back as a bare byte: the switch-on count and the change kind keep their
    // values, unlike with SetState.
    changed.data[Layout::Value] = changed.data[Layout::Stored];
    replaceValue(changed);
}

void ActionTriggerTranslator::trigger()
{
    toggle(true);
    toggle(false);
}

// Commands

State TwoStateTranslator::transformValue(const State& current, const State& incoming)
{
    // Works as a range check because the command tags are consecutive; a new command has to extend
    // the range as well as the switch.
    if (incoming.type < SetState || incoming.type > SetLabel)
        return current;
    // Both values must be well formed before the fixed offsets below are used on them.
    if (!isTwoStateTag(current.type) || !StateValue::isWellFormed(current) ||
        !StateValue::isWellFormed(incoming))
        return current;
    State result = privateCopy(current);
    uint8_t* p = result.data;
    const uint8_t* in = incoming.data;
    switch (incoming.type) {
    case SetState: {
        const uint8_t newState = in[5];
        // Only a step from off to on is counted: two on commands in a row raise the count by one,
        // and an off command leaves it alone.
        if (p[Layout::Value] == 0 && newState != 0) {
            // Unsigned, so that a count at its limit wraps instead of overflowing.
            put<uint32_t>(p, Layout::TrueCount, get<uint32_t>(p, Layout::TrueCount) + 1u);
        }
        p[Layout::Value] = newState;
        put<int32_t>(p, Header::ChangeKind, get<int32_t>(in, 0));
        put<int32_t>(p, Header::TakeOver, int32_t(in[4]));
        break;
    }
    case SetShowSoft:
        applyShowSoft(p, in);
        break;
    case SetFlashing:
        applyFlashing(p, in);
        break;
    case Reset:
        // Clears what the last change left in the header and hides the soft value; the state,
        // labels, count, flashing and editable flags stay.
        put<int32_t>(p, Header::ChangeKind, 0);
        put<int32_t>(p, Header::TakeOver, 0);
        p[Header::PickedUp] = 1;
        p[Header::ShowSoft] = 0;
        break;
    case SetEditable:
        applyEditable(p, in);
        break;
    case SetLearnedExpression:
        // The whole field is cleared first, so that a shorter expression leaves no tail of the old
        // one.
        std::memset(p + Layout::LearnedExpression, 0, Layout::LearnedExpressionSize);
        std::memcpy(p + Layout::LearnedExpression, in,
                    size_t(std::min<int32_t>(incoming.size, Layout::LearnedExpressionSize)));
        put<int32_t>(p, Header::ChangeKind, 7);
        break;
    case SetLabel: {
        const int32_t field = in[0] != 0 ? Layout::Label1 : Layout::Label0;
        const char* text = reinterpret_cast<const char*>(in + 1);
        // The byte that picks the label is not part of the text, hence size - 1. The length also
        // stops at the first NUL and at the field size, so the copy stays inside the label.
        const size_t length = strnlen(text, size_t(std::min<int32_t>(incoming.size - 1, Layout::LabelSize)));
        std::memset(p + field, 0, Layout::LabelSize);
        std::memcpy(p + field, text, length);
        put<int32_t>(p, Header::ChangeKind, 5);
        break;
    }
    default:
        break;
    }
    return result;
}

bool TwoStateTranslator::isSameCommand(const State& a, const State& b) const
{
    // Compares tags only: an on and an off command count as the same, while two label commands do
    // not.
    return a.type == SetState && b.type == SetState;
}

void TwoStateTranslator::notifyStateChanged()
{
    // Sent on each notification without comparing, so toggled() does not prove that the state
    // differs from before.
    emit valueChanged();
    emit toggled();
    emit flashChanged();
    emit editableChanged();
    Translator::notifyStateChanged();
}

void TwoStateTranslator::toJson(QJsonObject& json, const State& state)
{
    // Reads the state that was passed in, not the current value; another kind of value or an
    // absent byte is written as false.
    const uint8_t* on = isTwoStateTag(state.type) ? state.bytes(Layout::Value, 1) : nullptr;
    json.insert(QStringLiteral("state"), on && *on != 0);
}

void TwoStateTranslator::fromJson(QJsonObject json)
{
    const bool stored = json.value(QStringLiteral("state")).toBool(false);
    // No command is sent when the state already matches, which spares a needless change. A missing
    // "state" key reads as false and so switches an on property off.
    if (stored != state())
        toggle(stored);
}

vey::refptr<ActionHoldTranslator> queryActionHoldTranslator(const Property* property)
{
    return translatorCast<ActionHoldTranslator>(property);
}

/*
 * Checks the on/off property and its action variants: stepping, counting, labels, stored states
 * and JSON. A call on the bound translator becomes a command with a change kind and a state flag,
 * and applying it updates the record, which has a header (change kind, take-over word, picked-up
 * and show-soft flags) followed by the value part with state, count and texts. The tests read the
 * result through the translator, or straight from the bytes where header and value part must be
 * told apart. Storing, restoring and JSON loading treat the count and the header differently from
 * commands, so they have tests of their own.
 */
#include "translators/tests/MappingTestSupport.h"

#include "core/statetree/StateDeSerializer.h"
#include "translators/TwoStateTranslator.h"

#include <QJsonObject>

namespace {

using namespace mappingtest;
namespace Layout = TwoStateLayout;

class TwoStateTest : public TranslatorTest
{
protected:
    vey::refptr<TwoStateTranslator> make(bool state, bool wrap)
    {
        auto t = bind<TwoStateTranslator>(StateValue::makeTwoState(state, false, "Off", "On", wrap));
        EXPECT_TRUE(t);
        return t;
    }
};

TEST_F(TwoStateTest, SteppingWrapsOrSaturates)
{
    struct Case
    {
        bool state, wrap, up;
        // The flag the command must carry, which is also the state afterwards.
        bool sent;
    } const cases[] = {
        {false, false, true, true},   {true, false, true, true},   // saturates on
        {true, true, true, false},    {true, false, false, false}, // wraps / steps off
        {false, false, false, false}, {false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "state " << c.state << " wrap " << c.wrap << (c.up ? " inc" : " dec"));
        auto t = make(c.state, c.wrap);
        CommandRecorder& commands = record();
        if (c.up)
            t->incValue(0.5f, 1.0f); // controller arguments are ignored
        else
            t->decValue(0.5f, 0.0f);
        // A step that changes nothing is still sent, as when the state is on, wrap is clear and
        // the step goes up. Stopping here on a mismatch also protects the reads of command 0
        // below.
        ASSERT_EQ(commands.tags(), std::vector<int32_t>{1023});
        // Bytes 0 to 3 of the payload hold the change kind, 1 for up and 2 for down, and byte 5
        // holds the new state.
        EXPECT_EQ(commands.field<int32_t>(0, 0), c.up ? 1 : 2);
        EXPECT_EQ(commands.field<uint8_t>(0, 5), c.sent ? 1 : 0);
        EXPECT_EQ(t->state(), c.sent);
        EXPECT_EQ(t->lastChangeType(), c.up ? 1 : 2);
    }
}

TEST_F(TwoStateTest, CountsSwitchOnsAndTriggers)
{
    auto t = make(false, false);
    t->toggle(true);
    t->toggle(true);
    // Only a change from off to on counts, so the second toggle(true) adds nothing. Going off and
    // on again below makes it 2.
    EXPECT_EQ(t->stateTrueCount(), 1);
    t->toggleOff();
    t->toggleOn();
    EXPECT_EQ(t->stateTrueCount(), 2);
    // Half way is on and 0 is off; the state is already on here, so this call must not switch it
    // off.
    t->setValue(0.5f, 0, 0);
    EXPECT_TRUE(t->state());
    t->setValue(0.0f, 0, 0);
    EXPECT_FALSE(t->state());
    EXPECT_FLOAT_EQ(t->value(), 0.0f);

    auto trigger = bind<ActionTriggerTranslator>(State::fromName("Off", "On"), "/Test/Trigger");
    ASSERT_TRUE(trigger);
    CommandRecorder& commands = record();
    trigger->trigger();
    // One trigger is a pair of commands, on and then off. The on is counted once and the state
    // ends off, ready for the next trigger.
    ASSERT_EQ(commands.tags(), (std::vector<int32_t>{1023, 1023}));
    EXPECT_EQ(commands.field<uint8_t>(0, 5), 1);
    EXPECT_EQ(commands.field<uint8_t>(1, 5), 0);
    EXPECT_EQ(trigger->stateTrueCount(), 1);
    EXPECT_FALSE(trigger->state());
    // The two commands differ in their state byte and still compare as the same command.
    EXPECT_TRUE(trigger->isSameCommand(commands.commands[0], commands.commands[1]));
    EXPECT_EQ(trigger->valueKind(), "Action");
    EXPECT_EQ(t->valueKind(), "TwoStateValue");
    // The kind follows from the bound value, not from the translator class: the same
    // TwoStateTranslator reports "TwoStateValue" for a plain value.
    EXPECT_EQ(
        bind<TwoStateTranslator>(StateValue::makeActionHold("a", "b", false), "/Test/Hold")->valueKind(),
        "HoldAction");
    EXPECT_TRUE(queryActionHoldTranslator(property.get()));
}

TEST_F(TwoStateTest, LabelsFlagsAndExpressions)
{
    auto t = make(false, false);
    EXPECT_EQ(t->string(), "Off");
    EXPECT_EQ(t->entries(), (QStringList{"Off", "On"}));
    EXPECT_EQ(t->numEntries(), 2);
    EXPECT_EQ(t->learnedExpression(), "Unassigned");

    t->setStringForState("Loop", true);
    EXPECT_EQ(t->stringForState(true), "Loop");
    EXPECT_EQ(t->stringForState(false), "Off");
    EXPECT_EQ(t->lastChangeType(), 5);

    // Texts that fill their fields carry no NUL; readers stop at the field's end.
    const QString label(40, QLatin1Char('L'));
    // The label field holds 32 bytes, so 8 of the 40 characters are cut. The other label must
    // survive, which shows that the write stayed inside its field.
    t->setStringForState(label, false);
    EXPECT_EQ(t->stringForState(false), label.left(32));
    EXPECT_EQ(t->stringForState(true), "Loop");
    const QString expression(70, QLatin1Char('e'));
    t->setLearnedExpression(expression);
    EXPECT_EQ(t->learnedExpression(), expression.left(64));
    EXPECT_EQ(t->lastChangeType(), 7);
    // The state has not been on yet, so the count must be 0; letters running over from the 64-byte
    // text would make it something else.
    EXPECT_EQ(field<int32_t>(value(), Layout::TrueCount), 0); // the neighbour field is untouched
    // A shorter text after a full one must not show the rest of the old letters behind it.
    t->setLearnedExpression("note 64");
    EXPECT_EQ(t->learnedExpression(), "note 64");
    // A learned-expression command from outside with no bytes at all changes nothing.
    property->write(StateValue::makeEmpty(TwoStateTranslator::SetLearnedExpression), true);
    EXPECT_EQ(t->learnedExpression(), "note 64");

    t->setFlashing(true);
    EXPECT_TRUE(t->flashing());
    EXPECT_EQ(t->lastChangeType(), 8);
    t->setEditable(false);
    EXPECT_FALSE(t->editable());
    t->setShowSoft(true);
    EXPECT_EQ(t->lastChangeType(), 6);

    // Gives the value part a state and a count worth keeping, so that the byte comparison below
    // would notice if the reset cleared them too.
    t->toggle(true);
    const State before = value();
    t->resetNonValueRelated();
    const State after = value();
    EXPECT_EQ(field<uint8_t>(after, ControllerHeader::PickedUp), 1);
    EXPECT_EQ(field<uint8_t>(after, ControllerHeader::ShowSoft), 0);
    EXPECT_EQ(field<int32_t>(after, ControllerHeader::ChangeKind), 0);
    // Compares everything from the value field to the end of the record; the reset may touch only
    // the header in front of it.
    EXPECT_EQ(
        std::memcmp(before.data + Layout::Value, after.data + Layout::Value, Layout::Size - Layout::Value),
        0);
}

TEST_F(TwoStateTest, StoreAndRestoreReplaceTheRecord)
{
    auto t = make(true, false);
    t->storeState();
    t->toggle(false);
    t->setFlashing(true); // change kind 8
    t->restoreState();
    EXPECT_TRUE(t->state());
    // The stored record was on with a count of 1. Counting the way back from off to on would have
    // given 2.
    EXPECT_EQ(t->stateTrueCount(), 1); // not counted: no command
    EXPECT_EQ(t->lastChangeType(), 8); // kept
}

TEST_F(TwoStateTest, Json)
{
    auto t = make(true, false);
    QJsonObject json;
    t->toJson(json,
              StateValue::makeTwoState(false, false, "a", "b", false)); // the given value, not the cached
    EXPECT_EQ(json.value("state"), QJsonValue(false));

    CommandRecorder& commands = record();
    t->fromJson(QJsonObject{{"state", true}});
    // The state is already on, so loading the same state sends nothing.
    EXPECT_TRUE(commands.commands.empty());
    // An object without a "state" key loads as off.
    t->fromJson(QJsonObject{});
    EXPECT_FALSE(t->state());
}

TEST_F(TwoStateTest, RestoredStateLosesItsCountAndHeaderWords)
{
    auto t = make(false, false);
    t->toggle(true);
    t->toggle(false);
    t->toggle(true);
    t->setShowSoft(true);
    // The state is on already, so this changes the two header words and leaves the count at 2.
    t->setValue(1, 7, 4); // take-over word 7, change kind 4
    ASSERT_EQ(t->stateTrueCount(), 2);

    StateDeSerializer deserializer(map, QString());
    // The JSON carries only the state. The count and the header words are therefore reset instead
    // of kept from before, while the labels checked at the end stay as they were.
    ASSERT_TRUE(
        deserializer.applyPropertyJson(QJsonObject{{"type", 1}, {"state", true}}, property->path(), false));
    const State restored = value();
    EXPECT_TRUE(t->state());
    EXPECT_EQ(t->stateTrueCount(), 0);
    EXPECT_EQ(field<int32_t>(restored, ControllerHeader::ChangeKind), 0);
    EXPECT_EQ(field<int32_t>(restored, ControllerHeader::TakeOver), 0);
    EXPECT_EQ(field<uint8_t>(restored, ControllerHeader::PickedUp), 1);
    EXPECT_EQ(field<uint8_t>(restored, ControllerHeader::ShowSoft), 0);
    EXPECT_EQ(t->entries(), (QStringList{"Off", "On"}));
}

} // namespace

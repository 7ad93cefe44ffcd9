/*
 * Feeds controller values into QML output and assignment objects and checks what reaches the value
 * objects behind them. A test builds a QML tree, usually through `make()`, pushes values in with
 * `send()`, and the output finds its value object by calling `get()` on its target. Functions and
 * change handlers written in the QML then report to the shared `recorder`, whose calls are
 * compared by name, order and arguments. Since the recorder keeps adding up, tests with several
 * phases clear it before the next input.
 */
#include "assignments/tests/MidiScriptTestSupport.h"
#include "core/tests/TestSupport.h"

#include <QQmlContext>

using qm25test::waitUntil;

namespace {

// The built-in modules with value objects that report their calls to the recorder.
class BuiltInModulesTest : public scripttest::QmlFixture
{
protected:
    BuiltInModulesTest()
    {
        // Both settings must be in place before a test creates its component, because imports and
        // context names are resolved while the QML is loaded and its bindings run. The soft id of
        // 0 also enters the take-over numbers expected in
        // ValueOutputsTakeOverSoftlyPerValueObject.
        engine.addImportPath(QStringLiteral(":/veyAssignments/"));
        engine.rootContext()->setContextProperty(QStringLiteral("_deviceSoftId_"), 0);
    }
    QObject* make(const QByteArray& body)
    {
        // The body is spliced in before the closing brace of the Item, so it can use `target()`,
        // `knob` and `pads` unqualified. `target()` wraps a value object in the `get()` that
        // outputs call. The knob only reports a step and leaves its value alone, and the second
        // recorded argument is the bound in the direction of travel: max for "inc", min for "dec".
        // A pad reports on a change only, so writing 0 to a pad already at 0 records nothing.
        return create(R"(Item {
    function target(object) { return { get: function(channel, value) { return object } } }
    property QtObject knob: QtObject {
        property real value: 0.5
        property string valueType: "HoldAction"
        function incValue(amount, max, min) { recorder.call("inc", amount, max) }
        function decValue(amount, min, max) { recorder.call("dec", amount, min) }
    }
    property list<QtObject> pads: [
        QtObject { property real value: 0; property string valueType: "HoldAction"
                   onValueChanged: recorder.call("pad0", value, 0) },
        QtObject { property real value: 0; property string valueType: "HoldAction"
                   onValueChanged: recorder.call("pad1", value, 0) },
        QtObject { property real value: 0; property string valueType: "HoldAction"
                   onValueChanged: recorder.call("pad2", value, 0) }
    ]
)" + body + "}\n",
                      "import InputAssignment 0.1\n");
    }
    // A value from channel 0, as an assignment hands it to its output.
    static void send(QObject* output, double value, bool enabled = true)
    {
        // QML functions with untyped parameters are exposed with QVariant arguments, so all four
        // must be passed as QVariant for the call to match. The result of `invokeMethod` is
        // dropped: a call that finds no match shows up only as a missing entry in the recorder.
        QMetaObject::invokeMethod(output, "setValue", Q_ARG(QVariant, 0), Q_ARG(QVariant, value),
                                  Q_ARG(QVariant, enabled), Q_ARG(QVariant, 0.0));
    }
    // Exactly one call of that name was reported; a null name: none at all.
    ::testing::AssertionResult reportedOnly(const char* call) const
    {
        // The whole list is compared, so an extra call fails just as a missing one does, and a
        // null name stands for an empty list.
        const QStringList expected = call ? QStringList{QString::fromLatin1(call)} : QStringList();
        if (recorder.names() == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "reported: " << recorder.names().join(QLatin1Char(',')).toStdString();
    }
};

} // namespace

// The two ends of the value range stand for opposite directions: 1/127 has to give an increase and
// 127/127 a decrease, both by 1/63.
TEST_F(BuiltInModulesTest, JogTypeAMovesOneStepEachWay)
{
    QObject* root = make("property JogOutput jog: JogOutput {}\n"
                         "Component.onCompleted: jog.target = target(knob)\n");
    ASSERT_TRUE(root);
    QObject* jog = root->property("jog").value<QObject*>();
    send(jog, 1.0 / 127);
    send(jog, 1.0);
    // A fatal assertion, because the lines below index into `calls` and would read past its end if
    // a call were missing. The recorder's `channel` slot holds the first argument after the name,
    // here the step amount.
    ASSERT_EQ(recorder.names(), (QStringList{"inc", "dec"}));
    EXPECT_NEAR(recorder.calls[0].channel.toDouble(), 1.0 / 63, 1e-9);
    EXPECT_NEAR(recorder.calls[1].channel.toDouble(), 1.0 / 63, 1e-9);
}

// The result is read from the knob itself, because this output writes `value` directly instead of
// calling `incValue` or `decValue`.
TEST_F(BuiltInModulesTest, CycleStepsThroughItsListAndWraps)
{
    QObject* root = make("property CycleOutput cycle: CycleOutput { valueList: [0.0, 0.5, 1.0] }\n"
                         "Component.onCompleted: cycle.target = target(knob)\n");
    ASSERT_TRUE(root);
    QObject* cycle = root->property("cycle").value<QObject*>();
    QObject* knob = root->property("knob").value<QObject*>();
    // The knob starts at 0.5, the middle entry, so the first press must give 1.0, and the second
    // must wrap from the end of the list to 0.0.
    for (double expected : {1.0, 0.0}) {
        send(cycle, 1.0);
        EXPECT_DOUBLE_EQ(knob->property("value").toDouble(), expected);
    }
}

TEST_F(BuiltInModulesTest, AFaderSelectsOneOfSeveralTargetsAndReleasesThePrevious)
{
    QObject* root =
        make("property MultiTargetActionOutput multi: MultiTargetActionOutput { currentTarget: 0 }\n"
             "Component.onCompleted: multi.targets = [target(pads[0]), target(pads[1]), "
             "target(pads[2])]\n");
    ASSERT_TRUE(root);
    QObject* multi = root->property("multi").value<QObject*>();
    // With three targets, 0.6 has to land on index 1 and 1.0 further down on index 2.
    send(multi, 0.6);
    EXPECT_EQ(recorder.names(), (QStringList{"pad1"}))
        << "pad 0 was never pressed, so its release changes nothing";
    EXPECT_EQ(multi->property("currentTarget").toInt(), 1);
    // Drops the first selection so that the indexes below count from the second move only.
    recorder.calls.clear();
    send(multi, 1.0);
    ASSERT_EQ(recorder.names(), (QStringList{"pad1", "pad2"}));
    // A pad reports its new value as first argument, so 0.0 here is the release of pad 1.
    EXPECT_EQ(recorder.calls[0].channel.toDouble(), 0.0) << "released before the next is pressed";
}

TEST_F(BuiltInModulesTest, LongPressTapsOnAShortPressAndHoldsOnALongOne)
{
    QObject* root = make("property LongPressButtonOutput button: LongPressButtonOutput { holdDurationMs: 30\n"
                         "  onTap: recorder.call('tap', 0, 0)\n  onHold: recorder.call('hold', 0, 0) }\n");
    ASSERT_TRUE(root);
    QObject* button = root->property("button").value<QObject*>();
    auto press = [&](double value) { send(button, value); };
    // Press and release follow each other without the event loop running, so the 30 ms hold timer
    // gets no chance to fire in between, however slow the machine is.
    press(1.0);
    press(0.0);
    EXPECT_EQ(recorder.names(), QStringList{"tap"});
    recorder.calls.clear();
    press(1.0);
    // The button stays pressed until something is reported. The release after it must not add a
    // tap, which is why the final list holds "hold" alone.
    EXPECT_TRUE(waitUntil([&] { return !recorder.calls.empty(); }));
    press(0.0);
    EXPECT_EQ(recorder.names(), QStringList{"hold"});
}

// Channel -1 accepts messages from any channel, so the assignment has to remember a value per
// channel to be able to send them again.
TEST_F(BuiltInModulesTest, AnAnyChannelAssignmentReplaysTheChannelsItHasSeen)
{
    QObject* root = make("property ValueCCAssignment cc: ValueCCAssignment { channel: -1; cc: 7\n"
                         "  resendValueOnEnabledChanged: true\n"
                         "  output: QtObject { function setValue(channel, value, enabled, timestamp) {\n"
                         "    recorder.call('set', channel, value) } } }\n");
    ASSERT_TRUE(root);
    QObject* cc = root->property("cc").value<QObject*>();
    // Each channel gets a value of its own, 0.25 for channel 0 and 1.0 for channel 3, so a replay
    // that mixed them up would show.
    for (int channel : {0, 3})
        QMetaObject::invokeMethod(cc, "onCC", Q_ARG(QVariant, channel), Q_ARG(QVariant, 0.25 * (channel + 1)),
                                  Q_ARG(QVariant, 0.0));
    // Removes whatever the live messages reported, leaving only the replay that the change of
    // `enabled` sets off.
    recorder.calls.clear();
    cc->setProperty("enabled", false);
    ASSERT_EQ(recorder.names(), (QStringList{"set", "set"})) << "channels never seen are skipped";
    EXPECT_EQ(recorder.calls[0].channel.toInt(), 0);
    EXPECT_EQ(recorder.calls[1].channel.toInt(), 3);
    EXPECT_DOUBLE_EQ(recorder.calls[1].value.toDouble(), 1.0);
}

TEST_F(BuiltInModulesTest, ADisabledColourOutputSendsNothing)
{
    // Calls `create()` directly because this needs the OutputAssignment import, which `make()`
    // does not supply.
    QObject* root = create(R"(Item {
    property QtObject lamp: QtObject { property QtObject translator: QtObject { property bool state: false } }
    property QtObject device: QtObject {
        function sendColor(channel, index, colour) { recorder.call("color", index, colour.toString()) }
    }
    property ColorOutputAssignment led: ColorOutputAssignment { idx: 9; enabled: false; pState: lamp
                                                                 onColor: "red" }
}
)",
                           "import OutputAssignment 0.1\n");
    ASSERT_TRUE(root);
    // The assignment is given no device in the QML and finds it by its context name. It has to be
    // set before `enabled` turns true, since that is when the first colour is sent.
    engine.rootContext()->setContextProperty(QStringLiteral("device"),
                                             root->property("device").value<QObject*>());
    QObject* state = root->property("lamp").value<QObject*>()->property("translator").value<QObject*>();
    QObject* led = root->property("led").value<QObject*>();
    // The change happens while the assignment is disabled and must stay silent. Enabling it then
    // sends the colour for the current state, without waiting for another change.
    state->setProperty("state", true);
    EXPECT_TRUE(recorder.calls.empty());
    led->setProperty("enabled", true);
    ASSERT_EQ(recorder.names(), QStringList{"color"});
    EXPECT_EQ(recorder.calls[0].value.toString(), QStringLiteral("#ff0000"));
    state->setProperty("state", false);
    ASSERT_EQ(recorder.calls.size(), 2u);
    // No off colour is set in the QML, so black is what the assignment sends by default when the
    // state turns false.
    EXPECT_EQ(recorder.calls[1].value.toString(), QStringLiteral("#000000"));
}

TEST_F(BuiltInModulesTest, ADeferredValueOutputSendsTheLastValueAndSkipsARepeat)
{
    // Defines the name `device` with a null value, so that a lookup of it in QML yields null
    // instead of raising a reference error.
    engine.rootContext()->setContextProperty(QStringLiteral("device"), static_cast<QObject*>(nullptr));
    QObject* root = make(R"(property QtObject fader: QtObject {
        function setValue(value, takeover, change) { recorder.call("set", value, takeover) }
        function lastTakeOverType() { return 0 }
    }
    property ValueOutput output: ValueOutput { deferredUpdateInterval: 10; useSoftTakeover: false }
    Component.onCompleted: output.target = target(fader)
)");
    ASSERT_TRUE(root);
    QObject* output = root->property("output").value<QObject*>();
    QObject* timer = output->property("timer").value<QObject*>();
    // The first three values arrive without the event loop running, so they fall into one timer
    // period and only the last, 0.4, is sent.
    auto set = [&](double value) { send(output, value); };
    set(0.2);
    set(0.3);
    set(0.4);
    // Waiting for the timer to go idle keeps the phases apart. Without it the repeated 0.4 and the
    // later 0.6 would merge into one update and the skipped repeat would go untested.
    ASSERT_TRUE(waitUntil([&] { return !timer->property("running").toBool(); }));
    set(0.4);
    ASSERT_TRUE(waitUntil([&] { return !timer->property("running").toBool(); }));
    set(0.6);
    // Three periods must give only two calls, 0.4 and 0.6. Had the repeated 0.4 been sent as well,
    // the comparison of names below would fail.
    ASSERT_TRUE(waitUntil([&] { return recorder.calls.size() >= 2; }));
    ASSERT_EQ(recorder.names(), (QStringList{"set", "set"}));
    // The fader reports value and take-over, so the recorder's `channel` slot holds the value sent
    // and its `value` slot the take-over type.
    EXPECT_DOUBLE_EQ(recorder.calls[0].channel.toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(recorder.calls[1].channel.toDouble(), 0.6);
    EXPECT_EQ(recorder.calls[1].value.toInt(), 1) << "without soft takeover the value is set outright";
}

TEST_F(BuiltInModulesTest, AnEndlessKnobTurnedFastTakesGrowingSteps)
{
    QObject* root =
        make("property EndlessKnobOutput knobOutput: EndlessKnobOutput { biggestIncrement: 0.05 }\n"
             "Component.onCompleted: knobOutput.target = target(knob)\n");
    ASSERT_TRUE(root);
    QObject* output = root->property("knobOutput").value<QObject*>();
    // Three turns one way and one the other, sent back to back so that no timer can shrink the
    // step between them. The step goes 0.01, 0.02, 0.04; a further doubling to 0.08 would pass the
    // limit of 0.05, so it stays at 0.04, and the change of direction keeps that size.
    for (double value : {0.1, 0.1, 0.1, 0.9})
        send(output, value);
    ASSERT_EQ(recorder.names(), (QStringList{"inc", "inc", "inc", "dec"}));
    // Doubling stops below the biggest increment.
    const double steps[] = {0.01, 0.02, 0.04, 0.04};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(recorder.calls[i].channel.toDouble(), steps[i], 1e-9) << i;
}

TEST_F(BuiltInModulesTest, AnEndlessKnobsStepHalvesBackToTheSmallestWhenTheTurningStops)
{
    // Recording each change of `changeAmount` makes the intermediate steps visible; polling the
    // property could miss one of them.
    QObject* root = make("property EndlessKnobOutput knobOutput: EndlessKnobOutput { biggestIncrement: 0.05\n"
                         "  onChangeAmountChanged: recorder.call('amount', changeAmount, 0) }\n"
                         "Component.onCompleted: knobOutput.target = target(knob)\n");
    ASSERT_TRUE(root);
    QObject* output = root->property("knobOutput").value<QObject*>();
    for (int i = 0; i < 3; ++i)
        send(output, 0.1);
    ASSERT_DOUBLE_EQ(output->property("changeAmount").toDouble(), 0.04);
    // Discards the knob's calls and the amounts reported while the step was growing, leaving only
    // the way back down.
    recorder.calls.clear();
    // Doubling and halving a double lose no precision here, so going from 0.04 back down reaches
    // 0.01 exactly and the comparison can hold.
    ASSERT_TRUE(waitUntil([&] { return output->property("changeAmount").toDouble() <= 0.01; }));
    std::vector<double> amounts;
    for (const auto& call : recorder.calls)
        if (call.name == QLatin1String("amount"))
            amounts.push_back(call.channel.toDouble());
    // From 0.04 the halvings are 0.02 and 0.01, hence two entries.
    ASSERT_EQ(amounts.size(), 2u) << "one halving per period, never below the smallest step";
    EXPECT_DOUBLE_EQ(amounts[0], 0.02);
    EXPECT_DOUBLE_EQ(amounts[1], 0.01);
}

TEST_F(BuiltInModulesTest, AHeldButtonRepeatsItsChangeUntilReleased)
{
    // A change output writes the value itself and wraps with roundRobin; an inc/dec output
    // asks the value object, and only while its assignment is enabled.
    QObject* root = make(R"(property ChangeValueOutput change: ChangeValueOutput {
        changeAmount: 0.25; roundRobin: true; autoRepeat: true; autoRepeatWaitTimeInMS: 5 }
    property ChangeValueOutput once: ChangeValueOutput { changeAmount: 0.25 }
    property IncDecValueOutput stepDown: IncDecValueOutput {
        increaseValue: false; changeAmount: 0.2; minimum: 0.1; autoRepeat: true; autoRepeatWaitTimeInMS: 5 }
    Component.onCompleted: { change.target = target(pads[0]); once.target = target(pads[1])
                             stepDown.target = target(knob) }
)");
    ASSERT_TRUE(root);
    // The change output takes (channel, value) only.
    auto setValue = [](QObject* output, double value, bool enabled = true) {
        // `indexOfMethod` expects the normalised signature, without spaces. Outputs lacking the
        // two-argument form go through `send()`; for the change output `enabled` is dropped, as it
        // has no parameter for it.
        if (output->metaObject()->indexOfMethod("setValue(QVariant,QVariant)") >= 0)
            QMetaObject::invokeMethod(output, "setValue", Q_ARG(QVariant, 0), Q_ARG(QVariant, value));
        else
            send(output, value, enabled);
    };
    // `repeater` is the output's own repeat timer; reading it shows that a release stops the
    // repeating at once, without waiting to see whether more calls arrive.
    auto running = [](QObject* output) {
        return output->property("repeater").value<QObject*>()->property("running").toBool();
    };

    QObject* change = root->property("change").value<QObject*>();
    setValue(change, 1.0);
    ASSERT_EQ(recorder.names(), QStringList{"pad0"}) << "the press changes at once";
    // One call comes from the press and the others from the repeat, which runs every 5 ms for as
    // long as the button is held.
    ASSERT_TRUE(waitUntil([&] { return recorder.calls.size() >= 5; }));
    setValue(change, 0.0);
    EXPECT_FALSE(running(change));
    // The pad starts at 0 and climbs by 0.25 to 1.0; the next step would leave the range, so
    // `roundRobin` takes it to 0.0. Only five entries are compared, because more repeats may have
    // come in before the release.
    const double expected[] = {0.25, 0.5, 0.75, 1.0, 0.0};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(recorder.calls[i].channel.toDouble(), expected[i]) << i;

    // Without roundRobin a change that leaves the range writes nothing.
    QObject* once = root->property("once").value<QObject*>();
    // The repeating output has been released by now, so it cannot add calls to the count below.
    recorder.calls.clear();
    // Pad 1 goes 0.25, 0.5, 0.75, 1.0; the fifth press would reach 1.25 and is refused, which
    // leaves four reports.
    for (int i = 0; i < 5; ++i)
        setValue(once, 1.0);
    EXPECT_EQ(recorder.calls.size(), 4u);
    EXPECT_FALSE(running(once)) << "no repeat without autoRepeat";

    QObject* stepDown = root->property("stepDown").value<QObject*>();
    recorder.calls.clear();
    setValue(stepDown, 1.0, false);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_FALSE(running(stepDown)) << "a disabled assignment neither changes nor repeats";
    setValue(stepDown, 1.0);
    // `decValue` on the knob only reports and never moves the value, so the repeat does not run
    // into the minimum and goes on until the release.
    ASSERT_TRUE(waitUntil([&] { return recorder.calls.size() >= 3; }));
    setValue(stepDown, 0.0);
    EXPECT_FALSE(running(stepDown));
    for (const auto& call : recorder.calls) {
        EXPECT_EQ(call.name, QStringLiteral("dec"));
        EXPECT_DOUBLE_EQ(call.channel.toDouble(), 0.2);
        EXPECT_DOUBLE_EQ(call.value.toDouble(), 0.1) << "the minimum bounds a decrease";
    }
}

TEST_F(BuiltInModulesTest, ActionOutputsToggleTriggerOrHoldByTheValueType)
{
    // `toggle` and `trigger` differ in their `valueType` string, and the pads bring the third
    // kind, "HoldAction". The outputs themselves are identical apart from `alwaysTrigger`, so the
    // differing results come from the value object.
    QObject* root = make(R"(property QtObject toggle: QtObject {
        property bool state: false; property string valueType: "TwoStateValue"
        onStateChanged: recorder.call("toggle", state, 0) }
    property QtObject trigger: QtObject {
        property bool state: false; property string valueType: "Action"
        onStateChanged: recorder.call("trigger", state, 0) }
    property ActionOutput toggleOutput: ActionOutput {}
    property ActionOutput alwaysOutput: ActionOutput { alwaysTrigger: true }
    property ActionOutput triggerOutput: ActionOutput {}
    property ActionOutput holdOutput: ActionOutput {}
    Component.onCompleted: {
        toggleOutput.target = target(toggle); alwaysOutput.target = target(toggle)
        triggerOutput.target = target(trigger); holdOutput.target = target(pads[0]) }
)");
    ASSERT_TRUE(root);
    struct Step
    {
        // Name of the property on the root object that holds the output to drive.
        const char* output;
        double value;
        bool enabled;
        const char* call; // what the value object reports, nullptr: nothing
        double reported;
    };
    // The rows build on each other, as the value objects keep their state. The first press turns
    // `toggle` on, so when `alwaysOutput` flips it on a 0.0, it goes off and reports 0.0. For the
    // held pad, a disabled assignment blocks a press but still lets the release through, so a pad
    // pressed earlier does not stay down.
    const Step steps[] = {
        {"toggleOutput", 1.0, true, "toggle", 1.0},
        {"toggleOutput", 0.0, true, nullptr, 0.0},
        {"toggleOutput", 1.0, false, nullptr, 0.0},
        {"alwaysOutput", 0.0, true, "toggle", 0.0},
        {"triggerOutput", 1.0, true, "trigger", 1.0},
        {"holdOutput", 0.7, false, nullptr, 0.0},
        {"holdOutput", 0.7, true, "pad0", 0.7},
        {"holdOutput", 0.0, false, "pad0", 0.0},
        {"holdOutput", 0.5, false, nullptr, 0.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.output) + " " + std::to_string(s.value) + (s.enabled ? "" : " disabled"));
        recorder.calls.clear();
        send(root->property(s.output).value<QObject*>(), s.value, s.enabled);
        ASSERT_TRUE(reportedOnly(s.call));
        if (!s.call)
            continue;
        // The toggle and trigger states are booleans and convert to 1.0 or 0.0, which lets one
        // column serve them and the pad values alike.
        EXPECT_DOUBLE_EQ(recorder.calls[0].channel.toDouble(), s.reported);
    }
}

// In this mode the value is a position on the wheel, and the amount comes from the distance to the
// previous position.
TEST_F(BuiltInModulesTest, JogTypeCFollowsTheWheelPositionAcrossItsWrap)
{
    QObject* root = make("property JogOutput jog: JogOutput { type: 2 }\n"
                         "Component.onCompleted: jog.target = target(knob)\n");
    ASSERT_TRUE(root);
    QObject* jog = root->property("jog").value<QObject*>();
    struct Step
    {
        double value;
        bool enabled;
        const char* call;
        double amount;
    };
    // The rows share one jog and depend on their order. Amounts are the distance times 100: from
    // 0.98 to 0.02 the short way across the wrap is 0.04, giving 4.0, and from 0.6 to 0.65 it is
    // 0.05, giving 5.0. A seeding position still reports, as an "inc" of 0.
    const Step steps[] = {
        {0.98, true, "inc", 0.0},  // the first position only seeds
        {0.02, true, "inc", 4.0},  // forward across the wrap
        {0.0, true, "dec", 2.0},   // and back
        {0.5, false, nullptr, 0},  // a disabled assignment forgets the position
        {0.6, true, "inc", 0.0},   // so the next one seeds again
        {0.65, true, "inc", 5.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        recorder.calls.clear();
        send(jog, s.value, s.enabled);
        ASSERT_TRUE(reportedOnly(s.call));
        if (!s.call)
            continue;
        EXPECT_NEAR(recorder.calls[0].channel.toDouble(), s.amount, 1e-9);
    }
}

TEST_F(BuiltInModulesTest, ValueOutputsTakeOverSoftlyPerValueObject)
{
    // The outputs keep the same target, `aim`, throughout. Its `get()` returns whatever `current`
    // points to, so the value object can change underneath an output, as the take-over logic has
    // to notice. `locked` differs from the faders by `editable: false`.
    QObject* root = make(R"(property QtObject faderA: QtObject {
        function setValue(value, takeover, change) { recorder.call("setA", value, takeover) }
        function setSoftValue(value) { recorder.call("softA", value, 0) } }
    property QtObject faderB: QtObject {
        function setValue(value, takeover, change) { recorder.call("setB", value, takeover) }
        function setSoftValue(value) { recorder.call("softB", value, 0) } }
    property QtObject locked: QtObject { property bool editable: false
        function setValue(value, takeover, change) { recorder.call("setLocked", value, takeover) }
        function setSoftValue(value) { recorder.call("softLocked", value, 0) } }
    property QtObject dev: QtObject { property bool isInitializing: false }
    property var current: faderA
    property QtObject aim: QtObject { function get(channel, value) { return current } }
    property ValueOutput output: ValueOutput { target: aim }
    property ValueOutput centred: ValueOutput { target: aim; centerValue: true; useSoftTakeover: false }
    property ValueOutput soft: ValueOutput { target: aim; sendSoftWhenDisabled: true }
)");
    ASSERT_TRUE(root);
    // The outputs look up `device` by its context name to read `isInitializing`, so it must be set
    // before the first value is sent.
    engine.rootContext()->setContextProperty(QStringLiteral("device"), root->property("dev").value<QObject*>());
    struct Step
    {
        const char* output;
        const char* object;
        double value;
        bool enabled;
        bool initialising;
        const char* call; // nullptr: nothing
        double sent;
        // The second recorded argument: the take-over type passed to `setValue`, or the constant 0
        // that the QML reports for `setSoftValue`.
        int takeover;
    };
    // The device's soft id is 0: a value object's identity is 2 + its count in the output.
    const Step steps[] = {
        {"output", "faderA", 0.3, true, false, "setA", 0.3, 3},
        {"output", "faderA", 0.4, true, false, "setA", 0.4, 3},
        {"output", "faderB", 0.5, true, false, "setB", 0.5, 4},
        {"output", "faderA", 0.6, true, false, "setA", 0.6, 5},
        {"output", "faderA", 0.7, true, true, "setA", 0.7, 1},
        {"output", "faderA", 0.8, false, false, nullptr, 0, 0},
        {"output", "locked", 0.8, true, false, "softLocked", 0.8, 0},
        {"soft", "faderA", 0.2, false, false, "softA", 0.2, 0},
        {"centred", "faderB", 63.0 / 127, true, false, "setB", 0.5, 1},
        {"centred", "faderB", 64.0 / 127, true, false, "setB", 64.0 / 127, 1},
    };
    QObject* dev = root->property("dev").value<QObject*>();
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.output) + " " + s.object + " " + std::to_string(s.value));
        recorder.calls.clear();
        // Both properties must be set before the value is sent, since the output reads the value
        // object and the device state while handling it.
        root->setProperty("current", root->property(s.object));
        dev->setProperty("isInitializing", s.initialising);
        send(root->property(s.output).value<QObject*>(), s.value, s.enabled);
        ASSERT_TRUE(reportedOnly(s.call));
        if (!s.call)
            continue;
        EXPECT_DOUBLE_EQ(recorder.calls[0].channel.toDouble(), s.sent);
        EXPECT_EQ(recorder.calls[0].value.toInt(), s.takeover);
    }
}

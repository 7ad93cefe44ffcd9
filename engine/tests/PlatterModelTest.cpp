/*
 * Checks how the platter model turns speed measurements into conditions, and how its state
 * handlers turn conditions into states. The model tests write the motion and measurement fields by
 * hand and call process(), which derives the conditions and passes them to the current handler. A
 * scripted handler and a counting receiver show when a handler is entered and a new state
 * reported. The state machine tests leave out the measuring: they give ready-made condition
 * records to evaluate() with the real handler table. Delays are counted in updates or ticks, so
 * many tests step to the last one before a change and then one further.
 */
#include <engine/cores/PlatterModel.h>
#include <engine/scratch/PlatterStateHandler.h>
#include <engine/scratch/PlatterStateHandlers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// A handler whose next state the test chooses.
class ScriptedHandler : public PlatterStateHandler
{
public:
    explicit ScriptedHandler(int state) : m_state(state) {}
    // Returns itself, so a change of handler in these tests can come from evaluateControls alone.
    PlatterStateHandler* evaluateMotion(PlatterHandlerTable*, const PlatterInputs&) override { return this; }
    PlatterStateHandler* evaluateControls(PlatterHandlerTable*, const PlatterInputs& inputs) override
    {
        lastInputs = inputs;
        // A null next means staying; returning another handler is what makes the model switch to
        // it.
        return next ? next : this;
    }
    int platterState() const override { return m_state; }
    void enter(const PlatterInputs&) override { ++entered; }

    PlatterStateHandler* next = nullptr;
    PlatterInputs lastInputs;
    int entered = 0;

private:
    int m_state;
};

class CountingReceiver : public PlatterStateReceiver
{
public:
    void platterStateChanged(PlatterModel& model) override
    {
        ++calls;
        // Read from the model during the call, so the test also shows that the new state is stored
        // before the receiver is told.
        lastState = model.stateId;
    }
    int calls = 0;
    // Not a state any of the handlers here reports, so it stands for no call yet.
    int lastState = -1;
};

// Playing at normal speed with the motor on.
PlatterModel playingModel()
{
    PlatterModel m;
    m.setSampleRate(44100.0);
    // Set by hand after the sample rate, as the speed per frame for 44100 Hz. Speed and scale keep
    // the model's defaults.
    m.motion.unitSpeed = 200.0 / 44100.0;
    m.motion.layerActive = 1.0;
    m.motion.playState4 = 1.0;
    m.motion.motorOn = 1.0;
    return m;
}

} // namespace

TEST(PlatterModel, NominalSpeed)
{
    struct Row
    {
        double speed, scale, motorOn;
        double expected;
    };
    const double unit = 200.0 / 44100.0;
    // The expected speed is speed × scale × unit, and zero with the motor off: half speed gives
    // unit / 2, a scale of 2 gives 2 × unit.
    for (const Row& r : {Row{1.0, 1.0, 1.0, unit}, Row{1.0, 1.0, 0.0, 0.0}, Row{0.5, 1.0, 1.0, unit / 2},
                         Row{1.0, 2.0, 1.0, 2 * unit}}) {
        PlatterModel m = playingModel();
        m.motion.speed = r.speed;
        m.motion.scale = r.scale;
        m.motion.motorOn = r.motorOn;
        m.updateSpeed();
        EXPECT_NEAR(m.motion.modelSpeed, r.expected, 1e-15) << r.speed << " " << r.scale << " " << r.motorOn;
    }
}

TEST(PlatterModel, FirstUpdateBeforeAnyReportIsFinite)
{
    PlatterModel m = playingModel();
    // The unit speed still holds the value for 44100 Hz, so the new rate has to find its way into
    // the result: 200 / 48000 is about 0.004167. Nothing has been measured yet, and the speed must
    // still be a finite number.
    m.setSampleRate(48000.0);
    m.updateSpeed();
    EXPECT_TRUE(std::isfinite(m.motion.modelSpeed));
    EXPECT_NEAR(m.motion.modelSpeed, 200.0 / 48000.0, 1e-15);
}

TEST(PlatterModel, HoldFollowsTheMeasurementThenSnaps)
{
    PlatterModel m = playingModel();
    const double nominal = 200.0 / 44100.0;
    // The hold starts well below nominal, and the counter at a value other than 0 so that its
    // reset can be seen.
    m.motion.modelSpeed = 0.2 * nominal;
    m.holdSmall = 1;
    m.changeCounter = 7;

    m.newDivisor = 1.0;
    m.newMeasured = 0.5 * nominal;
    m.process();
    EXPECT_EQ(m.motion.modelSpeed, 0.5 * nominal) << "follows upwards";
    // 0.3 is farther from nominal than the 0.5 already reached, so the held speed stays.
    m.newMeasured = 0.3 * nominal;
    m.process();
    EXPECT_EQ(m.motion.modelSpeed, 0.5 * nominal) << "never moves away from the nominal speed";
    // 1.2 lies beyond nominal. The speed stops at nominal and does not follow the overshoot, and
    // with that the hold ends: both flags and the counter go back to 0.
    m.newMeasured = 1.2 * nominal;
    m.process();
    EXPECT_NEAR(m.motion.modelSpeed, nominal, 1e-15);
    EXPECT_EQ(m.holdSmall, 0);
    EXPECT_EQ(m.holdLarge, 0);
    EXPECT_EQ(m.changeCounter, 0);
}

TEST(PlatterModel, ChangeBytesClearAfter150Updates)
{
    PlatterModel m = playingModel();
    m.motion.smallChange = 1;
    m.motion.largeChange = 1;
    // The flags outlast 150 updates and the 151st clears both together. The fatal check stops at
    // the first update that clears them too soon.
    for (int i = 0; i < 150; ++i) {
        m.process();
        ASSERT_EQ(m.motion.smallChange, 1) << i;
    }
    m.process();
    EXPECT_EQ(m.motion.smallChange, 0);
    EXPECT_EQ(m.motion.largeChange, 0);
    EXPECT_EQ(m.changeCounter, 0);
}

TEST(PlatterModel, FallingMeasurementRaisesTheLimit)
{
    PlatterModel m = playingModel();
    m.motion.limit = 1.0;
    // 0.5 is under the limit of 1.0, which counts as slowing down. Afterwards the limit has to be
    // at least 7 % above the measurement, here 0.535. The 2.0 that follows is above the limit
    // again.
    m.newMeasured = 0.5;
    m.process();
    EXPECT_EQ(m.motion.belowLimit, 1.0);
    EXPECT_TRUE(m.conditions[PlatterInputs::slowingDown]);
    EXPECT_GE(m.motion.limit, 0.5 * 1.07);
    m.newMeasured = 2.0;
    m.process();
    EXPECT_EQ(m.motion.belowLimit, 0.0);
}

TEST(PlatterModel, Conditions)
{
    const double k = 200.0 / 44100.0;
    struct Row
    {
        const char* what;
        double speed;
        double measured; // m / e; for reverseUnderMotor the measured speed in nominal units
        double second;   // in units of k
        int stateId;
        uint8_t smallChange;
        int index;
        bool expected;
    };
    // The bounds depend on the state and flags as well as on the ratio: 1.05 is at speed only with
    // the small change flag, 1.03 only on the slower deck, and 1.5 is not off speed while the
    // state is 2. A ratio of 1.05 without the flag counts as nudged.
    const Row rows[] = {
        {"at speed", 1.0, 1.01, 0.0, 1, 0, PlatterInputs::atSpeed, true},
        {"not at speed beyond 2 %", 1.0, 1.03, 0.0, 1, 0, PlatterInputs::atSpeed, false},
        {"small change widens to 6 %", 1.0, 1.05, 0.0, 1, 1, PlatterInputs::atSpeed, true},
        {"slow deck widens by tol 2", 0.75, 1.03, 0.0, 1, 0, PlatterInputs::atSpeed, true},
        {"off speed beyond 10 %", 1.0, 1.2, 0.0, 1, 0, PlatterInputs::offSpeed, true},
        {"nudging allows 80 %", 1.0, 1.5, 0.0, 2, 0, PlatterInputs::offSpeed, false},
        {"nudged between 1 % and 10 %", 1.0, 1.05, 0.0, 1, 0, PlatterInputs::nudged, true},
        {"moving while playing", 1.0, 1.0, 0.2, 1, 0, PlatterInputs::movingWhilePlaying, true},
        {"nearly stopped", 1.0, 1.0, 0.01, 1, 0, PlatterInputs::nearlyStopped, true},
        {"reverse under motor", 1.0, -0.5, 0.0, 1, 0, PlatterInputs::reverseUnderMotor, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh model for each row, since process() keeps counters and earlier values that would
        // carry over.
        PlatterModel m = playingModel();
        m.motion.speed = r.speed;
        const double nominal = r.speed * 200.0 / 44100.0;
        m.stateId = r.stateId;
        m.motion.smallChange = r.smallChange;
        m.holdSmall = r.smallChange; // no change counting
        // expected = (measured / divisor) × model speed, so m / e = divisor / model speed.
        if (r.index == PlatterInputs::reverseUnderMotor) {
            m.newMeasured = r.measured * nominal;
            m.newDivisor = nominal;
        } else {
            // For a ratio of 1.05 the measurement is nominal and the divisor 1.05 × nominal. The
            // expected speed is then nominal / 1.05, and the measurement divided by it gives 1.05
            // again.
            m.newMeasured = nominal;
            m.newDivisor = r.measured * nominal;
        }
        m.newSecondInput = r.second * k;
        m.process();
        EXPECT_EQ(m.conditions[r.index], r.expected);
    }

    // Stopped: moved while stopped follows the second input.
    PlatterModel stopped = playingModel();
    stopped.motion.playState4 = 0.0;
    stopped.motion.playState2 = 1.0;
    stopped.newSecondInput = 0.02 * k;
    stopped.process();
    EXPECT_TRUE(stopped.conditions[PlatterInputs::movedWhileStopped]);
    EXPECT_FALSE(stopped.conditions[PlatterInputs::nudged]);
    // Playing again right after play state 2: resumed from 2.
    stopped.motion.playState4 = 1.0;
    stopped.motion.playState2 = 0.0;
    // The model is reused on purpose: resumedFrom2 compares with the update before, which still
    // saw play state 2. It holds for this one update and is gone at the next.
    stopped.process();
    EXPECT_TRUE(stopped.conditions[PlatterInputs::resumedFrom2]);
    stopped.process();
    EXPECT_FALSE(stopped.conditions[PlatterInputs::resumedFrom2]);
}

TEST(PlatterModel, DrivesTheHandlers)
{
    PlatterModel m = playingModel();
    ScriptedHandler stopped(0), play(1);
    CountingReceiver receiver;
    // The model gets plain pointers to these locals, so handlers and receiver have to live as long
    // as it is being processed.
    m.currentHandler = &stopped;
    m.receiver = &receiver;

    // Staying in the same handler: not entered, nobody told.
    m.process();
    EXPECT_EQ(stopped.entered, 0);
    EXPECT_EQ(receiver.calls, 0);
    // The handler receives the conditions even when it stays, and play state 4 arrives as playing.
    EXPECT_TRUE(stopped.lastInputs[PlatterInputs::playing]);

    stopped.next = &play;
    m.process();
    EXPECT_EQ(play.entered, 1);
    EXPECT_EQ(m.currentHandler, &play);
    EXPECT_EQ(m.stateId, 1);
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(receiver.lastState, 1);

    // The new handler has no next of its own and stays, so neither counter may move.
    m.process();
    EXPECT_EQ(play.entered, 1);
    EXPECT_EQ(receiver.calls, 1);
}

namespace {

// The platter's state machine over its own handler table, fed with conditions records.
struct Machine
{
    // The model points into this same object, to the table and the receiver. A copied Machine
    // would still refer to the original, so it is passed by reference.
    Machine()
    {
        model.receiver = &receiver;
        model.installHandlers(&table);
    }
    PlatterInputs with(std::initializer_list<int> on)
    {
        // Each call builds a new record. A condition left out of the list is off, even if it was
        // on in the call before, so lists have to name everything that still holds.
        PlatterInputs in;
        for (int i : on)
            in.values[size_t(i)] = 1;
        return in;
    }
    // The flag tells a change of controls from a clock tick. The delays count ticks, so a call to
    // controls() does not use one up.
    void controls(std::initializer_list<int> on) { model.evaluate(with(on), false); }
    void ticks(int n, std::initializer_list<int> on)
    {
        for (int i = 0; i < n; ++i)
            model.evaluate(with(on), true);
    }
    int state() const { return model.stateId; }

    PlatterHandlerTable table;
    PlatterModel model;
    CountingReceiver receiver;
};

using I = PlatterInputs;

// Playing at speed with the motor on: through the ramp-up into Play.
void toPlay(Machine& m)
{
    // States by number in these tests: 0 stopped, 1 play, 2 nudge, 5 ramp-down, 6 ramp-up, 7
    // scratch. A failed ASSERT leaves only this helper, and the calling test goes on.
    m.controls({I::playing, I::layerActive, I::motorOn});
    ASSERT_EQ(m.state(), 6);
    m.ticks(151, {I::playing, I::layerActive, I::motorOn, I::atSpeed});
    ASSERT_EQ(m.state(), 1);
}

} // namespace

TEST(PlatterStateMachine, AStoppedPlatterThatMovesIsScratchedOrNudged)
{
    // Without play state 3 the movement is a scratch, with it a nudge. One tick is enough for
    // either.
    for (const auto& [playState3, expected] : std::vector<std::pair<bool, int>>{{false, 7}, {true, 2}}) {
        Machine m;
        m.controls({I::layerActive, I::motorOn});
        EXPECT_EQ(m.state(), 0);
        if (playState3)
            m.ticks(1, {I::layerActive, I::motorOn, I::movedWhileStopped, I::playState3});
        else
            m.ticks(1, {I::layerActive, I::motorOn, I::movedWhileStopped});
        EXPECT_EQ(m.state(), expected) << "play state 3: " << playState3;
    }
}

TEST(PlatterStateMachine, PlayTurnsToNudgeAfterAHeldDeviationAndToScratchAtOnce)
{
    Machine m;
    toPlay(m);
    const std::initializer_list<int> nudged = {I::playing, I::layerActive, I::motorOn, I::nudged};
    m.ticks(150, nudged);
    EXPECT_EQ(m.state(), 1);
    // One tick at speed starts the count again.
    m.ticks(1, {I::playing, I::layerActive, I::motorOn, I::atSpeed});
    // 300 deviating ticks have passed by now, but not in a row, so the state is still play. The
    // next tick is the 151st since the interruption.
    m.ticks(150, nudged);
    EXPECT_EQ(m.state(), 1);
    m.ticks(1, nudged);
    EXPECT_EQ(m.state(), 2) << "the 151st tick";

    Machine s;
    toPlay(s);
    // Being off speed has no waiting time, unlike the smaller deviation above.
    s.ticks(1, {I::playing, I::layerActive, I::motorOn, I::offSpeed});
    EXPECT_EQ(s.state(), 7);
}

TEST(PlatterStateMachine, RampDownStopsOnlyAfterASteadySpellAndAHandOnItScratches)
{
    for (bool interrupted : {false, true}) {
        Machine m;
        toPlay(m);
        m.controls({I::layerActive, I::motorOn});
        ASSERT_EQ(m.state(), 5);
        // Both runs share these 150 ticks and differ in the 151st alone: still slowing down it
        // ends in stopped, otherwise in scratch.
        m.ticks(150, {I::layerActive, I::motorOn, I::steady, I::slowingDown});
        EXPECT_EQ(m.state(), 5);
        if (interrupted) {
            m.ticks(1, {I::layerActive, I::motorOn, I::steady});
            EXPECT_EQ(m.state(), 7) << "no longer slowing down: a hand on the platter";
        } else {
            m.ticks(1, {I::layerActive, I::motorOn, I::steady, I::slowingDown});
            EXPECT_EQ(m.state(), 0);
        }
    }
}

TEST(PlatterStateMachine, TheLayerSwitchedOffAndBackWaitsBeforeTheRampUp)
{
    for (bool motor : {true, false}) {
        Machine m;
        toPlay(m);
        m.controls({I::playing, I::motorOn});
        EXPECT_EQ(m.state(), 1) << "PlayLayerOff plays on";
        // PlayLayerOff reports state 1 just as Play does, so the handler itself has to be
        // compared.
        EXPECT_EQ(m.model.currentHandler, &m.table.playLayerOff);
        const std::initializer_list<int> back = {I::playing, I::layerActive, I::motorOn};
        const std::initializer_list<int> backWithoutMotor = {I::playing, I::layerActive};
        m.controls(back);
        // The wait lasts 450 ticks and ends on the 451st. The motor was on when the layer came
        // back, and the second run drops it during the ticks, so its state at the end of the wait
        // decides which handler follows.
        m.ticks(450, motor ? back : backWithoutMotor);
        EXPECT_EQ(m.model.currentHandler, &m.table.playLayerOff);
        m.ticks(1, motor ? back : backWithoutMotor);
        if (motor) {
            EXPECT_EQ(m.state(), 3);
            EXPECT_EQ(m.model.currentHandler, &m.table.rampUpMotorIgnore);
        } else {
            EXPECT_EQ(m.model.currentHandler, &m.table.playMotorOff);
        }
    }
}

TEST(PlatterStateMachine, OnlyAChangedReportedStateReachesTheReceiver)
{
    Machine m;
    m.controls({I::layerActive, I::motorOn});
    // Taken after the first evaluation, so calls made while the machine settles do not count.
    const int calls = m.receiver.calls;
    m.controls({I::motorOn}); // Stopped to StopLayerOff: both report 0
    EXPECT_EQ(m.model.currentHandler, &m.table.stopLayerOff);
    EXPECT_EQ(m.receiver.calls, calls);
    m.controls({I::playing, I::motorOn});
    EXPECT_EQ(m.receiver.calls, calls + 1);
    EXPECT_EQ(m.receiver.lastState, 1);

    // A repeated high-nudge threshold leaves the conditions as they are.
    PlatterModel model = playingModel();
    model.setHighNudgeThreshold(true);
    const PlatterInputs before = model.conditions;
    // Flipping a condition by hand leaves a mark. If the repeated call worked the conditions out
    // again, the mark would be overwritten and the values would equal the copy.
    model.conditions.values[I::nudged] ^= 1;
    model.setHighNudgeThreshold(true);
    EXPECT_NE(model.conditions.values, before.values);
}

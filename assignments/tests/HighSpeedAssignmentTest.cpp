/*
 * Feeds hand-built MIDI messages and timed position segments to three receivers and checks what
 * reaches the state properties behind them. The jog wheel and the motor platter turn messages into
 * translator actions, so their tests bind a property, set it as target, send input and read the
 * recorder or the translator. The position item works the other way: segments written to a ring
 * buffer are read back as an interpolated position. In both MIDI receivers a first report only
 * sets the reference, so a test needs a second one before it can expect output. Motor and position
 * tests pass the time in as an argument, so no result depends on the real clock.
 */
#include "translators/tests/MappingTestSupport.h"
#include "assignments/tests/MidiScriptTestSupport.h"

#include "assignments/DeviceAdapter.h"
#include "assignments/HighSpeedAssignments.h"
#include "assignments/PositionItem.h"

#include "core/statetree/LockFreeRingBuffer.h"
#include "core/statetree/QObjProperty.h"
#include "translators/DeltaActionTranslator.h"
#include "translators/PlatterMidiTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QSignalSpy>

#include <atomic>
#include <thread>

using namespace mappingtest;
using scripttest::bytes;
using veyAssignments::Midi::DeviceAdapter;
using veyAssignments::Midi::HighSpeedJogWheelAssignment;
using veyAssignments::Midi::HighSpeedMotorAssignment;
using veyAssignments::Midi::PositionItem;

namespace {

// A 14-bit position as the wheel sends it: high byte on cc 1, low byte on cc 33, channel 0.
std::vector<veyMidiMessage> wheelAt(double position)
{
    // Adding 0.5 rounds to the nearest of the 16384 steps. For 0.99 this gives 16219, sent as high
    // 126 and low 91, since 126 * 128 + 91 = 16219.
    const int v = int(position * 16383.0 + 0.5);
    return {veyMidiMessage(bytes({0xB0, 1, v >> 7})), veyMidiMessage(bytes({0xB0, 33, v & 0x7F}))};
}

class JogWheelTest : public TranslatorTest
{
protected:
    JogWheelTest()
    {
        bind<DeltaActionTranslator>(StateValue::makeDeltaAction(), "/Deck1/Jog");
        target = std::make_unique<QObjProperty>(property, nullptr);
        jog.setTarget(target.get());
        jog.setChannel(0);
        jog.setCc(1);
        jog.setLsbcc(33);
        jog.setEnabled(true);
        record();
    }
    void turnTo(double position)
    {
        const std::vector<veyMidiMessage> m = wheelAt(position);
        jog.midiReceived(nullptr, int(m.size()), m.data());
    }
    std::vector<int32_t> kinds() const { return recorder->tags(); }

    // Declared before jog, so jog is destroyed first at teardown.
    std::unique_ptr<QObjProperty> target;
    HighSpeedJogWheelAssignment jog;
};

} // namespace

TEST_F(JogWheelTest, FirstPositionSeedsThenMovesWrapAroundTheTurn)
{
    // In raw terms the next move is 0.01 - 0.99 = -0.98, and taking the short way round makes it
    // +0.02. Amounts count hundredths of a turn, hence 2.0 below, with a tolerance that leaves
    // room for the 14-bit rounding.
    turnTo(0.99);
    EXPECT_TRUE(kinds().empty()) << "the first position only seeds";

    // 0.99 -> 0.01 is two units forward, not 98 back.
    turnTo(0.01);
    ASSERT_EQ(kinds(), std::vector<int32_t>{DeltaActionTranslator::StepUp});
    // With sensitivity and acceleration 1 the amount is the move itself.
    EXPECT_NEAR(recorder->field<float>(0, 0), 2.0f, 0.01f);

    // Backwards across the wrap is a small backward move.
    turnTo(0.99);
    EXPECT_EQ(kinds().back(), DeltaActionTranslator::StepDown);
}

TEST_F(JogWheelTest, TheScriptsTargetObjectMayGoWhileTheWheelTurns)
{
    turnTo(0.2);
    // The script drops its target object (a QML object, destroyed on its own thread) while
    // input still arrives: the wheel keeps driving the state property it was given.
    target.reset();
    EXPECT_EQ(jog.target(), nullptr);
    turnTo(0.3);
    ASSERT_EQ(kinds(), std::vector<int32_t>{DeltaActionTranslator::StepUp});

    // A new target replaces the held one; none stops the moves.
    jog.setTarget(nullptr);
    // Without a target the count stays at the one move recorded for 0.3, although 0.4 is a real
    // change of position.
    turnTo(0.4);
    EXPECT_EQ(kinds().size(), 1u);
}

TEST_F(JogWheelTest, InvertTurnsForwardIntoDecrements)
{
    jog.setInvert(true);
    turnTo(0.2);
    turnTo(0.3);
    EXPECT_EQ(kinds(), std::vector<int32_t>{DeltaActionTranslator::StepDown});
}

TEST_F(JogWheelTest, IgnoresOtherChannelsLoneLowBytesAndDisabledState)
{
    // Seeds at 0.5, so that any of the following messages wrongly taken as a position would show
    // up as a recorded move.
    turnTo(0.5);
    // A low byte with no high byte before it would read as a position near 2.
    const veyMidiMessage lone(bytes({0xB0, 33, 5}));
    jog.midiReceived(nullptr, 1, &lone);
    // Truncated and other-channel messages.
    const veyMidiMessage noise[] = {veyMidiMessage(bytes({0xB0, 1})), veyMidiMessage(bytes({0xB1, 1, 0})),
                                    veyMidiMessage(bytes({0xB1, 33, 0})), veyMidiMessage(bytes({}))};
    jog.midiReceived(nullptr, 4, noise);
    EXPECT_TRUE(kinds().empty());

    // Disabling forgets the last position: the next one after enabling seeds again.
    jog.setEnabled(false);
    // Sent while disabled, so it must not seed either: had 0.6 or the earlier 0.5 been kept, 0.7
    // would record a move.
    turnTo(0.6);
    jog.setEnabled(true);
    turnTo(0.7);
    EXPECT_TRUE(kinds().empty());
    turnTo(0.71);
    EXPECT_EQ(kinds().size(), 1u);

    // The default channel 255 matches no MIDI channel.
    HighSpeedJogWheelAssignment fresh;
    // Shares the target with jog, so its moves would land in the same recorder. The count staying
    // at 1 shows that none of the three positions got through.
    fresh.setTarget(target.get());
    fresh.setEnabled(true);
    fresh.setCc(1);
    fresh.setLsbcc(33);
    for (double p : {0.1, 0.2, 0.3}) {
        const std::vector<veyMidiMessage> m = wheelAt(p);
        fresh.midiReceived(nullptr, 2, m.data());
    }
    EXPECT_EQ(kinds().size(), 1u);
}

TEST_F(JogWheelTest, RegistersWithTheMastersAdapterAndLeavesItWhenDestroyed)
{
    StateNode root{nullptr, "Assignments", map};
    vey::refptr<DeviceAdapter> adapter = vey::makeRefcounted<DeviceAdapter>(nullptr, &root, "Pad", map);
    QObject device;
    // The master is a plain QObject that offers its adapter through a dynamic property. The
    // variant holds only a raw pointer, and the refptr above keeps the adapter alive.
    device.setProperty("adapter", QVariant::fromValue<QObject*>(adapter.get()));
    QObject plain;

    QSignalSpy masters(&jog, &HighSpeedJogWheelAssignment::masterChanged);
    jog.setMaster(&plain);
    EXPECT_EQ(masters.count(), 1) << "a master without adapter is still taken";
    EXPECT_EQ(adapter->midiListenerCount(), 0u);
    jog.setMaster(&device);
    EXPECT_EQ(adapter->midiListenerCount(), 1u);
    jog.setMaster(nullptr);
    EXPECT_EQ(adapter->midiListenerCount(), 0u);

    adapter->startThread();
    // Input keeps arriving on another thread while receivers come and go.
    translatorCast<TwoStateTranslator>(map->findProperty("/Assignments/Pad/EnableMidiLog"))->toggle(false);
    std::atomic<bool> stop{false};
    std::thread input([&] {
        const std::vector<veyMidiMessage> m = wheelAt(0.4);
        while (!stop.load())
            adapter->processMidi(nullptr, int(m.size()), m.data());
    });
    // Each receiver registers through setMaster and is destroyed at the end of its pass, so
    // listeners are added and removed 200 times while the input thread is delivering. Channel and
    // controllers match the messages, so they aren't filtered out early.
    for (int i = 0; i < 200; ++i) {
        auto receiver = std::make_unique<HighSpeedJogWheelAssignment>();
        receiver->setChannel(0);
        receiver->setCc(1);
        receiver->setLsbcc(33);
        receiver->setEnabled(true);
        receiver->setMaster(&device);
    }
    // The thread uses stop and adapter by reference and must be joined before they go out of
    // scope; destroying a joinable std::thread would also end the program.
    stop.store(true);
    input.join();
    EXPECT_EQ(adapter->midiListenerCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Motor platter

TEST_F(TranslatorTest, MotorPlatterTracksTheMotorClockAndStepValue)
{
    bind<PlatterMidiTranslator>(StateValue::makePlatterMidi(), "/Deck1/Platter");
    auto target = std::make_unique<QObjProperty>(property, nullptr);
    HighSpeedMotorAssignment motor;
    motor.setTarget(target.get());
    motor.setChannel(2);
    motor.setCc(5);
    auto platter = translatorCast<PlatterMidiTranslator>(property);
    // Pitch bend on channel 2 carries the 14-bit stamp low byte first, the reverse of the wheel's
    // order. Stamp 3822 goes out as 110, then 29.
    const auto bend = [](int stamp) { return veyMidiMessage(bytes({0xE2, stamp & 0x7F, stamp >> 7})); };

    struct Step
    {
        const char* what;
        veyMidiMessage message;
        double hostMs;
        double diff;
        double motorMs; // negative: nothing sent
    };
    const double period = HighSpeedMotorAssignment::CounterPeriodMs;
    // The rows build on each other and must stay in order. Step values are signed 7-bit, so 127
    // means -1 and gives -0.1. A step value is only stored until the next stamp publishes it,
    // which is why diff is still -0.1 in the row that sends 1. In the last row the stamp hasn't
    // moved, and only the host time tells a full turn of the counter from no time passed.
    const Step steps[] = {
        {"step value 127 is -0.1", veyMidiMessage(bytes({0xB2, 5, 127})), 0.0, 0.0, -1.0},
        {"first stamp seeds", bend(1000), 100.0, 0.0, -1.0},
        {"2822 counts in 1 ms", bend(1000 + 2822), 101.0, -0.1, 2822 / 2822.4},
        {"other channel ignored", veyMidiMessage(bytes({0xE3, 0, 0})), 102.0, -0.1, 2822 / 2822.4},
        {"truncated ignored", veyMidiMessage(bytes({0xE2, 0})), 102.0, -0.1, 2822 / 2822.4},
        {"step value 1 is 0.1", veyMidiMessage(bytes({0xB2, 5, 1})), 102.0, -0.1, 2822 / 2822.4},
        {"same stamp is a whole period", bend(1000 + 2822), 101.0 + period, 0.1, period},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        motor.receiveAt(s.message, s.hostMs);
        if (s.motorMs < 0) {
            // Until a second stamp arrives there is no interval to report, so the platter's time
            // must still be at its initial 0.
            EXPECT_EQ(platter->timeStampMs(), 0.0);
            continue;
        }
        EXPECT_NEAR(platter->diff(), s.diff, 1e-9);
        EXPECT_NEAR(platter->motorTimeStampDiffMs(), s.motorMs, 1e-6);
    }
    EXPECT_DOUBLE_EQ(motor.speedOffset(), 0.1);
    EXPECT_DOUBLE_EQ(HighSpeedMotorAssignment(nullptr).speedOffset(), 0.0);

    // Switching enabled re-arms the seeding.
    motor.setEnabled(true);
    // Stamp 5 after 3822 would count as an interval if the old reference were still held; an
    // unchanged time shows it only seeded. The next report is then measured from 5.
    const double before = platter->timeStampMs();
    motor.receiveAt(bend(5), 500.0);
    EXPECT_EQ(platter->timeStampMs(), before);

    // The script's target object may go while reports arrive: the platter is still fed.
    target.reset();
    EXPECT_EQ(motor.target(), nullptr);
    motor.receiveAt(bend(5 + 2822), 501.0);
    EXPECT_NEAR(platter->motorTimeStampDiffMs(), 2822 / 2822.4, 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Position item

namespace {

class PositionItemTest : public TranslatorTest
{
protected:
    PositionItemTest()
    {
        bind<Translator>(StateValue::makeRingBuffer(ring), "/Private/Deck1/MidiSamplePosition");
    }
    void push(double start, double end, double duration, double at)
    {
        // The slip positions are twice the normal ones, so a mix-up of the two pairs can't go
        // unnoticed.
        const PositionItem::Segment s{start, end, start * 2, end * 2, duration, at};
        // A full ring fails here instead of losing a segment silently. The assertion leaves only
        // push, and the calling test carries on.
        ASSERT_TRUE(ring->write(&s, int32_t(sizeof s)));
    }
    // At 48 bytes a segment this has room for 120, enough for the flood of 101 written without a
    // read in between.
    vey::refptr<LockFreeRingBuffer> ring = vey::makeRefcounted<LockFreeRingBuffer>(48 * 120);
    // Member initialisers run before the constructor body, so item is built on the property before
    // bind gives it the ring buffer.
    PositionItem item{map->findProperty("/Private/Deck1/MidiSamplePosition")};
};

} // namespace

TEST_F(PositionItemTest, InterpolatesTheSegmentThatHoldsNow)
{
    item.updateAt(5.0);
    EXPECT_EQ(item.currentPosition(), 0.0f) << "nothing received yet";

    push(0.0, 10.0, 1.0, 10.0);
    push(10.0, 20.0, 1.0, 11.0);
    struct Case
    {
        double now;
        float position;
    };
    // Times must rise, because finished segments are dropped along the way. At 11.25 the second
    // segment is a quarter done: 10 + 0.25 * 10 = 12.5. Past its end at 12.0 the position holds at
    // 20.
    const Case cases[] = {{10.5, 5.0f}, {11.0, 10.0f}, {11.25, 12.5f}, {12.0, 20.0f}, {13.0, 20.0f}};
    for (const Case& c : cases) {
        item.updateAt(c.now);
        EXPECT_FLOAT_EQ(item.currentPosition(), c.position) << c.now;
        EXPECT_FLOAT_EQ(item.currentSlipPosition(), c.position * 2) << c.now;
    }
    // Finished segments in front of the newest finished one are dropped.
    EXPECT_EQ(item.queued(), 1u);
}

TEST_F(PositionItemTest, FutureSegmentsGiveTheLastEndAndAFloodStartsAfresh)
{
    push(0.0, 4.0, 1.0, 50.0);
    push(4.0, 8.0, 1.0, 51.0);
    // Both segments start long after 1.0, so the position is the end of the last one, 8, and not
    // the start of the first.
    item.updateAt(1.0);
    EXPECT_FLOAT_EQ(item.currentPosition(), 8.0f);

    for (int i = 0; i < 101; ++i)
        push(100.0 + i, 101.0 + i, 1.0, 200.0 + i);
    // The last of the flood runs from 300 to 301 and would give 200.5 here. Dropping the queue
    // leaves the position at 8 instead.
    item.updateAt(300.5);
    EXPECT_EQ(item.queued(), 0u) << "more than 100 segments behind: the queue is dropped";
    EXPECT_FLOAT_EQ(item.currentPosition(), 8.0f);

    // A segment of no duration ends where it starts: no division by zero.
    push(30.0, 40.0, 0.0, 400.0);
    // Read at exactly its start time, the segment already gives its end, 40, and not 30. It also
    // shows that new segments are taken up after the queue was dropped.
    item.updateAt(400.0);
    EXPECT_FLOAT_EQ(item.currentPosition(), 40.0f);
}

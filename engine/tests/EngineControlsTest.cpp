/*
 * Checks a complete engine from outside: a test writes properties, runs audio blocks and idle
 * steps, then reads back properties, counters and events. An audio block mixes, moves the clock
 * and delivers events posted on a deck's bus, while the idle step carries results over to the
 * properties, so a check often needs both calls, block first. Settings that the start-up has to
 * see go in through a callback on the property tree, since writing them after construction would
 * come too late. Small nodes and handlers defined between the tests are hung into a mixer chain or
 * onto a deck's bus to count calls or to throw, and have to be taken off again before they go out
 * of scope.
 */
#include "engine/tests/AllocationCounter.h"
#include "engine/tests/fixtures/AudioFixtures.h"
#include "engine/tests/CollectorWait.h"
#include "engine/tests/DeckTestSupport.h"
#include "engine/tests/EngineRig.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "engine/tests/TestTrackData.h"

#include <engine/deck/controls/LoopControl.h>
#include <engine/deck/controls/LoopRegionsControl.h>
#include <engine/deck/controls/PlayCueControl.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/controls/SpeedSliderControl.h>
#include <engine/deck/events/DeckEvents.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/deck/track/TrackDeckControl.h>
#include <engine/mixer/ChannelMetronome.h>
#include <engine/mixer/Mixer.h>
#include <engine/mixer/MixerChannelControl.h>
#include <engine/mixer/MixerControl.h>
#include <engine/preferences/InstantDoubleControl.h>
#include <engine/root/BeatInfoSenderControl.h>
#include <engine/root/DeckAudibleTimeCalculator.h>
#include <engine/root/DeckControl.h>
#include <engine/root/EngineControls.h>
#include <engine/root/MasterControl.h>
#include <engine/root/TesselEngine.h>
#include <engine/root/TesselTimer.h>
#include <engine/sampler/BPCControl.h>
#include <engine/sampler/DJSamplerControl.h>
#include <engine/scratch/MotorizedPlatterScratchControl.h>
#include <engine/scratch/ScratchControl.h>
#include <engine/scratch/TouchMoveScratchControl.h>
#include <engine/services/BeatInfoSender.h>
#include <engine/sync/BeatKeeperControl.h>
#include <engine/sync/NetworkSyncControlBase.h>
#include <engine/sync/SyncControl.h>
#include <engine/sync/SyncUpdater.h>
#include <engine/sync/TrackDeckSyncControl.h>

#include "core/refcount/GarbageCollection.h"
#include "core/refcount/WeakHandle.h"
#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateValue.h"
#include "translators/ColorTranslator.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/MappingTranslators.h"

#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

#include <cmath>

#include <gtest/gtest.h>

using namespace deckprops;

namespace {

// The player's engine as the client builds it; it mixes internally, as the player does.
struct BuiltEngine : enginetest::EngineRig
{
    // The base class is built before anything of this struct exists, so all settings travel
    // through the static setup function. With the defaults the engine has an unlocked deck type,
    // no state folder of its own and no extra configuration; an empty configure function is
    // allowed.
    BuiltEngine(int decks, const QString& name, bool lockDeckType = false, const QString& stateFolder = {},
                const std::function<void(StateMap&)>& configure = {})
        : EngineRig(setup(decks, name, lockDeckType, stateFolder, configure))
    {
    }
    static Setup setup(int decks, const QString& name, bool lockDeckType, const QString& stateFolder,
                       const std::function<void(StateMap&)>& configure)
    {
        // The lambda captures by copy, so it doesn't depend on the caller's arguments staying
        // alive. The order inside it decides who wins: internal mixing is written before configure
        // runs, so a test can still switch it to "false", while the state folder and the deck type
        // lock are written afterwards and override whatever configure put there.
        return {decks, name, {".flac", ".mp3"}, [=](StateMap& map) {
                    // The start-up broadcast hands the mode to the mixer.
                    map.findProperty("/Configuration/InternalMixerMode")
                        ->setState(StateValue::makeString("true"));
                    // Calling an empty std::function throws std::bad_function_call, and empty is
                    // the default here.
                    if (configure)
                        configure(map);
                    // An empty folder leaves the path property alone. Tests that restart an engine
                    // pass the same folder twice, so that the second engine finds what the first
                    // one saved.
                    if (!stateFolder.isEmpty())
                        map.findProperty("/Client/Locations/StatePath")
                            ->setState(StateValue::makeString(stateFolder));
                    if (lockDeckType)
                        map.findProperty("/Configuration/LockDeckType")
                            ->setState(StateValue::makeTwoStateValueOn("No", "Yes"));
                }};
    }
    // Gives the names of the nodes below a path, read from the translator of its "children"
    // property. If that translator is of another kind the cast yields null and the result is an
    // empty list, so a test that looks for a name fails with a message and doesn't crash.
    QStringList children(const QString& path)
    {
        auto* list = dynamic_cast<ChildListTranslator*>(at(path + "/children")->translator().get());
        return list ? list->children() : QStringList();
    }
    // The property's attribute record: filter count, remote filter sum, flashing, editable.
    static bool flashing(Property* p) { return p->attributes().readOr<uint8_t>(8, 0) != 0; }
    // Flashing and editable are neighbouring bytes of the record, at offsets 8 and 9. The fallback
    // 0 makes an attribute that can't be read count as off.
    static bool editableHeader(Property* p) { return p->attributes().readOr<uint8_t>(9, 0) != 0; }
};

} // namespace

TEST(EngineControlsTest, BuildsTheDeckTreeForTheConfiguredDecks)
{
    BuiltEngine built(2, "QM25");
    const QStringList children = built.children("/Engine");
    EXPECT_TRUE(children.contains("Deck1"));
    EXPECT_TRUE(children.contains("Deck2"));
    EXPECT_FALSE(children.contains("Deck3"));
    EXPECT_EQ(built.engine->decks().size(), 2u);
    EXPECT_EQ(built.at("/Engine/Deck2/Track/TrackName")->currentValue().type, StateTag::String);

    EXPECT_EQ(integer(built.at("/Engine/NumQuickCues")), 8);
    Property* deckCount = built.at("/Engine/DeckCount");
    EXPECT_EQ(integer(deckCount), 2);
    // The fallback -9 lies outside what is expected here, so a record without the field fails the
    // comparison and can't pass by chance. The same trick is used for the other range checks of
    // the deck count.
    EXPECT_EQ(deckCount->currentValue().readOr<int32_t>(IntegerLayout::Minimum, -9), 1);
    EXPECT_EQ(deckCount->currentValue().readOr<int32_t>(IntegerLayout::Maximum, -9), 2);
    Property* mixerMode = built.at("/Engine/MixerMode");
    EXPECT_TRUE(isOn(mixerMode));
    // The label is compared as a C string straight from the value's bytes, so this relies on the
    // record keeping a terminating zero after each label.
    EXPECT_STREQ(reinterpret_cast<const char*>(mixerMode->currentValue().bytes(TwoStateLayout::Label1, 1)),
                 "Internal");

    // The old tempo path reads and writes the deck's own.
    setUnnormalized(built.at("/Engine/Deck1/CurrentBPM"), 124.0f);
    // The two directions use different tempos, 124 and 98.5. If one path merely kept its own copy,
    // the second pair of lines would still read 124 and fail.
    EXPECT_FLOAT_EQ(unnormalized(built.at("/Engine/Deck1/Track/CurrentBPM")), 124.0f);
    setUnnormalized(built.at("/Engine/Deck1/Track/CurrentBPM"), 98.5f);
    EXPECT_FLOAT_EQ(unnormalized(built.at("/Engine/Deck1/CurrentBPM")), 98.5f);

    // Sync holds the engine's network time for network sync.
    ASSERT_TRUE(built.engine->networkTimeController());
    EXPECT_EQ(built.engine->syncControl()->networkTimeController(), built.engine->networkTimeController());

    // All of this has to hold as soon as the constructor returns: no test calls a separate start.
    // Tests about the time before readiness therefore have to switch it off with setReady(false)
    // first.
    EXPECT_TRUE(built.engine->isReady());
    EXPECT_TRUE(built.engine->idleTimerActive());
    EXPECT_EQ(built.engine->idleInterval(), 35);
    EXPECT_TRUE(built.timer->postingEnabled());
}

TEST(EngineControlsTest, TheDecksTrackNodesAreReadyOnceTheTreeIsBuilt)
{
    BuiltEngine built(2, "QM25");
    for (const auto& deck : built.engine->decks()) {
        EXPECT_TRUE(deck->trackDeckControl()->nodeReady());
        EXPECT_FALSE(deck->trackDeckControl()->sharedHold());
    }
}

TEST(EngineControlsTest, NoDecksStillGiveADeckCountOfOne)
{
    // The preference is written while the tree is being configured, because its effect is expected
    // right after construction. The trigger below it is given its action value here too, so that
    // the start-up finds something it can switch on.
    BuiltEngine built(0, "QM25", false, {}, [](StateMap& map) {
        map.findProperty("/Client/Preferences/AutoSetupKnownDevices")
            ->setState(StateValue::makeTwoStateValueOn("Off", "On"));
        map.findProperty("/Engine/ControllerDevicesControl/AutoDetect")
            ->setState(StateValue::makeActionTriggerValue("", ""));
    });
    // The start-up announces itself and sets up known controllers.
    EXPECT_EQ(built.at("/Ping")->type(), StateTag::Ping);
    EXPECT_TRUE(isOn(built.at("/Engine/ControllerDevicesControl/AutoDetect")));
    EXPECT_TRUE(built.engine->decks().empty());
    Property* deckCount = built.at("/Engine/DeckCount");
    // With no decks the value and its minimum stay at 1 while the maximum follows the real count
    // down to 0. The range is then upside down, 1 to 0, so code that limits a value to these
    // bounds must not hand them to std::clamp, which requires the lower bound not to exceed the
    // upper one.
    EXPECT_EQ(integer(deckCount), 1);
    EXPECT_EQ(deckCount->currentValue().readOr<int32_t>(IntegerLayout::Minimum, -9), 1);
    EXPECT_EQ(deckCount->currentValue().readOr<int32_t>(IntegerLayout::Maximum, -9), 0);
    EXPECT_FALSE(built.children("/Engine").contains("Deck1"));
}

TEST(EngineControlsTest, DeckNodeProperties)
{
    struct Case
    {
        const char* name;
        bool lockDeckType;
        // Tells whether the node exists at all, not which colour it holds.
        bool currentColor;
        QStringList supported;
    };
    const QStringList extended = {".flac", ".mp3", ".jdrumset", ".drumset", ".jclipset", ".clipset"};
    // The rows separate two effects. The lock shortens the list of file types to the two the
    // engine was set up with, as the second row shows. The device name alone decides about the
    // current colour: the first and third rows have the same lock and differ only in name, and
    // only the third goes without the property.
    const Case cases[] = {
        {"QM25", false, true, extended},
        {"QM26", true, true, {".flac", ".mp3"}},
        {"QM10", false, false, extended},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltEngine built(1, c.name, c.lockDeckType);
        Property* play = built.at("/Engine/Deck1/Play");
        EXPECT_TRUE(BuiltEngine::flashing(play));
        EXPECT_FALSE(BuiltEngine::editableHeader(play));
        Property* fader = built.at("/Engine/Deck1/DeckFaderVolume");
        EXPECT_TRUE(BuiltEngine::flashing(fader));
        EXPECT_TRUE(BuiltEngine::editableHeader(fader));
        Property* beat = built.at("/Engine/Deck1/BeatNumber");
        // The range runs from -1 to 3: the values 0 to 3 are the beats of a bar, and -1 is where a
        // deck starts before it has shown any beat. Code that uses the number as an index has to
        // handle the -1 first.
        EXPECT_EQ(integer(beat), -1);
        EXPECT_EQ(beat->currentValue().readOr<int32_t>(IntegerLayout::Minimum, 0), -1);
        EXPECT_EQ(beat->currentValue().readOr<int32_t>(IntegerLayout::Maximum, 0), 3);
        EXPECT_EQ(entries(built.at("/Engine/Deck1/SupportedFileTypes")), c.supported);
        EXPECT_EQ(built.map->hasProperty(QByteArray("/Engine/Deck1/CurrentColor")), c.currentColor);
        EXPECT_EQ(built.engine->decks()[0]->typeLocked(), c.lockDeckType);
    }
}

TEST(EngineControlsTest, ARestartRestoresListedValuesButNotTheCounts)
{
    QTemporaryDir dir;
    {
        // The inner scope ends the first engine before the second one opens the same folder, which
        // makes this a restart and not two engines sharing one state. Each value written here
        // differs from what a fresh start gives: the quick cues go from 8 to 3 and the fader from
        // 1.0 to 0.25, so that restored and recomputed values can be told apart afterwards.
        BuiltEngine built(2, "QM25", false, dir.path());
        setSelectedIndex(built.at("/Engine/Deck1/Type"), 2);
        setInteger(built.at("/Engine/NumQuickCues"), 3);
        setInteger(built.at("/Engine/DeckCount"), 1);
        // Values a start works out afresh: what the deck loads, its fader.
        built.at("/Engine/Deck1/SupportedFileTypes")->setState(StateValue::fromQStringList({".old"}));
        setUnnormalized(built.at("/Engine/Deck1/DeckFaderVolume"), 0.25f);
        // Saving is triggered last, once every value above is in place.
        setOn(built.at("/Engine/SaveState"), true);
    }
    BuiltEngine again(2, "QM25", false, dir.path());
    EXPECT_EQ(selectedIndex(again.at("/Engine/Deck1/Type")), 2);
    // Written as 3 before the restart and back at 8 now, just as the deck count goes from 1 back
    // to the 2 the engine is built with. Only the deck type survives the restart among the values
    // checked here.
    EXPECT_EQ(integer(again.at("/Engine/NumQuickCues")), 8);
    EXPECT_EQ(integer(again.at("/Engine/DeckCount")), 2);
    EXPECT_EQ(entries(again.at("/Engine/Deck1/SupportedFileTypes")),
              QStringList({".flac", ".mp3", ".jdrumset", ".drumset", ".jclipset", ".clipset"}));
    EXPECT_FLOAT_EQ(unnormalized(again.at("/Engine/Deck1/DeckFaderVolume")), 1.0f);
}

TEST(EngineControlsTest, SilentComesOnForQuietBlocksWhileNoDeckPlays)
{
    BuiltEngine built(2, "QM25");
    Property* silent = built.at("/Engine/Silent");
    std::vector<float> left(256, 0.0005f), right(256, -0.001f);
    float* outs[4] = {left.data(), right.data(), nullptr, nullptr}; // two pointers per deck
    // One step is a block and the idle call after it, in that order, and the property is looked at
    // only when both are done.
    auto block = [&] {
        built.engine->processBlock({left.data(), right.data()}, outs, {}, {}, {}, nullptr, nullptr, 256);
        built.engine->idle();
    };
    block();
    EXPECT_TRUE(isOn(silent));
    // The limit is pinned from both sides: the first block holds samples up to 0.001 in size, one
    // of them negative, and counts as quiet, while a single sample of 0.0011 among the 256 of one
    // channel is enough to end the silence.
    right[100] = 0.0011f;
    block();
    EXPECT_FALSE(isOn(silent));
    // Silence returns with the very next quiet block, so the property has no hold time.
    right[100] = 0.0f;
    block();
    EXPECT_TRUE(isOn(silent));
    setOn(built.at("/Engine/Deck2/PlayState"), true); // a playing deck is never silent
    block();
    EXPECT_FALSE(isOn(silent));
}

namespace {

// Throws from where the audio thread runs it: a chain node, a handler on a deck's bus.
class ThrowingNode : public vey::Dsp
{
public:
    void process(int, float**, int, float**, int, int*, float**) override
    {
        throw std::runtime_error("node");
    }
    // These two calls do nothing, so that a block with this node in its chain fails in process
    // alone and the counter of failed blocks rises by exactly one.
    void processEvents() override {}
    void processTempo(int, double) override {}
};

struct ThrowingHandler
{
    void on(const PlaybackEvents::Play&) { throw std::runtime_error("handler"); }
};

} // namespace

TEST(EngineControlsTest, AThrowInTheBlockStepEndsOnlyItsStage)
{
    // Internal threaded mixing: channel 1 renders on a channel thread, channel 0 on the caller.
    BuiltEngine built(2, "QM25");
    // The cases below are about an exception on a channel thread as well as on the calling thread.
    // With another mixing routine they might pass without touching a second thread, so the test
    // stops here if the routine is not the expected one.
    ASSERT_EQ(built.engine->mixer()->variant(), Mixer::InternalThreaded);
    const auto node = vey::makeRefcounted<ThrowingNode>();
    // The bus is given the plain address of this object, and the object is destroyed before the
    // engine since it is declared after it. The third case therefore has to unsubscribe it again
    // in its disarm step.
    ThrowingHandler handler;
    EventManager& bus = built.track(0).trackDeck()->events();
    // Passing false makes this listen on the control side of the bus, whereas other tests pass
    // true to hear what the audio side hears.
    decktest::Heard<PlaybackEvents::Play> controlSide(bus, false);
    std::vector<float> left(256), right(256);
    float* outs[4] = {left.data(), right.data(), nullptr, nullptr};
    auto block = [&] {
        built.engine->processBlock({left.data(), right.data()}, outs, {}, {}, {}, nullptr, nullptr, 256);
    };
    struct Case
    {
        const char* where;
        std::function<void()> arm, disarm;
    };
    const Case cases[] = {
        {"a node of channel 0", [&] { built.engine->mixer()->channel(0).setNode(node.get(), 15); },
         [&] { built.engine->mixer()->channel(0).setNode(nullptr, 15); }},
        {"a node of channel 1", [&] { built.engine->mixer()->channel(1).setNode(node.get(), 15); },
         [&] { built.engine->mixer()->channel(1).setNode(nullptr, 15); }},
        {"a deck's audio-side handler",
         [&] {
             bus.subscribeAudioSide(&handler, &ThrowingHandler::on);
             bus.post(new PlaybackEvents::Play);
         },
         [&] { bus.unsubscribeAudioSide(&handler, &ThrowingHandler::on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // The counter runs on through all cases and is never set back, so each case compares with
        // its own starting value: 0, 1 and 2 for the three rows.
        const int failedBefore = built.engine->failedBlocks();
        c.arm();
        // The clock is read around the block because it should move even though a stage has
        // thrown: by 256 / 44100, about 5.8 ms, the same as for a block without failure.
        const double before = built.timer->time();
        block();
        EXPECT_EQ(built.engine->failedBlocks(), failedBefore + 1);
        EXPECT_NEAR(built.timer->time() - before, 256 / 44100.0, 1e-12); // the rest of the block ran
        // The thrower has to go before the next blocks run, otherwise these would fail too and the
        // check at the end of the loop could not tell a lasting fault from a new one.
        c.disarm();
        built.engine->idle(); // reports it
        // The channel threads got their block back: the next blocks run and fail no more.
        block();
        block();
        EXPECT_EQ(built.engine->failedBlocks(), failedBefore + 1);
    }
    // The event whose handler threw still went on to the control side and left the bus.
    EXPECT_EQ(controlSide.count, 1);
}

namespace {

// Counts the blocks a chain runs it in.
class CountingNode : public vey::Dsp
{
public:
    // The counter is atomic because a chain may run on one of the mixer's channel threads while
    // the test reads from its own.
    void process(int, float**, int, float**, int, int*, float**) override { runs.fetch_add(1); }
    void processEvents() override {}
    void processTempo(int, double) override {}
    std::atomic<int> runs{0};
};

} // namespace

TEST(EngineControlsTest, WhatABlockRunsBeforeReadyWithoutOutputsAndWithoutFrames)
{
    BuiltEngine built(1, "QM25");
    const auto node = vey::makeRefcounted<CountingNode>();
    built.engine->mixer()->channel(0).setNode(node.get(), 15);
    decktest::Heard<PlaybackEvents::Play> heard(built.track(0).trackDeck()->events(), true);
    // Posted once before the loop, this event waits through the first two cases, neither of which
    // dispatches, and is heard in the third.
    built.track(0).trackDeck()->events().post(new PlaybackEvents::Play);
    std::vector<float> left(256), right(256);
    float* outs[2] = {left.data(), right.data()};
    struct Case
    {
        const char* what;
        bool ready;
        bool outputTable;
        uint32_t frames;
        // Three separate effects of a block: the chain ran, the deck's events were delivered, the
        // clock moved. The rows show that they don't go together. Without the output table the
        // chain still runs but events stay queued and time stands still; with the table and zero
        // frames only the events are delivered; before readiness nothing happens.
        bool mixes, dispatches, advances;
    };
    const Case cases[] = {
        {"before ready", false, true, 256, false, false, false},
        {"inputs only", true, false, 256, true, false, false},
        {"no frames", true, true, 0, false, true, false},
        {"a block", true, true, 256, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        built.engine->setReady(c.ready);
        // A level no silent buffer would have. The case before readiness compares against it to
        // show that the caller's buffers come back untouched.
        std::fill(left.begin(), left.end(), 0.5f);
        std::fill(right.begin(), right.end(), 0.5f);
        const int runs = node->runs.load(), heardBefore = heard.count;
        const double before = built.timer->time();
        built.engine->processBlock({left.data(), right.data()}, c.outputTable ? outs : nullptr, {}, {}, {},
                                   nullptr, nullptr, c.frames);
        // Only whether the chain ran is of interest, not how often within one block, so the counts
        // are compared with "greater than".
        EXPECT_EQ(node->runs.load() > runs, c.mixes);
        EXPECT_EQ(heard.count > heardBefore, c.dispatches);
        EXPECT_EQ(built.timer->time() > before, c.advances);
        if (!c.ready) {
            EXPECT_EQ(left, std::vector<float>(256, 0.5f));
        }
        EXPECT_EQ(built.engine->failedBlocks(), 0);
        if (c.dispatches) // the next case hears its own event
            built.track(0).trackDeck()->events().post(new PlaybackEvents::Play);
    }
    // The chain is told to let go of the node while the test still holds it. The local handle is
    // declared after the engine and thus goes away first.
    built.engine->mixer()->channel(0).setNode(nullptr, 15);
}

TEST(EngineControlsTest, AudioInfoOfTheSameRateAndNoLargerBlockChangesNothing)
{
    BuiltEngine built(1, "QM25");
    const Mixer& mixer = *built.engine->mixer();
    struct Step
    {
        uint32_t rate, block;
        // The expected state after the row, for the engine and for its mixer. The rows build on
        // each other, so their order matters. The mixer's capacity starts at 1024, grows to 4096
        // and 8192 with the announced blocks, and does not shrink when a smaller block is
        // announced.
        uint32_t largestAfter;
        float mixerRate;
        unsigned mixerCapacity;
    };
    // The engine starts at 44100 Hz with no largest block yet.
    const Step steps[] = {
        {44100, 512, 512, 44100.0f, 1024},   {44100, 256, 512, 44100.0f, 1024}, // smaller: nothing
        {44100, 4096, 512, 44100.0f, 4096},  // larger: taken, the largest block back to 512
        {48000, 8192, 512, 48000.0f, 8192},  // a new rate: the same, even for a larger block
        {48000, 2048, 2048, 48000.0f, 8192}, // after a 2048-frame block: nothing
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.rate << " Hz, " << s.block);
        // This picks out the last row. A real block of 2048 frames has to run first, so that the
        // announced 2048 is no larger than the largest block seen. Without it the largest would
        // still be 512, the announcement would count as larger, and by the rule of the third row
        // the largest would be set back to 512 and not read 2048.
        if (s.largestAfter == 2048)
            built.block(2048);
        TesselAudioInfo info;
        info.sampleRate = s.rate;
        info.bufferSize = s.block;
        built.engine->setAudioInfo(info);
        EXPECT_EQ(built.engine->largestBlock(), s.largestAfter);
        // The rate is checked in the engine and in the mixer's stream information, since both have
        // to follow the same announcement.
        EXPECT_EQ(built.engine->sampleRate(), double(s.rate));
        EXPECT_EQ(mixer.streamInfo(0).sampleRate(), s.mixerRate);
        EXPECT_EQ(mixer.capacity(), s.mixerCapacity);
    }
}

TEST(EngineControlsTest, TheBlockStepOfFourDecksNeitherAllocatesNorFrees)
{
    BuiltEngine built(4, "QM25");
    std::vector<float> left(128), right(128);
    // Only the first deck gets buffers; the remaining six entries are null, which the block step
    // has to accept.
    float* outs[8] = {left.data(), right.data()}; // two pointers per deck
    // One block and one idle step run before counting starts, so that whatever is set up once on
    // first use doesn't count. From then on a block may not touch the heap: the allocator can take
    // a lock or call the system, and an audio thread that waits for it misses its deadline. The
    // idle step is left out of the counted part, so this promise covers the block alone.
    built.engine->processBlock({left.data(), right.data()}, outs, {}, {}, {}, nullptr, nullptr, 128);
    built.engine->idle();
    alloccount::Scope scope;
    for (int i = 0; i < 100; ++i)
        built.engine->processBlock({left.data(), right.data()}, outs, {}, {}, {}, nullptr, nullptr, 128);
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_EQ(scope.frees(), 0);
}

TEST(EngineControlsTest, ALoadedDeckPlaysThroughTheMixerToTheMainOutput)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.flac";
    ASSERT_TRUE(fixtures::writeFlac(path, 2, 4 * 44100));
    BuiltEngine built(2, "QM25");
    setText(built.at("/Engine/Deck1/Track/TrackName"), path);
    // The track is not yet loaded when the path has been written. The test polls, and runs the
    // idle step before each look at the property.
    ASSERT_TRUE(qm25test::waitUntil([&] {
        built.engine->idle();
        return isOn(built.at("/Engine/Deck1/Track/SongLoaded"));
    }));
    std::vector<float> left(256), right(256);
    // The table has to be there even though all its entries are null. When a null pointer is
    // passed for the whole table, the block does not dispatch events, and the Play posted below
    // would never reach the deck.
    float* outs[4] = {nullptr, nullptr, nullptr, nullptr};
    auto& deck = *built.engine->decks()[0]->trackDeckControl()->trackDeck();
    deck.events().post(new PlaybackEvents::Play);
    float peak = 0.0f;
    ASSERT_TRUE(qm25test::waitUntil([&] {
        // Clearing the buffers before each block makes sure that any level found afterwards was
        // written by the mixer and is not left over from an earlier round.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        built.engine->processBlock({left.data(), right.data()}, outs, {}, {}, {}, nullptr, nullptr, 256);
        built.engine->idle();
        for (float v : left)
            peak = std::max(peak, std::fabs(v));
        // The peak is kept over all rounds, so a first block that is still silent doesn't fail the
        // test; it merely takes another round.
        return peak > 0.01f;
    }));
    EXPECT_GT(built.timer->time(), 0.0);
}

TEST(EngineControlsTest, MasterNodeZoomMixerModeAndDownbeat)
{
    BuiltEngine built(2, "QM25", false, {}, [](StateMap& map) {
        for (const auto& [path, value] :
             std::vector<std::pair<const char*, int>>{{"/Configuration/MinimumWaveformZoomInSeconds", 3},
                                                      {"/Configuration/DefaultWaveformZoomInSeconds", 6},
                                                      {"/Configuration/MaximumWaveformZoomInSeconds", 30}})
            map.findProperty(path)->setState(StateValue::makeIntegerWithDefault(value, 0, 1000));
        map.findProperty("/Configuration/ForceGlobalMaster")
            ->setState(StateValue::makeTwoStateValueOn("No", "Yes"));
    });
    built.engine->idle(); // the pending master tempo
    EXPECT_NEAR(unnormalized(built.at("/Engine/Master/MasterTempo")), 120.0f, 1e-3);
    EXPECT_TRUE(isOn(built.at("/Engine/Master/MasterTempoLock")));

    Property* zoom = built.at("/Engine/Master/WaveformZoom");
    const float start = zoom->currentValue().readOr<float>(NormalizedFloatLayout::Value, -1.0f);
    // The property holds the place within the limits, from 0 to 1: (6 - 3) / (30 - 3) = 3 / 27 = 1
    // / 9. The next line reads the same state in seconds and gets 6.
    EXPECT_NEAR(start, 1.0f / 9.0f, 1e-6);
    EXPECT_NEAR(unnormalized(zoom), 6.0f, 1e-4);

    // Nothing reacts before the engine is ready.
    built.engine->setReady(false);
    setOn(built.at("/Engine/Master/IncrementWaveformZoom"), true);
    setOn(built.at("/Engine/Master/IncrementWaveformZoom"), false);
    // Compared exactly and not with a tolerance, because a full press and release must have left
    // the value alone.
    EXPECT_EQ(zoom->currentValue().readOr<float>(NormalizedFloatLayout::Value, -1.0f), start);
    built.engine->setReady(true);
    setOn(built.at("/Engine/Master/IncrementWaveformZoom"), true); // steps at once, then repeats
    // Releasing the button right away ends the repeat, so the zoom holds still for the checks that
    // follow.
    setOn(built.at("/Engine/Master/IncrementWaveformZoom"), false);
    EXPECT_GT(zoom->currentValue().readOr<float>(NormalizedFloatLayout::Value, -1.0f), start);
    setOn(built.at("/Engine/Master/DefaultWaveformZoom"), true);
    EXPECT_NEAR(zoom->currentValue().readOr<float>(NormalizedFloatLayout::Value, -1.0f), start, 1e-6);

    Property* automatic = built.at("/Engine/Master/AutoMasterDeck");
    ASSERT_TRUE(isOn(automatic));
    // Leaving internal mixing takes the automatic choice of the master deck away: it goes off and
    // can no longer be edited. Coming back below only makes it editable again. It is not switched
    // back on, so the user has to do that.
    setOn(built.at("/Engine/MixerMode"), false);
    EXPECT_FALSE(isOn(automatic));
    EXPECT_FALSE(editable(automatic));
    setOn(built.at("/Engine/MixerMode"), true);
    EXPECT_TRUE(editable(automatic));
    EXPECT_FALSE(isOn(automatic));

    setOn(built.at("/Engine/Master/SendMidiDownBeat"), true);
    EXPECT_TRUE(isOn(built.at("/Engine/Master/WaitingForDownbeat")));
    setOn(built.at("/Engine/Master/SendMidiStop"), true);
    EXPECT_FALSE(isOn(built.at("/Engine/Master/WaitingForDownbeat")));
}

TEST(EngineControlsTest, AudibleTimeCountsWhileADeckPlaysAndRestartsAfterAPause)
{
    BuiltEngine built(2, "QM25");
    ASSERT_EQ(built.engine->audibleTimeCalculators().size(), 2u);
    DeckAudibleTimeCalculator& first = *built.engine->audibleTimeCalculators()[0];
    PlayCueControl& playCue = built.engine->decks()[0]->trackDeckControl()->playCueControl();
    // 441 frames are exactly 10 ms at 44100 Hz, so the time can be read off the number of blocks:
    // two blocks give 0.02.
    std::vector<float> left(441), right(441);
    float* outs[4] = {nullptr, nullptr, nullptr, nullptr};
    auto block = [&] {
        built.engine->processBlock({left.data(), right.data()}, outs, {}, {}, {}, nullptr, nullptr, 441);
    };
    playCue.setPlaying(true);
    block();
    block();
    EXPECT_NEAR(first.audibleTime(), 0.02, 1e-12);
    EXPECT_EQ(built.engine->audibleTimeCalculators()[1]->audibleTime(), 0.0);
    playCue.setPlaying(false);
    block();
    // The pause takes effect in the block that runs after it and sets the time to zero. That is
    // why the next playing block reads 0.01; if the time had only been held, it would read 0.03.
    EXPECT_EQ(first.audibleTime(), 0.0);
    playCue.setPlaying(true);
    block();
    EXPECT_NEAR(first.audibleTime(), 0.01, 1e-12);

    // Without a sample rate a calculator never counts.
    first.setSampleRate(0.0);
    block();
    // The block ran with the deck playing, but at a rate of 0 the length of a block in seconds
    // can't be worked out. The time stays where it was and does not become infinite.
    EXPECT_NEAR(first.audibleTime(), 0.01, 1e-12);
}

TEST(EngineControlsTest, MixerNodeAndMasterRulesOfTheBuiltTree)
{
    // All three zoom settings are 5 here, which makes the range between the limits empty; the zoom
    // check further down depends on that.
    BuiltEngine built(4, "Solano", false, {}, [](StateMap& map) {
        for (const char* key :
             {"/Configuration/MinimumWaveformZoomInSeconds", "/Configuration/MaximumWaveformZoomInSeconds",
              "/Configuration/DefaultWaveformZoomInSeconds"})
            map.findProperty(key)->setState(StateValue::makeIntegerWithDefault(5, 0, 1000));
    });
    EXPECT_TRUE(built.children("/Engine").contains("Mixer"));
    EXPECT_TRUE(built.children("/Engine/Mixer").contains("Channel4"));
    const auto& channels = built.engine->mixerControl()->channels();
    ASSERT_EQ(channels.size(), 4u);
    // Compares addresses: the first node in the chain of the third channel has to be the very
    // track deck of the third deck. The at(0) throws on an empty chain, so a missing node shows up
    // as a failed test.
    EXPECT_EQ(channels[2]->chain().masterNodes().at(0).node.get(),
              built.engine->decks()[2]->trackDeckControl()->trackDeck().get());
    EXPECT_EQ(built.engine->decks()[2]->mixerChannel(), channels[2]);

    const char* const masterNames[] = {"PhaseAlignmentDeck12",
                                       "PhaseAlignmentDeck34",
                                       "PhaseAlignmentDeckSwitch",
                                       "MasterDeck",
                                       "MasterDeckSet",
                                       "AutoMasterDeck",
                                       "MasterPhase",
                                       "SendMidiDownBeat",
                                       "SendMidiStop",
                                       "WaitingForDownbeat",
                                       "AnchorEditMode",
                                       "DrawPhaseGrid",
                                       "WaveformZoom",
                                       "IncrementWaveformZoom",
                                       "DecrementWaveformZoom",
                                       "DefaultWaveformZoom",
                                       "MasterTempo",
                                       "MasterTempoProxy",
                                       "MasterTempoLock",
                                       "TapMasterTempo",
                                       "IncrementMasterTempo",
                                       "DecrementMasterTempo",
                                       "TesselRunning",
                                       "BlankNumber",
                                       "BlankText",
                                       "BlankTime",
                                       "NoOperation",
                                       "TimeStretchMode",
                                       "InstantDoublingAvailable",
                                       "HighEqFrequency",
                                       "HighKillAttenuation",
                                       "LowKillAttenuation",
                                       "MediumKillAttenuation",
                                       "LowEqFrequency",
                                       "CueLimiter",
                                       "MasterLimiter",
                                       "TripletMode",
                                       "Metronome",
                                       "VisibleDeckCount",
                                       "QuantizeEnabled",
                                       "ChangedMetaDataFile"};
    ASSERT_EQ(std::size(masterNames), 41u);
    // The name is added to the message, since a failure in the loop would otherwise not tell which
    // of the properties is wrong.
    for (const char* name : masterNames)
        EXPECT_GE(built.at(QByteArray("/Engine/Master/") + name)->type(), 0) << name;

    // Equal zoom limits give the only position, not a division by zero.
    const float zoom = built.at("/Engine/Master/WaveformZoom")
                           ->currentValue()
                           .readOr<float>(NormalizedFloatLayout::Value, -1.0f);
    // The formula for the place would be (5 - 5) / (5 - 5), that is 0 / 0, which is not a number
    // in floating point.
    EXPECT_EQ(zoom, 0.0f);

    MasterControl& master = *built.engine->masterControl();
    master.setMasterDeck(-1);
    // With four decks the valid indexes are 0 to 3, and -1 is turned into 4, one past the last.
    // Code that takes this index to look up a deck has to compare it with the number of decks
    // first.
    EXPECT_EQ(master.masterDeckIndex(), 4);
    EXPECT_EQ(displayText(built.at("/Engine/Master/MasterDeck")), "MBC");
    master.setMasterDeck(1);
    EXPECT_EQ(displayText(built.at("/Engine/Master/MasterDeck")), "Deck B");

    // Refused with a warning; the state written stays and the node goes on working.
    setOn(built.at("/Engine/Master/AnchorEditMode"), true);
    EXPECT_TRUE(isOn(built.at("/Engine/Master/AnchorEditMode")));
    setOn(built.at("/Engine/Master/SendMidiDownBeat"), true);
    EXPECT_TRUE(isOn(built.at("/Engine/Master/WaitingForDownbeat")));

    // Two visible decks on this model stop deck 2 and centre the crossfader.
    built.at("/Engine/Deck2/Play")->setState(StateValue::makeTwoState(true, false, "Pause", "Play", false));
    // Both starting values differ from the expected result: the deck is playing and the crossfader
    // stands at 10, away from its centre of 64. The checks below can therefore only pass if the
    // change of the visible decks acted.
    setInteger(built.at("/Engine/Mixer/CrossfaderPosition"), 10);
    setOn(built.at("/Engine/Master/VisibleDeckCount"), true);
    setOn(built.at("/Engine/Master/VisibleDeckCount"), false);
    EXPECT_FALSE(isOn(built.at("/Engine/Deck2/Play")));
    EXPECT_EQ(integer(built.at("/Engine/Mixer/CrossfaderPosition")), 64);
}

TEST(EngineControlsTest, TheCueMetronomeFollowsTheEngineBeatWithoutFailingBlocks)
{
    BuiltEngine built(2, "QM25", false, {}, [](StateMap& map) {
        for (const char* key : {"/Configuration/CueChannel", "/Configuration/Metronome"})
            map.findProperty(key)->setState(StateValue::makeString("true"));
    });
    const auto& members = built.engine->syncUpdater().group(0)->writtenSlot().members;
    // Being in the tree is not enough for the metronome: it must also be a member of the first
    // sync group, from which it gets the beat. The cast finds it by its type among members of
    // other kinds.
    EXPECT_TRUE(std::any_of(members.begin(), members.end(), [](const auto& member) {
        return dynamic_cast<ChannelMetronome*>(member.get()) != nullptr;
    }));
    setOn(built.at("/Engine/Mixer/Cue/Metronome/On"), true);
    std::vector<float> left(256), right(256), cueLeft(256), cueRight(256);
    float* outs[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int i = 0; i < 50; ++i)
        built.engine->processBlock({left.data(), right.data()}, outs, {cueLeft.data(), cueRight.data()}, {},
                                   {}, nullptr, nullptr, 256);
    // An exception within a block doesn't reach the caller; it ends its stage and is counted. This
    // counter is therefore the place where a failing metronome would show.
    EXPECT_EQ(built.engine->failedBlocks(), 0);
}

TEST(EngineControlsTest, TheStartUpBroadcastHandsEveryValueToItsControls)
{
    // Without the broadcast the mixer would keep its default routine until the mode is written.
    for (const auto& [internal, variant] : std::vector<std::pair<const char*, Mixer::Variant>>{
             {"true", Mixer::InternalThreaded}, {"false", Mixer::ExternalThreaded}}) {
        // A structured binding can't be captured directly by a lambda before C++20, so the capture
        // makes a copy under the same name. The callback runs after the default "true" has been
        // written and so can replace it with "false".
        BuiltEngine built(4, "QM25", false, {}, [internal = internal](StateMap& map) {
            map.findProperty("/Configuration/InternalMixerMode")->setState(StateValue::makeString(internal));
        });
        EXPECT_EQ(built.engine->mixer()->variant(), variant) << internal;
        EXPECT_FALSE(built.map->renotifying());
    }

    // An observer of any property hears its value once, with the flag raised.
    auto map = statetreetest::makeMap();
    map->findProperty("/A/Value")->setState(StateValue::makeString("x"));
    // Notes for each call whether the map was in the middle of a broadcast. The length of the list
    // is then the number of calls, and one comparison checks both the count and the flag.
    struct Recorder : Property::Observer, vey::refcounted
    {
        StateMap* map = nullptr;
        std::vector<bool> flags;
        void stateChanged(Property*) override { flags.push_back(map->renotifying()); }
    };
    auto recorder = vey::makeRefcounted<Recorder>();
    recorder->map = map.get();
    map->findProperty("/A/Value")->addObserver(recorder.get());
    // Anything heard while the observer was being added is dropped here, so that only the calls of
    // the broadcast below are left.
    recorder->flags.clear();
    map->renotifyAll();
    EXPECT_EQ(recorder->flags, std::vector<bool>{true});
    EXPECT_FALSE(map->renotifying());
    // The observer is taken off while both it and the map still exist. The local handle to it is
    // destroyed before the map.
    map->findProperty("/A/Value")->removeObserver(recorder.get());
}

TEST(EngineControlsTest, QuitLetsEveryDeckGoOfItsLoopAndItsInstantDoubleSources)
{
    BuiltEngine built(2, "QM25");
    struct Source : BeatRecordSource
    {
        // The four values fit together: at 120 BPM and 44100 Hz a beat lasts 22050 samples, and
        // beat 4 therefore lies at 4 * 22050 = 88200.
        BeatRecord beatRecord() override { return {4.0, 22050.0, 120.0, 88200.0}; }
    } source;
    Property* quit = built.at("/Client/Quit");
    // The property gets a two-state value that is off, so that switching it on later is a real
    // change which its observers hear.
    quit->setState(StateValue::makeTwoStateValue("Off", "On", false));
    auto& control = *built.engine->decks()[0]->trackDeckControl();
    const vey::refptr<InstantDoubleControl>& instantDouble = control.instantDoubleControl();
    ASSERT_TRUE(instantDouble);
    // This replaces the list and doesn't add to it. An engine with two decks starts with two live
    // sources, and the check below finds one. The control is handed plain pointers, so the source
    // has to outlive its use; here the quit empties the list before the object goes out of scope.
    instantDouble->setLiveSources({&source});
    veyDj::LoopRegion loop;
    loop.set(4.0, 8.0);
    loop.active = true;
    // Tells the control about an active loop the way the deck would, without playing one. The quit
    // then has a loop to end.
    control.loopControl().onLoopChanged(loop);
    decktest::Heard<LoopEvents::Disable> disabled(control.trackDeck()->events(), true);
    EXPECT_EQ(instantDouble->liveSourceCount(), 1u);

    setOn(quit, true);
    EXPECT_EQ(instantDouble->liveSourceCount(), 0u);
    EXPECT_FALSE(control.loopControl().loopActive());
    // The request to leave the loop is queued on the bus and not delivered at once. Dispatching by
    // hand brings it to the listener without running an audio block.
    control.trackDeck()->events().tryDispatch();
    EXPECT_EQ(disabled.count, 1); // the deck is asked to leave the loop
    // A copy asked for after the quit finds no source and waits; the blocks go on.
    instantDouble->sourceDeck.store(1);
    instantDouble->copyStep.store(2);
    std::vector<float> left(128), right(128);
    float* outs[4] = {};
    built.engine->processBlock({left.data(), right.data()}, outs, {}, {}, {}, nullptr, nullptr, 128);
    EXPECT_EQ(instantDouble->copyStep.load(), 2);
    EXPECT_EQ(built.engine->failedBlocks(), 0);
}

TEST(EngineControlsTest, DeckReactionsToDownloadsRemoteButtonsAndTheMixer)
{
    BuiltEngine built(2, "QM25", false, {}, [](StateMap& map) {
        map.findProperty("/Configuration/ChannelVolumeControl")->setState(StateValue::makeString("true"));
    });
    Property* play = built.at("/Engine/Deck1/Play");
    Property* after = built.at("/Engine/Deck1/PlayAfterDownload");

    // During a download the play button only arms and disarms playing afterwards.
    setOn(built.at("/Engine/Deck1/Downloading"), true);
    // The same press is made twice. The first arms the later playback, the second disarms it, and
    // the play button itself falls back to off both times, so it never shows a state the deck
    // isn't in while the download runs.
    for (bool armed : {true, false}) {
        setOn(play, true);
        EXPECT_FALSE(isOn(play));
        EXPECT_EQ(isOn(after), armed);
    }
    setOn(built.at("/Engine/Deck1/Downloading"), false);

    // Remote start and stop only pass while the preference allows them.
    Property* remote = built.at("/Client/Preferences/Profile/Application/RemoteStartStop");
    Property* remoteStart = built.at("/Engine/Deck1/RemoteStart");
    setOn(remoteStart, true);
    // The trigger goes back to off even when the preference refuses it. If it stayed on, the next
    // press would be no change and would not be noticed.
    EXPECT_FALSE(isOn(remoteStart));
    remote->setState(StateValue::makeTwoStateValueOn("Off", "On"));
    setOn(built.at("/Engine/Deck1/PlayState"), true);
    setOn(remoteStart, true); // already playing: only the trigger resets
    EXPECT_FALSE(isOn(remoteStart));
    // The play state was written directly, which leaves the play button off. If the remote start
    // had pressed play, the button would be on here.
    EXPECT_FALSE(isOn(play));

    // The fader position follows the channel level; the external level follows the crossfader.
    Property* level = built.at("/Engine/Mixer/Channel2/Volume/Level");
    const State value = level->currentValue();
    const int minimum = value.readOr<int32_t>(IntegerLayout::Minimum, 0);
    const int maximum = value.readOr<int32_t>(IntegerLayout::Maximum, 0);
    // Guards the arithmetic below. If the bounds could not be read, both would be 0, and the
    // tolerance would be a division by zero.
    ASSERT_GT(maximum, minimum);
    setInteger(level, minimum + (maximum - minimum) / 2);
    // The integer division can miss the middle by half a step, so one step is allowed. With a
    // range of 0 to 127, for example, the middle is 63, and 63 / 127 is 0.496, which is 0.004 off
    // while the tolerance is 0.008.
    EXPECT_NEAR(unnormalized(built.at("/Engine/Deck2/DeckFaderVolume")), 0.5f, 1.0f / (maximum - minimum));
    Property* external = built.at("/Engine/Deck1/ExternalMixerVolume");
    setUnnormalized(external, 0.05f);
    built.at("/Client/HalcyonConnect/MixerUuid")->setState(StateValue::makeString(""));
    EXPECT_FLOAT_EQ(unnormalized(external), 1.0f);
}

TEST(EngineControlsTest, JogColourDimsWithTheExternalMixerClosedInOnVuvMode)
{
    BuiltEngine built(1, "QM25");
    const auto colour = [&](const char* path) {
        const vey::refptr<ColorTranslator> translator = translatorCast<ColorTranslator>(built.at(path));
        // Without a colour translator this returns an invalid QColor, which equals none of the
        // colours used below. The comparison then fails with a message, and no null pointer is
        // followed.
        return translator ? translator->color() : QColor();
    };
    const QColor white(255, 255, 255, 255), red(200, 10, 20, 255), grey(215, 215, 215, 255);
    EXPECT_EQ(colour("/Engine/Deck1/Color"), white);
    EXPECT_EQ(colour("/Engine/Deck1/JogColor"), white);

    built.at("/Engine/Deck1/Color")->setState(StateValue::makeColor(red));
    EXPECT_EQ(colour("/Engine/Deck1/JogColor"), red);
    EXPECT_EQ(colour("/Engine/Deck1/CurrentColor"), red); // the redirect reads the jog colour
    Property* external = built.at("/Engine/Deck1/ExternalMixerVolume");
    setUnnormalized(external, 0.05f);
    EXPECT_EQ(colour("/Engine/Deck1/JogColor"), red); // the preference is off
    built.at("/Client/Preferences/Profile/Application/OnVuvMode")
        ->setState(StateValue::makeTwoStateValueOn("Off", "On"));
    // The jog colour changes with the preference alone: the level was already at 0.05 and is not
    // written again. So the colour depends on three inputs, the deck's colour, the external level
    // and the preference, and has to be worked out anew when one of them changes.
    EXPECT_EQ(colour("/Engine/Deck1/JogColor"), grey);
    setUnnormalized(external, 0.5f);
    // The level at which the mixer counts as closed lies between 0.05 and 0.5, and opening it
    // brings back the deck's own colour.
    EXPECT_EQ(colour("/Engine/Deck1/JogColor"), red);
}

TEST(EngineControlsTest, TheDeckMirrorsItsSourceAndLoadsThroughTheTrackDeck)
{
    BuiltEngine built(2, "QM25");
    // The sub-mix channels lead to the track's after the start-up broadcast.
    Property* volume3 = built.at("/Engine/Deck1/SubMix/Volume3");
    EXPECT_EQ(volume3->path(), "/Engine/Deck1/Track/SubMix/Channel3/Volume/Level");

    // The transport's play state shows on the deck's play button.
    Property* led = built.at("/Engine/Deck1/Track/PlayPauseLEDState");
    for (bool on : {true, false}) {
        setOn(led, on);
        EXPECT_EQ(isOn(built.at("/Engine/Deck1/PlayState")), on);
        EXPECT_EQ(isOn(built.at("/Engine/Deck1/Play")), on);
    }

    // A load goes to the track deck, and auto PFL selects the deck (0-based).
    built.at("/Client/Preferences/EnableAutoPFLSelect")
        ->setState(StateValue::makeTwoStateValueOn("Off", "On"));
    // The path is written to the deck and not to the track deck below it. The deck decides whether
    // to pass it on, which the refusal further down depends on.
    setText(built.at("/Engine/Deck2/LoadToDeck"), "/music/x.clip");
    EXPECT_EQ(text(built.at("/Engine/Deck2/Track/TrackName")), "/music/x.clip");
    EXPECT_EQ(integer(built.at("/Engine/Deck2/Track/TrackLoadSource")), 1);
    EXPECT_EQ(integer(built.at("/Engine/Mixer/AutoPFLDeckIndex")), 1);

    // A playing deck under the lock-playing-deck preference keeps its track.
    built.at("/Client/Preferences/Profile/Application/LockPlayingDeck")
        ->setState(StateValue::fromQStringListWithIndex(1, 0, {"Off", "On"}, false));
    setOn(built.at("/Engine/Deck2/PlayState"), true);
    // Checked before the attempt, so that the flash seen at the end can only come from the
    // refusal.
    EXPECT_FALSE(isOn(built.at("/Engine/Deck2/RejectedContentFlash")));
    setText(built.at("/Engine/Deck2/LoadToDeck"), "/music/y.mp3");
    EXPECT_EQ(text(built.at("/Engine/Deck2/Track/TrackName")), "/music/x.clip");
    // The refused path remains in the load property. This property therefore tells what was asked
    // for last, and only the track name tells what the deck really holds.
    EXPECT_EQ(text(built.at("/Engine/Deck2/LoadToDeck")), "/music/y.mp3");
    // The refusal flashes, so that the DJ sees why nothing changed.
    EXPECT_TRUE(isOn(built.at("/Engine/Deck2/RejectedContentFlash")));
}

TEST(EngineControlsTest, DeckDoublingCopiesALoadedTrackDeckAndRejectsAnEmptyOne)
{
    BuiltEngine four(4, "QM25");
    EXPECT_TRUE(four.map->hasProperty(QByteArray("/Engine/DeckDouble/CopyDeckFrom1To2")));
    EXPECT_TRUE(four.map->hasProperty(QByteArray("/Engine/DeckDouble/CopyDeckFrom4To3")));
    EXPECT_FALSE(four.map->hasProperty(QByteArray("/Engine/DeckDouble/CopyDeckFrom2To2")));

    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.flac";
    ASSERT_TRUE(fixtures::writeFlac(path, 2, 44100));
    BuiltEngine built(2, "QM25");
    // Nothing on deck 1: its rejected-content flash answers, deck 2 keeps its state.
    setOn(built.at("/Engine/DeckDouble/CopyDeckFrom1To2"), true);
    EXPECT_TRUE(isOn(built.at("/Engine/Deck1/RejectedContentFlash")));
    // The trigger resets after a refusal too, which is what allows the same copy to be asked for
    // again once the deck holds a track.
    EXPECT_FALSE(isOn(built.at("/Engine/DeckDouble/CopyDeckFrom1To2")));
    EXPECT_TRUE(text(built.at("/Engine/Deck2/Track/TrackName")).isEmpty());

    setText(built.at("/Engine/Deck1/Track/TrackName"), path);
    ASSERT_TRUE(qm25test::waitUntil([&] {
        built.engine->idle();
        return isOn(built.at("/Engine/Deck1/Track/SongLoaded"));
    }));
    setOn(built.at("/Engine/Deck1/Track/KeyLock"), true);
    // A speed of 0 is an extreme case: the destination ends up at a ratio of 0.0025, close to a
    // standstill but not zero.
    built.engine->decks()[0]->speedSlider()->setSpeed(false, 0.0);
    setOn(built.at("/Engine/DeckDouble/CopyDeckFrom1To2"), true);
    EXPECT_EQ(text(built.at("/Engine/Deck2/Track/TrackName")), path);
    // The track control's range (0..3) takes the double's 4 as its highest source, a double.
    EXPECT_EQ(integer(built.at("/Engine/Deck2/Track/TrackLoadSource")), 3);
    EXPECT_TRUE(isOn(built.at("/Engine/Deck2/Track/KeyLock")));
    EXPECT_DOUBLE_EQ(built.engine->decks()[1]->speedSlider()->speedRatio(), 0.0025);
    EXPECT_FALSE(isOn(built.at("/Engine/Deck2/RejectedContentFlash")));
}

TEST(EngineControlsTest, DeckDoublingRecreatesTheSourceLoopAndItsAutoLoopSize)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.flac";
    ASSERT_TRUE(fixtures::writeFlac(path, 2, 44100));
    BuiltEngine built(2, "QM25");
    setText(built.at("/Engine/Deck1/Track/TrackName"), path);
    ASSERT_TRUE(qm25test::waitUntil([&] {
        built.engine->idle();
        return isOn(built.at("/Engine/Deck1/Track/SongLoaded"));
    }));
    veyDj::LoopRegion loop;
    loop.set(2.0, 6.0);
    loop.active = true;
    // Only the control learns of the loop here; no event goes to the source deck. The copy thus
    // has to take the loop from the control's state.
    built.engine->decks()[0]->trackDeckControl()->loopControl().onLoopChanged(loop);
    setOn(built.at("/Engine/Deck1/Track/SetAutoLoopState8"), true);
    setOn(built.at("/Engine/Deck1/Track/SetAutoLoopState10"), true);
    TrackDeck& target = *built.engine->decks()[1]->trackDeckControl()->trackDeck();
    // The listener is set up before the copy is asked for, or the event might pass unheard.
    decktest::Heard<LoopEvents::CreateLoopAt> created(target.events(), true);

    setOn(built.at("/Engine/DeckDouble/CopyDeckFrom1To2"), true);
    float left[64] = {}, right[64] = {};
    float* outs[4] = {};
    // One block is enough here, as the request for the loop is already waiting on the
    // destination's bus and the block step delivers it. The output table is empty but present,
    // which the delivery needs.
    built.engine->processBlock({left, right}, outs, {}, {}, {}, nullptr, nullptr, 64);
    ASSERT_EQ(created.values.size(), 1u);
    EXPECT_EQ(created.values[0].loop.start, 2.0);
    EXPECT_EQ(created.values[0].loop.end, 6.0);
    EXPECT_FALSE(created.values[0].value); // no jump into it
    // The first lit size only.
    EXPECT_TRUE(isOn(built.at("/Engine/Deck2/Track/SetAutoLoopState8")));
    EXPECT_FALSE(isOn(built.at("/Engine/Deck2/Track/SetAutoLoopState10")));
}

// A source playing in a saved loop: the destination, once it has the track, recalls that saved
// loop from the same slot and jumps into it.
TEST(EngineControlsTest, DeckDoublingRecallsTheSavedLoopInUse)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.flac";
    ASSERT_TRUE(fixtures::writeFlac(path, 2, 44100 * 4));
    BuiltEngine built(2, "QM25");
    setText(built.at("/Engine/Deck1/Track/TrackName"), path);
    ASSERT_TRUE(qm25test::waitUntil([&] {
        built.engine->idle();
        return isOn(built.at("/Engine/Deck1/Track/SongLoaded"));
    }));
    LoopRegionsControl& source = built.engine->decks()[0]->trackDeckControl()->loopControl().loopRegions();
    // Slots are counted from 0 in the calls and from 1 in the property names: slot 2 shows up as
    // LoopRegionFilled3. The selected index checked at the end is counted from 0 again.
    source.storeRegion(2, 2.0, 6.0);
    source.selectRegion(2);
    source.setCurrentRegionActive(true);
    ASSERT_TRUE(isOn(built.at("/Engine/Deck1/Track/LoopRegionFilled3")));
    TrackDeck& target = *built.engine->decks()[1]->trackDeckControl()->trackDeck();
    decktest::Heard<LoopEvents::CreateLoopAt> created(target.events(), true);

    setOn(built.at("/Engine/DeckDouble/CopyDeckFrom1To2"), true);
    float left[64] = {}, right[64] = {};
    float* outs[4] = {};
    // Each round needs both steps. The idle step lets the destination finish loading, which has to
    // happen before the saved loop can be recalled, and the block then delivers the resulting
    // event to the audio side.
    ASSERT_TRUE(qm25test::waitUntil([&] {
        built.engine->idle();
        built.engine->processBlock({left, right}, outs, {}, {}, {}, nullptr, nullptr, 64);
        return !created.values.empty();
    }));
    ASSERT_TRUE(isOn(built.at("/Engine/Deck2/Track/SongLoaded")));
    // Exactly one event: the saved loop is recalled, and it isn't also recreated as a plain loop
    // without a jump.
    ASSERT_EQ(created.values.size(), 1u);
    EXPECT_NEAR(created.values[0].loop.start, 2.0, 1e-9);
    EXPECT_NEAR(created.values[0].loop.end, 6.0, 1e-9);
    EXPECT_TRUE(created.values[0].value) << "into the loop";
    EXPECT_EQ(integer(built.at("/Engine/Deck2/Track/LoopRegionSelectedIndex")), 2);
}

TEST(EngineControlsTest, ClipAndDrumDecksExistWithoutDeviceHardwareOnly)
{
    BuiltEngine player(1, "QM25");
    EXPECT_FALSE(player.engine->decks()[0]->sampler());
    EXPECT_FALSE(player.map->hasProperty(QByteArray("/Engine/Deck1/Sampler/GlobalPlayState")));
    setSelectedIndex(player.at("/Engine/Deck1/Type"), DeckControl::ClipDeckType);
    // The selection in the property is not refused, yet the deck goes on as a track deck. Where
    // clip and drum decks may be missing, ask the deck for its type and don't rely on the selected
    // index.
    EXPECT_EQ(player.engine->decks()[0]->deckType(), DeckControl::TrackDeckType);

    // Only where clip and drum decks exist does the client load their sets.
    EXPECT_EQ(entries(player.at("/Client/SupportedFileTypes")), QStringList({".flac", ".mp3"}));

    BuiltEngine desktop(1, "VEYDJ");
    EXPECT_EQ(entries(desktop.at("/Client/SupportedFileTypes")),
              QStringList({".flac", ".mp3", ".jclipset", ".clipset", ".jdrumset", ".drumset"}));
    DeckControl& deck = *desktop.engine->decks()[0];
    ASSERT_TRUE(deck.sampler());
    ASSERT_TRUE(deck.drumDeck());
    // Both keep their sets where the client's locations say.
    EXPECT_EQ(deck.sampler()->locationControl(), desktop.locations);
    EXPECT_EQ(deck.drumDeck()->locationControl(), desktop.locations);
    EXPECT_TRUE(deck.sampler()->nodeReady());
    struct Case
    {
        int type;
        const char* playState;
        const char* volume1;
    } cases[] = {
        {DeckControl::ClipDeckType, "/Engine/Deck1/Sampler/GlobalPlayState",
         "/Engine/Deck1/Sampler/Bus1Level"},
        {DeckControl::DrumDeckType, "/Engine/Deck1/BPC/PlayState", "/Engine/Deck1/Sampler/Bus1Level"},
        {DeckControl::TrackDeckType, "/Engine/Deck1/Track/PlayPauseLEDState",
         "/Engine/Deck1/Track/SubMix/Channel1/Volume/Level"},
    };
    // The rows use one deck one after the other, and the second depends on the first. The clip
    // deck leads the sub-mix to the sampler's bus, and the drum deck leaves it there. If the drum
    // row came first, the volume would still lead to the track's channel.
    for (const Case& c : cases) {
        setSelectedIndex(desktop.at("/Engine/Deck1/Type"), c.type);
        desktop.engine->idle();
        EXPECT_EQ(deck.deckType(), c.type);
        EXPECT_EQ(text(desktop.at("/Engine/Deck1/PlayStatePath")), c.playState) << c.type;
        EXPECT_EQ(selectedIndex(desktop.at("/Engine/Mixer/Channel1/DSPType")), c.type);
        // The drum deck keeps the sub-mix where it was.
        auto* volume = dynamic_cast<RedirectProperty*>(desktop.at("/Engine/Deck1/SubMix/Volume1"));
        ASSERT_TRUE(volume);
        // A redirect may be without a target, so this is checked before its path is read.
        ASSERT_TRUE(volume->target());
        EXPECT_EQ(volume->target()->path(), QString::fromLatin1(c.volume1)) << c.type;
        // Nothing plays on the clip and drum decks yet: the deck is not active there.
        EXPECT_EQ(deck.isActive(), false);
    }
}

TEST(EngineControlsTest, ALoopIsCreatedOnlyBetweenFiniteBounds)
{
    BuiltEngine built(1, "QM25");
    LoopControl& loops = built.engine->decks()[0]->trackDeckControl()->loopControl();
    TrackDeck& deck = *built.engine->decks()[0]->trackDeckControl()->trackDeck();
    decktest::Heard<LoopEvents::CreateLoopAt> created(deck.events(), true);
    qm25test::MessageCapture log;
    EXPECT_FALSE(loops.createLoop(std::nan(""), 4.0, true));
    EXPECT_FALSE(loops.createLoop(1.0, INFINITY, true));
    EXPECT_TRUE(log.contains("loopIn or loopOut are invalid!"));
    // Bounds given in the wrong order are accepted and swapped: a call with 8 and 4 arrives as a
    // loop from 4 to 8. Only bounds that are not finite are refused.
    EXPECT_TRUE(loops.createLoop(8.0, 4.0, true));
    float left[64] = {}, right[64] = {};
    float* outs[2] = {};
    built.engine->processBlock({left, right}, outs, {}, {}, {}, nullptr, nullptr, 64);
    // Three calls but one event, so the two refused ones returned false without posting anything
    // to the deck.
    ASSERT_EQ(created.values.size(), 1u);
    EXPECT_EQ(created.values[0].loop.start, 4.0);
    EXPECT_EQ(created.values[0].loop.end, 8.0);
    EXPECT_TRUE(created.values[0].value);
}

namespace {

// A network sync control that leads the network beat, or not.
struct LeadingNetwork : NetworkSyncControlDummy
{
    bool isMaster() const override { return leading; }
    // Changed by a test while the object is attached, to let the network lead and then give up the
    // lead.
    bool leading = true;
};

} // namespace

TEST(EngineControlsTest, BeatNumbersWrapWithinTheBar)
{
    // The number is the whole beat at or below the position, wrapped to 0 to 3. For -0.5 that is
    // -1, which wraps to 3, and for -4.5 it is -5, which also wraps to 3. The remainder operator
    // alone would give -1 there, since it keeps the sign in C++. Nothing is rounded up: 3.999 is
    // still beat 3.
    for (const auto& [position, number] : std::vector<std::pair<double, int>>{
             {0.0, 0}, {5.99, 1}, {-0.5, 3}, {-4.0, 0}, {-4.5, 3}, {11.3, 3}, {3.999, 3}})
        EXPECT_EQ(BeatKeeperControl::beatNumber(position), number) << position;
}

TEST(EngineControlsTest, TheBeatKeeperShowsTheGlobalAndDeckBeatsOnlyWhenTheyChange)
{
    BuiltEngine built(2, "QM25");
    const vey::refptr<BeatKeeperControl>& keeper = built.engine->beatKeeperControl();
    ASSERT_TRUE(keeper);
    Property* sync = built.at("/Engine/BeatKeeper/SyncBeatNumber");
    Property* deck1 = built.at("/Engine/Deck1/BeatNumber");
    Property* deck2 = built.at("/Engine/Deck2/BeatNumber");

    // No synced deck plays and no network source: 3 once, then left alone. An unanalysed track
    // deck keeps what the deck set until it has shown a beat.
    built.engine->idle();
    EXPECT_EQ(integer(sync), 3);
    EXPECT_EQ(integer(deck1), -1);
    // The test puts a different number in on purpose. If the keeper wrote its result on every
    // update, the 3 would be back; the 0 that stays shows that it writes on changes only.
    setInteger(sync, 0);
    keeper->update();
    EXPECT_EQ(integer(sync), 0);

    // Leading the network: the global beat counts.
    auto network = vey::makeRefcounted<LeadingNetwork>();
    built.engine->syncControl()->attachNetwork(network);
    for (const auto& [beat, number] : std::vector<std::pair<double, int>>{{5.99, 1}, {-0.5, 3}, {8.30, 0}}) {
        keeper->setGlobalBeat(beat);
        keeper->update();
        EXPECT_EQ(integer(sync), number) << beat;
    }
    // An analysed deck shows its own beat; a fraction within 0.0002 of the global one keeps it.
    setOn(built.at("/Engine/Deck1/Track/SongAnalyzed"), true);
    setOn(built.at("/Engine/Deck2/Track/SongAnalyzed"), true);
    for (const auto& [beat, number] :
         std::vector<std::pair<double, int>>{{11.2999, 3}, {11.25, 3}, {12.5, 0}, {std::nan(""), 0}}) {
        // The global beat is still 8.30 from the loop above, so the first row, 11.2999, has a
        // fraction only 0.0001 away from it. The last row is not a number, and its expected 0 is
        // what the row before left behind: 12.5 gives beat 0, and an unusable beat changes
        // nothing.
        keeper->setDeckBeat(BeatKeeperControl::TrackKind, 0, beat);
        keeper->setDeckBeat(BeatKeeperControl::TrackKind, 1, beat + 1.0);
        keeper->update();
        EXPECT_EQ(integer(deck1), number) << beat;
        if (!std::isnan(beat)) {
            // The second deck runs one beat ahead, which shows that the decks are kept apart. For
            // 11.25 it is at 12.25 and shows 0, while the first shows 3.
            EXPECT_EQ(integer(deck2), (number + 1) % 4) << beat;
        }
    }
    // The network gives up its lead: the global number falls back to 3. A deck whose track is
    // no longer analysed shows 3 once, then nothing changes until it is analysed again.
    network->leading = false;
    setOn(built.at("/Engine/Deck1/Track/SongAnalyzed"), false);
    keeper->update();
    EXPECT_EQ(integer(sync), 3);
    EXPECT_EQ(integer(deck1), 3);
    setInteger(deck1, 1);
    // Beat 6.0 would show as 2 if the deck were analysed. The 1 put in by the test stays.
    keeper->setDeckBeat(BeatKeeperControl::TrackKind, 0, 6.0);
    keeper->update();
    EXPECT_EQ(integer(deck1), 1);
}

TEST(EngineControlsTest, TheBlockStepFeedsTheBeatKeeperAndTheIdleStepRaisesOnBeatFlags)
{
    BuiltEngine built(2, "QM25");
    built.engine->syncControl()->attachNetwork(vey::makeRefcounted<LeadingNetwork>());
    // Keeps the master tempo fixed, because the step of one beat a block only holds at 120 BPM.
    setOn(built.at("/Engine/Master/MasterTempoLock"), true);
    setOn(built.at("/Engine/Deck2/Track/SongAnalyzed"), true);
    std::vector<float> left(22050), right(22050);
    float* outs[4] = {nullptr, nullptr, nullptr, nullptr};
    // Half a second at 120 BPM moves the global clock by one beat a block.
    std::vector<int> numbers;
    for (int block = 0; block < 4; ++block) {
        built.engine->processBlock({left.data(), right.data()}, outs, {}, {}, {}, nullptr, nullptr, 22050);
        built.engine->idle();
        // The first entry is collected but not compared, as the clock starts only with that block.
        // The later ones are compared with the second, modulo 4, so the test doesn't depend on
        // which beat the clock begins with.
        numbers.push_back(integer(built.at("/Engine/BeatKeeper/SyncBeatNumber")));
    }
    // (The clock starts with the first block.)
    EXPECT_EQ(numbers[2], (numbers[1] + 1) % 4);
    EXPECT_EQ(numbers[3], (numbers[1] + 2) % 4);
    // Deck 2 stands at its start: beat 0.
    EXPECT_EQ(integer(built.at("/Engine/Deck2/BeatNumber")), 0);

    // Beat sync or the master role light "OnBeatWithOtherDecks".
    Property* onBeat = built.at("/Engine/Deck1/OnBeatWithOtherDecks");
    EXPECT_FALSE(isOn(onBeat));
    // The flag follows the sync state only when the idle step runs, which is why each change is
    // followed by one before the property is read.
    built.engine->decks()[0]->syncControl()->setSyncState(2);
    built.engine->idle();
    EXPECT_TRUE(isOn(onBeat));
    built.engine->decks()[0]->syncControl()->setSyncState(0);
    built.engine->idle();
    EXPECT_FALSE(isOn(onBeat));
}

TEST(EngineControlsTest, TheBlockStepPublishesEveryDecksBeatRecordForThePeers)
{
    BuiltEngine built(2, "QM25");
    ASSERT_TRUE(built.engine->beatInfoSender());
    std::vector<float> left(256), right(256);
    float* outs[4] = {nullptr, nullptr, nullptr, nullptr};
    // The message carries this host time as its stamp. Running blocks doesn't move it, so it is
    // still exact after two of them.
    built.timer->setHostTime(5e9);
    // A deck's record comes from its last render: the second block publishes the first's.
    for (int block = 0; block < 2; ++block)
        built.engine->processBlock({left.data(), right.data()}, outs, {}, {}, {}, nullptr, nullptr, 256);
    const auto message = built.engine->beatInfoSender()->message();
    EXPECT_EQ(message.time, int64_t(5e9));
    ASSERT_EQ(message.entries.size(), 2u);
    // The records stand in the order of the decks, so the index into the message is the index of
    // the deck.
    EXPECT_EQ(message.entries[1], built.engine->decks()[1]->beatRecord());
    // The same records serve instant doubling from another deck.
    EXPECT_EQ(built.engine->decks()[0]->trackDeckControl()->instantDoubleControl()->liveSourceCount(), 2u);
}

TEST(EngineControlsTest, EachDeckGetsTheScratchControlsItsDeviceHas)
{
    struct Case
    {
        const char* flag;
        std::vector<const char*> expected; // the hub's list, in order
    };
    const std::vector<Case> cases = {
        {"/Configuration/Player", {"jog"}},
        {"/Configuration/Console", {"jog"}},
        {"/Configuration/MotorizedPlatters", {"jog", "mouse", "platter"}},
        {nullptr, {"jog", "mouse"}},
    };
    // Each row needs its own engine, because the scratch controls are chosen while the engine is
    // built and the flag has to be in the tree by then. The row without a flag leaves the
    // configuration as it is.
    for (const Case& c : cases) {
        BuiltEngine built(2, "QM25", false, {}, [&](StateMap& map) {
            if (c.flag)
                map.findProperty(c.flag)->setState(StateValue::makeString("true"));
        });
        const vey::refptr<ScratchControl>& hub = built.engine->decks()[1]->scratchControl();
        ASSERT_TRUE(hub);
        std::vector<const char*> kinds;
        for (const auto& control : hub->controls())
            kinds.push_back(dynamic_cast<JogWheelScratchControl*>(control.get())           ? "jog"
                            : dynamic_cast<MouseScratchControl*>(control.get())            ? "mouse"
                            : dynamic_cast<MotorizedPlatterScratchControl*>(control.get()) ? "platter"
                                                                                           : "?");
        // Converted to std::string because comparing two lists of char pointers would compare
        // addresses, and equal texts may lie at different ones.
        EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.end()),
                  std::vector<std::string>(c.expected.begin(), c.expected.end()))
            << (c.flag ? c.flag : "none");
        // The controls' properties lie directly under the deck node.
        const bool mouse = kinds.size() > 1;
        // The mouse control is present exactly when the list has more than one entry, and its
        // properties must come and go with it. The wheel's property exists in every row.
        EXPECT_EQ(built.map->hasProperty(QByteArray("/Engine/Deck2/MouseScratchTouch")), mouse);
        EXPECT_TRUE(built.map->hasProperty(QByteArray("/Engine/Deck2/ExternalScratchWheelTouch")));
        EXPECT_EQ(bool(hub->platter()), kinds.size() == 3);
        // The hub drives the track deck and keeps its tempo.
        auto& deck = *built.engine->decks()[1]->trackDeckControl()->trackDeck();
        // The deck holds a reference to a base part of the hub, and with several bases such a part
        // can have another address than the hub itself. The cast makes both sides addresses of the
        // same part.
        EXPECT_EQ(&deck.scratchInterface(), static_cast<ScratchControlAudioInterface*>(hub.get()));
        hub->setRate(1.25);
        EXPECT_EQ(deck.scratchInterface().rate(), 1.25);
    }
}

TEST(EngineControlsTest, ThePlatterStartsWithItsMotorOnAndFollowsTheHub)
{
    BuiltEngine built(1, "QM25", false, {}, [](StateMap& map) {
        map.findProperty("/Configuration/MotorizedPlatters")->setState(StateValue::makeString("true"));
    });
    const vey::refptr<ScratchControl>& hub = built.engine->decks()[0]->scratchControl();
    ASSERT_TRUE(hub->platter());
    EXPECT_TRUE(isOn(built.at("/Engine/Deck1/ExternalPlatterMotorOn")));
    EXPECT_EQ(built.at("/Engine/Deck1/ExternalPlatterMotorSpeed")->translator()->string(), "0%");
    // The smoothing of the platter model follows the sample rate.
    EXPECT_NEAR(hub->platter()->model().smoothingCoefficient, 0.004524879139899407, 1e-15);
    TesselAudioInfo info;
    info.sampleRate = 48000;
    built.engine->setAudioInfo(info);
    for (const auto& control : hub->controls())
        EXPECT_EQ(control->sampleRate(), 48000.0f);
    // Worked out: 48000 / 44100 * 4600 is about 5006.8, and the conversion to int cuts it to 5006.
    // The cast to a reference throws std::bad_cast if the second control in the list is not the
    // mouse, so the order of the list matters here.
    EXPECT_EQ(dynamic_cast<MouseScratchControl&>(*hub->controls()[1]).interpolationCeiling(),
              int(48000.0 / 44100.0 * 4600.0));
    // The speed factor reaches every control, holder or not.
    hub->setSpeedFactor(1.08);
    EXPECT_EQ(hub->platter()->speedFactor(), 1.08);
    // A surface's report of bad data is acknowledged at once.
    setOn(built.at("/Engine/Deck1/ExternalPlatterCorruptData"), true);
    EXPECT_FALSE(isOn(built.at("/Engine/Deck1/ExternalPlatterCorruptData")));
}

TEST(EngineControlsTest, OneScratchControlAtATimeHoldsTheDeck)
{
    BuiltEngine built(1, "QM25");
    const vey::refptr<ScratchControl>& hub = built.engine->decks()[0]->scratchControl();
    ScratchControlBase* jog = hub->controls()[0].get();
    ScratchControlBase* mouse = hub->controls()[1].get();
    EXPECT_TRUE(hub->acquire(jog));
    // Asking again while holding the deck succeeds and changes nothing. Acquisitions are not
    // counted: after two of them the single release further down sets the deck free.
    EXPECT_TRUE(hub->acquire(jog));
    EXPECT_FALSE(hub->acquire(mouse));
    EXPECT_EQ(jog->connection(), hub->receiver());
    // A release by a control that was refused must not take the deck from the one that holds it.
    hub->release(mouse); // not the holder: nothing
    EXPECT_EQ(hub->holder(), jog);
    hub->release(jog);
    EXPECT_FALSE(hub->holder());
    EXPECT_FALSE(jog->connection());
    // The control refused earlier gets the deck only by asking again after the release; it isn't
    // handed over by itself.
    EXPECT_TRUE(hub->acquire(mouse));
}

TEST(EngineControlsTest, DeckDoublingCarriesTheSyncStateAndTheTransport)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.flac";
    ASSERT_TRUE(fixtures::writeFlac(path, 2, 44100));
    BuiltEngine built(2, "QM25");
    // Both decks load the same file before anything is copied, so the checks below look only at
    // sync and transport and don't have to wait for a load caused by the copy.
    for (const char* deck : {"/Engine/Deck1/Track/TrackName", "/Engine/Deck2/Track/TrackName"})
        setText(built.at(deck), path);
    ASSERT_TRUE(qm25test::waitUntil([&] {
        built.engine->idle();
        return isOn(built.at("/Engine/Deck1/Track/SongLoaded")) &&
               isOn(built.at("/Engine/Deck2/Track/SongLoaded"));
    }));
    const auto& source = built.engine->decks()[0];
    const auto& destination = built.engine->decks()[1];

    // An unsynced source switches the destination's sync off.
    destination->syncControl()->setSyncState(1);
    source->trackDeckControl()->playCueControl().processEventOnStateMachine(
        PlayPauseCueStutterMachine::PlayPause{});
    // Makes sure that the source really plays. If it did not, the later comparison of the
    // destination's state would say nothing about the copy.
    ASSERT_EQ(source->trackDeckControl()->playCueControl().machine().activeState(),
              PlayPauseCueStutterMachine::PlayingId);
    setOn(built.at("/Engine/DeckDouble/CopyDeckFrom1To2"), true);
    EXPECT_EQ(destination->syncControl()->syncState(), 0);
    // The destination's transport takes the source's state.
    EXPECT_EQ(destination->trackDeckControl()->playCueControl().machine().activeState(),
              PlayPauseCueStutterMachine::PlayingId);

    // A synced source leaves the destination synced the same way.
    for (int mode : {2, 0}) {
        source->syncControl()->updateSyncState(mode);
        const int state = source->syncControl()->syncState();
        // The mode passed in and the state that results are different numbers: even mode 0 has to
        // give a state other than 0, which stands for unsynced. The test therefore reads the state
        // back and compares the destination with that, not with the mode.
        ASSERT_NE(state, 0);
        setOn(built.at("/Engine/DeckDouble/CopyDeckFrom1To2"), true);
        EXPECT_EQ(destination->syncControl()->syncState(), state) << "mode " << mode;
    }
}

TEST(EngineControlsTest, EachPeerOfferingBeatInfoGetsANodeWithItsLatestRecords)
{
    BuiltEngine built(2, "QM25");
    const auto& sender = built.engine->beatInfoSender();
    const auto& control = built.engine->beatInfoSenderControl();
    ASSERT_TRUE(sender && control);
    // Makes a peer with fresh random identifiers that offers the beat service. Each call gives a
    // different one, which is also how the test later gets a peer nobody has heard of.
    auto peer = [] {
        auto host = vey::makeRefcounted<veyNetworkExchange::Host>(QUuid::createUuid(), QUuid::createUuid());
        bool created = false;
        host->getOrCreateService(QStringLiteral("BeatInfo"), 0, &created);
        return host;
    };
    const auto first = peer(), second = peer();
    sender->hostAdded(first);
    sender->hostAdded(second);
    ASSERT_EQ(control->hosts().size(), 2u);
    const QString node = "/Engine/BeatInfoSenderControl/" + first->peerIdentifier().toString();
    auto value = [&](const QString& name) { return doubleValue(built.at(node + "/" + name)); };
    // What a node shows before its peer has sent anything. These placeholder values look like real
    // ones, a tempo of 128 for instance, so a reader can't tell from them alone whether the peer
    // has ever reported.
    for (const auto& [name, expected] :
         std::vector<std::pair<const char*, double>>{{"Beat1", 1.414},
                                                     {"BeatLength4", 500.0},
                                                     {"Tempo3", 128.0},
                                                     {"PositionInSamples2", -1.0},
                                                     {"Beat", 1.414},
                                                     {"Tempo", 128.0}})
        EXPECT_EQ(value(name), expected) << name;
    EXPECT_FALSE(isOn(built.at(node + "/Enabled")));

    // Two records: decks 1 and 2 and the aggregates from the first; decks 3 and 4 keep theirs.
    networkService::BeatInfoMessage message;
    message.time = 7;
    // The fields are beat, beat length in milliseconds, tempo and position. The lengths match the
    // tempos: 60000 / 128 = 468.75 and 60000 / 120 = 500.
    message.entries = {{3.5, 468.75, 128.0, 1000.0}, {9.0, 500.0, 120.0, 2000.0}};
    // The message goes in as written bytes, so the test covers reading it back as well as storing
    // it.
    sender->hosts()[0]->receive(message.write());
    EXPECT_EQ(value("Beat1"), 3.5);
    EXPECT_EQ(value("PositionInSamples2"), 2000.0);
    EXPECT_EQ(value("Tempo2"), 120.0);
    EXPECT_EQ(value("BeatLength"), 468.75);
    EXPECT_EQ(value("Tempo3"), 128.0);
    EXPECT_EQ(control->beatInfoHost(first->peerIdentifier()), sender->hosts()[0]);

    // A peer that goes takes its node; the other stays; an unknown one changes nothing.
    sender->hostRemoved(first);
    sender->hostRemoved(peer());
    ASSERT_EQ(control->hosts().size(), 1u);
    // The remaining node has to be that of the second peer, which shows that the removal went by
    // identifier and not by place in the list.
    EXPECT_EQ(control->hosts()[0]->peerIdentifier(), second->peerIdentifier());
    EXPECT_FALSE(control->beatInfoHost(first->peerIdentifier()));
}

// The angle is given in turns. At 120 BPM, 0.9 beats are a quarter turn: 30 + 90 = 120 degrees.
// For -0.9 beats it is 30 - 90 = -60, which wraps to 300, so the result doesn't go negative. At
// 240 BPM a turn takes 7.2 beats, and 3.6 beats are half of it: 30 + 180 = 210.
TEST(EngineControlsTest, TheNeedleTurnsOncePerOnePointEightSecondsOfPlayback)
{
    // At 120 BPM a turn is 3.6 beats; the needle starts 30 degrees in.
    for (const auto& [beat, turns] : std::vector<std::pair<double, double>>{
             {0.0, 30.0 / 360.0}, {3.6, 30.0 / 360.0}, {0.9, 120.0 / 360.0}, {-0.9, 300.0 / 360.0}})
        EXPECT_NEAR(TesselEngine::platterAngle(beat, 0.0, 120.0), turns, 1e-12) << beat;
    // Twice the tempo, twice the beats per turn.
    EXPECT_NEAR(TesselEngine::platterAngle(3.6, 0.0, 240.0), 210.0 / 360.0, 1e-12);

    // The idle step shows it on the deck: an empty deck stands at its start.
    BuiltEngine built(1, "QM25");
    built.engine->idle();
    // The property holds degrees while the function returns turns, hence 30 here and 30 / 360
    // above. The slip mode's needle stands at the same angle, since both start from the same
    // place.
    EXPECT_FLOAT_EQ(unnormalized(built.at("/Engine/Deck1/Track/NeedleAngle")), 30.0f);
    EXPECT_FLOAT_EQ(unnormalized(built.at("/Engine/Deck1/Track/SlipModeAngle")), 30.0f);
}

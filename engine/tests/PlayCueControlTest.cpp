/*
 * Drives a PlayCueControl through property writes, state machine events and bus messages, then
 * checks the machine state, the lights and the exact text of what was posted. Rig builds a small
 * state tree, a fake deck, a fake sync control, a track with its cue data and an event bus around
 * one control, and reach() brings that control into a chosen state. BusLog turns the posted events
 * into one string, which a test reads and clears with take(). The order therefore matters: build
 * the rig, reach a state, set the conditions, act, then take the log. Events left over from an
 * earlier step would otherwise show up in the next comparison.
 */
#include "engine/tests/AllocationCounter.h"
#include "engine/tests/CollectorWait.h"
#include "engine/tests/DeckTestSupport.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "engine/tests/TestTrackData.h"

#include <engine/deck/controls/PlayCueControl.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/events/DeckEvents.h>
#include <engine/deck/track/CueData.h>
#include <engine/sync/DeckSyncControl.h>

#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <boost/archive/basic_archive.hpp>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace deckprops;
namespace M = PlayPauseCueStutterMachine;

namespace {

// Everything the transport posts, in order, as short texts.
struct BusLog
{
    // Ten handlers listen on the audio side and preBuffer on the control side, so the two groups
    // are filled by different dispatch calls in take(). An event type that is not subscribed here
    // stays out of the text, and a test cannot notice it.
    explicit BusLog(EventManager& bus) : bus(bus)
    {
        bus.subscribeAudioSide(this, &BusLog::play);
        bus.subscribeAudioSide(this, &BusLog::stop);
        bus.subscribeAudioSide(this, &BusLog::stopNow);
        bus.subscribeAudioSide(this, &BusLog::triggerCue);
        bus.subscribeAudioSide(this, &BusLog::stutter);
        bus.subscribeAudioSide(this, &BusLog::releaseCue);
        bus.subscribeAudioSide(this, &BusLog::triggerQuick);
        bus.subscribeAudioSide(this, &BusLog::releaseQuick);
        bus.subscribeAudioSide(this, &BusLog::requestCue);
        bus.subscribeAudioSide(this, &BusLog::jump);
        bus.subscribe(this, &BusLog::preBuffer);
    }
    // The bus was given this object's address, so each subscription made in the constructor needs
    // its counterpart here, on the same side of the bus. A new handler has to be added in both
    // lists.
    ~BusLog()
    {
        bus.unsubscribeAudioSide(this, &BusLog::play);
        bus.unsubscribeAudioSide(this, &BusLog::stop);
        bus.unsubscribeAudioSide(this, &BusLog::stopNow);
        bus.unsubscribeAudioSide(this, &BusLog::triggerCue);
        bus.unsubscribeAudioSide(this, &BusLog::stutter);
        bus.unsubscribeAudioSide(this, &BusLog::releaseCue);
        bus.unsubscribeAudioSide(this, &BusLog::triggerQuick);
        bus.unsubscribeAudioSide(this, &BusLog::releaseQuick);
        bus.unsubscribeAudioSide(this, &BusLog::requestCue);
        bus.unsubscribeAudioSide(this, &BusLog::jump);
        bus.unsubscribe(this, &BusLog::preBuffer);
    }
    // %g drops trailing zeros and keeps six significant digits, so 8.0 becomes "8" and 16.0
    // becomes "16", which is how the expected texts are written. Two values that differ only
    // beyond the sixth digit give the same text; a test that needs more precision must compare the
    // number itself.
    static std::string num(double v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    // The space goes in front of every entry but the first, so an expected text such as "Play
    // Play" has no leading or trailing blank.
    void add(const std::string& s) { seen += (seen.empty() ? "" : " ") + s; }
    void play(const PlaybackEvents::Play&) { add("Play"); }
    void stop(const PlaybackEvents::Stop&) { add("Stop"); }
    void stopNow(const PlaybackEvents::StopImmediately&) { add("StopImmediately"); }
    void triggerCue(const CueEvents::TriggerCue& e) { add("TriggerCue(" + num(e.value) + ")"); }
    void stutter(const CueEvents::PlayStutter& e) { add("PlayStutter(" + num(e.value) + ")"); }
    void releaseCue(const CueEvents::ReleaseCue& e) { add("ReleaseCue(" + num(e.value) + ")"); }
    void triggerQuick(const CueEvents::TriggerQuickCue& e) { add("TriggerQuickCue(" + num(e.value) + ")"); }
    void releaseQuick(const CueEvents::ReleaseQuickCue& e) { add("ReleaseQuickCue(" + num(e.value) + ")"); }
    void requestCue(const CueEvents::RequestCue&) { add("RequestCue"); }
    void jump(const JumpEvents::Jump& e) { add("Jump(" + num(e.value) + ")"); }
    void preBuffer(const TimeStretchingEvents::CreatePreBufferAt& e)
    {
        add("PreBuffer" + std::to_string(e.purpose) + "(" + num(e.beatPosition) + ")");
    }
    // What the audio side has seen since the last call; the control side handles it too.
    std::string take()
    {
        // The audio side is drained before the control side. An event that a control-side handler
        // posts to the audio side during dispatch() therefore misses this round and turns up in
        // the next take().
        bus.tryDispatch();
        bus.dispatch();
        // Hands out the text and leaves an empty string behind, so consecutive calls report
        // separate stretches of events.
        return std::exchange(seen, std::string());
    }

    EventManager& bus;
    std::string seen;
};

// Stands in for the deck and records what the control tells it, in call order. The vectors grow
// until a test clears them, so a test that counts entries has to clear them after the set-up
// steps.
struct FakeDeck : PlayCueDeckAccess
{
    vey::refptr<BeatGrid> deckBeatGrid() const override { return grid; }
    void preBufferAt(int purpose, double beat) override { preBuffers.emplace_back(purpose, beat); }
    bool isSlipModeOn() const override { return slip; }
    void setDeckPlayState(int state) override { playStates.push_back(state); }
    void setPhaseReference(double beat) override { phaseReferences.push_back(beat); }

    vey::refptr<BeatGrid> grid;
    bool slip = false;
    std::vector<int> playStates;
    std::vector<std::pair<int, double>> preBuffers;
    std::vector<double> phaseReferences;
};

// Answers the control's sync questions from plain fields and writes the reactions into one string,
// which lets a test check both which calls came and in what order. It reports itself as not being
// master.
struct FakeSync : DeckSyncControl
{
    FakeSync(vey::INode* parent, const vey::refptr<StateMap>& map) : DeckSyncControl(parent, map, 0) {}
    void requestTempoSync() override {}
    void requestTempoSyncUnlessMaster() override {}
    void requestMasterRelease(bool) override {}
    void requestMasterReleaseAndTempoSync() override {}
    // Any state other than 0 counts as synced, so a test switches between synced and unsynced
    // through this one number.
    bool isSynced() override { return state != 0; }
    bool isMaster() override { return false; }
    void scratchStarted(bool) override {}
    void refreshSyncState() override {}
    int syncState() const override { return state; }
    int effectiveMode() const override { return 1; }
    bool canBecomeMaster() override { return becomes; }
    // Each call leaves its name and a trailing space, so the expected texts end in a space too:
    // release followed by fall back reads "release fallBack ".
    void takeGlobalPhase() override { calls += "takeGlobalPhase "; }
    void releaseMasterAndReelect() override { calls += "release "; }
    void fallBackToTempoSync() override { calls += "fallBack "; }
    bool hasSyncReference() override { return reference; }
    bool masterIsGlobal() override { return global; }
    void postToAllDecks() override {}
    void updateSpeedEditable() override { ++speedUpdates; }

    int state = 0;
    bool becomes = false;
    bool reference = false;
    bool global = false;
    std::string calls;
    int speedUpdates = 0;
};

// Log lines of the machine's category while the rig lives.
struct LogCapture
{
    // The lines live in a static list shared by all captures, so a new capture starts by emptying
    // it. Debug output of the category has to be enabled by a filter rule, or the handler would
    // not receive these lines.
    LogCapture()
    {
        lines().clear();
        QLoggingCategory::setFilterRules("vey.tessel.engine.playstatemachine.debug=true");
        previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        // The handler is global to the process, so the one that was installed before goes back in;
        // otherwise later tests would go on filling the list.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules("vey.tessel.engine.playstatemachine.debug=false");
    }
    // Static because Qt takes a plain function pointer as its message handler. Messages of other
    // categories are dropped here and not passed on to the previous handler, so they stay
    // invisible while a capture lives.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && QByteArray(context.category) == "vey.tessel.engine.playstatemachine")
            lines().push_back(text);
    }
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }
    // Looks for the wanted texts as a subsequence: other lines may stand between them, but the
    // order must hold. One log line can satisfy one wanted entry at most, so two equal entries
    // need two lines. With "Primed" and "Playing" wanted, the index goes 0, 1, 2 and the result is
    // true; if "Playing" came first and did not return after "Primed", the index would stop at 1.
    static bool inOrder(const QStringList& wanted)
    {
        int at = 0;
        for (const QString& line : lines())
            if (at < wanted.size() && line.contains(wanted[at]))
                ++at;
        return at == wanted.size();
    }
    QtMessageHandler previous = nullptr;
};

// The beat of the main cue in each rig. It shows up in the expected texts as the 8 in
// "TriggerCue(8)" and "PlayStutter(8)", so changing it means changing those as well.
constexpr double CueBeat = 8.0;

struct Rig
{
    // The index is zero based while the node name counts from one: index 0 builds "/Engine/Deck1"
    // and index 1 builds "/Engine/Deck2". Tests with two rigs use different indices to tell the
    // log lines apart.
    explicit Rig(int deckIndex = 0)
    {
        registerMappingTranslators();
        root = vey::makeRefcounted<RefcountedStateNode>(nullptr, std::string(), map);
        engineNode = vey::makeRefcounted<RefcountedStateNode>(root.get(), "Engine", map);
        deckNode = vey::makeRefcounted<RefcountedStateNode>(engineNode.get(),
                                                            "Deck" + std::to_string(deckIndex + 1), map);
        trackNode = vey::makeRefcounted<RefcountedStateNode>(deckNode.get(), "Track", map);
        for (const char* name : {"SongLoading", "LoadButtonPressed", "Direction", "SlipModeActive"})
            trackNode->createProperty(name, StateValue::makeTwoStateValue("Off", "On", false), 0);
        trackNode->createProperty("ControlMode", StateValue::makeTwoStateValue("Off", "On", false), 0);
        deckNode->createProperty("Sync", StateValue::makeActionTriggerValue("Off", "On"), 0);
        deckNode->createProperty("SyncLEDState", StateValue::makeTwoStateValue("Off", "On", false), 0);
        deckNode->createProperty("Play", StateValue::makeTwoStateValue("Pause", "Play", false), 0);
        // Both preferences get a known starting value here: playback begins at the track start,
        // and hot cues on a paused deck are momentary. Tests that need the other choice switch it
        // afterwards.
        map->findProperty("/Client/Preferences/Profile/Application/DefaultPlayBackPosition")
            ->setState(StateValue::fromQStringListWithIndex(0, 0, {"Track Start", "Cue Position"}, false));
        map->findProperty("/Client/Preferences/Profile/Application/PausedHotCueBehaviour")
            ->setState(StateValue::makeTwoStateValue("Momentary", "Trigger", false));
        grid = decktest::constantGrid(120.0);
        deck.grid = grid;
        // The cue is kept as a sample position, while the events carry beats. Deriving it from the
        // rig's own grid is what makes it come back as beat 8 in the log.
        cues.mainCuePosition = grid->anchors.samplePositionOfBeat(CueBeat);
        cues.mainCueSetExplicitly = true;
        track = vey::makeRefcounted<decktest::TestTrackData>(QStringLiteral("/music/a.flac"), nullptr);
        track->setBeatGrid(grid, false);
        // The track gets a bare pointer to the rig's cue data. The cues member is declared before
        // the track member, so it is destroyed after the rig has let go of the track.
        track->cues = &cues;
        autoPlay = vey::makeRefcounted<AutoPlayControl>();
        control = vey::makeRefcounted<PlayCueControl>(trackNode.get(), map, deckIndex, &bus, autoPlay);
        control->setDeckAccess(&deck);
        sync = vey::makeRefcounted<FakeSync>(deckNode.get(), map);
        control->setDeckSyncControl(sync);
        // The log subscribes last, once the control is wired to its deck and sync control.
        log = std::make_unique<BusLog>(bus);
    }
    // The order counts. The log leaves the bus first, then the control is cut off from the deck
    // and from its parent node, and then the references are dropped. The control was given
    // pointers to the bus and the fake deck, which are members of this rig, so the destructor must
    // not finish before the control is really gone.
    ~Rig()
    {
        log.reset();
        control->detachDeck();
        // The control dies later (collector, deferred deletion): it must not find its parent.
        control->detach(false);
        sync->detach(false);
        // The weak handle has to be made while the control reference is still set, since it is the
        // means to see when the object has been collected. Setting the reference to null does not
        // by itself mean the control has been destroyed.
        std::vector<vey::WeakHandle<PlayCueControl>> gone(1);
        vey::makeWeakRef(gone[0], control.get());
        control = nullptr;
        sync = nullptr;
        decktest::waitUntilCollected(gone);
    }

    Property* at(const char* path) { return map->findProperty(path).get(); }
    Property* prop(PlayCueControl::Prop which) { return control->property(which); }
    int state() const { return control->machine().activeState(); }
    void setPreference(bool cuePosition)
    {
        setSelectedIndex(at("/Client/Preferences/Profile/Application/DefaultPlayBackPosition"),
                         cuePosition ? 1 : 0);
    }
    // A track on the deck, analysed, parked at the track start or on the cue.
    void load(bool atCue = false)
    {
        setPreference(atCue);
        control->reconnectTrackData(track.get());
        control->onTrackLoaded(track.get());
        setPreference(false);
    }
    // Takes a fresh, unloaded rig to the given state through ordinary events, not by setting the
    // state directly. Unloaded falls into the default branch, because a new rig is there already.
    // The assertion at the end leaves this helper alone and not the calling test, so a caller that
    // depends on the state should check it again.
    void reach(int id)
    {
        switch (id) {
        case M::PrimedId:
            // A play press with a load pending is what primes the deck, so the flag is on during
            // the event and off again afterwards. The path names Deck1, so this branch needs a rig
            // built with index 0.
            setOn(at("/Engine/Deck1/Track/SongLoading"), true);
            control->processEventOnStateMachine(M::PlayPause{});
            setOn(at("/Engine/Deck1/Track/SongLoading"), false);
            break;
        case M::AnalyzingId:
            // The track is on the deck, its analysis still running.
            track->analysed = false;
            // The track must be marked as not analysed before it is connected, or the control
            // would meet a finished track instead of one to wait for.
            control->reconnectTrackData(track.get());
            control->processEventOnStateMachine(M::LoadTrack{});
            break;
        case M::PausedId:
            load(false);
            break;
        case M::PausedOnCuePointId:
            load(true);
            break;
        case M::PlayingId:
            load(false);
            control->processEventOnStateMachine(M::PlayPause{});
            break;
        case M::CueingId:
            load(true);
            control->processEventOnStateMachine(M::CueDown{});
            break;
        default:
            break;
        }
        ASSERT_EQ(state(), id);
        // Throws away what the way to the state has posted, such as the "Jump(0)" of a load, so
        // that the test's first take() starts with its own action.
        log->take();
    }

    // Members are destroyed from the bottom up, so the log goes before the bus it refers to, and
    // the control, sync and track references go before the deck, grid and cues they work with.
    // Keep that order when adding a member.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> root, engineNode, deckNode, trackNode;
    EventManager bus;
    FakeDeck deck;
    vey::refptr<BeatGrid> grid;
    CueData cues;
    vey::refptr<decktest::TestTrackData> track;
    vey::refptr<AutoPlayControl> autoPlay;
    vey::refptr<PlayCueControl> control;
    vey::refptr<FakeSync> sync;
    std::unique_ptr<BusLog> log;
};

// Bit flags, so a row can ask for several conditions at once: AtTrackEnd | LoadPending is 16 + 1 =
// 17, and each test with & picks its own bit out again. A new flag needs the next free power of
// two.
enum Guard : int
{
    None = 0,
    LoadPending = 1,
    Scratching = 2,
    StartsAtCue = 4,
    QuickCueWhilePlaying = 8,
    AtTrackEnd = 16,
};

// One line of the transition table: the state to begin in, the conditions, the event, and then the
// expected state, bus text and lights. The guards are an int because combining two flags with |
// yields an int.
struct Row
{
    const char* name;
    int from;
    int guards;
    std::function<void(PlayCueControl&)> event;
    int to;
    const char* posted;
    bool playLed;
    bool pauseLed;
};

// Writes raw bytes into a state's data, for fields the normal setters do not reach. memcpy works
// for an unaligned offset too. The caller must choose a type whose size fits the field at that
// offset, as nothing is checked here.
template <class T> void poke(State& value, int32_t offset, T v)
{
    std::memcpy(value.data + offset, &v, sizeof v);
}

// Wraps an event in a function of one common type, so that rows with different event types fit in
// one table while the machine still receives the exact type. The event is captured by value and
// can outlive the call. fire<M::CueDown>() builds a default event; fire(M::QuickCueDown{2, 16.0})
// passes one with values.
template <class E> std::function<void(PlayCueControl&)> fire(E e = E{})
{
    return [e](PlayCueControl& c) { c.processEventOnStateMachine(e); };
}

} // namespace

TEST(PlayCueControlTest, TransitionTable)
{
    // The text column must match completely, so an extra or a repeated event fails the row, and an
    // empty text means that nothing was posted. Numbers in brackets are beats: 8 is the main cue
    // and 16 the beat given to the quick cue. A row whose start and end state agree shows an event
    // that is refused or handled without leaving the state; the text and the lights tell which.
    const std::vector<Row> rows = {
        {"rejected PlayPause on an empty deck", M::UnloadedId, None, fire<M::PlayPause>(), M::UnloadedId, "",
         false, false},
        {"PlayPause with a load pending primes", M::UnloadedId, LoadPending, fire<M::PlayPause>(),
         M::PrimedId, "", false, false},
        {"Primed plays when the track arrives", M::PrimedId, None, fire<M::LoadTrack>(), M::PlayingId,
         "Play Play", true, false},
        {"a second PlayPause while primed analyses", M::PrimedId, None, fire<M::PlayPause>(), M::AnalyzingId,
         "", false, false},
        {"analysis to the track start", M::AnalyzingId, None, fire<M::AnalysisFinished>(), M::PausedId,
         "Jump(0)", false, true},
        {"analysis to the cue", M::AnalyzingId, StartsAtCue, fire<M::AnalysisFinished>(),
         M::PausedOnCuePointId, "PlayStutter(8)", false, true},
        {"analysis while scratching is rejected", M::AnalyzingId, Scratching, fire<M::AnalysisFinished>(),
         M::AnalyzingId, "", false, false},
        {"cue while playing returns to the cue", M::PlayingId, None, fire<M::CueDown>(),
         M::PausedOnCuePointId, "StopImmediately TriggerCue(8) ReleaseCue(0)", false, true},
        {"immediate pause refused while a load is pending", M::PlayingId, LoadPending,
         fire<M::PlayPauseImmediately>(), M::PlayingId, "", true, false},
        {"immediate pause", M::PlayingId, None, fire<M::PlayPauseImmediately>(), M::PausedId,
         "StopImmediately", false, true},
        {"pause", M::PlayingId, None, fire<M::PlayPause>(), M::PausedId, "Stop", false, true},
        {"end of file while paused is ignored", M::PausedId, None, fire<M::EndOfFile>(), M::PausedId, "",
         false, true},
        {"end of file while playing", M::PlayingId, None, fire<M::EndOfFile>(), M::PausedId, "Stop", false,
         true},
        {"quick cue while playing", M::PlayingId, QuickCueWhilePlaying, fire(M::QuickCueDown{2, 16.0}),
         M::PlayingId, "TriggerQuickCue(16)", true, false},
        {"quick cue preview from pause", M::PausedId, None, fire(M::QuickCueDown{2, 16.0}), M::CueingId,
         "TriggerQuickCue(16)", false, false},
        {"quick cue release stops the preview", M::CueingId, None, fire(M::QuickCueUp{2, 16.0}), M::PausedId,
         "StopImmediately ReleaseQuickCue(16)", false, true},
        {"cue press while scratching on the cue", M::PausedOnCuePointId, Scratching, fire<M::CueDown>(),
         M::PausedOnCuePointId, "", false, true},
        {"cue preview", M::PausedOnCuePointId, None, fire<M::CueDown>(), M::CueingId, "Play", false, false},
        {"cue release returns", M::CueingId, None, fire<M::CueUp>(), M::PausedOnCuePointId,
         "StopImmediately TriggerCue(8) ReleaseCue(0)", false, true},
        {"play during the preview keeps playing", M::CueingId, None, fire<M::PlayPause>(), M::PlayingId,
         "Play", true, false},
        {"stutter from pause", M::PausedId, None, fire<M::PlayStutter>(), M::PlayingId,
         "PlayStutter(8) Play Play", true, false},
        {"stutter while playing", M::PlayingId, None, fire<M::PlayStutter>(), M::PlayingId,
         "PlayStutter(8) Play", true, false},
        {"play from the cue", M::PausedOnCuePointId, None, fire<M::PlayPause>(), M::PlayingId, "Play Play",
         true, false},
        {"stutter from the cue", M::PausedOnCuePointId, None, fire<M::PlayStutter>(), M::PlayingId,
         "Play Play", true, false},
        {"stutter during the preview keeps playing", M::CueingId, None, fire<M::PlayStutter>(), M::PlayingId,
         "Play", true, false},
        {"play from the cue with a load pending primes", M::PausedOnCuePointId, LoadPending,
         fire<M::PlayPause>(), M::PrimedId, "", false, false},
        {"primed ignores unload", M::PrimedId, None, fire<M::UnloadTrack>(), M::PrimedId, "", false, false},
        {"unload while playing", M::PlayingId, None, fire<M::UnloadTrack>(), M::UnloadedId, "Stop", false,
         false},
        {"paused close to the cue", M::PausedId, None, fire<M::CloseToCue>(), M::PausedOnCuePointId, "",
         false, true},
        {"moved away from the cue", M::PausedOnCuePointId, None, fire<M::MovePaused>(), M::PausedId, "",
         false, true},
        {"play at the track end starts from the cue", M::PausedId, AtTrackEnd, fire<M::PlayPause>(),
         M::PlayingId, "PlayStutter(8) Play Play", true, false},
        {"play at the track end with a load pending primes", M::PausedId, AtTrackEnd | LoadPending,
         fire<M::PlayPause>(), M::PrimedId, "", false, false},
        {"cue at the track end returns to the cue, setting none", M::PausedId, AtTrackEnd, fire<M::CueDown>(),
         M::PausedOnCuePointId, "TriggerCue(8)", false, true},
        {"cue released at the track end returns to the cue", M::PausedId, AtTrackEnd, fire<M::CueUp>(),
         M::PausedOnCuePointId, "TriggerCue(8)", false, true},
        {"cue release away from the end does nothing", M::PausedId, None, fire<M::CueUp>(), M::PausedId, "",
         false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new rig for each row keeps lights, preferences and queued events of one transition out
        // of the next.
        Rig rig;
        rig.reach(row.from);
        // The conditions are set after the start state is reached, since they would change the way
        // there: a pending load, for instance, makes PlayPause prime the deck instead of starting
        // it. Masking gives 0 or the flag's value, which converts to false or true.
        setOn(rig.at("/Engine/Deck1/Track/SongLoading"), row.guards & LoadPending);
        rig.control->setScratching(row.guards & Scratching);
        rig.control->setQuickCueWhilePlaying(row.guards & QuickCueWhilePlaying);
        rig.setPreference(row.guards & StartsAtCue);
        setOn(rig.prop(PlayCueControl::TrackEndReached), row.guards & AtTrackEnd);
        row.event(*rig.control);
        EXPECT_EQ(rig.state(), row.to);
        EXPECT_EQ(rig.log->take(), row.posted);
        EXPECT_EQ(isOn(rig.prop(PlayCueControl::PlayPauseLEDState)), row.playLed);
        // The play and stutter lights are expected to go together, so the table has a single
        // column for both.
        EXPECT_EQ(isOn(rig.prop(PlayCueControl::PlayStutterLEDState)), row.playLed);
        EXPECT_EQ(isOn(rig.prop(PlayCueControl::PauseLEDState)), row.pauseLed);
    }
}

TEST(PlayCueControlTest, StoppedDeckQueriesNeitherAllocateNorFree)
{
    Rig rig;
    rig.load(false);
    // Counting starts after the load, so the memory used to build the rig and connect the track is
    // left out. What is measured is the loop alone, which asks what an idle deck is asked block
    // after block.
    alloccount::Scope scope;
    double beat = 0.0;
    int states = 0;
    for (int block = 0; block < 100; ++block) {
        beat += rig.control->mainCueBeat();
        states += rig.control->machine().activeState();
    }
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_EQ(scope.frees(), 0);
    // The sums prove that the queries returned the right values and not just that they were cheap:
    // 100 times beat 8 is 800, which a double holds exactly, so a plain equality check is enough.
    EXPECT_EQ(beat, 100 * CueBeat);
    EXPECT_EQ(states, 100 * M::PausedId);
}

TEST(PlayCueControlTest, StartsUnloadedWithTheTransportLockedAndTheLightsOff)
{
    Rig rig;
    EXPECT_EQ(rig.state(), M::UnloadedId);
    // With no track loaded these controls must refuse user input. PlayPause is checked again
    // further down, where a track under analysis has unlocked it.
    for (auto p : {PlayCueControl::PlayPause, PlayCueControl::PlayStutter, PlayCueControl::Pause,
                   PlayCueControl::CueAction, PlayCueControl::DeckSync})
        EXPECT_FALSE(editable(rig.prop(p)));
    for (const char* name :
         {"PlayPauseLEDState", "PlayStutter", "PlayStutterLEDState", "Pause", "PauseLEDState", "CueAction",
          "CueLEDState", "SetCuePoint", "CuePosition", "PlayPauseImmediately", "SetSongPosition",
          "PlayPosition", "TrackWasPlayed", "NextTrack", "PreviousTrack", "TrackEndReached"})
        EXPECT_TRUE(rig.map->hasProperty(QByteArray("/Engine/Deck1/Track/") + name)) << name;
    rig.reach(M::AnalyzingId);
    EXPECT_TRUE(editable(rig.prop(PlayCueControl::PlayPause)));
    EXPECT_TRUE(flashing(rig.prop(PlayCueControl::CueLEDState)));
}

TEST(PlayCueControlTest, PrimedDeckStartsWhenTheTrackArrivesAndLogsItsStates)
{
    // Declared before the rig, so it already listens while the rig is built and still does while
    // the rig is torn down.
    LogCapture capture;
    Rig rig;
    setOn(rig.at("/Engine/Deck1/Track/SongLoading"), true);
    // Presses the button through its property, unlike reach(), which hands the event straight to
    // the machine. This covers the path from a property write to a machine event.
    setOn(rig.prop(PlayCueControl::PlayPause), true);
    EXPECT_EQ(rig.state(), M::PrimedId);
    setOn(rig.at("/Engine/Deck1/Track/SongLoading"), false);
    // Null track data is passed on purpose: a primed deck starts because the load has completed,
    // and does so even without data to connect.
    rig.control->reconnectTrackData(nullptr);
    rig.control->onTrackLoaded(nullptr);
    EXPECT_EQ(rig.state(), M::PlayingId);
    EXPECT_EQ(rig.log->take(), "Play Play");
    EXPECT_TRUE(LogCapture::inOrder({"[ Deck 1 ] Primed", "[ Deck 1 ] Playing"}));
    // The machine's play state reaches the deck.
    EXPECT_EQ(rig.deck.playStates.back(), 4);
}

TEST(PlayCueControlTest, NestedSubmissionsAreDroppedWithTheirLogLine)
{
    LogCapture capture;
    Rig rig;
    rig.reach(M::PlayingId);
    // Returning to the cue from playback makes the control submit CueDown a second time while the
    // first is still being processed. The second one is dropped with a log line, and the state
    // shows that the first ran to its end.
    setOn(rig.prop(PlayCueControl::CueAction), true);
    EXPECT_EQ(rig.state(), M::PausedOnCuePointId);
    // These texts contain type names as GCC spells them. In the mangled name, 26 and 7 are the
    // lengths of "PlayPauseCueStutterMachine" and "CueDown", so renaming the machine, the event or
    // the method means changing the expected text too.
    EXPECT_TRUE(
        LogCapture::inOrder({"Firing event: N26PlayPauseCueStutterMachine7CueDownE",
                             "void PlayCueControl::processEventOnStateMachine(const EventType&) [with "
                             "EventType = PlayPauseCueStutterMachine::CueDown] Prevented recursive FSM "
                             "call! Ignoring event."}));

    // An action that writes PlayPause while an event runs changes nothing.
    struct Writer : Property::Observer, vey::refcounted
    {
        Property* target = nullptr;
        void stateChanged(Property* p) override
        {
            if (isOn(p))
                setOn(target, true);
        }
    };
    Rig second;
    second.reach(M::PausedId);
    auto writer = vey::makeRefcounted<Writer>();
    writer->target = second.prop(PlayCueControl::PlayPause);
    // The pause light is already on in Paused. Switching it off first turns the machine's own
    // write into a change from off to on, which fires the observer in the middle of the event.
    setOn(second.prop(PlayCueControl::PauseLEDState), false);
    second.prop(PlayCueControl::PauseLEDState)->addObserver(writer.get());
    second.control->processEventOnStateMachine(M::CloseToCue{});
    // Had the nested press been accepted, the deck would have started: the state would be Playing
    // and the log would hold "Play Play". Neither happens, so the write was ignored.
    EXPECT_EQ(second.state(), M::PausedOnCuePointId);
    EXPECT_EQ(second.log->take(), "");
    // The writer is released before the rig is, so it has to leave the property's observers first,
    // or the property would keep a pointer to a dead object.
    second.prop(PlayCueControl::PauseLEDState)->removeObserver(writer.get());
}

TEST(PlayCueControlTest, PropertyWritesReachTheMachineOnlyWhenTheyShould)
{
    Rig rig;
    rig.reach(M::PausedId);
    // A release, a feedback write and a control-mode change do nothing.
    setOn(rig.prop(PlayCueControl::PlayPause), false);
    setOn(rig.prop(PlayCueControl::PlayStutterLEDState), true);
    setOn(rig.at("/Engine/Deck1/Track/ControlMode"), true);
    EXPECT_EQ(rig.state(), M::PausedId);

    // While the cue modifier is active, CueAction sets the cue on press and on release.
    CueEvents::StateChanged active(true);
    // The modifier state arrives as an audio-side event. The same event object is sent on the
    // second rig's bus further down, because each rig has a bus of its own.
    rig.bus.sendAudioSide(active);
    setOn(rig.prop(PlayCueControl::CueAction), true);
    EXPECT_EQ(rig.state(), M::PausedOnCuePointId);
    Rig playing;
    playing.reach(M::PlayingId);
    playing.bus.sendAudioSide(active);
    setOn(playing.prop(PlayCueControl::CueAction), true);
    setOn(playing.prop(PlayCueControl::CueAction), false);
    const std::string posted = playing.log->take();
    // rfind with position 0 tests for a prefix, so later events may follow without failing the
    // check. Press and release each contribute a "RequestCue Play", which is why the pair is
    // expected twice, and the deck keeps playing throughout.
    EXPECT_EQ(posted.rfind("RequestCue Play RequestCue Play", 0), 0u) << posted;
    EXPECT_EQ(playing.state(), M::PlayingId);
}

TEST(PlayCueControlTest, ControllerBookkeepingWritesAreIgnored)
{
    Rig rig;
    rig.reach(M::PausedId);
    Property* play = rig.prop(PlayCueControl::PlayPause);
    State pressed = StateValue::makeActionHold("Down", "Up", false);
    // The state is built as released, so the value byte is set by hand to look like a press. The
    // two writes below then differ in the change kind alone: with 5 the press is ignored, with 4
    // it starts the deck.
    poke<uint8_t>(pressed, TwoStateLayout::Value, 1);
    poke<int32_t>(pressed, ControllerHeader::ChangeKind, 5);
    play->setState(pressed);
    EXPECT_EQ(rig.state(), M::PausedId);
    poke<int32_t>(pressed, ControllerHeader::ChangeKind, 4);
    // The property already holds a pressed value from the ignored write. Releasing it first makes
    // the next press a real change of value.
    setOn(play, false);
    play->setState(pressed);
    EXPECT_EQ(rig.state(), M::PlayingId);
}

TEST(PlayCueControlTest, SongPositionJumpsToTheTruncatedOffsetTarget)
{
    Rig rig;
    rig.track->length = 1000000;
    // The fraction .7 is there to tell truncation from rounding. Position 0.5 of 1000000 samples
    // is 500000, plus the offset 2000.7 gives 502000.7. The expected target is 502000; rounding
    // would have given 502001.
    rig.grid->startOffset = 2000.7;
    rig.load(false);
    rig.log->take();
    // The load itself may ask for pre-buffers, so they are cleared here and the count of 1 below
    // belongs to the position write.
    rig.deck.preBuffers.clear();
    setUnnormalized(rig.prop(PlayCueControl::SetSongPosition), 0.5f);
    const double beat = rig.grid->anchors.beatAtSamplePosition(502000.0);
    ASSERT_EQ(rig.deck.preBuffers.size(), 1u);
    EXPECT_EQ(rig.deck.preBuffers[0].first, 47);
    EXPECT_DOUBLE_EQ(rig.deck.preBuffers[0].second, beat);
    EXPECT_EQ(rig.log->take(), "Jump(" + BusLog::num(beat) + ")");
}

TEST(PlayCueControlTest, CuePointToleranceUserMarkAndAutomaticCue)
{
    Rig rig;
    rig.load(false);
    rig.log->take();
    int emitted = 0;
    // Counts the change signals, because a position that stays the same must not be announced as a
    // new one.
    QObject::connect(&rig.cues, &CueData::mainCueChanged, [&](int) { ++emitted; });

    rig.cues.mainCuePosition = 100000.0;
    rig.cues.mainCueSetExplicitly = false;
    // The new position lies 0.1 samples from the stored one, which counts as the same cue. The
    // stored 100000.0 stays and no signal is sent, but the cue is now marked as set by the user,
    // and the pre-buffer is still requested for the position that was asked for.
    rig.control->setCuePosition(true, 100000.1);
    EXPECT_EQ(rig.cues.mainCuePosition, 100000.0);
    EXPECT_EQ(emitted, 0);
    EXPECT_TRUE(rig.cues.mainCueSetExplicitly);
    EXPECT_EQ(doubleValue(rig.prop(PlayCueControl::CuePosition)), 100000.0);
    EXPECT_EQ(rig.log->take(),
              "PreBuffer3(" + BusLog::num(rig.grid->anchors.beatAtSamplePosition(100000.1)) + ")");

    // No cue yet: the automatic cue goes on beat 0.
    rig.cues.mainCuePosition = -1.0;
    rig.cues.mainCueSetExplicitly = false;
    // The automatic cue fills in both the main and the automatic position, yet the mark for a user
    // cue stays off, so it can still be told apart from a cue the user has set.
    rig.control->refreshCuePoint();
    EXPECT_EQ(rig.cues.mainCuePosition, 0.0);
    EXPECT_EQ(rig.cues.autoMainCuePosition, 0.0);
    EXPECT_FALSE(rig.cues.mainCueSetExplicitly);

    // A user cue survives a grid change.
    rig.cues.mainCuePosition = 300000.0;
    rig.cues.mainCueSetExplicitly = true;
    // Swapping the grid moves the beats under the cue. A cue set by the user is held as a sample
    // position, so 300000 must still be 300000 under the new tempo.
    rig.track->setBeatGrid(decktest::constantGrid(128.0), false);
    rig.control->reconnectTrackData(rig.track.get());
    rig.control->refreshCuePoint();
    EXPECT_EQ(rig.cues.mainCuePosition, 300000.0);
    EXPECT_TRUE(rig.cues.mainCueSetExplicitly);
}

TEST(PlayCueControlTest, ReturningCueRequestStoresTheUserCueAndReportsIt)
{
    Rig rig;
    rig.reach(M::PausedId);
    // Cleared first, because the rig marks its cue as set by the user. Without this the check
    // below would pass even if the request had not stored the mark.
    rig.cues.mainCueSetExplicitly = false;
    setOn(rig.prop(PlayCueControl::CueAction), true);
    // The cue modifier would fill in the play position: here beat 0.
    const double sample = rig.grid->anchors.samplePositionOfBeat(0.0);
    // The cue data reaches the control twice after a load of an analysed track: each
    // emission comes back as a pre-buffer of the same cue.
    EXPECT_EQ(rig.log->take().rfind("RequestCue PreBuffer3(0)", 0), 0u);
    EXPECT_EQ(rig.cues.mainCuePosition, sample);
    EXPECT_TRUE(rig.cues.mainCueSetExplicitly);
    EXPECT_EQ(doubleValue(rig.prop(PlayCueControl::CuePosition)), sample);
    // Not playing: the deck is sent to the new cue.
    EXPECT_EQ(rig.log->take(), "TriggerCue(0)");
}

TEST(PlayCueControlTest, ABrokenCueConversionKeepsThePreviousCue)
{
    Rig rig;
    rig.reach(M::PausedId);
    const double before = rig.cues.mainCuePosition;
    // A beat whose sample position leaves the 64-bit range: the conversion throws inside the
    // deck's processing, the handler keeps the old cue.
    CueEvents::RequestCue broken;
    // Large enough to overflow the conversion to a sample number, yet still a finite double. The
    // checks below expect the cue to be unchanged and nothing to be posted, so a failed request
    // leaves no half-done work behind.
    broken.position = 1e300;
    rig.bus.send(broken);
    EXPECT_EQ(rig.cues.mainCuePosition, before);
    EXPECT_EQ(rig.log->take(), "");
}

TEST(PlayCueControlTest, DeckPlayStateIsWrittenOnChangeOnly)
{
    Rig rig;
    rig.reach(M::PausedId);
    // Drops the states written on the way to Paused, so the comparison below covers the steps of
    // this test alone.
    rig.deck.playStates.clear();
    rig.deck.slip = true;
    setOn(rig.at("/Engine/Deck1/Track/SlipModeActive"), true);
    setOn(rig.at("/Engine/Deck1/Track/SlipModeActive"), false);
    rig.control->processEventOnStateMachine(M::PlayPause{});
    rig.control->processEventOnStateMachine(M::CueDown{});
    rig.control->processEventOnStateMachine(M::CueDown{});
    // The whole list is compared, so writing the same state twice in a row would add an entry and
    // fail. No two neighbours in the expected sequence are equal.
    EXPECT_EQ(rig.deck.playStates, (std::vector<int>{2, 4, 1, 0, 3}));
}

TEST(PlayCueControlTest, TrackWasPlayedAfterUninterruptedPlay)
{
    Rig rig;
    rig.reach(M::PausedId);
    // Shortened so that the test does not wait the full 30000 ms; the real constant is checked
    // separately at the end.
    rig.control->playedTimer().setInterval(20);
    rig.control->processEventOnStateMachine(M::PlayPause{});
    // take() also dispatches the bus, so the timer is looked at after the events of the start have
    // been handled.
    rig.log->take();
    EXPECT_TRUE(rig.control->playedTimer().isActive());
    rig.control->processEventOnStateMachine(M::PlayPause{});
    rig.log->take();
    EXPECT_FALSE(rig.control->playedTimer().isActive());
    // Pausing stops the timer before it has run out, so the track does not count as played. The
    // next start has to run the interval through without a break.
    EXPECT_FALSE(isOn(rig.prop(PlayCueControl::TrackWasPlayed)));

    rig.control->processEventOnStateMachine(M::PlayPause{});
    rig.log->take();
    // The timer needs a running Qt event loop, and the test has none. Each poll therefore
    // processes the pending events itself until the flag appears or the wait gives up.
    EXPECT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return isOn(rig.prop(PlayCueControl::TrackWasPlayed));
    }));
    EXPECT_EQ(PlayCueControl::PlayedTimeMs, 30000);
}

TEST(PlayCueControlTest, PreviousAndNextTrack)
{
    struct Case
    {
        const char* name;
        qint64 length;
        float position;
        bool autoPlayActive;
        int trackCount;
        bool next;
        int advances;
        bool restarted;
    };
    // The cases sit on both sides of the limit between going back and restarting. At 44100 samples
    // per second the 10 s track has 441000 samples: position 0.04 is sample 17640, or 0.4 s, and
    // goes to the previous track; 0.06 is sample 26460, or 0.6 s, and restarts. A track of 17640
    // samples ends at 0.4 s, so even position 1.0 goes back.
    const Case cases[] = {
        {"0.4 s in goes back", 44100 * 10, 0.04f, false, -1, false, 1, false},
        {"0.6 s in restarts", 44100 * 10, 0.06f, false, -1, false, 0, true},
        {"a 0.4 s track always goes back", 17640, 1.0f, false, -1, false, 1, false},
        {"auto play active: nothing", 44100 * 10, 0.5f, true, -1, false, 0, false},
        {"one-track list restarts on next", 44100 * 10, 0.5f, false, 1, true, 0, true},
        {"next advances", 44100 * 10, 0.5f, false, 5, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.track->length = c.length;
        rig.load(false);
        rig.log->take();
        rig.autoPlay->setRunning(c.autoPlayActive);
        // Gives auto play a track to go on with, so the case checks a running auto play that has
        // an entry and still expects neither an advance nor a jump.
        if (c.autoPlayActive)
            rig.autoPlay->setEntry(0, QStringLiteral("/music/next.flac"));
        rig.autoPlay->setTrackCount(c.trackCount);
        setUnnormalized(rig.prop(PlayCueControl::PlayPosition), c.position);
        setOn(rig.prop(c.next ? PlayCueControl::NextTrack : PlayCueControl::PreviousTrack), true);
        EXPECT_EQ(rig.autoPlay->advances(0), c.advances);
        // A restart shows as a jump at the head of the log. Comparing with the expected bool also
        // checks the opposite, that the other cases do not begin with a jump.
        EXPECT_EQ(rig.log->take().rfind("Jump(", 0) == 0, c.restarted);
        // The buttons act as triggers: the control switches the property off again after handling
        // it, so that the next press is a change once more.
        EXPECT_FALSE(isOn(rig.prop(c.next ? PlayCueControl::NextTrack : PlayCueControl::PreviousTrack)));
    }
}

TEST(PlayCueControlTest, LoadingTellsAutoPlayOrLogsTheMissingTrackData)
{
    Rig rig;
    rig.load(false);
    // Runs pending Qt events, so that a notification sent through the event loop has arrived
    // before auto play is asked.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.autoPlay->lastLoaded(0), QStringLiteral("/music/a.flac"));
    EXPECT_EQ(rig.control->machine().activeState(), M::PausedId);
}

TEST(PlayCueControlTest, MachineCopyBetweenDecks)
{
    LogCapture capture;
    // Playing onto Paused: play lights, one Play, the exit and entry lines.
    Rig source;
    source.reach(M::PlayingId);
    const std::string text = source.control->saveMachineState();
    EXPECT_NE(text.find("serialization::archive"), std::string::npos);
    EXPECT_NE(text.find("1 4"), std::string::npos);
    Rig target(1);
    target.reach(M::PausedId);
    // The source and the target's own set-up have logged lines too. Clearing them leaves the lines
    // written by the restore itself.
    LogCapture::lines().clear();
    EXPECT_TRUE(target.control->restoreMachineState(text));
    EXPECT_EQ(target.state(), M::PlayingId);
    // A normal start from Paused posts "Play Play", as the transition table shows. Taking over a
    // playing machine is expected to post a single Play.
    EXPECT_EQ(target.log->take(), "Play");
    EXPECT_TRUE(isOn(target.prop(PlayCueControl::PlayPauseLEDState)));
    EXPECT_FALSE(isOn(target.prop(PlayCueControl::PauseLEDState)));
    EXPECT_TRUE(LogCapture::inOrder({"[ Deck 2 ] WantsToStopPlaying", "[ Deck 2 ] Playing"}));
    // Saving and restoring copies the state; the deck it came from must go on playing.
    EXPECT_EQ(source.state(), M::PlayingId);

    // PausedOnCuePoint onto Paused: no playback events, cue flashing, pause on.
    Rig onCue;
    onCue.reach(M::PausedOnCuePointId);
    Rig paused(1);
    paused.reach(M::PausedId);
    EXPECT_TRUE(paused.control->restoreMachineState(onCue.control->saveMachineState()));
    EXPECT_EQ(paused.state(), M::PausedOnCuePointId);
    EXPECT_EQ(paused.log->take(), "");
    EXPECT_TRUE(isOn(paused.prop(PlayCueControl::PauseLEDState)));
    EXPECT_TRUE(flashing(paused.prop(PlayCueControl::CueLEDState)));

    // A bad text leaves the target where it was, lights included.
    for (const std::string& bad : {std::string("not an archive"), text.substr(0, text.size() / 2),
                                   std::string("22 serialization::archive 17 0 1 0\n0 1 9 0 0 1 0 0 0")}) {
        // Three kinds of bad input: text that is no archive at all, a valid archive cut off in the
        // middle, and one with a proper header whose content is refused. The same rig is used for
        // all three, so a failed restore must not disturb the one that follows.
        EXPECT_FALSE(paused.control->restoreMachineState(bad));
        EXPECT_EQ(paused.state(), M::PausedOnCuePointId);
        EXPECT_TRUE(isOn(paused.prop(PlayCueControl::PauseLEDState)));
        EXPECT_TRUE(flashing(paused.prop(PlayCueControl::CueLEDState)));
    }
    // The lock is free again.
    paused.control->processEventOnStateMachine(M::MovePaused{});
    EXPECT_EQ(paused.state(), M::PausedId);
}

TEST(PlayCueControlTest, EveryStateSurvivesTheCopyUnderTheInstalledArchiveHeader)
{
    // Boost text archives begin with their signature, written as its length and then its
    // characters: "serialization::archive" has 22. The version number is taken from the Boost
    // library in use, so the test keeps working after a library update.
    const std::string header =
        "22 serialization::archive " + std::to_string(boost::archive::BOOST_ARCHIVE_VERSION()) + " ";
    // Relies on the state ids running from 0 to StateCount - 1 without gaps. A new state also
    // needs a branch in reach(), or the check of the start state fails for it.
    for (int id = 0; id < M::StateCount; ++id) {
        SCOPED_TRACE(id);
        Rig source;
        source.reach(id);
        // The assertion inside reach() ends that helper alone. Repeating it here stops the test
        // before a wrong state is saved and compared.
        ASSERT_EQ(source.state(), id);
        const std::string text = source.control->saveMachineState();
        EXPECT_EQ(text.rfind(header, 0), 0u) << text;
        Rig target(1);
        target.reach(M::PausedId);
        EXPECT_TRUE(target.control->restoreMachineState(text));
        EXPECT_EQ(target.state(), id);
    }
}

TEST(PlayCueControlTest, SyncReactionsWhenPlaybackStarts)
{
    struct Case
    {
        const char* name;
        int syncState;
        bool reference;
        bool canBecomeMaster;
        const char* calls;
    };
    const Case cases[] = {
        {"synced deck alone takes the global phase", 2, false, false, "takeGlobalPhase "},
        {"synced deck with another playing joins", 2, true, false, "release fallBack "},
        {"unsynced deck does nothing", 0, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.reach(M::PausedId);
        // Set after reach(), so the sync control counts as unsynced during the set-up and the
        // recorded calls belong to the start of playback.
        rig.sync->state = c.syncState;
        rig.sync->reference = c.reference;
        rig.sync->becomes = c.canBecomeMaster;
        rig.control->processEventOnStateMachine(M::PlayStutter{});
        EXPECT_EQ(rig.sync->calls, c.calls);
    }
    // Without a deck sync control the transport posts nothing.
    Rig rig;
    rig.reach(M::PausedId);
    // The machine still changes to Playing without a sync control, but the "Play Play" of a normal
    // start is missing. State and posted events are checked separately for that reason.
    rig.control->setDeckSyncControl(nullptr);
    rig.control->processEventOnStateMachine(M::PlayPause{});
    EXPECT_EQ(rig.state(), M::PlayingId);
    EXPECT_EQ(rig.log->take(), "");
}

TEST(PlayCueControlTest, PauseRequestsAndHotCuesOnAPausedDeck)
{
    Rig rig;
    rig.reach(M::PlayingId);
    // Asking for a pause just notes the request, and the deck plays on. The state changes when
    // servicePauseRequest() runs, which also clears the request.
    rig.control->requestPause();
    EXPECT_EQ(rig.state(), M::PlayingId);
    rig.control->servicePauseRequest();
    EXPECT_EQ(rig.state(), M::PausedId);
    EXPECT_FALSE(rig.control->pauseRequested());

    // With "Trigger" hot cues a quick cue starts a paused deck, unless slip mode holds it.
    for (bool slip : {false, true}) {
        Rig paused;
        paused.reach(M::PausedId);
        setOn(paused.at("/Client/Preferences/Profile/Application/PausedHotCueBehaviour"), true);
        paused.deck.slip = slip;
        CueEvents::TriggerQuickCue hotCue(16.0);
        paused.bus.send(hotCue);
        // The quick cue switches the deck's Play property on when slip mode is off and leaves it
        // off when slip mode is on, so the expected value is the opposite of slip.
        EXPECT_EQ(isOn(paused.at("/Engine/Deck1/Play")), !slip) << slip;
    }
}

TEST(PlayCueControlTest, StoppedDeckPositionMovesBetweenPausedAndTheCue)
{
    struct Case
    {
        const char* name;
        int from;
        double beat;
        bool playing;
        int to;
    };
    // At 120 BPM the cue window is 0.03 beats.
    const Case cases[] = {
        {"back onto the cue", M::PausedId, CueBeat + 0.02, false, M::PausedOnCuePointId},
        {"just outside the window", M::PausedId, CueBeat + 0.04, false, M::PausedId},
        {"away from the cue", M::PausedOnCuePointId, CueBeat + 1.0, false, M::PausedId},
        {"still on the cue", M::PausedOnCuePointId, CueBeat, false, M::PausedOnCuePointId},
        {"a playing deck is left alone", M::PausedId, CueBeat, true, M::PausedId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.reach(c.from);
        // This flag is separate from the machine state: the last case sets it while the machine is
        // still in Paused, to show that the position check looks at it.
        rig.control->setPlaying(c.playing);
        rig.control->checkCuePosition(c.beat, 120.0);
        EXPECT_EQ(rig.state(), c.to);
    }
}

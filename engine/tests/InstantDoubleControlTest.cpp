// Instant double as a DJ uses it: a deck's "InstantDouble/Sync" is pressed and the deck takes
// over the other deck's track, tempo, loop, play state and position.

#include "engine/tests/DeckTestSupport.h"
#include "engine/tests/EngineRig.h"

#include <engine/deck/controls/LoopControl.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/controls/SpeedSliderControl.h>
#include <engine/deck/events/DeckEvents.h>
#include <engine/deck/modifiers/PositionModifierStack.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/deck/track/TrackDeckControl.h>
#include <engine/preferences/InstantDoubleControl.h>
#include <engine/root/DeckControl.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace deckprops;

namespace {

const QString Id = QStringLiteral("{0f8f3c4e-1111-2222-3333-444455556666}");
// Skips the opening brace and takes the 36 characters of the id, which leaves off the closing one.
const QString Bare = Id.mid(1, 36);

struct DoubleRig : enginetest::EngineRig
{
    explicit DoubleRig(int decks = 2)
        : EngineRig({decks, QStringLiteral("QM25"), {QStringLiteral(".flac")}, [](StateMap& map) {
                         map.findProperty("/Network/NetworkId")->setState(StateValue::makeString(Id));
                         // Mixed internally, so that the decks render in the rig's blocks.
                         map.findProperty("/Configuration/InternalMixerMode")
                             ->setState(StateValue::makeString("true"));
                     }})
    {
        // The device is given both as a local path and as its network path. The drive name
        // "(Unknown)" has to be the same one the volume provider below reports for "/".
        setText(at(QStringLiteral("/Client/Librarian/DevicesController/CurrentDevice")), QStringLiteral("/"));
        setText(at(QStringLiteral("/Client/Librarian/DevicesController/CurrentDeviceNetworkPath")),
                QStringLiteral("net://") + Bare + QStringLiteral("/(Unknown)"));
        for (int i = 0; i < decks; ++i)
            control(i).setVolumeProvider([] {
                return std::vector<InstantDoubleControl::MountedVolume>{
                    {QStringLiteral("/"), QStringLiteral("(Unknown)")}};
            });
    }
    InstantDoubleControl& control(int i) { return *track(i).instantDoubleControl(); }
    // Idle steps and event-loop turns until the condition holds.
    bool settle(const std::function<bool()>& condition)
    {
        // Each try renders a block, runs the engine's idle work and then Qt's events before it
        // looks at the condition, so even a condition that already holds costs one full round.
        // Work that moves on in blocks, in idle steps or by Qt timers all gets its turn here.
        return qm25test::waitUntil([&] {
            block();
            engine->idle();
            QCoreApplication::processEvents();
            return condition();
        });
    }
};

} // namespace

// Runs one whole copy from a loaded, paused and looping deck 2 to an empty deck 1. Pressing Sync
// picks the source and asks for the track at once; the load and the copy steps then need settle()
// to go on. Values of the source are read before the press, to be compared with what the control
// took over.
TEST(InstantDoubleControlTest, SyncCopiesTheOtherDecksTrackTempoLoopAndPosition)
{
    DoubleRig rig;
    ASSERT_TRUE(rig.load(1));
    const QString source = text(rig.at(rig.deck(1, "Track/TrackName")));
    // 43 characters are the scheme, the id and one slash: 6 + 36 + 1. What follows, the drive name
    // and the file's path, is not compared.
    ASSERT_EQ(text(rig.at(rig.deck(1, "Track/TrackNetworkPath"))).left(43),
              QStringLiteral("net://") + Bare + "/");
    ASSERT_TRUE(isOn(rig.at(rig.deck(1, "Track/SongAnalyzed"))));
    // The source loops from sample 44100 to 88200, as its own loop control reports it.
    const vey::refptr<BeatGrid> sourceGrid = rig.track(1).trackData()->beatGrid();
    ASSERT_TRUE(sourceGrid);
    // The loop is created in beats, so the sample positions go through the source's own grid
    // first. The positions read back below may therefore differ by up to one sample.
    rig.track(1).loopControl().createLoop(sourceGrid->anchors.beatAtSamplePosition(44100.0),
                                          sourceGrid->anchors.beatAtSamplePosition(88200.0), false);
    ASSERT_TRUE(rig.settle([&] { return isOn(rig.at(rig.deck(1, "Track/LoopEnableState"))); }));
    const double in = doubleValue(rig.at(rig.deck(1, "Track/CurrentLoopInPosition")));
    const double out = doubleValue(rig.at(rig.deck(1, "Track/CurrentLoopOutPosition")));
    EXPECT_NEAR(in, 44100.0, 1.0);
    EXPECT_NEAR(out, 88200.0, 1.0);
    InstantDoubleControl& control = rig.control(0);
    // The control's clock stands still at 0, so no time passes by it during the copy.
    control.setClock([] { return int64_t(0); });
    // The source's tempo, read when the copy starts.
    const double sourceBpm = unnormalized(rig.at(rig.deck(1, "CurrentBPM")));

    int immediately = 0;
    // Counts changes to on and ignores changes to off, so a pulse that goes on and off again
    // counts once, not twice.
    struct Counter : Property::Observer, vey::refcounted
    {
        // Has no initial value: it must be pointed at a counter before the observer is added,
        // since the first change writes through it.
        int* count;
        void stateChanged(Property* p) override { *count += isOn(p) ? 1 : 0; }
    };
    auto counter = vey::makeRefcounted<Counter>();
    counter->count = &immediately;
    Property* pause = rig.at(rig.deck(0, "Track/PlayPauseImmediately"));
    pause->addObserver(counter.get());

    // The checks that follow come without settle(), so choosing the source, naming the track and
    // switching Sync off again must all happen inside this call.
    setOn(rig.at(QStringLiteral("/Engine/Deck1/InstantDouble/Sync")), true);
    // Deck number 2 is the deck the rig calls index 1.
    EXPECT_EQ(control.sourceDeck.load(), 2);
    EXPECT_EQ(text(rig.at(rig.deck(0, "Track/TrackName"))), QFileInfo(source).canonicalFilePath());
    EXPECT_EQ(integer(rig.at(rig.deck(0, "Track/TrackLoadSource"))), 3);
    EXPECT_FALSE(isOn(control.syncProperty()));

    // An empty pendingLoadPath tells that the control no longer waits for the track. On a timeout
    // the two load flags are printed, to show how far the load came.
    ASSERT_TRUE(rig.settle([&] { return control.pendingLoadPath.isEmpty(); }))
        << isOn(rig.at(rig.deck(0, "Track/SongLoaded"))) << isOn(rig.at(rig.deck(0, "Track/SongAnalyzed")));
    ASSERT_TRUE(rig.settle([&] { return control.copyStep.load() == 2; }));
    EXPECT_TRUE(control.pendingLoadPath.isEmpty());
    // Compared exactly, unlike the positions above: the control must hand on the very numbers the
    // source reports, without a new conversion through beats.
    EXPECT_EQ(control.copiedLoopIn.load(), in);
    EXPECT_EQ(control.copiedLoopOut.load(), out);
    EXPECT_EQ(immediately, 1); // a paused source: one pulse
    const vey::refptr<SpeedSliderControl>& slider = rig.engine->decks()[0]->speedSlider();
    const vey::refptr<BeatGrid> grid = rig.track(0).trackData()->beatGrid();
    ASSERT_TRUE(grid);
    // The target matches tempo by its speed, not by its grid: a source at 126 BPM over a grid of
    // 120 would need a ratio of 1.05.
    EXPECT_NEAR(slider->speedRatio(), sourceBpm / grid->bpm(), 1e-9);
    // The rig is declared before the observer and so outlives it; taking the observer off here
    // keeps a later change of the property from reaching it.
    pause->removeObserver(counter.get());
}

// With sourceDeck at -1, doLoad() has to choose by itself. Decks pair up as 1 with 2 and 3 with 4,
// in both directions.
TEST(InstantDoubleControlTest, WithoutAChosenSourceEachDeckCopiesItsPartner)
{
    DoubleRig rig(4);
    // Each deck needs a path, because a source without one is dropped. The files need not exist:
    // the check is about the choice of deck, not the load.
    for (int i = 0; i < 4; ++i)
        setText(rig.at(rig.deck(i, "Track/TrackNetworkPath")),
                QStringLiteral("net://%1/(Unknown)/nowhere/deck%2.flac").arg(Bare).arg(i + 1));
    // Indexed from 0 but holding deck numbers from 1: index 2 is deck 3, whose partner is deck 4.
    const int partner[] = {2, 1, 4, 3};
    for (int i = 0; i < 4; ++i) {
        InstantDoubleControl& control = rig.control(i);
        control.sourceHost = Id;
        control.sourceDeck.store(-1);
        control.doLoad();
        EXPECT_EQ(control.sourceDeck.load(), partner[i]) << "deck " << i + 1;
    }
}

// A source that has no path, is in bleep, or shows the SLICER or FIXED pad view must leave the
// target as it was: Sync off, no track named and nothing pending.
TEST(InstantDoubleControlTest, ASourceThatCannotBeCopiedDropsTheRequest)
{
    DoubleRig rig;
    InstantDoubleControl& control = rig.control(0);
    const QString path = QStringLiteral("net://%1/(Unknown)/x.flac").arg(Bare);
    struct Case
    {
        const char* name;
        std::function<void()> set;
    };
    // The cases build on each other and must stay in this order. The path set for "bleep" remains
    // for the later ones, and "slicer" turns bleep off again, so that each case has one reason to
    // be refused.
    const Case cases[] = {
        {"no path", [&] { setText(rig.at(rig.deck(1, "Track/TrackNetworkPath")), QString()); }},
        {"bleep",
         [&] {
             setText(rig.at(rig.deck(1, "Track/TrackNetworkPath")), path);
             setOn(rig.at(rig.deck(1, "Track/Bleep")), true);
         }},
        {"slicer",
         [&] {
             setOn(rig.at(rig.deck(1, "Track/Bleep")), false);
             rig.at(rig.deck(1, "Pads/View"))->setState(StateValue::makeString("SLICER"));
         }},
        {"fixed", [&] { rig.at(rig.deck(1, "Pads/View"))->setState(StateValue::makeString("FIXED")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        // A press can choose a source by itself, as the first test shows, so host and deck are set
        // after it and doLoad() is then called directly.
        setOn(control.syncProperty(), true);
        control.sourceHost = Id;
        control.sourceDeck.store(2);
        control.doLoad();
        EXPECT_FALSE(isOn(control.syncProperty()));
        EXPECT_TRUE(text(rig.at(rig.deck(0, "Track/TrackName"))).isEmpty());
        EXPECT_TRUE(control.pendingLoadPath.isEmpty());
    }
}

TEST(InstantDoubleControlTest, NetworkPathsResolveOnlyToFilesInsideTheNamedDrive)
{
    QTemporaryDir dir;
    const QString usb = dir.path() + "/usb1", other = dir.path() + "/other";
    QDir().mkpath(usb + "/Music");
    QDir().mkpath(other);
    // Opening for writing creates the empty file, and the temporary closes it at once. The files
    // have to exist, since canonicalFilePath() is empty for a missing one.
    QFile(usb + "/Music/a.mp3").open(QIODevice::WriteOnly);
    QFile(other + "/secret.mp3").open(QIODevice::WriteOnly);
    // The second argument is the link and the first its target, so link.mp3 sits inside usb1 but
    // leads to the other directory.
    QFile::link(other + "/secret.mp3", usb + "/Music/link.mp3");
    // The other directory is a listed volume too. Its file is refused below because the path names
    // USB1, not because the file is on no volume.
    const std::vector<InstantDoubleControl::MountedVolume> volumes{{other, "OTHER"}, {usb, "USB1"}};
    const QString prefix = "net://" + Bare + "/";
    struct Case
    {
        QString path, expected;
    };
    // USB1/../other/secret.mp3 would come out as other/secret.mp3, beside usb1 rather than in it.
    // USB10 begins with USB1 and must not match it as a prefix. The expected path is canonical
    // because the temporary directory may itself be reached through a link.
    const Case cases[] = {
        {prefix + "USB1/Music/a.mp3", QFileInfo(usb + "/Music/a.mp3").canonicalFilePath()},
        {prefix + "USB1/Music/missing.mp3", ""},
        {"net://aaaaaaaa-1111-2222-3333-444455556666/USB1/Music/a.mp3", ""}, // not our id
        {prefix + "USB1/../other/secret.mp3", ""},
        {prefix + "USB1/Music/link.mp3", ""}, // a link out of the drive
        {prefix, ""},                         // no drive name
        {prefix + "USB10/Music/a.mp3", ""},
        {prefix + "NONE/Music/a.mp3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(InstantDoubleControl::resolveRemoteTrackPath(c.path, Id, volumes), c.expected);
    }
}

// Searches peers that differ in the DeckCount they publish: silent publishes none, zero says 0,
// none says -1 and huge says two billion. Without a usable limit the last would make the search
// run on for a very long time.
TEST(InstantDoubleControlTest, PeersAreSearchedOnTheDecksTheyPublish)
{
    DoubleRig rig;
    InstantDoubleControl& control = rig.control(0);
    // One static list shared by all controls, and so by the tests in this process. It is filled by
    // hand here and must be emptied at the end.
    std::vector<QString>& hosts = InstantDoubleControl::registeredHosts();
    const QString silent = "{aaaaaaaa-0000-0000-0000-000000000001}",
                  zero = "{aaaaaaaa-0000-0000-0000-000000000002}",
                  none = "{aaaaaaaa-0000-0000-0000-000000000003}",
                  huge = "{aaaaaaaa-0000-0000-0000-000000000004}";
    hosts = {silent, zero, none, huge};
    // Writes a peer's property as it is mirrored here: under /RemoteState, with its value wrapped
    // in a JSON string.
    auto remote = [&](const QString& host, const QString& path, const char* json) {
        rig.at("/RemoteState/" + host + "/RemoteProperties" + path)->setState(StateValue::makeString(json));
    };
    remote(zero, "/Engine/DeckCount", R"({"value":0})");
    remote(none, "/Engine/DeckCount", R"({"value":-1})");
    remote(huge, "/Engine/DeckCount", R"({"value":2000000000})");
    // All four hosts publish the same 20 decks, so differences in the result come from DeckCount
    // alone. Deck 3 has unreadable JSON and must be skipped without ending the search, as deck 4
    // is still expected.
    for (const QString& host : hosts)
        for (int n = 1; n <= 20; ++n) {
            const QString deck = QStringLiteral("/Engine/Deck%1/Track/").arg(n);
            remote(host, deck + "SongAnalyzed", n == 3 ? "not json" : R"({"state":true})");
            remote(host, deck + "TrackNetworkPath",
                   R"({"string":"net://bbbbbbbb-0000-0000-0000-000000000000/(Unknown)/a.flac"})");
        }
    setText(rig.at(QStringLiteral("/Client/Librarian/DevicesController/CurrentDevice")),
            QStringLiteral("net://bbbbbbbb-0000-0000-0000-000000000000/(Unknown)"));
    std::map<QString, std::vector<int>> found;
    for (const auto& c : control.findSourceDecks())
        found[c.first].push_back(c.second);
    // A missing count and a count of 0 both search decks 1 to 4; without deck 3 that leaves 1, 2
    // and 4.
    EXPECT_EQ(found[silent], (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(found[zero], (std::vector<int>{1, 2, 4}));
    // For a host without a result, operator[] adds an empty list, so the check also holds when the
    // host was not returned at all.
    EXPECT_TRUE(found[none].empty());
    // The search stops at MaxRemoteDecks, and one is taken off for deck 3. This works while the
    // limit is from 3 to 20, the number of decks published above.
    EXPECT_EQ(found[huge].size(), size_t(InstantDoubleControl::MaxRemoteDecks - 1));
    hosts.clear();
}

// First the events that a key sync sends, then the two pure functions that work out the shift in
// semitones.
TEST(InstantDoubleControlTest, KeySyncPostsTheKeyThenKeyLockAndTheStepWraps)
{
    DoubleRig rig;
    InstantDoubleControl& control = rig.control(0);
    setInteger(rig.at(rig.deck(1, "Track/CurrentKeyIndex")), 7);
    EventManager& bus = rig.track(0).trackDeck()->events();
    decktest::Heard<TimeStretchingEvents::KeySync> keys(bus, false);
    decktest::Heard<TimeStretchingEvents::KeyLockActive> locks(bus, false);
    // The arguments are the source's host, the source deck and the target deck. The second call
    // names an unknown peer and must post nothing, so both counts below stay at 1.
    control.doKeySync(Id, 2, 1);
    control.doKeySync("{cccccccc-0000-0000-0000-000000000000}", 2,
                      1); // the peer's ActiveDeck is not mirrored
    rig.engine->idle();
    rig.track(0).trackDeck()->events().tryDispatch();
    rig.track(0).trackDeck()->events().dispatch();
    ASSERT_EQ(keys.count, 1);
    EXPECT_EQ(keys.values[0].key, 7);
    EXPECT_EQ(keys.values[0].targetDeck, 1);
    ASSERT_EQ(locks.count, 1);

    struct Case
    {
        int kc, kt, step;
    };
    // The step is the second key less the first, brought into -6 to 6 by 12: from 0 to 11 is 11,
    // which becomes -1. Both 6 and -6 stay as they are. From 12 to 0 is -3 and not 0, so indices
    // from 12 up are not simply folded onto 0 to 11.
    const Case cases[] = {{3, 7, 4}, {3, 9, 6}, {9, 3, -6}, {0, 11, -1}, {11, 0, 1}, {-1, 2, 2}, {12, 0, -3}};
    for (const Case& c : cases)
        EXPECT_EQ(InstantDoubleControl::keyStep(c.kc, c.kt), c.step) << c.kc << " to " << c.kt;
    // One octave is taken off above 6 and added below -6: 7 - 12 = -5 and -6.5 + 12 = 5.5. Exactly
    // 6 is still in range.
    EXPECT_FLOAT_EQ(InstantDoubleControl::wrapTune(7.0f), -5.0f);
    EXPECT_FLOAT_EQ(InstantDoubleControl::wrapTune(-6.5f), 5.5f);
    EXPECT_FLOAT_EQ(InstantDoubleControl::wrapTune(6.0f), 6.0f);
}

// Copies a source that moves while the copy is under way. It is not enough to take over the
// position read at the start; the target has to land where the source is by then.
TEST(InstantDoubleControlTest, APlayingSourceIsJoinedAtItsPlace)
{
    DoubleRig rig;
    ASSERT_TRUE(rig.load(1));
    // On and then off, as a button is pressed and released.
    setOn(rig.at(rig.deck(1, "Track/PlayPause")), true);
    setOn(rig.at(rig.deck(1, "Track/PlayPause")), false);
    auto beat = [&](int i) { return rig.track(i).trackDeck()->stack().position(); };
    // The source must be well away from the start, or a target that never jumped could pass the
    // comparison at the end.
    ASSERT_TRUE(rig.settle([&] { return beat(1) > 1.0; }));

    InstantDoubleControl& control = rig.control(0);
    setOn(control.syncProperty(), true);
    ASSERT_TRUE(rig.settle([&] { return control.copyStep.load() == 2; }));
    EXPECT_TRUE(isOn(rig.at(rig.deck(0, "Play"))));
    // The block step jumps to the source's live place; both then play on together.
    ASSERT_TRUE(rig.settle([&] { return control.copyStep.load() == 0; }));
    // Both decks are rendered further after the jump, so the comparison also shows that they run
    // on together.
    for (int i = 0; i < 8; ++i)
        rig.block();
    EXPECT_GT(beat(0), 1.0);
    EXPECT_NEAR(beat(0), beat(1), 0.05); // within two blocks' worth
}

// The source is a deck of another host, known through mirrored properties alone. doLoad() takes
// over what the peer published, and the copy then waits for a position from BeatInfoSenderControl.
TEST(InstantDoubleControlTest, APeersDeckIsCopiedWhenItReportsAPosition)
{
    DoubleRig rig;
    InstantDoubleControl& control = rig.control(0);
    const QString peer = "{dddddddd-0000-0000-0000-000000000000}";
    auto remote = [&](const char* path, const char* json) {
        rig.at("/RemoteState/" + peer + "/RemoteProperties" + path)->setState(StateValue::makeString(json));
    };
    const char* deck = "/Engine/Deck1/";
    // Describes the peer's deck 1 as an analysis of its mirrored state would find it: stopped, not
    // in bleep, in a pad view that can be copied, and with a streaming track. The joined name is a
    // temporary that lives until the call to remote() returns.
    for (auto [name, json] : std::initializer_list<std::pair<const char*, const char*>>{
             {"SyncMode", R"({"string":"Off"})"},
             {"Track/TrackLength", R"({"value":-1})"},
             {"Track/TrackBytes", R"({"value":123456})"},
             {"Track/TrackNetworkPath",
              R"({"string":"net://dddddddd-0000-0000-0000-000000000000/USB/a.flac"})"},
             {"Track/TrackUri", R"({"string":"streaming://Tidal/track/42"})"},
             {"Track/KeyLock", R"({"state":true})"},
             {"Track/Bleep", R"({"state":false})"},
             {"Pads/View", R"({"string":"HOTCUE"})"},
             {"PlayState", R"({"state":false})"},
             {"CurrentBPM", R"({"value":124.5})"}})
        remote((QByteArray(deck) + name).constData(), json);
    remote("/Client/Preferences/Profile/Application/SyncMode", R"({"string":"Tempo"})");
    // The same provider as in the track's streaming URI.
    setText(rig.at(QStringLiteral("/Client/Librarian/StreamingProviders/ActiveProvider")), "Tidal");

    Property* enabled = rig.at(QStringLiteral("/Engine/BeatInfoSenderControl/%1/Enabled").arg(peer));
    // Starts off, so that doLoad() can be seen both to switch it on and to remember in
    // beatInfoWasEnabled that it was off before.
    enabled->setState(StateValue::makeTwoState(false, false, "Off", "On", false));
    control.sourceHost = peer;
    control.sourceDeck.store(1);
    control.doLoad();
    EXPECT_EQ(integer(rig.at(rig.deck(0, "Track/DownloadTrackSize"))), 123456);
    EXPECT_EQ(text(rig.at(rig.deck(0, "Track/DownloadTrackUri"))), "streaming://Tidal/track/42");
    EXPECT_EQ(control.pendingStreamUri, "streaming://Tidal/track/42");
    EXPECT_DOUBLE_EQ(control.sourceBpm, 124.5);
    EXPECT_TRUE(isOn(enabled));
    EXPECT_FALSE(control.beatInfoWasEnabled);
    EXPECT_TRUE(isOn(rig.at(rig.deck(0, "Track/KeyLock"))));

    // No reported position yet: the copy waits and looks again every 500 ms.
    Property* position =
        rig.at(QStringLiteral("/Engine/BeatInfoSenderControl/%1/PositionInSamples1").arg(peer));
    position->setState(StateValue::makeDouble());
    // A position of exactly 0 counts as not reported: the step stays at 0 after doPositionSync().
    setDouble(position, 0.0);
    control.doPositionSync();
    EXPECT_EQ(control.copyStep.load(), 0);
    // doPositionSync() is not called again. The control's own retry has to find the new position
    // while settle() turns the event loop.
    setDouble(position, 44100.0);
    EXPECT_TRUE(rig.settle([&] { return control.copyStep.load() == 1; }));
}

// Two exchanges by property: the picker's JSON answer chooses a source, and a check decides
// whether a streaming track may be unloaded. In both, the control reacts within setText() and
// clears the request it has read.
TEST(InstantDoubleControlTest, PickerAnswersAndStreamingReleaseChecks)
{
    DoubleRig rig;
    InstantDoubleControl& control = rig.control(0);
    Property* answer =
        rig.at(QStringLiteral("/Client/Librarian/DevicesController/RemoteDeckPickerInformation"));
    rig.at(QStringLiteral("/Client/Librarian/DevicesController/RemoteDeckPickerContext"))
        ->setState(StateValue::makeIntegerWithDefault(1, 0, 2));
    rig.at(QStringLiteral("/GUI/Decks/Deck/ActiveDeck"))
        ->setState(StateValue::makeIntegerWithDefault(1, 1, 4));
    // Shown from the start, so that closing it can be seen: a valid answer does that, a bad one
    // must not.
    rig.at(QStringLiteral("/GUI/ShowRemoteDeckPicker"))
        ->setState(StateValue::makeTwoState(true, false, "Off", "On", false));
    const QString peer = "{eeeeeeee-0000-0000-0000-000000000000}";
    // Answers the picker may not give: each is cleared and changes nothing.
    for (const char* bad : {"not json", "[1,2]", R"({"deckIndex":2})", R"({"uuid":5,"deckIndex":2})",
                            R"({"uuid":"x","deckIndex":"2"})", R"({"uuid":"x","deckIndex":-1})"}) {
        SCOPED_TRACE(bad);
        // Set back before each answer, so that a deck taken from an earlier one cannot go
        // unnoticed.
        control.sourceDeck.store(-1);
        setText(answer, bad);
        EXPECT_TRUE(text(answer).isEmpty());
        EXPECT_EQ(control.sourceDeck.load(), -1);
        EXPECT_TRUE(isOn(rig.at(QStringLiteral("/GUI/ShowRemoteDeckPicker"))));
    }
    // deckIndex already counts from 1 and is taken over unchanged.
    setText(answer, QStringLiteral(R"({"uuid":"%1","deckIndex":2})").arg(peer));
    EXPECT_EQ(control.sourceHost, peer);
    EXPECT_EQ(control.sourceDeck.load(), 2);
    EXPECT_FALSE(isOn(rig.at(QStringLiteral("/GUI/ShowRemoteDeckPicker"))));

    // A streaming track a listed peer deck still plays is not released.
    InstantDoubleControl::registeredHosts() = {peer};
    auto remote = [&](const char* path, const QString& json) {
        rig.at("/RemoteState/" + peer + "/RemoteProperties" + path)->setState(StateValue::makeString(json));
    };
    remote("/Engine/DeckCount", R"({"value":1})");
    remote("/Engine/Deck1/Track/SongAnalyzed", R"({"state":true})");
    remote("/Engine/Deck1/Track/TrackUri", R"({"string":"streaming://Tidal/track/7"})");
    setText(rig.at(QStringLiteral("/Client/Librarian/StreamingProviders/ActiveProvider")), "Tidal");
    Property* check =
        rig.at(QStringLiteral("/Client/Librarian/StreamingProviders/Deck1/StreamingCheckTrack"));
    Property* unload =
        rig.at(QStringLiteral("/Client/Librarian/StreamingProviders/Deck1/StreamingUnloadTrack"));
    unload->setState(StateValue::makeString(""));
    // Track 7 is still on the peer's deck, so the check is used up and no unload follows. Track 8,
    // asked for below, is on no listed deck and is passed on to StreamingUnloadTrack.
    setText(check, "streaming://Tidal/track/7");
    EXPECT_TRUE(text(check).isEmpty());
    EXPECT_TRUE(text(unload).isEmpty());
    setText(check, "streaming://Tidal/track/8");
    EXPECT_EQ(text(unload), "streaming://Tidal/track/8");
    InstantDoubleControl::registeredHosts().clear();
}

// Follows a key sync through to its effect on the tune, where the earlier key test stops at the
// posted events.
TEST(InstantDoubleControlTest, TheKeyEventTunesTheTargetDeckAndLocksItsKey)
{
    DoubleRig rig;
    ASSERT_TRUE(rig.load(0));
    InstantDoubleControl& control = rig.control(0);
    Property* tune = rig.at(rig.deck(0, "Track/Tune"));
    Property* keyLock = rig.at(rig.deck(0, "Track/KeyLock"));
    setOn(keyLock, true);
    setUnnormalized(tune, 0.0f);
    // The condition holds at once, so this is a single round, which lets the deck take in the lock
    // and the tune before its key is read.
    rig.settle([] { return true; });
    // The deck's own key, as it shows it; the source's key six semitones above it.
    const int own = integer(rig.at(rig.deck(0, "Track/CurrentKeyIndex")));
    // Moves six semitones but stays within the same group of twelve: key 8 gives 2, and key 20
    // gives 8 + 6 = 14, then 2, then 14. A change of group would bring in the extra shift seen
    // from 12 to 0.
    setInteger(rig.at(rig.deck(1, "Track/CurrentKeyIndex")), (own % 12 + 6) % 12 + (own >= 12 ? 12 : 0));
    control.doKeySync(Id, 2, 1);
    // Six up and six down reach the same key, so either sign is accepted.
    ASSERT_TRUE(rig.settle([&] { return std::fabs(std::fabs(unnormalized(tune)) - 6.0f) < 0.01f; }))
        << unnormalized(tune) << " from key " << own;
    EXPECT_TRUE(isOn(keyLock));

    // Key lock off: the tune follows, and the switch is marked as the copy's own.
    control.setTuneTarget(1, -2.0f);
    EXPECT_NEAR(unnormalized(tune), -2.0f, 0.01f);
    setOn(keyLock, false);
    setOn(rig.at(rig.deck(0, "Track/IgnoreNextKeyLockEvent")), false);
    // With the lock off, setting a tune target must switch it on again within the call.
    control.setTuneTarget(1, 1.0f);
    EXPECT_TRUE(isOn(keyLock));
}

// Two controls hear of the same peer. The first to reach its five seconds registers the paths for
// both, but when the peer goes, each control sends its own unregistrations.
TEST(InstantDoubleControlTest, APeerIsRegisteredOnceAfterFiveSecondsAndUnregisteredByEveryDeck)
{
    DoubleRig rig;
    const QString peer = "{ffffffff-0000-0000-0000-000000000000}";
    // Keeps the non-empty values written to a property, in order. Writes that empty it are left
    // out, so the counts below are counts of paths.
    struct Writes : Property::Observer, vey::refcounted
    {
        QStringList seen;
        void stateChanged(Property* p) override
        {
            if (!text(p).isEmpty())
                seen << text(p);
        }
    };
    auto reg = vey::makeRefcounted<Writes>(), unreg = vey::makeRefcounted<Writes>();
    Property* registerProperty = rig.at("/RemoteState/" + peer + "/Register");
    Property* unregisterProperty = rig.at("/RemoteState/" + peer + "/Unregister");
    registerProperty->setState(StateValue::makeString(""));
    unregisterProperty->setState(StateValue::makeString(""));
    registerProperty->addObserver(reg.get());
    unregisterProperty->addObserver(unreg.get());

    // Reported and gone again before the registration: neither.
    rig.control(0).hostAdded(peer);
    rig.control(0).hostRemoved(peer);
    QCoreApplication::processEvents();
    for (int i = 0; i < 2; ++i)
        rig.control(i).hostAdded(peer);
    // Each control starts its own five seconds here; a coarse timer may end up to 5 % late.
    QCoreApplication::processEvents();
    // 5000 ms and 5 % make 5250 ms; the deadline leaves another 250 ms. It is taken after the
    // event loop has turned, when both waits have begun.
    const auto everyControlsRegistrationIsDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(5500);
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return reg->seen.size() >= 64;
        },
        std::chrono::seconds(15)));
    QCoreApplication::processEvents();
    // Compares the order as well as the paths, and so also fixes their number at 64.
    EXPECT_EQ(reg->seen, InstantDoubleControl::remotePaths());
    EXPECT_EQ(InstantDoubleControl::registeredHosts(), std::vector<QString>{peer});
    EXPECT_TRUE(unreg->seen.isEmpty());

    // The first control's registration is seen before the second's is due, and a control that
    // hears of the peer's going before its own registration counts it as never there.
    qm25test::waitUntil([&] { return std::chrono::steady_clock::now() >= everyControlsRegistrationIsDue; },
                        std::chrono::seconds(6));
    QCoreApplication::processEvents();
    // Still 64 after the second control's turn: it found the peer listed already and wrote
    // nothing.
    EXPECT_EQ(reg->seen.size(), 64);
    for (int i = 0; i < 2; ++i)
        rig.control(i).hostRemoved(peer);
    // As long as the registrations above may take on a busy machine.
    EXPECT_TRUE(qm25test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            // 128 is 2 controls times 64 paths. The second control must still send its own,
            // although the peer is listed just once.
            return unreg->seen.size() == 128;
        },
        std::chrono::seconds(15)));
    EXPECT_TRUE(InstantDoubleControl::registeredHosts().empty());
    registerProperty->removeObserver(reg.get());
    unregisterProperty->removeObserver(unreg.get());
}

/*
 * Drives track deck controls through their state-tree properties and checks what they publish and
 * post in return. DeckRig fills a state map, builds one or more decks over it and tears them down
 * in a fixed order; the fixture writes the audio files that the decks load. A test writes a
 * property, checks at once what reacts synchronously, and uses pump or waitFor for what passes
 * through the timer, the event buses or a load worker. The test thread plays both the main thread
 * and the audio thread, so nothing posted moves on until the test pumps.
 */
#include "engine/tests/fixtures/AudioFixtures.h"
#include "engine/tests/CollectorWait.h"
#include "engine/tests/DeckTestSupport.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "engine/tests/TestTrackData.h"

#include <engine/deck/controls/LoopControl.h>
#include <engine/deck/controls/PlayCueControl.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/controls/SpeedSliderControl.h>
#include <engine/deck/modifiers/CueModifiers.h>
#include <engine/deck/modifiers/PositionModifierStack.h>
#include <engine/deck/track/AutoLoopControl.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/deck/track/TrackDeckControl.h>
#include <dsp/framework/wzStreamInfo.h>
#include <engine/mixer/MixerChannelControl.h>
#include <engine/preferences/InstantDoubleControl.h>
#include <engine/root/AutoPlayControl.h>
#include <engine/root/TesselTimer.h>
#include <engine/scratch/ScratchControlAudioInterface.h>
#include <engine/sync/BeatGridControl.h>

#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "core/refcount/GarbageCollection.h"
#include "core/refcount/WeakHandle.h"
#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/MappingTranslators.h"
#include "core/util/Utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace decktest;
using namespace deckprops;
using Ctl = TrackDeckControl;
using Err = TrackDeckControlLoadWorker;

namespace {

// Engine state as the client leaves it before the decks are built, and the decks themselves.
class DeckRig
{
public:
    // Builds in dependency order: preferences first, then the Engine node, then for each deck its
    // node, speed slider and control. The closing pump delivers what construction posted, so a
    // test starts from a settled deck.
    explicit DeckRig(int deckCount = 1, const std::function<void(StateMap&)>& configure = {})
    {
        registerMappingTranslators();
        timer->setPostingEnabled(true);
        map->findProperty("/Configuration/NumberOfDecks")
            ->setState(StateValue::makeIntegerWithDefault(deckCount, 0, 8));
        set("/Client/SupportedFileTypes", StateValue::fromQStringList({".flac", ".WAV", ".ogg"}));
        // The property gets a double state first, and setDouble then writes the number into it.
        // The two limits become the range of the original tempo, 60 to 180.
        map->findProperty("/Client/Preferences/TempoMinLimit")->setState(StateValue::makeDouble());
        setDouble(map->findProperty("/Client/Preferences/TempoMinLimit").get(), 60.0);
        map->findProperty("/Client/Preferences/TempoMaxLimit")->setState(StateValue::makeDouble());
        setDouble(map->findProperty("/Client/Preferences/TempoMaxLimit").get(), 180.0);
        set("/Engine/Deck1/RejectedContentFlash", StateValue::makeTwoStateValue("Off", "On", false));
        // Runs after the defaults and before any node or control exists, so a test can replace a
        // default or add a property that the control reads while it is being built.
        if (configure)
            configure(*map);
        engine = vey::makeRefcounted<StateNode>(nullptr, "Engine", map);
        std::vector<vey::refptr<TrackDeckControl>> all;
        // Node names count from 1 and control indices from 0: index 0 works below "/Engine/Deck1",
        // index 1 below "/Engine/Deck2".
        for (int i = 0; i < deckCount; ++i) {
            deckNodes.push_back(
                vey::makeRefcounted<StateNode>(engine.get(), "Deck" + std::to_string(i + 1), map));
            speed.push_back(vey::makeRefcounted<SpeedSliderControl>());
            auto control = vey::makeRefcounted<TrackDeckControl>(
                factory, deckNodes.back().get(), i, map, timer, speed.back(), nullptr, autoPlay, nullptr);
            control->setInstantDoubleControl(instantDouble);
            control->setDeviceHotPlugger(hotPlugger);
            info.setSampleRate(44100.0f);
            control->trackDeck()->setStreamInfo(&info);
            all.push_back(control);
        }
        // A second loop, because each control is given the complete list of decks, itself
        // included, and that list exists only once all of them are built.
        for (auto& control : all)
            control->setDecks(all);
        decks = all;
        pump();
    }
    ~DeckRig()
    {
        // Comes first, so a load worker still held in the factory goes on at once instead of
        // sitting out its ten-second limit while the decks are being torn down.
        factory->hold(false);
        // The weak handles have to be taken while the rig still holds its references; after
        // clear() there would be nothing left to watch.
        std::vector<vey::WeakHandle<TrackDeckControl>> gone(decks.size());
        for (size_t i = 0; i < decks.size(); ++i)
            vey::makeWeakRef(gone[i], decks[i].get());
        decks.clear();
        // Released controls go through the collector; they must be gone before their nodes.
        waitUntilCollected(gone);
        // Qt delivers deferred deletes from an event loop or when asked for by this event type, so
        // objects that went through deleteLater are deleted here, before the members go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TrackDeckControl& deck(int i = 0) const { return *decks[size_t(i)]; }
    Property* prop(Ctl::Prop p, int i = 0) const { return deck(i).property(p); }
    Property* at(const char* path) { return map->findProperty(path).get(); }
    void set(const char* path, const State& value) { map->findProperty(path)->setState(value); }

    // One block step and one idle pass of every deck's bus.
    void pump()
    {
        timer->serviceMainThread();
        for (auto& d : decks) {
            d->trackDeck()->events().tryDispatch();
            d->trackDeck()->events().dispatch();
        }
    }
    // Pumps before each look at the condition, so the condition sees the state after a full pass.
    // It may also do work of its own, such as rendering a block of audio.
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds deadline = std::chrono::seconds(10))
    {
        return qm25test::waitUntil(
            [&] {
                pump();
                return condition();
            },
            deadline);
    }
    void requestLoad(const QString& path, int i = 0) { setText(prop(Ctl::TrackName, i), path); }
    bool load(const QString& path, int i = 0)
    {
        requestLoad(path, i);
        // All three conditions are needed when a track is replaced: SongLoaded is still on from
        // the old track, and TrackName already holds the new path from the request. SongLoading
        // going off is what tells that the new load has ended. A failed load never meets them, so
        // the call then returns false after the deadline.
        return waitFor([&] {
            return isOn(prop(Ctl::SongLoaded, i)) && text(prop(Ctl::TrackName, i)) == path &&
                   !isOn(prop(Ctl::SongLoading, i));
        });
    }
    bool failed(int i = 0) const { return isOn(prop(Ctl::SongLoadingFailed, i)); }

    // Declared before the timer, which is built from it; the initialisers run in this order, and
    // all of them before the constructor body.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<TesselTimer> timer = vey::makeRefcounted<TesselTimer>(map);
    vey::refptr<TestTrackDataFactory> factory = vey::makeRefcounted<TestTrackDataFactory>();
    vey::refptr<AutoPlayControl> autoPlay = vey::makeRefcounted<AutoPlayControl>();
    vey::refptr<InstantDoubleControl> instantDouble = vey::makeRefcounted<InstantDoubleControl>();
    vey::refptr<veyDeviceHotPlugger> hotPlugger = vey::makeRefcounted<veyDeviceHotPlugger>();
    vey::refptr<StateNode> engine;
    std::vector<vey::refptr<StateNode>> deckNodes;
    std::vector<vey::refptr<SpeedSliderControl>> speed;
    std::vector<vey::refptr<TrackDeckControl>> decks;
    // Passed by address to each track deck. As a member it stays in place while the decks exist,
    // since the destructor body clears them before any member is destroyed.
    wzStreamInfo info;
};

class TrackDeckControlTest : public ::testing::Test
{
protected:
    QString file(const QString& name, int frames = 44100)
    {
        // The suffix picks the encoder: ".flac" gets real FLAC, and any other name gets 16-bit
        // stereo WAV data. "noreader.xyz" is therefore proper audio under a name that no reader
        // takes. The default of 44100 frames is one second at 44100 Hz.
        const QString path = dir.path() + "/" + name;
        if (name.endsWith(".flac"))
            fixtures::writeFlac(path, 2, frames);
        else
            fixtures::writeWithFfmpeg(path, "wav", "pcm_s16le", 2, frames);
        return path;
    }
    // Belongs to the fixture and so outlives a DeckRig made in a test body; the files are still
    // there while the decks let go of them.
    QTemporaryDir dir;
};

} // namespace

// -------------------------------------------------------------------------------------------
// Construction

TEST_F(TrackDeckControlTest, BuildsItsPropertiesWithTheirKindsAndInitialValues)
{
    DeckRig rig;
    // A null label0 marks a row whose state has no labels to compare; an empty string is a label
    // that must be empty.
    struct Row
    {
        const char* name;
        int32_t tag;
        const char* label0;
        const char* label1;
    };
    const Row rows[] = {
        {"ShowFileLoadError", StateTag::Integer, nullptr, nullptr},
        {"TrackName", StateTag::String, nullptr, nullptr},
        {"SampleRate", StateTag::Double, nullptr, nullptr},
        {"Unload", StateTag::ActionTrigger, "", "Unload"},
        {"LoadButtonPressed", StateTag::TwoState, "Pressed", "Unpressed"},
        {"ShowMultiChannelMixer", StateTag::TwoState, "Visible", "Invisible"},
        {"KeyReset", StateTag::ActionTrigger, "Button Down", "Button Released"},
        {"NudgeForward", StateTag::ActionHold, "Off", "On"},
        {"SongLoaded", StateTag::TwoState, "No Song", "Song Loaded"},
        {"Tune", StateTag::NormalizedFloat, nullptr, nullptr},
        {"NeedleAngle", StateTag::NormalizedFloat, nullptr, nullptr},
        {"TrackUri", StateTag::String, nullptr, nullptr},
        {"DownloadTrackSize", StateTag::Integer, nullptr, nullptr},
        {"BeatJump/JumpForward", StateTag::ActionTrigger, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const State value = rig.at(("/Engine/Deck1/Track/" + std::string(row.name)).c_str())->currentValue();
        EXPECT_EQ(value.type, row.tag);
        if (row.label0) {
            EXPECT_STREQ(reinterpret_cast<const char*>(value.bytes(TwoStateLayout::Label0, 1)), row.label0);
            EXPECT_STREQ(reinterpret_cast<const char*>(value.bytes(TwoStateLayout::Label1, 1)), row.label1);
        }
    }
    EXPECT_TRUE(isOn(rig.prop(Ctl::KeyLock)));
    EXPECT_TRUE(isOn(rig.prop(Ctl::IgnoreNextKeyLockEvent)));
    // The fallback of -1 lies outside the normalised range of 0 to 1, so a missing value fails the
    // check instead of passing by chance. 0.5 is the middle, where neither the tune nor the cents
    // are shifted.
    EXPECT_FLOAT_EQ(rig.prop(Ctl::Tune)->currentValue().readOr<float>(NormalizedFloatLayout::Value, -1),
                    0.5f);
    EXPECT_FLOAT_EQ(
        rig.prop(Ctl::CurrentKeyCents)->currentValue().readOr<float>(NormalizedFloatLayout::Value, -1), 0.5f);
    EXPECT_DOUBLE_EQ(doubleValue(rig.prop(Ctl::SampleRate)), 44100.0);
    // Here -1 is the expected value, so the fallback has to be something else and is 0.
    EXPECT_EQ(rig.prop(Ctl::NeedleAngle)->currentValue().readOr<float>(NormalizedFloatLayout::Grid, 0),
              -1.0f);

    // The beat-grid node shares the track node: the original tempo is 120 BPM in 60..180.
    const State tempo = rig.at("/Engine/Deck1/Track/OriginalTempo")->currentValue();
    // The normalised value follows from the limits the rig set: (120 - 60) / (180 - 60) = 0.5.
    EXPECT_FLOAT_EQ(tempo.readOr<float>(NormalizedFloatLayout::Value, -1), 0.5f);
    EXPECT_FLOAT_EQ(tempo.readOr<float>(NormalizedFloatLayout::Minimum, -1), 60.0f);
    EXPECT_FLOAT_EQ(tempo.readOr<float>(NormalizedFloatLayout::Maximum, -1), 180.0f);
    EXPECT_EQ(rig.at("/Engine/Deck1/Track/OffsetPhaseForward")->currentValue().type, StateTag::ActionTrigger);
    EXPECT_STREQ(
        reinterpret_cast<const char*>(
            rig.at("/Engine/Deck1/Track/NudgePhaseForward")->currentValue().bytes(TwoStateLayout::Label0, 1)),
        "Off");
}

// Compares the published child list with the expected names, after leaving out names that come
// from the other controls on the same node.
TEST_F(TrackDeckControlTest, ListsExactlyItsKeptPropertiesAsChildren)
{
    DeckRig rig;
    const QStringList own = {"SlipMode",  "SlipModeActive",   "SlipModePosition",      "ShowFileLoadError",
                             "TrackName", "TrackNetworkPath", "TimeViewMode",          "BarViewMode",
                             "ShowClock", "KeyLock",          "IgnoreNextKeyLockEvent"};
    // The beat-grid and auto-loop nodes have no name of their own, so their kept properties share
    // the list; of the names the deck control creates, exactly the kept ones are listed.
    QStringList created;
    for (int p = 0; p < Ctl::PropCount; ++p) {
        const QString path = rig.deck().property(Ctl::Prop(p))->path();
        // Keeps what follows the last slash, so "/Engine/Deck1/Track/TrackName" gives "TrackName".
        created << path.mid(path.lastIndexOf('/') + 1);
    }
    auto* list = dynamic_cast<ChildListTranslator*>(rig.deck().childrenProperty()->translator().get());
    // A different translator makes the cast null, and the loop below would then dereference it, so
    // the test stops here.
    ASSERT_NE(list, nullptr);
    QStringList listed;
    for (const QString& child : list->children())
        if (created.contains(child))
            listed << child;
    // List equality includes the order, so moving a kept property within the control breaks this
    // test as surely as adding or dropping one.
    EXPECT_EQ(listed, own);
}

// Calls the path function directly on a bare state map; no deck is built, which is why the
// translators are registered here.
TEST_F(TrackDeckControlTest, RampDownPreferencePathFollowsTheConfiguration)
{
    struct Case
    {
        bool perLayer, perDeck, layers;
        int decks, index;
        const char* expected;
    };
    // With the per-deck flag and layers on, indices 0 and 2 share the left path and index 1 takes
    // the right one. The per-layer flag gives a deck its own number, so index 2 becomes "Deck3".
    // Per deck without layers on three decks, or with no flag at all, the common path is used.
    const Case cases[] = {
        {false, true, true, 4, 0, "/Client/Preferences/RampDownTime/DeckLeft"},
        {false, true, true, 4, 1, "/Client/Preferences/RampDownTime/DeckRight"},
        {false, true, true, 4, 2, "/Client/Preferences/RampDownTime/DeckLeft"},
        {false, true, false, 3, 0, "/Client/Preferences/RampDownTime"},
        {true, true, true, 4, 2, "/Client/Preferences/RampDownTime/Deck3"},
        {false, false, false, 2, 1, "/Client/Preferences/RampDownTime"},
    };
    registerMappingTranslators();
    for (const Case& c : cases) {
        // A fresh map for each case, so that no flag or deck count carries over from the one
        // before.
        auto map = statetreetest::makeMap();
        auto flag = [&](const char* path, bool on) {
            map->findProperty(path)->setState(on ? StateValue::makeTwoStateValueOn("Off", "On")
                                                 : StateValue::makeTwoStateValue("Off", "On", false));
        };
        flag("/Configuration/RampDownTimePerLayer", c.perLayer);
        flag("/Configuration/RampDownTimePerDeck", c.perDeck);
        flag("/Configuration/HasDeckLayers", c.layers);
        map->findProperty("/Configuration/NumberOfDecks")
            ->setState(StateValue::makeIntegerWithDefault(c.decks, 0, 8));
        EXPECT_EQ(Ctl::rampDownTimePath(map.get(), c.index), QString(c.expected))
            << c.expected << " " << c.index;
    }
}

// The rings have to leave the state map together with the deck, or readers of the map would still
// find the ring of a control that is gone.
TEST_F(TrackDeckControlTest, TeardownTakesBackThePositionRings)
{
    auto rig = std::make_unique<DeckRig>();
    // An extra reference keeps the map alive past the rig, so that it can still be looked at after
    // the teardown.
    auto map = rig->map;
    EXPECT_EQ(map->findProperty("/Private/Deck1/SamplePosition")->currentValue().type,
              StateTag::LockFreeRingBuffer);
    // Runs the rig's destructor, which waits until the controls have been collected; the checks
    // below therefore see the finished teardown.
    rig.reset();
    EXPECT_EQ(map->findProperty("/Private/Deck1/SamplePosition")->currentValue().type, State::NoValue);
    EXPECT_EQ(map->findProperty("/Private/Deck1/MidiSamplePosition")->currentValue().type, State::NoValue);
}

// -------------------------------------------------------------------------------------------
// Loading

TEST_F(TrackDeckControlTest, LoadsAFileAndPublishesTheTrack)
{
    // The identifier is stored in braces, and the network path checked below carries it without
    // them.
    DeckRig rig(1, [](StateMap& map) {
        map.findProperty("/Network/NetworkId")->setState(StateValue::makeString("{0a1b-2c3d}"));
    });
    // The name holds two accented letters, written as UTF-8 bytes, to show that FileName is
    // published without accents while the paths keep them. The 7 extra frames show that
    // TrackLength is the exact count of 132307 and not whole seconds; the formatted length still
    // reads "00:03".
    const QString path = file(QString::fromUtf8("Caf\xc3\xa9 \xc3\x9cnder.flac"), 3 * 44100 + 7);
    const QString root = veyUtils::deviceRootPath(path);
    // Names the device that holds the file before the load starts, because the published network
    // path contains that name in place of the local root.
    rig.hotPlugger->setMountedDevice(root, "USB1");

    rig.requestLoad(path);
    // Checked without pumping: the write to TrackName itself turns SongLoading on and starts the
    // single-shot timer of 30 seconds.
    EXPECT_TRUE(isOn(rig.prop(Ctl::SongLoading)));
    EXPECT_TRUE(rig.deck().readerTimeoutTimer().isActive());
    EXPECT_EQ(rig.deck().readerTimeoutTimer().interval(), 30000);
    EXPECT_TRUE(rig.deck().readerTimeoutTimer().isSingleShot());
    ASSERT_TRUE(rig.waitFor([&] { return isOn(rig.prop(Ctl::SongLoaded)); }));

    EXPECT_FALSE(isOn(rig.prop(Ctl::SongLoading)));
    EXPECT_TRUE(isOn(rig.prop(Ctl::SongLoadingComplete)));
    EXPECT_FALSE(isOn(rig.prop(Ctl::SongLoadingFailed)));
    EXPECT_FALSE(rig.deck().readerTimeoutTimer().isActive());
    EXPECT_EQ(integer(rig.prop(Ctl::TrackLength)), 3 * 44100 + 7);
    EXPECT_EQ(integer(rig.prop(Ctl::TrackBytes)), int(QFileInfo(path).size()));
    EXPECT_EQ(text(rig.prop(Ctl::TrackLengthFormatted)), "00:03");
    EXPECT_DOUBLE_EQ(doubleValue(rig.prop(Ctl::SampleRate)), 44100.0);
    EXPECT_EQ(text(rig.prop(Ctl::FileName)), "Cafe Under.flac");
    // The track data reports 123.45, which is published with one decimal.
    EXPECT_EQ(text(rig.prop(Ctl::MetaDataBPM)), "123.5");
    // The device root is cut off the path. With root "/media/x" and path "/media/x/a.flac" the
    // rest is "/a.flac"; a root of "/" is kept, because cutting it would also remove the slash
    // needed after the device name.
    EXPECT_EQ(text(rig.prop(Ctl::TrackNetworkPath)),
              "net://0a1b-2c3d/USB1" + (root == "/" ? path : path.mid(root.size())));
    EXPECT_TRUE(isOn(rig.prop(Ctl::SongAnalyzed)));
    // The track had only the default grid: the load gave it a provisional one.
    auto track = rig.factory->track(path);
    ASSERT_TRUE(track);
    EXPECT_TRUE(track->beatGrid()->valid);
    EXPECT_TRUE(track->loadedOnDeck);
    EXPECT_EQ(rig.instantDouble->lastTrack(), track.get());

    // The deck now plays the file through its modifier stack.
    TrackDeck& deck = *rig.deck().trackDeck();
    deck.events().post(new PlaybackEvents::Play);
    std::vector<float> left(512), right(512);
    float* outs[2] = {left.data(), right.data()};
    float peak = 0.0f;
    // Each round pumps first, which lets the deck take the Play event, and then renders 512
    // frames. The peak is kept across rounds, so silent blocks at the start do no harm while audio
    // is still on its way.
    ASSERT_TRUE(rig.waitFor([&] {
        deck.process(0, nullptr, 2, outs, 512, nullptr, nullptr);
        for (float v : left)
            peak = std::max(peak, std::fabs(v));
        return peak > 0.01f;
    }));
    EXPECT_GT(deck.stack().position(), 0.0);
}

// Goes through the ways a file can fail before it reaches the deck, and checks that each publishes
// its own code and leaves an empty deck with loading ended.
TEST_F(TrackDeckControlTest, LoadFailuresPublishTheirCodes)
{
    QDir(dir.path()).mkpath("net:/peer");
    QFile big(dir.path() + "/net:/peer/big.flac");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte above the limit, while limit.xyz below is exactly at it; together they pin the
    // comparison to "larger than". Resizing sets the size without writing the content.
    ASSERT_TRUE(big.resize(Err::MaxNetworkFileBytes + 1));
    big.close();
    // Under a suffix no reader takes: a reader would scan all of it for audio, which takes
    // seconds on a loaded machine and is not what this case is about.
    QFile limit(dir.path() + "/net:/peer/limit.xyz");
    ASSERT_TRUE(limit.open(QIODevice::WriteOnly));
    ASSERT_TRUE(limit.resize(Err::MaxNetworkFileBytes));
    limit.close();
    QFile empty(dir.path() + "/empty.flac");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile garbage(dir.path() + "/garbage.flac");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The suffix is accepted but the content is not FLAC, so the failure has to come from the
    // reader and not from the name.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    file("noreader.xyz"); // audio under a suffix no reader takes
    // A folder with an audio suffix passes the check for existence and fails only when a reader is
    // wanted.
    QDir(dir.path()).mkpath("folder.flac");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path()); // "net://peer/..." resolves below the test folder

    struct Case
    {
        QString path;
        int code;
    };
    const Case cases[] = {
        {dir.path() + "/missing.flac", Err::FILE_DOES_NOT_EXIST},
        {"net://peer/big.flac", Err::FILE_TOO_BIG},
        {"net://peer/missing.flac", Err::FAILED_TO_OPEN_LOCAL_FILE},
        // The size limit lets this one through to reader creation.
        {"net://peer/limit.xyz", Err::FAILED_TO_CREATE_READER},
        {dir.path() + "/empty.flac", Err::FAILED_TO_CREATE_READER},
        {dir.path() + "/garbage.flac", Err::FAILED_TO_CREATE_READER},
        {dir.path() + "/noreader.xyz", Err::FAILED_TO_CREATE_READER},
        {dir.path() + "/folder.flac", Err::FAILED_TO_CREATE_READER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // A new rig for each case, because a failure flag, code or flash left on by one case would
        // let the next one pass without failing.
        DeckRig rig;
        rig.requestLoad(c.path);
        ASSERT_TRUE(rig.waitFor([&] { return rig.failed(); }));
        EXPECT_EQ(integer(rig.prop(Ctl::ShowFileLoadError)), c.code);
        EXPECT_EQ(text(rig.prop(Ctl::TrackName)), "");
        EXPECT_FALSE(isOn(rig.prop(Ctl::SongLoading)));
        EXPECT_TRUE(isOn(rig.at("/Engine/Deck1/RejectedContentFlash")));
        EXPECT_FALSE(rig.deck().readerTimeoutTimer().isActive());
    }
    QDir::setCurrent(previous);
}

// Covers failures that show no code, and failures that come from somewhere other than the file
// itself. Each block has its own rig, so no flag or factory setting reaches the next.
TEST_F(TrackDeckControlTest, FailuresOutsideTheCodes)
{
    const QString wav = file("a.wav");
    {
        SCOPED_TRACE("an auto-play deck shows no code");
        DeckRig rig;
        rig.autoPlay->setRunning(true);
        // The entry holds the same path that is then requested. The load still counts as failed,
        // but the error property stays at 0, its value for no error.
        rig.autoPlay->setEntry(0, dir.path() + "/missing.flac");
        rig.requestLoad(dir.path() + "/missing.flac");
        ASSERT_TRUE(rig.waitFor([&] { return rig.failed(); }));
        EXPECT_EQ(integer(rig.prop(Ctl::ShowFileLoadError)), 0);
    }
    {
        SCOPED_TRACE("a decodable suffix the client does not offer");
        DeckRig rig;
        // The rig's own list has ".WAV" while the tests load ".wav" files, so they count on a
        // match that ignores case. Here the list has no such entry at all, and the file is turned
        // down although a reader could decode it.
        rig.set("/Client/SupportedFileTypes", StateValue::fromQStringList({".flac"}));
        rig.requestLoad(wav);
        ASSERT_TRUE(rig.waitFor([&] { return rig.failed(); }));
        EXPECT_TRUE(isOn(rig.at("/Engine/Deck1/RejectedContentFlash")));
        EXPECT_EQ(text(rig.prop(Ctl::TrackName)), "");
        EXPECT_EQ(integer(rig.prop(Ctl::ShowFileLoadError)), 0);
    }
    {
        SCOPED_TRACE("an exception while preparing is a reader failure");
        DeckRig rig;
        // The factory throws inside the request made for the load, so the exception has to be
        // caught there and turned into a code.
        rig.factory->throwing = true;
        rig.requestLoad(wav);
        ASSERT_TRUE(rig.waitFor([&] { return rig.failed(); }));
        EXPECT_EQ(integer(rig.prop(Ctl::ShowFileLoadError)), Err::FAILED_TO_CREATE_READER);
    }
    {
        SCOPED_TRACE("the track deck refuses the track");
        DeckRig rig;
        // The factory still returns a track and preparation gets its reader; only the request that
        // forbids creation is refused. The failure therefore comes at the last step, after the
        // load has been prepared.
        rig.factory->refuseDeckReader = true;
        rig.requestLoad(wav);
        ASSERT_TRUE(rig.waitFor([&] { return rig.failed(); }));
        EXPECT_EQ(integer(rig.prop(Ctl::ShowFileLoadError)), Err::FAILED_TO_CREATE_READER);
        EXPECT_EQ(text(rig.prop(Ctl::TrackName)), ""); // the deck holds nothing
        EXPECT_EQ(text(rig.prop(Ctl::ArtistName)), "");
        EXPECT_FALSE(isOn(rig.prop(Ctl::SongLoaded)));
        // The play and cue control has to hear of the emptied deck exactly once, even though the
        // track never became playable.
        EXPECT_EQ(rig.deck().playCueControl().unloads(), 1);
    }
    {
        SCOPED_TRACE("no reader in time");
        qm25test::MessageCapture log;
        DeckRig rig;
        rig.factory->hold(true);
        rig.requestLoad(wav);
        // Has to follow the request, which starts the timer with its normal 30 seconds. Shortened
        // to 20 ms and started again, it fires while the factory still holds the request.
        rig.deck().readerTimeoutTimer().setInterval(20);
        rig.deck().readerTimeoutTimer().start();
        ASSERT_TRUE(rig.waitFor([&] { return rig.failed(); }));
        EXPECT_EQ(integer(rig.prop(Ctl::ShowFileLoadError)), Err::READER_CREATION_TIMEOUT);
        EXPECT_TRUE(log.contains("Could not get reader in appropriate time. Aborting loading!"));
        rig.factory->hold(false);
        // The late reader is not reported: the load was cancelled.
        ASSERT_TRUE(qm25test::waitUntil([&] { return rig.factory->requests() == 1; }));
        EXPECT_FALSE(isOn(rig.prop(Ctl::SongLoaded)));
    }
}

// The outcome depends on how far the load got. A file that fails in preparation leaves the deck's
// track alone, while a track that the deck itself refuses has already displaced the old one, so
// the deck ends up empty.
TEST_F(TrackDeckControlTest, AFailedLoadLeavesTheDeckAsItIsAndSaysSo)
{
    // Two seconds long, so its length cannot be mistaken for that of the one-second files loaded
    // later.
    const QString playing = file("playing.wav", 2 * 44100);
    const QString bad = dir.path() + "/bad.flac";
    QFile garbage(bad);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    const QString refused = file("refused.wav");

    struct Case
    {
        const char* name;
        bool trackBefore;
        QString failing;
        bool refusedByTheDeck;
        // What the deck holds afterwards: the track before, or nothing.
        bool keepsTheTrackBefore;
    };
    const Case cases[] = {
        {"an empty deck, a file without a reader", false, bad, false, false},
        {"a playing deck, a file without a reader", true, bad, false, true},
        {"an empty deck, a track the deck refuses", false, refused, true, false},
        {"a playing deck, a track the deck refuses", true, refused, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeckRig rig;
        if (c.trackBefore) {
            ASSERT_TRUE(rig.load(playing));
            rig.deck().trackDeck()->events().post(new PlaybackEvents::Play);
        }
        // Set after the first track is loaded: the factory copies the flag into new tracks, so the
        // playing track keeps its reader and only the failing path is refused.
        rig.factory->refuseDeckReader = c.refusedByTheDeck;
        rig.requestLoad(c.failing);
        ASSERT_TRUE(rig.waitFor([&] { return rig.failed(); }));
        EXPECT_FALSE(isOn(rig.prop(Ctl::SongLoading)));
        if (c.keepsTheTrackBefore) {
            EXPECT_EQ(text(rig.prop(Ctl::TrackName)), playing);
            EXPECT_EQ(text(rig.prop(Ctl::FileName)), "playing.wav");
            EXPECT_TRUE(isOn(rig.prop(Ctl::SongLoaded)));
            EXPECT_EQ(integer(rig.prop(Ctl::TrackLength)), 2 * 44100);
            EXPECT_EQ(text(rig.prop(Ctl::TrackLengthFormatted)), "00:02");
            // The next line dereferences the track data, so the test stops here if there is none.
            ASSERT_TRUE(rig.deck().hasTrackData());
            EXPECT_EQ(rig.deck().trackData()->path(), playing);
            // The music goes on.
            TrackDeck& deck = *rig.deck().trackDeck();
            std::vector<float> left(512), right(512);
            float* outs[2] = {left.data(), right.data()};
            float peak = 0.0f;
            // Renders until something audible comes out, which shows that the failed load stopped
            // neither the source nor the playback. The condition pumps before each block, as in
            // any wait of the rig.
            EXPECT_TRUE(rig.waitFor([&] {
                deck.process(0, nullptr, 2, outs, 512, nullptr, nullptr);
                for (float v : left)
                    peak = std::max(peak, std::fabs(v));
                return peak > 0.01f;
            }));
        } else {
            EXPECT_EQ(text(rig.prop(Ctl::TrackName)), "");
            EXPECT_EQ(text(rig.prop(Ctl::FileName)), "");
            EXPECT_FALSE(isOn(rig.prop(Ctl::SongLoaded)));
            EXPECT_EQ(integer(rig.prop(Ctl::TrackLength)), 0);
            EXPECT_EQ(integer(rig.prop(Ctl::TrackBytes)), 0);
            EXPECT_EQ(text(rig.prop(Ctl::TrackLengthFormatted)), "");
            EXPECT_FALSE(rig.deck().hasTrackData());
            // The factory keeps no entry for a file without a reader, so this is null for bad.flac
            // and set for the refused WAV file, whose loaded mark must have been taken back.
            if (auto track = rig.factory->track(c.failing)) {
                EXPECT_FALSE(track->loadedOnDeck);
            }
        }
        // The next load works as on any deck.
        rig.factory->refuseDeckReader = false;
        const QString next = file("next.wav");
        EXPECT_TRUE(rig.load(next));
        EXPECT_EQ(integer(rig.prop(Ctl::TrackLength)), 44100);
        EXPECT_EQ(integer(rig.prop(Ctl::ShowFileLoadError)), 0) << "the error went with the good load";
    }
}

// An empty name must not start a load, and a name written on another thread must not start one on
// that thread.
TEST_F(TrackDeckControlTest, EmptyNamesAndWritesFromOtherThreads)
{
    DeckRig rig;
    const QString wav = file("a.wav");
    setText(rig.prop(Ctl::TrackName), "");
    EXPECT_FALSE(isOn(rig.prop(Ctl::SongLoading)));
    EXPECT_FALSE(rig.deck().readerTimeoutTimer().isActive());

    // A write from another thread is re-posted to the main thread.
    std::thread writer([&] { setText(rig.prop(Ctl::TrackName), wav); });
    writer.join();
    // The write has finished, but the main thread has not pumped since. An inactive timer shows
    // that the writer did not start the load itself; the wait below lets the main thread take it
    // up.
    EXPECT_FALSE(rig.deck().readerTimeoutTimer().isActive());
    ASSERT_TRUE(rig.waitFor([&] { return isOn(rig.prop(Ctl::SongLoaded)); }));
}

// -------------------------------------------------------------------------------------------
// Sequences

TEST_F(TrackDeckControlTest, AnOvertakenLoadIsDropped)
{
    DeckRig rig;
    const QString first = file("first.wav"), second = file("second.wav");
    qm25test::MessageCapture log;
    // Holding the factory keeps the first request from finishing before the second is made, so
    // that both are under way at once.
    rig.factory->hold(true);
    rig.requestLoad(first);
    rig.requestLoad(second);
    // One release for each of the two requests. The order in which they pass does not matter,
    // since the result is judged by its path.
    rig.factory->releaseOne();
    rig.factory->releaseOne();
    ASSERT_TRUE(rig.waitFor([&] { return isOn(rig.prop(Ctl::SongLoaded)); }));
    // The result for first.wav arrives when TrackName already names second.wav, so it is reported
    // in the log and dropped instead of being put on the deck.
    EXPECT_TRUE(log.contains("unexpected path"));
    EXPECT_EQ(text(rig.prop(Ctl::TrackName)), second);
    EXPECT_EQ(rig.deck().trackData()->path(), second);
    EXPECT_EQ(text(rig.prop(Ctl::FileName)), "second.wav");
}

// A replacement and a plain unload both take the old track off the deck, but only the plain unload
// may clear the name. The first half watches the moment in between, the second half checks the
// emptied deck.
TEST_F(TrackDeckControlTest, ReplacingAndUnloadingATrack)
{
    DeckRig rig(2);
    const QString first = file("first.wav"), second = file("second.wav");
    ASSERT_TRUE(rig.load(first));
    // Both decks hold the same file, so replacing it on the first one ends a pairing, and each
    // deck must be told once to stop listening.
    ASSERT_TRUE(rig.load(first, 1));
    auto firstTrack = rig.factory->track(first);

    // While the old track goes, the new name stays and the deck keeps loading.
    struct UnloadWatch : Property::Observer, vey::refcounted
    {
        DeckRig* rig;
        QString nameDuringUnload;
        bool loadingDuringUnload = false;
        bool seen = false;
        void stateChanged(Property* p) override
        {
            // Takes the first time SongLoaded goes off and ignores later ones, so the recorded
            // name and loading state belong to the replacement itself.
            if (!isOn(p) && !seen) {
                seen = true;
                nameDuringUnload = text(rig->prop(Ctl::TrackName));
                loadingDuringUnload = isOn(rig->prop(Ctl::SongLoading));
            }
        }
    };
    auto watch = vey::makeRefcounted<UnloadWatch>();
    watch->rig = &rig;
    // The observer is passed as a raw pointer; the local reference keeps it alive until it is
    // removed again below.
    rig.prop(Ctl::SongLoaded)->addObserver(watch.get());
    {
        Heard<StackEvents::StopListeningToOtherDeck> mine(rig.deck(0).trackDeck()->events(), false);
        Heard<StackEvents::StopListeningToOtherDeck> theirs(rig.deck(1).trackDeck()->events(), false);
        ASSERT_TRUE(rig.load(second));
        EXPECT_EQ(watch->nameDuringUnload, second);
        EXPECT_TRUE(watch->loadingDuringUnload);
        EXPECT_EQ(mine.count, 1);
        EXPECT_EQ(theirs.count, 1);
    }
    rig.prop(Ctl::SongLoaded)->removeObserver(watch.get());

    // A plain unload empties the deck.
    Heard<StackEvents::StopListeningToOtherDeck> toOther(rig.deck(1).trackDeck()->events(), false);
    Heard<TrackDeckEvents::UnLoad> unloads(rig.deck(0).trackDeck()->events(), false);
    setOn(rig.prop(Ctl::Unload), true);
    // Read without pumping: the write to Unload clears the published state before it returns.
    EXPECT_EQ(text(rig.prop(Ctl::TrackName)), "");
    // The trigger goes back to off by itself, so that the next write of "on" is a change again and
    // is really seen by the control.
    EXPECT_FALSE(isOn(rig.prop(Ctl::Unload)));
    EXPECT_FALSE(isOn(rig.prop(Ctl::SongLoaded)));
    EXPECT_FALSE(isOn(rig.prop(Ctl::SongAnalyzed)));
    EXPECT_EQ(text(rig.prop(Ctl::ArtistName)), "");
    EXPECT_FALSE(rig.deck().hasTrackData());
    // The second deck still holds first.wav while this one held second.wav, so the message to stop
    // listening goes out even when the tracks differ. It is counted at once, whereas the unload of
    // the track deck is waited for.
    EXPECT_EQ(toOther.count, 1);
    ASSERT_TRUE(rig.waitFor([&] { return unloads.count == 1; }));
    EXPECT_FALSE(rig.deck().trackDeck()->source().hasSource());

    // Unload on an empty deck does nothing.
    setOn(rig.prop(Ctl::Unload), true);
    rig.pump();
    EXPECT_EQ(toOther.count, 1);
}

// Two decks are paired only when they hold the same path. Loading the first alone must send
// nothing, which is checked before the second load.
TEST_F(TrackDeckControlTest, DecksWithTheSameTrackListenToEachOther)
{
    DeckRig rig(2);
    const QString path = file("shared.wav");
    Heard<StackEvents::StartListeningToOtherDeck> onFirst(rig.deck(0).trackDeck()->events(), false);
    Heard<StackEvents::StartListeningToOtherDeck> onSecond(rig.deck(1).trackDeck()->events(), false);
    ASSERT_TRUE(rig.load(path, 0));
    EXPECT_EQ(onFirst.count + onSecond.count, 0);
    ASSERT_TRUE(rig.load(path, 1));
    ASSERT_EQ(onFirst.count, 1);
    ASSERT_EQ(onSecond.count, 1);
    // Each deck is told the index of the other one, counted from 0. The counts are asserted first,
    // because these lines read the first recorded event.
    EXPECT_EQ(onFirst.values[0].deckIndex, 1);
    EXPECT_EQ(onSecond.values[0].deckIndex, 0);
}

// The factory gives both loads the same track object, so they meet on its one grid. That grid may
// be read and replaced on the main thread only, and the second load has to take over the one that
// the first has set.
TEST_F(TrackDeckControlTest, DecksLoadingOneTrackAtOnceGiveItOneProvisionalGridOnTheMainThread)
{
    DeckRig rig(2);
    const QString path = file("together.flac", 2 * 44100 + 5);
    // Both requests are made without pumping in between, so the two loads run side by side. The 5
    // extra frames show that the grid covers the exact length of 88205 frames.
    rig.requestLoad(path, 0);
    rig.requestLoad(path, 1);
    ASSERT_TRUE(rig.waitFor(
        [&] { return isOn(rig.prop(Ctl::SongLoaded, 0)) && isOn(rig.prop(Ctl::SongLoaded, 1)); }));
    auto track = rig.factory->track(path);
    ASSERT_TRUE(track);
    // Both load workers prepared the one track data; replacing its grid there races the other
    // worker and the main thread and releases the old grid twice.
    EXPECT_FALSE(track->gridTouchedOffMainThread);
    const vey::refptr<BeatGrid> grid = track->beatGrid();
    ASSERT_TRUE(grid && grid->valid);
    EXPECT_DOUBLE_EQ(grid->sampleRate, 44100.0);
    EXPECT_DOUBLE_EQ(grid->length, 2 * 44100 + 5);
    // Compares references and not contents: a second grid with equal values would also fail here.
    for (int i : {0, 1})
        EXPECT_EQ(rig.deck(i).trackDeck()->stack().beatGrid(), grid) << "deck " << i + 1;

    // A track that already has a usable grid keeps it.
    const QString analysed = file("analysed.flac");
    // Asks the factory directly, which creates the track before any load; the later load of this
    // path then finds the same object with the grid already set on it.
    const vey::refptr<ITrackData> other = rig.factory->createTrackData(analysed);
    ASSERT_TRUE(other);
    const vey::refptr<BeatGrid> own = constantGrid(128.0);
    other->setBeatGrid(own, true);
    ASSERT_TRUE(rig.load(analysed, 0));
    EXPECT_EQ(other->beatGrid(), own);
    EXPECT_EQ(rig.deck(0).trackDeck()->stack().beatGrid(), own);
}

// -------------------------------------------------------------------------------------------
// Reactions

TEST_F(TrackDeckControlTest, KeyOffsetsAndTexts)
{
    // The list of display modes has to exist before the deck is built; index 0 selects "Sharps",
    // and index 4 is used further down.
    DeckRig rig(1, [](StateMap& map) {
        map.findProperty("/Client/Preferences/Profile/Application/KeyDisplayMode")
            ->setState(StateValue::fromQStringListWithIndex(
                0, 0, {"Sharps", "Flats", "Open", "Camelot", "None"}, false));
    });
    Property* tune = rig.prop(Ctl::Tune);
    Heard<TimeStretchingEvents::PitchChanged> pitch(rig.deck().trackDeck()->events(), false);

    struct Decimal
    {
        float tune, expected;
    };
    // The reset drops the whole semitones and keeps the rest: 2.3 becomes 0.3 and 1.0 becomes 0. A
    // value just below a whole step counts as that step, so 2.996 gives 0 and not 0.996.
    for (const Decimal& c : {Decimal{2.3f, 0.3f}, Decimal{2.996f, 0.0f}, Decimal{1.0f, 0.0f}}) {
        setUnnormalized(tune, c.tune);
        setOn(rig.prop(Ctl::KeyResetDecimal), true);
        // Released again, so that the next round's write is a new press.
        setOn(rig.prop(Ctl::KeyResetDecimal), false);
        EXPECT_NEAR(unnormalized(tune), c.expected, 0.006) << c.tune;
    }
    rig.pump();
    // The loop above has already posted pitch changes, so the following checks count from here.
    const int posted = pitch.count;
    setUnnormalized(tune, unnormalized(tune)); // the same value again
    rig.pump();
    EXPECT_EQ(pitch.count, posted);
    setUnnormalized(tune, 1.0f);
    rig.pump();
    ASSERT_EQ(pitch.count, posted + 1);
    // One semitone up is a pitch ratio of 2 to the power of 1/12, about 1.059463.
    EXPECT_NEAR(pitch.values.back().value, 1.05946309435, 1e-6);

    // A C minor track at the reference pitch: key 12 of the pitch order, no cents.
    rig.factory->keyForNewTracks = 19;
    // Back to no offset before the load, so the key shown is the track's own. The key for new
    // tracks is set earlier, since the factory copies it when the track is made.
    setUnnormalized(tune, 0.0f);
    ASSERT_TRUE(rig.load(file("cm.wav")));
    rig.pump();
    // The neighbouring keys are one semitone away on either side, hence "C#m" and "Bm" around
    // "Cm".
    EXPECT_EQ(integer(rig.prop(Ctl::CurrentKeyIndex)), 12);
    EXPECT_NEAR(unnormalized(rig.prop(Ctl::CurrentKeyCents)), 0.0f, 1e-3);
    EXPECT_EQ(text(rig.prop(Ctl::CurrentKey)), "Cm");
    EXPECT_EQ(text(rig.prop(Ctl::NextKey)), "C#m");
    EXPECT_EQ(text(rig.prop(Ctl::PrevKey)), "Bm");
    // The ratio stands for 0.3 of a semitone, which is closer to Cm than to C#m, so the index
    // stays 12.
    EXPECT_EQ(rig.deck().keyIndexForPitch(std::pow(1.05946309435, 0.3), nullptr), 12);

    // Display mode 4 shows no key.
    setSelectedIndex(rig.at("/Client/Preferences/Profile/Application/KeyDisplayMode"), 4);
    // The texts are cleared by the change of mode itself, with no pump and no new load.
    EXPECT_EQ(text(rig.prop(Ctl::CurrentKey)), "");
    EXPECT_EQ(text(rig.prop(Ctl::NextKey)), "");
    EXPECT_EQ(text(rig.prop(Ctl::PrevKey)), "");

    // A text that names no key reverts to the original key; a key name becomes it.
    setText(rig.prop(Ctl::OriginalKey), "Am");
    EXPECT_EQ(rig.deck().trackData()->keyIndex(), 1);
    // Not a key name. The track keeps index 1, and the property goes back to the text of the
    // current original key.
    setText(rig.prop(Ctl::SetOriginalKey), "H-moll?");
    EXPECT_EQ(text(rig.prop(Ctl::SetOriginalKey)), "Am");
    // "8B" is Camelot notation for C major, which has index 0 here, next to index 1 for A minor.
    // The text stays as it was entered and is not rewritten into the selected display mode.
    setText(rig.prop(Ctl::SetOriginalKey), "8B");
    EXPECT_EQ(text(rig.prop(Ctl::OriginalKey)), "8B");
    EXPECT_EQ(rig.deck().trackData()->keyIndex(), 0);
}

// Key lock starts on with its ignore flag set. The first change uses up the flag and posts
// nothing; the next one reaches the event bus.
TEST_F(TrackDeckControlTest, KeyLockAndItsIgnoredFirstEvent)
{
    DeckRig rig;
    Heard<TimeStretchingEvents::KeyLockActive> lock(rig.deck().trackDeck()->events(), false);
    // Delivers what is still queued before the baseline is taken, so that later counts contain
    // this test's own changes alone.
    rig.pump();
    const int before = lock.count;
    setOn(rig.prop(Ctl::KeyLock), false); // the first change only clears the ignore flag
    rig.pump();
    EXPECT_FALSE(isOn(rig.prop(Ctl::IgnoreNextKeyLockEvent)));
    EXPECT_EQ(lock.count, before);
    setOn(rig.prop(Ctl::KeyLock), true);
    rig.pump();
    ASSERT_EQ(lock.count, before + 1);
    EXPECT_TRUE(lock.values.back().keyLockActive);
}

// Checks that the preference reaches both the quantizer and the quick cue modifier of the deck's
// stack, and that the master switch overrides it.
TEST_F(TrackDeckControlTest, QuantizeGridReachesTheStack)
{
    struct Case
    {
        int index;
        double resolution, divisor;
    };
    DeckRig rig(1, [](StateMap& map) {
        map.findProperty("/Engine/Master/QuantizeEnabled")
            ->setState(StateValue::makeTwoStateValueOn("Off", "On"));
        map.findProperty("/Client/Preferences/Profile/Application/QuantizeToGrid")
            ->setState(StateValue::fromQStringListWithIndex(0, 0, {"1/8", "1/4", "1/2", "1", "4"}, false));
    });
    Property* grid = rig.at("/Client/Preferences/Profile/Application/QuantizeToGrid");
    PositionModifierStack& stack = rig.deck().trackDeck()->stack();
    // The resolution is the grid size times 8: "4" gives 32, "1" gives 8 and "1/8" gives 1. The
    // divisor is 4 for the size of four beats and 2 for the other two. The preference starts at
    // index 0, so that index is tried last, where selecting it is a real change.
    for (const Case& c : {Case{4, 32, 4.0}, Case{3, 8, 2.0}, Case{0, 1, 2.0}}) {
        setSelectedIndex(grid, c.index);
        EXPECT_EQ(stack.quantizer().resolution(), c.resolution) << c.index;
        EXPECT_EQ(stack.quickCueModifier().divisor(), c.divisor) << c.index;
    }
    setOn(rig.at("/Engine/Master/QuantizeEnabled"), false);
    EXPECT_FALSE(editable(grid));
    // Selecting the largest grid while quantizing is off must not bring back resolution 32 or
    // divisor 4; both stay at their values for no quantizing.
    setSelectedIndex(grid, 4);
    EXPECT_EQ(stack.quantizer().resolution(), 0.0);
    EXPECT_EQ(stack.quickCueModifier().divisor(), 2.0);
}

// The button pressed last decides the factor, 7.5 percent up or down. Playback returns to normal
// speed only when neither button is held.
TEST_F(TrackDeckControlTest, NudgeButtonsHandOverToEachOther)
{
    DeckRig rig;
    Heard<NudgeEvents::Nudge> nudges(rig.deck().trackDeck()->events(), true);
    Heard<NudgeEvents::Stop> stops(rig.deck().trackDeck()->events(), true);
    setOn(rig.prop(Ctl::NudgeForward), true);
    EXPECT_DOUBLE_EQ(rig.deck().nudgeFactor(), 1.075);
    // Pressed while forward is still held, so backward takes over. Releasing forward afterwards
    // must leave 0.925 in place and send no stop.
    setOn(rig.prop(Ctl::NudgeBackward), true);
    EXPECT_DOUBLE_EQ(rig.deck().nudgeFactor(), 0.925);
    setOn(rig.prop(Ctl::NudgeForward), false);
    EXPECT_DOUBLE_EQ(rig.deck().nudgeFactor(), 0.925);
    EXPECT_EQ(stops.count, 0);
    setOn(rig.prop(Ctl::NudgeBackward), false);
    EXPECT_DOUBLE_EQ(rig.deck().nudgeFactor(), 1.0);
    EXPECT_EQ(stops.count, 1);
    // The two presses account for two of the three events, so one of the releases sends another.
    // The second event is the backward press.
    ASSERT_EQ(nudges.count, 3);
    EXPECT_DOUBLE_EQ(nudges.values[1].value, 0.925);
}

// Covers the limits of applyTempo and the choice of the scratch interface, first with no hub and
// then with a real one.
TEST_F(TrackDeckControlTest, ApplyTempoAndAMissingScratchHub)
{
    DeckRig rig;
    rig.speed[0]->setReferenceValue(128.0);
    rig.speed[0]->setSpeed(true, 0.001);
    Heard<PlaybackEvents::PlaybackTempoChange> tempo(rig.deck().trackDeck()->events(), false);

    // Without a hub the deck falls back to its placeholder instead of a null one.
    rig.deck().setAudioInterface(nullptr);
    EXPECT_EQ(rig.deck().currentScratchInterface(), rig.deck().defaultScratchInterface());
    // A tempo of zero is replaced by a small share of the reference, 128 * 0.00451688 or about
    // 0.578 BPM, so playback never gets a tempo of 0. The 200 BPM that follow pass unchanged.
    rig.deck().applyTempo(0.0);
    rig.deck().applyTempo(200.0);
    rig.pump();
    ASSERT_EQ(tempo.count, 2);
    EXPECT_DOUBLE_EQ(tempo.values[0].tempo, 128.0 * 0.00451688);
    EXPECT_DOUBLE_EQ(tempo.values[1].tempo, 200.0);
    EXPECT_DOUBLE_EQ(tempo.values[1].originalTempo, 128.0);

    auto hub = vey::makeRefcounted<DummyScratchControlAudioInterface>();
    rig.deck().setAudioInterface(hub.get());
    EXPECT_EQ(rig.deck().currentScratchInterface(), hub);
    // The track deck has to use the same hub as the control; otherwise the two would follow
    // different scratch input.
    EXPECT_EQ(&rig.deck().trackDeck()->scratchInterface(), hub.get());
}

// Two kinds of change must not act on the deck: edits of a pressed button's other attributes, and
// nearly all writes while another source plays on the channel.
TEST_F(TrackDeckControlTest, GatesForControllerBookkeepingAndAnotherSourceOnTheChannel)
{
    DeckRig rig(1, [](StateMap& map) {
        map.findProperty("/Engine/Mixer/Channel1/DSPType")
            ->setState(StateValue::fromQStringListWithIndex(1, 0, {"Track", "SuperLooper", "BPC"}, false));
    });
    const QString wav = file("a.wav");
    rig.requestLoad(wav);
    EXPECT_FALSE(isOn(rig.prop(Ctl::SongLoading))); // ignored while the channel plays the looper

    setSelectedIndex(rig.at("/Engine/Mixer/Channel1/DSPType"), 0);
    ASSERT_TRUE(rig.load(wav));
    // A flashing change of a pressed button is bookkeeping: the press is not taken twice.
    setUnnormalized(rig.prop(Ctl::Tune), 3.0f);
    setOn(rig.prop(Ctl::KeyReset), true);
    EXPECT_NEAR(unnormalized(rig.prop(Ctl::Tune)), 0.0f, 1e-4);
    // The button is still held from the press above. Moving the tune away from 0 makes a second
    // reset visible: if the change of the editable flag counted as a press, the tune would fall
    // back from 3 to 0.
    setUnnormalized(rig.prop(Ctl::Tune), 3.0f);
    setEditable(rig.prop(Ctl::KeyReset), false);
    EXPECT_NEAR(unnormalized(rig.prop(Ctl::Tune)), 3.0f, 1e-4);
    // Releases the button, so that the write of "on" further down is a real press and is ignored
    // because of the channel alone.
    setOn(rig.prop(Ctl::KeyReset), false);

    // With the looper on the channel again, only Unload is followed.
    setSelectedIndex(rig.at("/Engine/Mixer/Channel1/DSPType"), 1);
    setUnnormalized(rig.prop(Ctl::Tune), 2.0f);
    setOn(rig.prop(Ctl::KeyReset), true);
    EXPECT_NEAR(unnormalized(rig.prop(Ctl::Tune)), 2.0f, 1e-4);
    setOn(rig.prop(Ctl::Unload), true);
    EXPECT_EQ(text(rig.prop(Ctl::TrackName)), "");
}

// The time of playing is written on the first mark only; turning the mark off and on again for the
// same track adds no second write.
TEST_F(TrackDeckControlTest, PlayedMarkIsWrittenOncePerTrack)
{
    DeckRig rig;
    ASSERT_TRUE(rig.load(file("a.wav")));
    auto track = rig.factory->track(text(rig.prop(Ctl::TrackName)));
    Property* played = rig.at("/Engine/Deck1/Track/TrackWasPlayed");
    setOn(played, true);
    setOn(played, false);
    setOn(played, true);
    EXPECT_EQ(track->lastPlayedWrites, 1);
    // The reset lets the same loaded track be marked afresh, so the next mark raises the count
    // from 1 to 2.
    rig.set("/Client/Librarian/ResetPlayedTracks", StateValue::makeActionTriggerValue("", ""));
    setOn(played, true);
    EXPECT_EQ(track->lastPlayedWrites, 2);
}

// -------------------------------------------------------------------------------------------
// Auto loops and the beat-grid node

TEST_F(TrackDeckControlTest, AutoLoopSizesFollowTheDefaultAndThePlayingLoop)
{
    // The twelve sizes double from 1/32 to 64 beats, so index 9 is 1/32 * 512 = 16 and index 0 is
    // 1/32. "3" is not one of them and ends at index 7, which is 4 beats.
    for (const auto& [text, index] :
         std::vector<std::pair<const char*, int>>{{"16", 9}, {"3", 7}, {"1/32", 0}}) {
        // The init-capture is needed because a structured binding cannot be captured by its own
        // name in C++17.
        DeckRig rig(1, [t = text](StateMap& map) {
            map.findProperty("/Client/Preferences/Profile/Application/DefaultLoopSize")
                ->setState(StateValue::makeString(t));
        });
        EXPECT_EQ(selectedIndex(rig.at("/Engine/Deck1/Track/AutoLoopIndex")), index) << text;
    }

    DeckRig rig;
    LoopControl& loop = rig.deck().loopControl();
    Property* index = rig.at("/Engine/Deck1/Track/AutoLoopIndex");
    // Makes an active loop of the given length in beats, starting at beat 8.
    auto region = [](double length) {
        veyDj::LoopRegion r;
        r.set(8.0, 8.0 + length);
        r.active = true;
        return r;
    };
    struct Case
    {
        double length;
        int state; // 1-based size whose state turns on, 0 for none
        int index; // selected size index afterwards
        bool editable;
    };
    // A length close to a size counts as that size: 4.003 lights state 8 and selects index 7, and
    // 0.0625 is 1/16 with state 2 and index 1. Lengths of 3 and 6 beats match none, so no state is
    // on, the index moves to 8 and 9, and it cannot be edited until a matching loop comes.
    for (const Case& c : {Case{4.003, 8, 7, true}, Case{3.0, 0, 8, false}, Case{6.0, 0, 9, false},
                          Case{0.0625, 2, 1, true}}) {
        SCOPED_TRACE(c.length);
        loop.autoLoop().onLoopChanged(region(c.length));
        // Looks at all twelve states in each case. The cases share one rig, so a state lit by the
        // case before has to have gone off again.
        for (int n = 1; n <= 12; ++n)
            EXPECT_EQ(isOn(rig.at(("/Engine/Deck1/Track/SetAutoLoopState" + std::to_string(n)).c_str())),
                      n == c.state)
                << n;
        EXPECT_EQ(selectedIndex(index), c.index);
        EXPECT_EQ(editable(index), c.editable);
    }
    EXPECT_TRUE(isOn(rig.at("/Engine/Deck1/Track/AutoLoopEnableState")));

    // Quick loops scale the sizes to 1/128 ... 16 beats and back.
    rig.set("/Client/Preferences/QuickloopSize", StateValue::makeTwoStateValueOn("Off", "On"));
    // The sizes are divided by 4: 1/32 becomes 1/128 and 64 becomes 16.
    EXPECT_DOUBLE_EQ(loop.autoLoop().lengths().front(), 1.0 / 128);
    EXPECT_DOUBLE_EQ(loop.autoLoop().lengths().back(), 16.0);
    setOn(rig.at("/Client/Preferences/QuickloopSize"), false);
    EXPECT_DOUBLE_EQ(loop.autoLoop().lengths().back(), 64.0);

    // Unload clears the states.
    setOn(rig.prop(Ctl::Unload), true);
    // No track was loaded on this rig, so the clearing does not depend on one.
    for (int n = 1; n <= 12; ++n)
        EXPECT_FALSE(isOn(rig.at(("/Engine/Deck1/Track/SetAutoLoopState" + std::to_string(n)).c_str())));
}

// The flag passed to beginPhaseOffset gives the step its sign and the zoom gives its size: 0.6 at
// zoom 1 and a tenth of that, 0.06, at zoom 0.
TEST_F(TrackDeckControlTest, PhaseOffsetStepFollowsTheZoom)
{
    DeckRig rig(1, [](StateMap& map) {
        map.findProperty("/Engine/Master/WaveformZoom")
            ->setState(StateValue::makeNormalizedFloat("%.2f", 0, 0, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f));
    });
    BeatGridControl& grid = rig.deck().beatGridControl();
    grid.beginPhaseOffset(true);
    EXPECT_DOUBLE_EQ(grid.offsetStep(), -0.6);
    setUnnormalized(rig.at("/Engine/Master/WaveformZoom"), 0.0f);
    // Begun anew after the zoom has changed, so the test does not count on a step already begun
    // following the zoom.
    grid.beginPhaseOffset(false);
    EXPECT_NEAR(grid.offsetStep(), 0.06, 1e-12);
}

// The one-screen player's model tree over a state map holding the engine properties it binds:
// pad modes and pads, transport buttons, track information, the library search, the mixer,
// the analyser and the sync-mode preference.
#include "gui/tests/GuiTestSupport.h"

#include "gui/models/ButtonModel.h"
#include "gui/models/SolanoModel.h"

#include "engine/root/PadModeTables.h"
#include "translators/ColorTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TimeTranslator.h"
#include "translators/TwoStateTranslator.h"

#include "core/statetree/StringTranslator.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using Mode = DeckModel::PerformancePadsMode;

// Fixture for the tests below: it fills a state map with the properties an engine would publish,
// builds the model tree over that map, and offers short accessors for both sides. A test acts on
// one side, such as a pad press or a translator write, and checks the effect on the other. Tests
// needing another setup call build() again, which discards both map and model.
class Solano : public ::testing::Test
{
protected:
    // Two decks are the usual setup, so each test starts with deck 1 on its cue pads, shift off,
    // and counts at zero.
    void SetUp() override { build(2); }

    // The engine side of `decks` decks, then the model over it.
    void build(int decks, bool withProperties = true)
    {
        // The old model goes before its map is replaced, so it is not left alive over the swap.
        // Pointers a test took from the earlier model or map must be fetched again afterwards.
        model.reset();
        map = statetreetest::makeMap();
        guitest::setText(map.get(), "/Configuration/Name", QStringLiteral("Solano"));
        guitest::setText(map.get(), "/Configuration/NumberOfDecks", QString::number(decks));
        // With `withProperties` false, or with zero decks, the map holds just the two
        // configuration texts. That shows how the model copes when the properties it binds are
        // absent.
        if (withProperties)
            for (int d = 0; d < decks; ++d)
                createDeck(d);
        // Built last, because parts of the model read or write properties while being constructed:
        // the sync preference is reset at this point, which needs its property in place.
        model = std::make_unique<SolanoModel>(map);
    }

    // Makes the properties of one deck, with `d` counted from zero. The pad paths come from the
    // same tables the engine code provides, so the fixture does not repeat those names by hand.
    void createDeck(int d)
    {
        using namespace padtables;
        // Walks each pad model, its eight pads and the roles of a pad. Label roles become texts
        // reading "label", colour roles become red, and the other roles become switches that start
        // off.
        for (int table = 0; table < GuiPadModelCount; ++table) {
            for (int pad = 0; pad < 8; ++pad) {
                const auto paths = guiPadPaths(GuiPadModel(table), pad, d);
                for (int role = 0; role < RoleCount; ++role) {
                    const QByteArray path = paths[size_t(role)].toUtf8();
                    // An empty path means the pad has nothing for that role. A path that already
                    // has a value is kept as first made, since several pads or roles can name the
                    // same property.
                    if (path.isEmpty() || exists(path))
                        continue;
                    if (role == Label)
                        map->createProperty(path, StateValue::makeString("label"), true);
                    else if (role == Color)
                        map->createProperty(path, StateValue::makeColor(QColor(Qt::red)), true);
                    else
                        flag(path);
                }
            }
        }
        // Paths count decks from one while `d` counts from zero, so d = 1 gives "/Engine/Deck2/".
        const QByteArray deck = "/Engine/Deck" + QByteArray::number(d + 1) + "/";
        // Some of these may already exist from the pad tables: "Track/DeleteLoopIn" is also what a
        // shifted manual-loop pad drives. The check leaves such a property as it is.
        for (const char* name :
             {"Track/LoopRegionCancel", "Track/LoopInState", "Track/DeleteLoopIn", "Track/Slicer/Active",
              "Track/Slicer/Fixed", "Play", "PlayState", "Track/TimeViewMode", "Sync", "UnSync"})
            if (!exists(deck + name))
                flag(deck + name);
        // Hold actions rather than plain switches, yet the tests read them through the same
        // two-state translator: held reads as true, idle as false.
        for (const char* name : {"Track/CueAction", "Track/SetCuePoint"})
            map->createProperty(deck + name, StateValue::makeActionHold("Idle", "Held", false), true);
        for (const char* name : {"Track/SongName", "Track/ArtistName", "Track/OriginalKey", "LoadToDeck"})
            map->createProperty(deck + name, StateValue::makeString(""), true);
        map->createProperty(deck + "Track/OriginalTempo",
                            StateValue::makeNormalizedFloat("%.2f", 0, 0, 0, 0, 0, 300, 0), true);
        map->createProperty(deck + "CurrentBPM",
                            StateValue::makeNormalizedFloat("%.2f", 0, 0, 0, 0, 0, 300, 0), true);
        map->createProperty(deck + "SpeedState",
                            StateValue::makeNormalizedFloat("%.1f", 0, 0, 0.5f, 0.5f, -100, 100, 0), true);
        for (const char* name : {"Track/ElapsedTime", "Track/RemainingTime"})
            map->createProperty(deck + name, StateValue::makeTime(), true);
        map->createProperty(
            deck + "SyncMode",
            StateValue::fromQStringListWithIndex(0, 0, {"Off", "TempoSync", "BeatOrBarSync"}, false), true);
        // Mixer, crossfader, analyser and application preference are shared by the decks, so they
        // are made once, along with the first deck. A map for zero decks therefore has none of
        // them.
        if (d == 0) {
            // The stored index 2 ("Tempo") deliberately differs from the default index 1 ("Beat").
            // Were they equal, the reset done by the model's construction could not be seen.
            map->createProperty(QByteArray("/Client/Preferences/Profile/Application/SyncMode"),
                                StateValue::fromQStringListWithIndex(2, 1, {"Bar", "Beat", "Tempo"}, false),
                                true);
            for (int channel = 1; channel <= 2; ++channel) {
                const QByteArray mixer = "/Engine/Mixer/Channel" + QByteArray::number(channel) + "/";
                // The default 80 lies inside the range and away from its ends, so a reset of the
                // fader can be told from a move to either limit.
                map->createProperty(mixer + "Volume/Level", StateValue::makeIntegerWithDefault(80, 0, 100),
                                    true);
                map->createProperty(mixer + "SweepFx/Value",
                                    StateValue::makeNormalizedFloat("%.2f", 0, 0, 0.5f, 0.5f, -1, 1, 0),
                                    true);
            }
            // The default 64 is the middle of 0 to 128, which the crossfader model sees as 0.5.
            map->createProperty(QByteArray("/Engine/Mixer/CrossfaderPosition"),
                                StateValue::makeIntegerWithDefault(64, 0, 128), true);
            const QByteArray analyzer = "/Client/Librarian/Analyzer/";
            flag(analyzer + "AnalysisIsRunning");
            flag(analyzer + "StopAnalysis");
            map->createProperty(analyzer + "OverallAnalysisProgress",
                                StateValue::makeNormalizedFloat("%.2f", 0, 0, 0, 0, 0, 1, 0), true);
            map->createProperty(analyzer + "TracksToAnalyze", StateValue::makeInteger(0, 1000), true);
            map->createProperty(analyzer + "AnalyzedTracksCount", StateValue::makeInteger(0, 1000), true);
        }
    }

    // Looking a path up makes an empty property of it.
    bool exists(const QByteArray& path) { return map->findProperty(path)->type() != State::NoValue; }
    // Makes a switch at `path`, off unless told otherwise. Its two-state type is what at() casts
    // to when no translator type is given.
    void flag(const QByteArray& path, bool on = false)
    {
        map->createProperty(path, StateValue::makeTwoState(on, false, "Off", "On", false), true);
    }
    // Finds the translator of a property, with `T` matching the property's type. The raw pointer
    // carries no ownership, so it should not be kept across a build(), which replaces the map.
    template <class T = TwoStateTranslator> T* at(const QString& path)
    {
        return translatorCast<T>(map->findProperty(path)).get();
    }
    // A deck-1 path under "/Engine/Deck1/".
    TwoStateTranslator* deck1(const char* relative)
    {
        return at(QStringLiteral("/Engine/Deck1/") + relative);
    }
    // Counts how often a deck-1 switch has gone on since it was made. A count catches a short
    // pulse that a look at the final state would miss. It keeps growing during a test, so later
    // checks compare against an earlier reading. A missing translator fails the test and gives -1
    // instead of crashing.
    int switchOns(const char* relative)
    {
        TwoStateTranslator* t = deck1(relative);
        EXPECT_NE(t, nullptr) << relative;
        return t ? t->stateTrueCount() : -1;
    }

    DeckModel* deck() const { return model->decks().at(0); }
    // Pad numbers run from 1 to 8, as in the property names. The pad belongs to the mode shown at
    // the time of the call, so the same number gives another object after a mode change.
    PadButtonModel* pad(int n) const { return deck()->padsControl()->pads().at(n - 1); }

    // Declared ahead of the model, so that on teardown the model is destroyed first and the map
    // after it.
    vey::refptr<TesselStateMap> map;
    std::unique_ptr<SolanoModel> model;
};

// Checks the starting state of a normal tree, then that the shared panels exist even when there
// are no decks and no properties for them.
TEST_F(Solano, TheTreeHasADeckPerConfiguredDeckAndTheSharedPanels)
{
    ASSERT_EQ(model->decks().size(), 2);
    for (DeckModel* d : model->decks()) {
        EXPECT_EQ(d->performancePadsMode(), Mode::Cue);
        EXPECT_EQ(d->performancePadsModeGroup(), 0);
        EXPECT_FALSE(d->shiftMode());
        EXPECT_EQ(d->padsControl(), d->padsControls().at(0));
        // One set of pads per mode, with the mode's number as its index. Seven modes share four
        // groups: cue stands alone and the other three groups hold two modes each.
        EXPECT_EQ(d->padsControls().size(), 7);
        EXPECT_EQ(d->performancePadsModeGroupNames(), (QStringList{"Cue", "Loop1", "Loop2", "Slicer"}));
    }
    EXPECT_EQ(model->toolbar()->mixerButton(), nullptr);
    EXPECT_EQ(model->toolbar()->crossfaderButton(), nullptr);

    // With no decks the fixture makes no mixer, analyser or preference properties either, so the
    // panels below must come up over an almost empty map.
    build(0);
    EXPECT_TRUE(model->decks().isEmpty());
    ASSERT_NE(model->mixerControl(), nullptr);
    QQmlListProperty<UpfaderModel> upfaders = model->mixerControl()->getUpfaders();
    // The list property holds plain function pointers, so it has to be passed to its own `count`
    // as the argument.
    EXPECT_EQ(upfaders.count(&upfaders), 2) << "the mixer keeps its two channels";
    for (QObject* panel :
         std::initializer_list<QObject*>{model->toolbar(), model->crossfaderControl(),
                                         model->libraryControl(), model->analyzer(), model->preferences()})
        EXPECT_NE(panel, nullptr);
}

// Clicking a group's button from elsewhere enters its first mode, and clicking again switches to
// the other one. The table is one continuous sequence, so a row depends on the rows before it.
TEST_F(Solano, ModeButtonsAlternateTheTwoModesOfTheirGroup)
{
    struct Case
    {
        int button;
        int mode;
        int group;
    };
    // From Cue: each row is one more click.
    const Case clicks[] = {
        {1, Mode::LoopRegion, 1}, {1, Mode::ManualLoop, 1}, {1, Mode::LoopRegion, 1},  {2, Mode::AutoLoop, 2},
        {2, Mode::LoopRoll, 2},   {3, Mode::Slicer, 3},     {3, Mode::SlicerFixed, 3}, {3, Mode::Slicer, 3},
        {7, Mode::Slicer, 7},     {0, Mode::Cue, 0},        {-1, Mode::Cue, -1},
    };
    // The expected number of signals is worked out from the table: the group goes 0, 1, 2, 3, 7,
    // 0, -1, which makes six changes over eleven clicks. Switching modes inside a group must not
    // signal.
    QSignalSpy groups(deck(), &DeckModel::performancePadsModeGroupChanged);
    int expectedGroupSignals = 0;
    int group = 0;
    for (const Case& c : clicks) {
        // Numbers without a group, such as 7 and -1, are still stored as the current group but
        // leave the mode alone: after 7 the deck stays on Slicer, after -1 on Cue.
        deck()->onPerformanceModeButtonClicked(c.button);
        expectedGroupSignals += c.group != group ? 1 : 0;
        group = c.group;
        EXPECT_EQ(deck()->performancePadsMode(), c.mode) << "button " << c.button;
        EXPECT_EQ(deck()->performancePadsModeGroup(), c.group);
        EXPECT_EQ(deck()->padsControl(), deck()->padsControls().at(c.mode));
    }
    EXPECT_EQ(groups.count(), expectedGroupSignals);

    // Cue again changes nothing and says nothing.
    QSignalSpy pads(deck(), &DeckModel::padsControlChanged);
    QSignalSpy modes(deck(), &DeckModel::performancePadsModeChanged);
    // The last row left the group at -1 with the mode already Cue. The click therefore concerns
    // the group alone, and that signal is not counted here.
    deck()->onPerformanceModeButtonClicked(0);
    EXPECT_EQ(pads.count() + modes.count(), 0);

    // The skin's own write of the number does not switch the pads.
    PadsControlModel* shown = deck()->padsControl();
    // The mode number changes and is announced, but the pads stay those of Cue. Changing the pads
    // takes a click on a mode button, so the two can differ after a direct write.
    deck()->setPerformancePadsMode(Mode::AutoLoop);
    EXPECT_EQ(modes.count(), 1);
    EXPECT_EQ(deck()->padsControl(), shown);
}

// Presses and releases one pad per row and watches the property behind it. A plain press switches
// it on and the release off again, while most shifted presses leave it on.
TEST_F(Solano, PadsDriveTheirModesPropertiesWithAndWithoutShift)
{
    struct Case
    {
        int button; // mode button clicked (twice for the group's second mode); -1 stays on Cue
        bool twice;
        bool shift;
        int pad;
        const char* property; // under "/Engine/Deck1/Track/"
        // Both counts are totals since the build, not increments. In a shifted row that writes
        // "on" at press and again at release the count stays 1, because the second write finds the
        // switch already on.
        int switchOnsAfterPress, switchOnsAfterRelease;
        bool onAfterRelease;
    };
    // Auto-loop pads are offset by three from their property numbers: pad 1 drives "SetAutoLoop4"
    // and pad 8 drives "SetAutoLoop11".
    const Case cases[] = {
        {-1, false, false, 1, "QuickCue1", 1, 1, false},
        {-1, false, true, 1, "DeleteQuickCue1", 1, 1, true}, // the release presses again
        {1, false, false, 3, "LoopRegionActivate3", 1, 1, false},
        {1, false, true, 3, "LoopRegionDelete3", 1, 1, true},
        {1, true, false, 5, "LoopIn", 1, 1, false},
        {1, true, true, 5, "DeleteLoopIn", 1, 1, true},
        {2, false, false, 1, "SetAutoLoop4", 1, 1, false},
        {2, false, false, 8, "SetAutoLoop11", 1, 1, false},
        {2, false, true, 8, "SetAutoLoopShift11", 1, 1, true},
        {2, true, false, 2, "Loop/QuickLoop2", 1, 1, false},
        {2, true, true, 2, "Loop/QuickLoop2", 1, 1, true}, // a shifted roll latches
        {3, false, false, 4, "Slicer/Slice4", 1, 1, false},
        {3, false, true, 4, "Slicer/Slice4", 0, 0, false}, // slicer pads have no shift action
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property + std::string(c.shift ? " shifted" : ""));
        // A fresh map and model per row puts the counts back to zero, the mode to Cue and shift to
        // off, so rows can be reordered or added freely.
        build(1);
        if (c.button >= 0) {
            deck()->onPerformanceModeButtonClicked(c.button);
            if (c.twice)
                deck()->onPerformanceModeButtonClicked(c.button);
        }
        // Shift is a toggle, so one click turns it on. It comes after the mode clicks and has to
        // reach the pads of the mode now shown.
        if (c.shift)
            deck()->onShiftButtonClicked();
        const QByteArray relative = QByteArray("Track/") + c.property;
        pad(c.pad)->onPressed();
        EXPECT_EQ(switchOns(relative), c.switchOnsAfterPress);
        pad(c.pad)->onReleased();
        EXPECT_EQ(switchOns(relative), c.switchOnsAfterRelease);
        EXPECT_EQ(deck1(relative)->state(), c.onAfterRelease);
    }
}

// Follows one deck through several mode changes, checking what each mode cleans up on its way out.
// The steps share state, so their order matters, and the click counts rely on where the previous
// step ended.
TEST_F(Solano, LeavingAModeEndsWhatItStarted)
{
    // A latched roll is released when the roll pads go.
    deck()->onPerformanceModeButtonClicked(2);
    deck()->onPerformanceModeButtonClicked(2);
    // Two clicks on button 2 have led from Cue through AutoLoop to LoopRoll. With shift on,
    // releasing the pad keeps the roll running, so ending it is left to the mode change.
    deck()->onShiftButtonClicked();
    pad(3)->onPressed();
    pad(3)->onReleased();
    ASSERT_TRUE(deck1("Track/Loop/QuickLoop3")->state());
    deck()->onPerformanceModeButtonClicked(0);
    EXPECT_FALSE(deck1("Track/Loop/QuickLoop3")->state());

    // Two shift clicks leave every pad of every mode unshifted.
    deck()->onShiftButtonClicked();
    // The first of the two shift clicks came before the roll, so shift mode has survived the
    // change back to Cue until this point.
    EXPECT_FALSE(deck()->shiftMode());
    for (PadsControlModel* pads : deck()->padsControls())
        for (PadButtonModel* p : pads->pads())
            EXPECT_FALSE(p->shiftMode());

    // Loop regions cancel the region in play.
    deck()->onPerformanceModeButtonClicked(1);
    deck()->onPerformanceModeButtonClicked(0);
    EXPECT_EQ(switchOns("Track/LoopRegionCancel"), 1);

    // Manual loops drop an open loop-in, and only then.
    deck()->onPerformanceModeButtonClicked(1);
    // From Cue, the first click enters LoopRegion and the second ManualLoop.
    deck()->onPerformanceModeButtonClicked(1);
    ASSERT_EQ(deck()->performancePadsMode(), Mode::ManualLoop);
    // Manual-loop pads carry fixed titles; a title taken from the fixture's label properties would
    // read "label".
    EXPECT_EQ(pad(1)->title(), QStringLiteral("HALVE"));
    EXPECT_EQ(pad(8)->title(), QStringLiteral("RE-LOOP"));
    deck()->onPerformanceModeButtonClicked(0);
    // "Track/LoopInState" is still off, so there is no open loop-in to drop and leaving the mode
    // must not send the delete command.
    EXPECT_EQ(switchOns("Track/DeleteLoopIn"), 0);
    deck()->onPerformanceModeButtonClicked(1);
    deck()->onPerformanceModeButtonClicked(1);
    // Stands in for the engine reporting an open loop-in. The same way out of the mode now sends
    // the delete command once.
    deck1("Track/LoopInState")->toggle(true);
    deck()->onPerformanceModeButtonClicked(0);
    EXPECT_EQ(switchOns("Track/DeleteLoopIn"), 1);

    // The two slicer modes are two objects: switching between them passes through off.
    deck()->onPerformanceModeButtonClicked(3);
    EXPECT_TRUE(deck1("Track/Slicer/Active")->state());
    EXPECT_FALSE(deck1("Track/Slicer/Fixed")->state());
    deck()->onPerformanceModeButtonClicked(3);
    // The first slicer mode switched it on once. Reaching 2 proves it went off and on again in
    // between, which the state alone would not show, as it is true before and after.
    EXPECT_EQ(switchOns("Track/Slicer/Active"), 2);
    EXPECT_TRUE(deck1("Track/Slicer/Active")->state());
    EXPECT_TRUE(deck1("Track/Slicer/Fixed")->state());
    deck()->onPerformanceModeButtonClicked(0);
    EXPECT_FALSE(deck1("Track/Slicer/Active")->state());
}

// Properties feed the pad's title, lit state and colour bar, and the signals must follow. The
// second half repeats the look at a cue pad with nearly all of its properties absent.
TEST_F(Solano, PadsShowTheirProperties)
{
    PadButtonModel* cue = pad(2);
    EXPECT_EQ(cue->title(), QStringLiteral("label"));
    EXPECT_TRUE(cue->barVisible());
    EXPECT_EQ(cue->barColor(), QColor(Qt::red));
    QSignalSpy titles(cue, &PadButtonModel::titleChanged);
    QSignalSpy states(cue, &PadButtonModel::stateChanged);
    QSignalSpy bars(cue, &PadButtonModel::barVisibleChanged);
    // Written on the pad's own thread, so the new title and its signal are there at once, without
    // running the event loop.
    at<StringTranslator>("/Engine/Deck1/Track/QuickCue2Name")->setString(QStringLiteral("Drop"));
    EXPECT_EQ(cue->title(), QStringLiteral("Drop"));
    EXPECT_EQ(titles.count(), 1);
    deck1("Track/QuickCue2Exists")->toggle(true);
    EXPECT_TRUE(cue->state());
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(bars.count(), 1) << "every state change announces the bar too";

    // A cue pad without its colour property has no bar but still cues.
    map = statetreetest::makeMap();
    guitest::setText(map.get(), "/Configuration/NumberOfDecks", QStringLiteral("1"));
    // The pad's action is the one pad property in this map, with no name, colour or "exists" flag
    // beside it. Those must read as empty values and must not stop the press from working.
    flag("/Engine/Deck1/Track/QuickCue1");
    model = std::make_unique<SolanoModel>(map);
    EXPECT_FALSE(pad(1)->barVisible());
    EXPECT_FALSE(pad(1)->barColor().isValid());
    EXPECT_TRUE(pad(1)->title().isEmpty());
    pad(1)->onPressed();
    EXPECT_TRUE(deck1("Track/QuickCue1")->state());
}

// Engine properties can change on other threads, whereas the model's objects belong to the thread
// that made them. The pad has to take such a write over to its own thread before announcing it.
TEST_F(Solano, AWriteFromAnotherThreadReachesThePadOnItsOwnThread)
{
    PadButtonModel* cue = pad(4);
    QThread* seenOn = nullptr;
    // Passing the pad as context ties the handler to the pad's thread and ends the connection when
    // the pad is destroyed.
    QObject::connect(cue, &PadButtonModel::titleChanged, cue, [&] { seenOn = QThread::currentThread(); });
    QSignalSpy titles(cue, &PadButtonModel::titleChanged);
    std::thread writer([this] {
        at<StringTranslator>(QStringLiteral("/Engine/Deck1/Track/QuickCue4Name"))->setString("Break");
    });
    writer.join();
    // The join guarantees that the write has been made, not that the pad has heard of it. Waiting
    // this way processes events meanwhile, which lets a delivery posted to this thread arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles.count() > 0; }, 5000));
    EXPECT_EQ(seenOn, cue->thread());
    EXPECT_EQ(cue->title(), QStringLiteral("Break"));
}

// The play button reads one property and writes another: "PlayState" lights it, while a click
// toggles "Play". The cue button is a hold button whose target depends on the keyboard modifiers.
TEST_F(Solano, TransportButtonsFollowTheirProperties)
{
    TransportControlsModel* transport = deck()->transportControls();
    ButtonModel* play = transport->play();
    deck1("PlayState")->toggle(true);
    EXPECT_EQ(play->state(), ButtonModel::On);
    play->onToggled();
    EXPECT_TRUE(deck1("Play")->state()) << "the play button toggles the command";
    // Whether "Play" can be edited decides the Disabled state, which takes precedence over the lit
    // state: "PlayState" is still on here.
    deck1("Play")->setEditable(false);
    EXPECT_EQ(play->state(), ButtonModel::Disabled);
    play->onToggled();
    EXPECT_FALSE(deck1("Play")->state()) << "a disabled button still forwards the toggle";

    struct Hold
    {
        int modifier;
        const char* driven; // null: nothing
    };
    // Modifiers are matched exactly, not by testing a bit: none drives the cue action, Shift alone
    // sets the cue point, and Shift together with another modifier does nothing.
    const Hold holds[] = {
        {0, "Track/CueAction"},
        {TransportControlsModel::ShiftModifier, "Track/SetCuePoint"},
        {TransportControlsModel::ShiftModifier | 0x04000000, nullptr}, // Shift with Control
        {0x04000000, nullptr},
    };
    ButtonModel* cue = transport->cue();
    for (const Hold& h : holds) {
        SCOPED_TRACE(h.modifier);
        // Earlier rows have already added to these totals, so each row compares with its own
        // starting values. Both properties are checked every time, to catch a hold that drives the
        // wrong one as well.
        const int cues = switchOns("Track/CueAction");
        const int points = switchOns("Track/SetCuePoint");
        cue->onHoldStartedOrStopped(true, h.modifier);
        const bool cueDriven = h.driven && QByteArray(h.driven) == "Track/CueAction";
        const bool pointDriven = h.driven && QByteArray(h.driven) == "Track/SetCuePoint";
        EXPECT_EQ(switchOns("Track/CueAction"), cues + (cueDriven ? 1 : 0));
        EXPECT_EQ(switchOns("Track/SetCuePoint"), points + (pointDriven ? 1 : 0));
        if (h.driven) {
            EXPECT_TRUE(deck1(h.driven)->state());
        }
        // The hold ends with the same modifier it began with, so the stop reaches the property
        // that the start switched on.
        cue->onHoldStartedOrStopped(false, h.modifier);
        if (h.driven) {
            EXPECT_FALSE(deck1(h.driven)->state());
        }
    }
    // The cue button's own toggle only flips what it shows.
    const ButtonModel::State before = cue->state();
    cue->onToggled();
    EXPECT_NE(cue->state(), before);
    // The single count comes from the first row of the table; the toggle has added none.
    EXPECT_EQ(switchOns("Track/CueAction"), 1);
}

// A play button does not read its properties when it is made. Whatever they held before, it shows
// Off until one of them changes.
TEST_F(Solano, ThePlayButtonShowsOffUntilItsPropertiesFirstChange)
{
    // Leaves out the properties so that "PlayState" can be switched on before the model under test
    // exists. The model made here is replaced below.
    build(1, false);
    createDeck(0);
    deck1("PlayState")->toggle(true);
    model = std::make_unique<SolanoModel>(map);
    EXPECT_EQ(deck()->transportControls()->play()->state(), ButtonModel::Off);
    // A change of "Play" makes the button look at its properties again, and it then finds the
    // "PlayState" that was on all along.
    deck1("Play")->toggle(true);
    EXPECT_EQ(deck()->transportControls()->play()->state(), ButtonModel::On);
}

// Numbers are turned into text with a different rounding for each field, and the time display
// switches between two properties.
TEST_F(Solano, TrackInformationTexts)
{
    TrackInfoModel* info = deck()->trackInfo();
    struct Case
    {
        const char* property;
        float value;
        QString (TrackInfoModel::*read)() const;
        const char* text;
    };
    // Speed rounds down, so 3.7 gives "3%" and -0.5 gives "-1%", not 0. The current tempo is cut
    // to two decimals, so 127.999 stays "127.99" instead of becoming 128.00. The original tempo
    // rounds to the nearest whole number, with 127.5 going up to "128".
    const Case cases[] = {
        {"SpeedState", 3.7f, &TrackInfoModel::currentSpeed, "3%"},
        {"SpeedState", -0.5f, &TrackInfoModel::currentSpeed, "-1%"},
        {"CurrentBPM", 127.999f, &TrackInfoModel::currentTempo, "127.99"},
        {"CurrentBPM", 90.0f, &TrackInfoModel::currentTempo, "90.00"},
        {"Track/OriginalTempo", 127.5f, &TrackInfoModel::originalTempo, "128"},
        {"Track/OriginalTempo", 127.4f, &TrackInfoModel::originalTempo, "127"},
    };
    for (const Case& c : cases) {
        at<NormalizedFloatTranslator>(QStringLiteral("/Engine/Deck1/") + c.property)
            ->setUnnormalized(c.value);
        EXPECT_EQ((info->*c.read)(), QString::fromLatin1(c.text)) << c.property << " " << c.value;
    }
    at<StringTranslator>(QStringLiteral("/Engine/Deck1/Track/SongName"))->setString(QStringLiteral("Song"));
    EXPECT_EQ(info->songName(), QStringLiteral("Song"));

    // The remaining time shows until the user asks for the elapsed one.
    EXPECT_FALSE(deck1("Track/TimeViewMode")->state());
    at<TimeTranslator>(QStringLiteral("/Engine/Deck1/Track/RemainingTime"))->setTime(0, 3, 5, 0);
    at<TimeTranslator>(QStringLiteral("/Engine/Deck1/Track/ElapsedTime"))->setTime(0, 1, 2, 0);
    // The two times differ, so comparing texts is enough to tell which one is shown, and the test
    // need not know the exact format.
    const QString remaining = info->currentTime();
    EXPECT_FALSE(remaining.isEmpty());
    info->onCurrentTimeClicked();
    EXPECT_TRUE(deck1("Track/TimeViewMode")->state());
    EXPECT_NE(info->currentTime(), remaining);
    info->onCurrentTimeClicked();
    EXPECT_EQ(info->currentTime(), remaining);
}

// What the indicator shows depends on the deck's sync mode together with the application's
// preferred one, and a click acts on what is shown.
TEST_F(Solano, TheSyncIndicatorAndClickFollowBothSyncModes)
{
    TrackInfoModel* info = deck()->trackInfo();
    auto* application =
        at<StringListTranslator>(QStringLiteral("/Client/Preferences/Profile/Application/SyncMode"));
    auto* deckMode = at<StringListTranslator>(QStringLiteral("/Engine/Deck1/SyncMode"));
    struct Case
    {
        int a, d;
        bool on, flashing;
        int syncs, unsyncs; // switch-ons of "Sync" and "UnSync" by one click
    };
    // The indicator is on whenever the deck mode is not "Off". It flashes for a deck in
    // "TempoSync" while the application asks for "Bar", and a click then requests sync again. When
    // on and steady, a click releases sync; when off, it requests it.
    const Case cases[] = {
        {0, 1, true, true, 1, 0},  {1, 2, true, false, 0, 1},  {1, 0, false, false, 1, 0},
        {2, 1, true, false, 0, 1}, {2, 0, false, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "application " << c.a << " deck " << c.d);
        application->setCurrentIndex(c.a);
        // A change of the application mode alone changes nothing shown.
        deckMode->setCurrentIndex(c.d == 0 ? 1 : 0);
        // Setting another index first makes this a real change in every row, even if the deck was
        // already at `c.d`. The indicator is refreshed by the deck's mode, so it picks up the new
        // application mode here.
        deckMode->setCurrentIndex(c.d);
        EXPECT_EQ(info->isSyncOn(), c.on);
        EXPECT_EQ(info->isSyncFlashing(), c.flashing);
        // Rows one and three both expect a new switch-on of "Sync", so a click must not leave the
        // property on. The counts are compared with those taken just before the click.
        const int syncs = switchOns("Sync");
        const int unsyncs = switchOns("UnSync");
        info->onSyncClicked();
        EXPECT_EQ(switchOns("Sync") - syncs, c.syncs);
        EXPECT_EQ(switchOns("UnSync") - unsyncs, c.unsyncs);
    }
}

// Text of two or more characters starts a delay that the next key restarts; shorter text hides the
// results without waiting.
TEST_F(Solano, SearchResultsShowAfterThePauseThatEndsTyping)
{
    LibraryControlModel* library = model->libraryControl();
    QSignalSpy results(library, &LibraryControlModel::isShowingSearchResultsChanged);
    QElapsedTimer sinceLastKey;
    library->onSearchFieldFocusChanged(true);
    library->onSearchTextChanged(QStringLiteral("a"));
    library->onSearchTextChanged(QStringLiteral("ab"));
    library->onSearchTextChanged(QStringLiteral("abc"));
    // Started after the last key, so the time measured can be slightly shorter than the real
    // delay. Together with a timer that may fire a little early, this is why the check below
    // allows 5 ms.
    sinceLastKey.start();
    results.clear(); // "a" hid the (absent) results at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.count() > 0; }, 5000));
    EXPECT_GE(sinceLastKey.elapsed(), LibraryControlModel::SearchDelayMs - 5);
    // Three quick keys give one signal, which shows that the delays started by the earlier keys
    // did not run out separately.
    ASSERT_EQ(results.count(), 1);
    EXPECT_TRUE(results.at(0).at(0).toBool());
    EXPECT_TRUE(library->isShowingSearchResults());
    EXPECT_FALSE(library->isSearchPending());

    // Back to one character hides them at once.
    library->onSearchTextChanged(QStringLiteral("ab"));
    // The two-character text had just begun a new delay. Dropping to one character must cancel it
    // as well, or the results would reappear later.
    library->onSearchTextChanged(QStringLiteral("a"));
    EXPECT_FALSE(library->isShowingSearchResults());
    EXPECT_FALSE(library->isSearchPending());

    // Leaving an empty field shows the results list.
    library->onSearchTextChanged(QString());
    QSignalSpy searching(library, &LibraryControlModel::isSearchingChanged);
    // Cleared after the text is emptied, so the signals counted next come from the loss of focus
    // alone. The field had gained focus at the start, which makes this a real change of the
    // searching state.
    results.clear();
    library->onSearchFieldFocusChanged(false);
    ASSERT_EQ(searching.count(), 1);
    EXPECT_FALSE(searching.at(0).at(0).toBool());
    ASSERT_EQ(results.count(), 1);
    EXPECT_TRUE(results.at(0).at(0).toBool());
}

// Deck indexes for loading count from one. With two decks, 0 and 3 lie just outside the list on
// either side, and a request for them is dropped without a signal.
TEST_F(Solano, TracksLoadOnlyToDecksOfTheLoadList)
{
    LibraryControlModel* library = model->libraryControl();
    QSignalSpy loaded(library, &LibraryControlModel::trackLoaded);
    for (int index : {0, 3}) {
        library->setDeckIndex(index);
        library->onTrackLoadRequested(QStringLiteral("/media/usb1/a.mp3"));
    }
    EXPECT_EQ(loaded.count(), 0);
    library->setDeckIndex(2);
    library->onTrackLoadRequested(QStringLiteral("/media/usb1/a.mp3"));
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.at(0).at(0).toInt(), 2);
    // The path is written to the chosen deck's property, and the other deck's stays empty.
    EXPECT_EQ(at<StringTranslator>(QStringLiteral("/Engine/Deck2/LoadToDeck"))->string(),
              QStringLiteral("/media/usb1/a.mp3"));
    EXPECT_TRUE(at<StringTranslator>(QStringLiteral("/Engine/Deck1/LoadToDeck"))->string().isEmpty());
}

// The stored preference goes back to its default once, at construction. After that a selection by
// the user must hold.
TEST_F(Solano, TheSyncPreferenceIsResetOnceAndThenFollowsSelections)
{
    auto* syncMode =
        at<StringListTranslator>(QStringLiteral("/Client/Preferences/Profile/Application/SyncMode"));
    // The fixture stored "Tempo"; the model's construction went back to the default "Beat".
    EXPECT_EQ(syncMode->currentIndex(), 1);
    PreferencesModel* preferences = model->preferences();
    EXPECT_EQ(preferences->syncModes(), (QStringList{"Bar", "Beat", "Tempo"}));
    QSignalSpy changes(preferences, &PreferencesModel::syncModeChanged);
    preferences->selectSyncMode(2);
    EXPECT_EQ(syncMode->currentIndex(), 2) << "a selection stays selected";
    EXPECT_EQ(preferences->syncMode(), QStringLiteral("Tempo"));
    // At least one signal, because the exact number per selection is left open. For that reason
    // the silence check further down compares with a count taken just before it.
    ASSERT_GE(changes.count(), 1);
    // The list has indexes 0 to 2, so 3 is out of range and leaves the selection at "Tempo".
    preferences->selectSyncMode(3);
    EXPECT_EQ(syncMode->currentIndex(), 2);
    const int before = changes.count();
    // Selecting the text that is already current must not signal, which also keeps a view that
    // writes back what it has just read from causing a loop.
    preferences->setSyncMode(QStringLiteral("Tempo"));
    EXPECT_EQ(changes.count(), before);
}

// Controls work with values from 0 to 1, while the properties keep their own ranges. Writing an
// unchanged value must stay silent.
TEST_F(Solano, MixerAndCrossfaderWriteOnlyChanges)
{
    MixerControlModel* mixer = model->mixerControl();
    QQmlListProperty<UpfaderModel> upfaders = mixer->getUpfaders();
    UpfaderModel* fader = upfaders.at(&upfaders, 0);
    auto* level = at<IntegerTranslator>(QStringLiteral("/Engine/Mixer/Channel1/Volume/Level"));
    QSignalSpy faderChanges(fader, &UpfaderModel::valueChanged);
    fader->setValue(fader->getValue());
    EXPECT_EQ(faderChanges.count(), 0);
    // A quarter of the range 0 to 100 is 25. The reset then returns to the property's default of
    // 80, not to an end of the range.
    fader->setValue(0.25f);
    EXPECT_EQ(level->getUnnormalized(), 25);
    fader->reset();
    EXPECT_EQ(level->getUnnormalized(), 80);

    QQmlListProperty<FilterControlModel> filters = mixer->getFilters();
    // Index 1 is the second channel. Its property runs from -1 to 1, so the default 0.5 seen by
    // the model is the neutral middle, 0.
    FilterControlModel* filter = filters.at(&filters, 1);
    filter->setValue(0.9f);
    EXPECT_FLOAT_EQ(filter->getValue(), 0.9f);
    filter->reset();
    EXPECT_FLOAT_EQ(filter->getValue(), 0.5f);

    CrossfaderControlModel* crossfader = model->crossfaderControl();
    QSignalSpy crossChanges(crossfader, &CrossfaderControlModel::valueChanged);
    crossfader->reset();
    EXPECT_EQ(crossChanges.count(), 0) << "already at its default";
    // The top of the model's range maps to the top of the property's: 1.0 times 128 gives 128.
    crossfader->setValue(1.0f);
    EXPECT_EQ(at<IntegerTranslator>(QStringLiteral("/Engine/Mixer/CrossfaderPosition"))->getUnnormalized(),
              128);

    QSignalSpy shown(mixer, &MixerControlModel::visibleChanged);
    // The mixer starts hidden, so this call changes nothing and sends no signal. The two toggles
    // then account for the two signals, first true and then false.
    mixer->setVisible(false);
    mixer->toggleVisible();
    mixer->toggleVisible();
    ASSERT_EQ(shown.count(), 2);
    EXPECT_TRUE(shown.at(0).at(0).toBool());
    EXPECT_FALSE(shown.at(1).at(0).toBool());

    // An Integer range without width reads 0.
    map->createProperty(QByteArray("/Engine/Mixer/Channel1/Volume/Level"), StateValue::makeInteger(5, 5),
                        true);
    build(0, false);
    // Lowest and highest value are both 5, so scaling to 0..1 would divide zero by zero. The fader
    // must give a plain 0 instead.
    map->createProperty(QByteArray("/Engine/Mixer/Channel1/Volume/Level"), StateValue::makeInteger(5, 5),
                        true);
    model = std::make_unique<SolanoModel>(map);
    // The earlier list belonged to the mixer of a model that is gone, so it is fetched again from
    // the new one.
    upfaders = model->mixerControl()->getUpfaders();
    EXPECT_EQ(upfaders.at(&upfaders, 0)->getValue(), 0.0f);
}

// Progress figures come in through the analyser's properties, and the button sends a stop request
// through a separate one.
TEST_F(Solano, TheAnalyserShowsCountsAndStops)
{
    AnalyzerModel* analyzer = model->analyzer();
    at<IntegerTranslator>(QStringLiteral("/Client/Librarian/Analyzer/TracksToAnalyze"))->setUnnormalized(40);
    at<IntegerTranslator>(QStringLiteral("/Client/Librarian/Analyzer/AnalyzedTracksCount"))
        ->setUnnormalized(10);
    at(QStringLiteral("/Client/Librarian/Analyzer/AnalysisIsRunning"))->toggle(true);
    EXPECT_TRUE(analyzer->isRunning());
    EXPECT_EQ(analyzer->tracksToAnalyze(), 40);
    EXPECT_EQ(analyzer->analyzedTracksCount(), 10);
    // Analysis is running at this point, so the toggle means stop.
    analyzer->onToggled();
    EXPECT_TRUE(at(QStringLiteral("/Client/Librarian/Analyzer/StopAnalysis"))->state());
}

// Loads a small QML object to check the names, enums and change signals that a skin relies on,
// which the C++ tests above do not cover.
TEST_F(Solano, TheSkinReachesTheTreeThroughItsModule)
{
    QQmlEngine engine;
    // The engine is a local of the test and the model belongs to the fixture, so the engine and
    // its bindings are gone before the model is destroyed.
    engine.rootContext()->setContextProperty(QStringLiteral("SolanoModel"), model.get());
    QQmlComponent component(&engine);
    // The properties are bindings, not copies. `title` has to be worked out again when the deck
    // swaps its pads, and that works only if the model sends its change signals.
    component.setData("import QtQuick 2.12\nimport Solano 1.0\n"
                      "QtObject {\n"
                      "  property var deck: SolanoModel.deckList[0]\n"
                      "  property string title: deck.padsControl.padButtonList[7].title\n"
                      "  property int mode: deck.performancePadsMode\n"
                      "  property int loopRoll: DeckModel.LoopRoll\n"
                      "  property int on: ButtonState.On\n"
                      "  function press() { deck.onPerformanceModeButtonClicked(1); "
                      "deck.onPerformanceModeButtonClicked(1) }\n"
                      "}",
                      QUrl(QStringLiteral("solano.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("title").toString(), QStringLiteral("label"));
    EXPECT_EQ(object->property("loopRoll").toInt(), 4);
    EXPECT_EQ(object->property("on").toInt(), 1);
    // Calls the function by name, as a skin's click handler would. Two clicks on button 1 lead to
    // ManualLoop, and the eighth pad's title changes from "label" to its fixed text.
    QMetaObject::invokeMethod(object.get(), "press");
    EXPECT_EQ(object->property("mode").toInt(), int(Mode::ManualLoop));
    EXPECT_EQ(object->property("title").toString(), QStringLiteral("RE-LOOP"));

    QQmlComponent button(&engine);
    // `ButtonState` is there for its enum values. Trying to make one must fail with the registered
    // message and give no object.
    button.setData("import Solano 1.0\nButtonState {}", QUrl(QStringLiteral("button.qml")));
    std::unique_ptr<QObject> made(button.create());
    EXPECT_FALSE(made);
    EXPECT_TRUE(button.errorString().contains(QStringLiteral("Not creatable")));
}

} // namespace

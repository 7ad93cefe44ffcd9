// Each deck's panel as a DJ uses it by touch: the tempo fader with its percent, key lock, the
// hot-cue pads, the auto loop, the analysis state and the track's tempo and time.

#include "gui/tests/SkinTestSupport.h"

#include "translators/ColorTranslator.h"
#include "translators/DeltaActionTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TimeTranslator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using skintest::SkinHarness;

// The deck's properties with the kinds and defaults the engine gives them.
class DeckPanel : public ::testing::Test
{
protected:
    // Runs before every test and only fills the map; the skin is not loaded here. That leaves a
    // test free to add a deck or set a track first and then call load().
    void SetUp() override
    {
        for (int deck = 1; deck <= 2; ++deck) {
            add(deck, "Track/SongLoaded", StateValue::makeTwoStateValue("No Song", "Song Loaded", false));
            // The fader's position, held as 0 to 1 with 0.5 as the middle, where both decks start.
            add(deck, "Speed",
                StateValue::makeNormalizedFloat("%.1f %%", 0, 0, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f));
            // The value is stored as 0 to 1 over a range of -100 to 100, so the default 0.5 stands
            // for an offset of 0 percent.
            add(deck, "SpeedState",
                StateValue::makeNormalizedFloat("%+.2f%", 0, 0, 0.5f, 0.5f, -100.0f, 100.0f, 0.01f));
            add(deck, "SpeedRange",
                StateValue::fromQStringListWithIndex(1, 1, {"4", "8", "10", "20", "50", "100"}, false));
            // Stored as a fraction of 500: the default 0.24 is 120 BPM, and the 0.25 a later test
            // sets is 125.
            add(deck, "CurrentBPM",
                StateValue::makeNormalizedFloat("%.1f", 0, 0, 0.24f, 0.24f, 0.0f, 500.0f, 0.0f));
            // Unlike the other two-state properties here, key lock starts on, and the key lock
            // test counts on that for both decks.
            add(deck, "Track/KeyLock", StateValue::makeTwoStateValueOn("Off", "On"));
            add(deck, "Track/ElapsedTime", StateValue::makeTime());
            add(deck, "Track/RemainingTime", StateValue::makeTime());
            // The order of these entries matters: tests select a state by its index, for example 2
            // for "Analyzed", 4 for "Analysis Failed" and 6 for "No Beat Found".
            add(deck, "Track/AnalysisState",
                StateValue::fromQStringListWithIndex(
                    0, 0,
                    {"No Track", "Analyzing", "Analyzed", "No Analyzer", "Analysis Failed", "Not Analyzed",
                     "No Beat Found"},
                    false));
            for (int cue = 1; cue <= 8; ++cue) {
                const QByteArray n = QByteArray::number(cue);
                // A hold action stays on as long as the pad is pressed, while deleting is a
                // one-shot trigger. The tests therefore read this one with isOn and count toggles
                // for the other.
                add(deck, "Track/QuickCue" + n, StateValue::makeActionHold("Idle", "Trigger", false));
                add(deck, "Track/DeleteQuickCue" + n, StateValue::makeActionTriggerValue("Idle", "Delete"));
                add(deck, "Track/QuickCue" + n + "Exists",
                    StateValue::makeTwoStateValue("Empty", "Exists", false));
                add(deck, "Track/QuickCue" + n + "Color", StateValue::makeColor(QColor(0, 0, 0, 0)));
            }
            // Index 7, counted from zero, is "4", which is the loop length the panels show before
            // anything is changed.
            add(deck, "Track/AutoLoopIndex",
                StateValue::fromQStringListWithIndex(
                    7, 7, {"1/32", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16", "32", "64"},
                    false));
            // The request and the result are separate properties: a tap fires this trigger, while
            // the lit button follows AutoLoopEnableState, which the test sets itself.
            add(deck, "Track/AutoLoopEnable", StateValue::makeActionTriggerValue("", ""));
            add(deck, "Track/AutoLoopEnableState",
                StateValue::makeTwoStateValue("Disabled", "Enabled", false));
            add(deck, "Track/LoopHalveDouble", StateValue::makeDeltaAction());
        }
    }

    // The name is relative to the deck: deck 1 with "Speed" becomes /Engine/Deck1/Speed. It must
    // match what path() builds, since the tests look the property up again that way.
    void add(int deck, const QByteArray& name, const State& value)
    {
        skin.map->createProperty("/Engine/Deck" + QByteArray::number(deck) + "/" + name, value, true);
    }
    QString path(int deck, const char* name) const
    {
        return QStringLiteral("/Engine/Deck%1/%2").arg(deck).arg(QLatin1String(name));
    }
    // T has to fit the kind of value the property was created with in SetUp. Callers use the
    // result without a null check, so the property must already have been added.
    template <class T> vey::refptr<T> translator(int deck, const char* name) const
    {
        return translatorCast<T>(skin.map->findProperty(path(deck, name)));
    }
    // Reads the text the item has at this moment, so it is called again after each change. The
    // item is used unchecked, so the skin must be loaded and the name must exist.
    QString shown(const QString& name) const { return skin.item(name)->property("text").toString(); }
    bool enabled(const QString& name) const { return skin.item(name)->isEnabled(); }
    // The screen as a DJ has it once a source is chosen: the source menu, which opens at start
    // while there is not exactly one drive, is closed.
    void load()
    {
        skin.load();
        skin.setOn(QStringLiteral("/GUI/SelectDatabaseSource"), false);
    }
    // Only raises the flag that a track is loaded; tempo, time and analysis keep their values.
    // Tests call it before load() as well as after it, and the panel has to cope with both.
    void loadTrack(int deck) { skin.setOn(path(deck, "Track/SongLoaded"), true); }
    // A finger put on the item and moved by dy.
    void drag(const QString& name, int dy)
    {
        // The start point is taken once, before the press, so the path of the finger does not
        // shift if the item moves under it.
        const QPoint from = skin.centre(name);
        QTest::touchEvent(skin.gui.get(), skin.touch).press(0, from, skin.gui.get());
        // The finger travels in quarters, each measured from the start so that rounding does not
        // add up: a dy of 50 gives 12, 25, 37 and 50. The last move lands exactly where the finger
        // is released.
        for (int step = 1; step <= 4; ++step)
            QTest::touchEvent(skin.gui.get(), skin.touch)
                .move(0, from + QPoint(0, dy * step / 4), skin.gui.get());
        QTest::touchEvent(skin.gui.get(), skin.touch).release(0, from + QPoint(0, dy), skin.gui.get());
    }

    // GoogleTest builds a new fixture for each test, so values set in one test do not reach the
    // next.
    SkinHarness skin;
};

// What a DJ touches on a deck, by name.
const char* const Controls[] = {"playButton", "cueButton",  "syncButton",     "keyLockButton", "tempoSlider",
                                "loopHalve",  "loopDouble", "autoLoopButton", "quickCueDelete"};

TEST_F(DeckPanel, WithoutATrackEveryDeckControlIsThereAndOffAndNothingShowsATempoOrTime)
{
    load();
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
    for (int deck = 1; deck <= 2; ++deck) {
        SCOPED_TRACE(deck);
        const QString n = QString::number(deck);
        EXPECT_EQ(shown("bpm" + n), "--");
        EXPECT_EQ(shown("time" + n), "--:--");
        EXPECT_EQ(shown("analysisState" + n), "");
        // The loop length is a setting of the deck and not of a track, so it shows its default
        // even while the loop buttons are disabled.
        EXPECT_EQ(shown("loopLength" + n), "4");
        EXPECT_EQ(shown("tempoValue" + n), "0.00%");
        for (const QString& name : {"keyLockButton" + n, "tempoSlider" + n, "loopHalve" + n, "loopDouble" + n,
                                    "autoLoopButton" + n, "quickCueDelete" + n, "quickCue" + n + "_1"})
            EXPECT_FALSE(enabled(name)) << name.toStdString();
    }
    // A tap on a disabled pad presses nothing.
    QSignalSpy pressed(skin.flag(path(1, "Track/QuickCue1")).get(), &TwoStateTranslator::toggled);
    skin.tap(QStringLiteral("quickCue1_1"));
    EXPECT_EQ(pressed.count(), 0);
}

TEST_F(DeckPanel, AControlWhoseEnginePartIsMissingShowsDisabled)
{
    // A deck with a track whose tempo, loop and hot-cue properties the engine has not made.
    add(3, "Track/SongLoaded", StateValue::makeTwoStateValue("No Song", "Song Loaded", false));
    // With a track loaded, a missing track cannot be the reason that the controls below are
    // disabled.
    skin.setOn(QStringLiteral("/Engine/Deck3/Track/SongLoaded"), true);
    load();
    // Deck 3 takes deck 1's place among the active decks, which gives it a panel whose items can
    // be looked up. This happens after load(), so the skin has to build that panel while running.
    translatorCast<StringListTranslator>(skin.map->findProperty(QStringLiteral("/GUI/Decks/ActiveDecks")))
        ->setEntries({QStringLiteral("3"), QStringLiteral("2")});
    ASSERT_NE(skin.item(QStringLiteral("deck3")), nullptr);
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
    // Binding to properties that do not exist must not leave warnings either; these are collected
    // apart from the load errors checked above.
    EXPECT_EQ(skin.text(QStringLiteral("/GUI/QmlWarnings")), QString());
    for (const char* name :
         {"keyLockButton3", "tempoSlider3", "loopHalve3", "autoLoopButton3", "quickCue3_1"})
        EXPECT_FALSE(enabled(QString::fromLatin1(name))) << name;
    // With no loop property there is no length to show, in contrast to the "4" of a deck that has
    // one.
    EXPECT_EQ(shown("loopLength3"), "--");
    EXPECT_EQ(shown("analysisState3"), "");
}

TEST_F(DeckPanel, TheTempoFaderFollowsAFingerAndShowsItsPercent)
{
    loadTrack(1);
    load();
    const vey::refptr<NormalizedFloatTranslator> speed = translator<NormalizedFloatTranslator>(1, "Speed");
    QQuickItem* slider = skin.item(QStringLiteral("tempoSlider1"));
    ASSERT_TRUE(enabled(QStringLiteral("tempoSlider1")));
    EXPECT_FLOAT_EQ(slider->property("value").toFloat(), 0.5f);

    // A finger moved down by a quarter of the fader's travel: the fader a quarter further.
    const double travel = slider->property("travel").toDouble();
    // Moving down raises the value, from 0.5 to about 0.75. The cast drops a fraction of a pixel,
    // which is why the check below allows a tolerance.
    drag(QStringLiteral("tempoSlider1"), int(travel / 4));
    EXPECT_NEAR(speed->value(), 0.75, 0.01);
    EXPECT_NEAR(slider->property("value").toDouble(), speed->value(), 1e-6)
        << "the fader shows the engine's value";
    EXPECT_FLOAT_EQ(translator<NormalizedFloatTranslator>(2, "Speed")->value(), 0.5f) << "deck 2 stays";

    // The percent is the engine's offset, also when sync sets the tempo.
    const vey::refptr<NormalizedFloatTranslator> offset =
        translator<NormalizedFloatTranslator>(1, "SpeedState");
    for (const auto& [percent, text] : {std::pair<float, const char*>{6.0f, "+6.00%"},
                                        {-0.5f, "-0.50%"},
                                        {0.0f, "0.00%"},
                                        {-12.25f, "-12.25%"}}) {
        // Turns a percent into the stored fraction: 6 gives 106 / 200 = 0.53 and -12.25 gives
        // 0.43875. Zero is expected without a sign, though the other values carry one.
        offset->setValue((percent + 100.0f) / 200.0f);
        EXPECT_EQ(shown(QStringLiteral("tempoValue1")), QString::fromLatin1(text));
    }

    // A deck that follows the sync master cannot be moved by hand.
    speed->setEditable(false);
    // The track is still loaded, so the fader is disabled by the engine's property alone.
    EXPECT_FALSE(enabled(QStringLiteral("tempoSlider1")));
}

TEST_F(DeckPanel, KeyLockHotCuesAndTheAutoLoopDriveTheirDeck)
{
    loadTrack(2);
    load();

    // Key lock toggles and is lit while on.
    QQuickItem* keyLock = skin.item(QStringLiteral("keyLockButton2"));
    EXPECT_TRUE(keyLock->property("lit").toBool());
    skin.tap(QStringLiteral("keyLockButton2"));
    EXPECT_FALSE(skin.isOn(path(2, "Track/KeyLock")));
    EXPECT_FALSE(keyLock->property("lit").toBool());
    EXPECT_TRUE(skin.isOn(path(1, "Track/KeyLock"))) << "deck 1 stays";

    // A pad is held while the finger stays: set on an empty pad, jump or preview on a set one.
    const QString pad = QStringLiteral("quickCue2_3");
    skin.press(pad);
    // Checked between press and release, since a tap would already have let go of the pad.
    EXPECT_TRUE(skin.isOn(path(2, "Track/QuickCue3")));
    skin.release(pad);
    EXPECT_FALSE(skin.isOn(path(2, "Track/QuickCue3")));
    // The press above does not count as storing a cue: the test takes the engine's part and
    // reports the cue and its colour itself.
    skin.setOn(path(2, "Track/QuickCue3Exists"), true);
    translator<ColorTranslator>(2, "Track/QuickCue3Color")->setColor(QColor(QStringLiteral("#ff00ff00")));
    EXPECT_TRUE(skin.item(pad)->property("lit").toBool());
    EXPECT_EQ(skin.item(pad)->property("color").value<QColor>(), QColor(QStringLiteral("#ff00ff00")));

    // With DELETE on, a tap deletes a set cue and presses nothing; an empty pad ignores it.
    QSignalSpy deleted(skin.flag(path(2, "Track/DeleteQuickCue3")).get(), &TwoStateTranslator::toggled);
    // Created after the press and release above, so those toggles are not counted and any count
    // here comes from the taps in delete mode.
    QSignalSpy pressed(skin.flag(path(2, "Track/QuickCue3")).get(), &TwoStateTranslator::toggled);
    QSignalSpy deletedEmpty(skin.flag(path(2, "Track/DeleteQuickCue4")).get(), &TwoStateTranslator::toggled);
    // The mode stays on across the two pad taps below and ends only with a second tap on the same
    // button.
    skin.tap(QStringLiteral("quickCueDelete2"));
    EXPECT_TRUE(skin.item(QStringLiteral("quickCueDelete2"))->property("lit").toBool());
    skin.tap(pad);
    skin.tap(QStringLiteral("quickCue2_4"));
    EXPECT_GT(deleted.count(), 0);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(deletedEmpty.count(), 0);
    skin.tap(QStringLiteral("quickCueDelete2"));
    EXPECT_FALSE(skin.item(QStringLiteral("quickCueDelete2"))->property("lit").toBool());

    // Halve steps the loop down, double up; the loop button engages or leaves it.
    QList<int> steps;
    const vey::refptr<DeltaActionTranslator> halveDouble =
        translator<DeltaActionTranslator>(2, "Track/LoopHalveDouble");
    // Records the direction of each change in order, 2 for a halving and 1 for a doubling, so one
    // halve and two doubles give 2, 1, 1.
    QObject::connect(halveDouble.get(), &DeltaActionTranslator::valueChanged,
                     [&] { steps << halveDouble->lastChangeType(); });
    skin.tap(QStringLiteral("loopHalve2"));
    skin.tap(QStringLiteral("loopDouble2"));
    skin.tap(QStringLiteral("loopDouble2"));
    EXPECT_EQ(steps, (QList<int>{2, 1, 1}));
    // Index 4 is "1/2"; the label follows the engine's index and not the taps made above.
    translator<StringListTranslator>(2, "Track/AutoLoopIndex")->setCurrentIndex(4);
    EXPECT_EQ(shown(QStringLiteral("loopLength2")), QStringLiteral("1/2"));
    QSignalSpy engage(skin.flag(path(2, "Track/AutoLoopEnable")).get(), &TwoStateTranslator::toggled);
    skin.tap(QStringLiteral("autoLoopButton2"));
    EXPECT_GT(engage.count(), 0);
    skin.setOn(path(2, "Track/AutoLoopEnableState"), true);
    EXPECT_TRUE(skin.item(QStringLiteral("autoLoopButton2"))->property("lit").toBool());
}

TEST_F(DeckPanel, TheAnalysisStateSaysWhyATrackHasNoAnalysis)
{
    loadTrack(1);
    load();
    const vey::refptr<StringListTranslator> state =
        translator<StringListTranslator>(1, "Track/AnalysisState");
    // Looks the item up on each call, because its colour changes with the state.
    const auto colour = [this] {
        return skin.item(QStringLiteral("analysisState1"))->property("color").value<QColor>();
    };
    // The failed analysis supplies the reference colour: states 3 and 5 must match it, while 1 and
    // 6 must differ.
    state->setCurrentIndex(4);
    const QColor warning = colour();
    struct Case
    {
        int index;
        const char* text;
        bool warns; // only a missing analysis is drawn as a warning
    };
    // Covers all seven entries of the property, indices 0 to 6. No track and a finished analysis
    // both say nothing.
    const Case cases[] = {
        {0, "", false},
        {1, "Analysing…", false},
        {2, "", false},
        {3, "Not analysed: the analyser program is missing", true},
        {4, "Not analysed: the analyser failed on this track", true},
        {5, "Not analysed", true},
        {6, "Analysed: no beat found", false},
    };
    for (const Case& c : cases) {
        state->setCurrentIndex(c.index);
        EXPECT_EQ(shown(QStringLiteral("analysisState1")), QString::fromUtf8(c.text)) << c.index;
        // An empty text draws nothing, so its colour is not compared.
        if (*c.text)
            EXPECT_EQ(colour() == warning, c.warns) << c.index;
    }
    // Deck 2 was never touched, so deck 1's messages must not show up on it.
    EXPECT_EQ(shown(QStringLiteral("analysisState2")), QString());
}

TEST_F(DeckPanel, TempoAndTimeShowOnlyWithATrackAsMinutesSecondsAndTenths)
{
    load();
    // The last argument counts hundredths, and the display cuts them to tenths without rounding:
    // 25 shows as .2 and 75 as .7.
    translator<TimeTranslator>(1, "Track/ElapsedTime")->setTime(0, 0, 10, 25);
    // Remaining time is negative in every part, which gives the single leading minus of
    // "-00:59.7".
    translator<TimeTranslator>(1, "Track/RemainingTime")->setTime(0, 0, -59, -75);
    translator<NormalizedFloatTranslator>(1, "CurrentBPM")->setValue(0.25f);
    EXPECT_EQ(shown(QStringLiteral("bpm1")), "--");
    EXPECT_EQ(shown(QStringLiteral("time1")), "--:--");

    // Nothing is set again here: the values given earlier must appear as soon as the track is
    // there.
    loadTrack(1);
    EXPECT_EQ(shown(QStringLiteral("bpm1")), "125.0");
    EXPECT_EQ(shown(QStringLiteral("time1")), "-00:59.7");
    // The panel starts with the remaining time, and a tap switches it to the elapsed time.
    skin.tap(QStringLiteral("time1"));
    EXPECT_EQ(shown(QStringLiteral("time1")), "00:10.2");
    translator<TimeTranslator>(1, "Track/ElapsedTime")->setTime(1, 2, 3, 40);
    // Hours appear once there are any; below one hour the text starts with the minutes.
    EXPECT_EQ(shown(QStringLiteral("time1")), "01:02:03.4");

    // A track whose analysis found no beat has no tempo to show.
    translator<StringListTranslator>(1, "Track/AnalysisState")->setCurrentIndex(6);
    // CurrentBPM still holds 125 and only its display is withheld, so the number returns when the
    // state goes back to "Analyzed".
    EXPECT_EQ(shown(QStringLiteral("bpm1")), "--");
    translator<StringListTranslator>(1, "Track/AnalysisState")->setCurrentIndex(2);
    EXPECT_EQ(shown(QStringLiteral("bpm1")), "125.0");

    skin.setOn(path(1, "Track/SongLoaded"), false);
    EXPECT_EQ(shown(QStringLiteral("bpm1")), "--");
    EXPECT_EQ(shown(QStringLiteral("time1")), "--:--");
}

// At 1280 x 800 every control of a deck is on screen, inside its deck, big enough for a finger
// and clear of the others.
TEST_F(DeckPanel, EveryControlFitsItsDeckAndIsLargeEnoughToTouch)
{
    loadTrack(1);
    loadTrack(2);
    load();
    const QRectF window(0, 0, skin.gui->width(), skin.gui->height());
    EXPECT_EQ(window.size(), QSizeF(1280, 800));
    for (int deck = 1; deck <= 2; ++deck) {
        SCOPED_TRACE(deck);
        const QString n = QString::number(deck);
        QQuickItem* panel = skin.item("deck" + n);
        ASSERT_NE(panel, nullptr);
        // Panel and controls are both converted to scene coordinates, as their own coordinates
        // have different origins and could not be compared.
        const QRectF panelRect = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
        QStringList names;
        for (const char* name : Controls)
            names << QString::fromLatin1(name) + n;
        for (int cue = 1; cue <= 8; ++cue)
            names << QStringLiteral("quickCue%1_%2").arg(deck).arg(cue);
        QList<QRectF> rects;
        for (const QString& name : names) {
            QQuickItem* item = skin.item(name);
            ASSERT_NE(item, nullptr) << name.toStdString();
            EXPECT_TRUE(item->isVisible()) << name.toStdString();
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_TRUE(panelRect.contains(rect)) << name.toStdString();
            // The shorter side counts, so a wide but flat control fails as well.
            EXPECT_GE(std::min(rect.width(), rect.height()), 40.0) << name.toStdString();
            // Each control is compared with those before it, which covers every pair once.
            // Controls that merely share an edge do not intersect.
            for (int other = 0; other < rects.size(); ++other)
                EXPECT_FALSE(rects[other].intersects(rect))
                    << name.toStdString() << " overlaps " << names[other].toStdString();
            // Added after the comparison so that a control is not tested against itself, and in
            // the order of names, so that one index serves both lists.
            rects << rect;
        }
        // For the texts only a one-unit square at the top left is checked, so their length plays
        // no part.
        for (const char* text : {"songName", "bpm", "time", "analysisState", "tempoValue", "loopLength"})
            EXPECT_TRUE(
                panelRect.contains(skin.item(QLatin1String(text) + n)->mapRectToScene(QRectF(0, 0, 1, 1))))
                << text;
    }
}

} // namespace

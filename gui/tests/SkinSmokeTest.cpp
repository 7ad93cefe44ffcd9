/*
 * Runs the skin against a state map and checks both directions between them: values written to
 * properties must show up in named items, and taps on named items must change properties. Each
 * test builds its own SkinHarness, writes the state that has to exist beforehand, calls load() and
 * then works through item names and property paths. Dialogs are checked by their flag as well as
 * by their visibility, since either can change the other. QuitReasons is reached without the
 * harness, so its value carries over from test to test. The drive question alone needs a second
 * thread, because its caller waits while the screen is being used.
 */
#include "gui/tests/SkinTestSupport.h"
#include "translators/ColorTranslator.h"

#include "gui/scriptroot/QuitReasons.h"
#include "library/controllers/DriveMigrationQuestion.h"
#include "translators/StringListTranslator.h"
#include "translators/TimeTranslator.h"

#include <QColor>
#include <QSignalSpy>

#include <future>

#include <gtest/gtest.h>

namespace {

using skintest::SkinHarness;

TEST(SkinSmoke, LoadsCleanAndShowsEachDecksTrackTempoAndTime)
{
    SkinHarness skin;
    skin.setText("/Engine/Deck1/Track/SongName", QStringLiteral("Night Drive"));
    skin.setText("/Engine/Deck2/Track/ArtistName", QStringLiteral("The Loopers"));
    skin.setText("/Engine/Deck2/Track/FileName", QStringLiteral("untitled loop.wav"));
    skin.setText("/Engine/Deck2/CurrentBPM", QStringLiteral("124.00"));
    for (const char* deck : {"/Engine/Deck1/Track/", "/Engine/Deck2/Track/"}) {
        // These properties need a two-state and a time value rather than text, so they are created
        // with their type before the skin loads and binds to them.
        skin.map->createProperty(QByteArray(deck) + "SongLoaded",
                                 StateValue::makeTwoStateValueOn("No Song", "Song Loaded"), true);
        for (const char* time : {"ElapsedTime", "RemainingTime"})
            skin.map->createProperty(QByteArray(deck) + time, StateValue::makeTime(), true);
    }
    // The arguments after the first appear as minutes, seconds and hundredths: 1, 2, 30 is shown
    // as "01:02.3", with the last part cut to one digit.
    translatorCast<TimeTranslator>(skin.map->findProperty(QStringLiteral("/Engine/Deck1/Track/ElapsedTime")))
        ->setTime(0, 1, 2, 30);
    // For a time below zero every non-zero part carries the sign: -3, -4, -50 is shown as
    // "-03:04.5", with a single minus in front.
    translatorCast<TimeTranslator>(
        skin.map->findProperty(QStringLiteral("/Engine/Deck1/Track/RemainingTime")))
        ->setTime(0, -3, -4, -50);
    skin.load();
    // QML trouble is looked for in two places, the window's own error text and the property that
    // collects warnings; both have to be empty after loading.
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
    EXPECT_EQ(skin.text(QStringLiteral("/GUI/QmlWarnings")), QString());

    EXPECT_EQ(skin.item(QStringLiteral("songName1"))->property("text").toString(),
              QStringLiteral("Night Drive"));
    EXPECT_EQ(skin.item(QStringLiteral("artistName2"))->property("text").toString(),
              QStringLiteral("The Loopers"));
    // Deck 2 was given an artist and a file name but no SongName, which is what brings out the
    // file name here.
    EXPECT_EQ(skin.item(QStringLiteral("songName2"))->property("text").toString(),
              QStringLiteral("untitled loop.wav"))
        << "a track without a title shows its file";
    EXPECT_EQ(skin.item(QStringLiteral("bpm2"))->property("text").toString(), QStringLiteral("124.00"));

    // The time view starts on the remaining time; a tap on the time switches the deck's view.
    QQuickItem* time = skin.item(QStringLiteral("time1"));
    EXPECT_EQ(time->property("text").toString(), QStringLiteral("-03:04.5"));
    skin.tap(QStringLiteral("time1"));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Engine/Deck1/Track/TimeViewMode")));
    // The item fetched before the tap is read again, so the switch has to change the text of the
    // same item and not replace it.
    EXPECT_EQ(time->property("text").toString(), QStringLiteral("01:02.3"));

    // The skin's own warnings are for a developer's run (option "aaa"), never on a DJ's screen.
    skin.map->findProperty(QStringLiteral("/GUI/QmlWarnings"))
        ->translator()
        ->setStringValue(QStringLiteral("main.qml:1: a warning"));
    // Makes sure the warning really arrived in the property; without that, a hidden warning item
    // would prove nothing.
    ASSERT_EQ(skin.text(QStringLiteral("/GUI/QmlWarnings")), QStringLiteral("main.qml:1: a warning"));
    EXPECT_FALSE(skin.visible(QStringLiteral("qmlWarnings")));

    // Values the engine writes later reach the screen.
    skin.setText("/Engine/Deck1/Track/SongName", QStringLiteral("Second Track"));
    EXPECT_EQ(skin.item(QStringLiteral("songName1"))->property("text").toString(),
              QStringLiteral("Second Track"));
}

TEST(SkinSmoke, EachSideShowsTheDeckItsLayerMakesActive)
{
    SkinHarness skin;
    skin.setText("/Engine/Deck3/Track/SongName", QStringLiteral("Layer B Track"));
    skin.load();
    EXPECT_NE(skin.item(QStringLiteral("deck1")), nullptr);
    // An item that is not in the skin comes back as null, so this says that no panel exists for a
    // deck that is not active, not merely that it is hidden.
    EXPECT_EQ(skin.item(QStringLiteral("deck3")), nullptr);

    // The left side switches to layer B's deck 3; the right side keeps deck 2.
    translatorCast<StringListTranslator>(skin.map->findProperty(QStringLiteral("/GUI/Decks/ActiveDecks")))
        ->setEntries({QStringLiteral("3"), QStringLiteral("2")});
    EXPECT_EQ(skin.item(QStringLiteral("deck1")), nullptr);
    ASSERT_NE(skin.item(QStringLiteral("deck3")), nullptr);
    // The row places the new panel when the window next lays out.
    EXPECT_TRUE(qm25test::waitUntil([&] {
        // Layout runs on this same thread, so the condition has to process events itself; waiting
        // without that would never see the panel move.
        QCoreApplication::processEvents();
        return skin.centre(QStringLiteral("deck3")).x() < skin.centre(QStringLiteral("deck2")).x();
    }));
    // The name was written before loading, when deck 3 had no panel, so a new panel must pick up
    // the value already held in the state.
    EXPECT_EQ(skin.item(QStringLiteral("songName3"))->property("text").toString(),
              QStringLiteral("Layer B Track"));
    // The left button must now act on deck 3; a panel still wired to the deck it replaced would
    // switch Deck1/Play instead.
    skin.tap(QStringLiteral("playButton3"));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Engine/Deck3/Play")));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Engine/Deck1/Play")));
}

TEST(SkinSmoke, PlayCueAndSyncDriveTheirDeck)
{
    SkinHarness skin;
    skin.load();
    // The lit colour is the scheme's, whatever the scheme chose.
    const auto colour = translatorCast<ColorTranslator>(
        skin.map->findProperty(QStringLiteral("/Scheme/ActionPanel/PadPalette/Color1")));
    ASSERT_TRUE(colour) << "the skin's scheme is loaded";
    // A colour chosen by the test, set after loading, shows that the button follows the property
    // and not a fixed or once-read colour.
    colour->setColor(QColor(QStringLiteral("#123456")));

    skin.tap(QStringLiteral("playButton1"));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Engine/Deck1/Play")));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Engine/Deck2/Play")));
    // Play toggles on a tap, so the second one takes the flag back to off.
    skin.tap(QStringLiteral("playButton1"));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Engine/Deck1/Play")));

    QQuickItem* play = skin.item(QStringLiteral("playButton1"));
    const QColor unlit = play->property("color").value<QColor>();
    // The light follows PlayState, which is separate from the Play flag the button writes. The
    // test sets it by hand, and the unlit colour is read just before so that the way back can be
    // compared too.
    skin.setOn(QStringLiteral("/Engine/Deck1/PlayState"), true);
    EXPECT_EQ(play->property("color").value<QColor>(), QColor(QStringLiteral("#123456")));
    skin.setOn(QStringLiteral("/Engine/Deck1/PlayState"), false);
    EXPECT_EQ(play->property("color").value<QColor>(), unlit);

    // Cue is held: on while the finger stays, off when it lifts.
    skin.press(QStringLiteral("cueButton2"));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Engine/Deck2/Track/CueAction")));
    skin.release(QStringLiteral("cueButton2"));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Engine/Deck2/Track/CueAction")));

    // Sync syncs a free deck and unsyncs a synced one.
    QSignalSpy sync(skin.flag(QStringLiteral("/Engine/Deck1/Sync")).get(), &TwoStateTranslator::toggled);
    QSignalSpy unSync(skin.flag(QStringLiteral("/Engine/Deck1/UnSync")).get(), &TwoStateTranslator::toggled);
    skin.tap(QStringLiteral("syncButton1"));
    EXPECT_GT(sync.count(), 0);
    EXPECT_EQ(unSync.count(), 0);
    // Moves the deck to the second sync mode, which makes the button treat it as synced, so that
    // the same tap must now go to UnSync.
    translatorCast<StringListTranslator>(skin.map->findProperty(QStringLiteral("/Engine/Deck1/SyncMode")))
        ->setCurrentIndex(1);
    // Drops the changes counted from the first tap, which would otherwise fail the check for zero
    // below. The UnSync count is still zero and needs no reset.
    sync.clear();
    skin.tap(QStringLiteral("syncButton1"));
    EXPECT_EQ(sync.count(), 0);
    EXPECT_GT(unSync.count(), 0);
}

TEST(SkinSmoke, SourceBrowserAndPreferencesOpenFromTheBarAndCloseDialogsClosesThem)
{
    SkinHarness skin;
    skin.load();
    // Without exactly one source the player asks for one first.
    EXPECT_TRUE(skin.visible(QStringLiteral("quickBrowserSourceMenu")));
    // HasOpenDialogs sums up the dialogs: it is on while the source menu is open and must go off
    // again once that closes.
    EXPECT_TRUE(skin.isOn(QStringLiteral("/GUI/HasOpenDialogs")));
    skin.tap(QStringLiteral("closeSourceMenu"));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/GUI/SelectDatabaseSource")));
    EXPECT_FALSE(skin.visible(QStringLiteral("quickBrowserSourceMenu")));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/GUI/HasOpenDialogs")));
    skin.tap(QStringLiteral("sourceButton"));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/GUI/SelectDatabaseSource")));
    skin.tap(QStringLiteral("sourceButton"));

    skin.tap(QStringLiteral("browseButton"));
    EXPECT_TRUE(skin.visible(QStringLiteral("browseView")));
    skin.tap(QStringLiteral("loadToDeck2"));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Client/Librarian/LoadToDeck2")));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Client/Librarian/LoadToDeck1")));

    skin.tap(QStringLiteral("preferencesButton"));
    EXPECT_TRUE(skin.visible(QStringLiteral("preferences")));
    // Sync mode offers the profile's choices with the one in force lit.
    EXPECT_TRUE(skin.item(QStringLiteral("syncModePreference"))->isEnabled());
    const QStringList syncModes{"Bar", "Beat", "Tempo"};
    // Choices are numbered from 0 in list order, and exactly one may be lit: "Bar" is not, "Beat"
    // at index 1 is, "Tempo" is not.
    for (int i = 0; i < syncModes.size(); ++i) {
        QQuickItem* choice = skin.item(QStringLiteral("syncModePreferenceChoice%1").arg(i));
        ASSERT_NE(choice, nullptr) << i;
        EXPECT_EQ(choice->property("text").toString(), syncModes[i]);
        EXPECT_EQ(choice->property("lit").toBool(), i == 1) << "Beat is the default";
    }
    // Index 2 is "Tempo" in the list above. The tap must reach the profile as that text, and the
    // lit choice must move along with it.
    skin.tap(QStringLiteral("syncModePreferenceChoice2"));
    EXPECT_EQ(skin.text(QStringLiteral("/Client/Preferences/Profile/Application/SyncMode")),
              QStringLiteral("Tempo"));
    EXPECT_TRUE(skin.item(QStringLiteral("syncModePreferenceChoice2"))->property("lit").toBool());
    // The screen's own preferences are on the Utility page.
    skin.tap(QStringLiteral("preferencesTabUtility"));
    skin.tap(QStringLiteral("ecoModePreferenceChoice1"));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/GUI/EcoMode")));
    // The skin list offers the skins only, the one shown lit.
    EXPECT_TRUE(skin.item(QStringLiteral("skinPreference"))->isEnabled());
    ASSERT_NE(skin.item(QStringLiteral("skinPreferenceChoice0")), nullptr);
    EXPECT_EQ(skin.item(QStringLiteral("skinPreferenceChoice0"))->property("text").toString(),
              QStringLiteral("QM21"));
    EXPECT_TRUE(skin.item(QStringLiteral("skinPreferenceChoice0"))->property("lit").toBool());
    // Choice 0 exists and choice 1 does not, so the list has a single entry.
    EXPECT_EQ(skin.item(QStringLiteral("skinPreferenceChoice1")), nullptr);

    // The browser and then the preferences were opened without closing either by hand, so one
    // trigger has to put away both and clear their flags.
    translatorCast<ActionTriggerTranslator>(skin.map->findProperty(QStringLiteral("/GUI/CloseDialogs")))
        ->trigger();
    EXPECT_FALSE(skin.visible(QStringLiteral("preferences")));
    EXPECT_FALSE(skin.visible(QStringLiteral("browseView")));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/GUI/ShowPreferences")));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/GUI/HasOpenDialogs")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST(SkinSmoke, QuickPreferencesOpenFromTheShortcutChangeTheProfileAndCloseWithTheDialogs)
{
    SkinHarness skin;
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    const QString shortcut = QStringLiteral("/GUI/ShowQuickPreferences");
    EXPECT_FALSE(skin.visible(QStringLiteral("quickPreferences")));
    // Opens the dialog by its flag, as a shortcut would, without touching an item on the screen.
    skin.setOn(shortcut, true);
    ASSERT_TRUE(skin.visible(QStringLiteral("quickPreferences")));
    skin.tap(QStringLiteral("quickSpeedRangeChoice4"));
    // The stored text is the plus-minus sign followed by 50, so the profile keeps the choice's
    // label and not a bare number.
    EXPECT_EQ(skin.text(QStringLiteral("/Client/Preferences/Profile/Application/DefaultSpeedRange")),
              QStringLiteral("\u00b150"));
    skin.tap(QStringLiteral("quickPreferencesClose"));
    // Closing from inside the dialog has to clear the flag as well; if it stayed on, setting it
    // again below would change nothing and the dialog would not reopen.
    EXPECT_FALSE(skin.isOn(shortcut));
    EXPECT_FALSE(skin.visible(QStringLiteral("quickPreferences")));

    skin.setOn(shortcut, true);
    translatorCast<ActionTriggerTranslator>(skin.map->findProperty(QStringLiteral("/GUI/CloseDialogs")))
        ->trigger();
    EXPECT_FALSE(skin.isOn(shortcut));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST(SkinSmoke, PowerOffAsksFirstAndThenQuitsWithThePoweroffReason)
{
    // Starts from a different reason, so that Poweroff at the end can only have come from the
    // confirm button.
    QuitReasons::setReason(QuitReasons::Reboot);
    SkinHarness skin;
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));

    skin.tap(QStringLiteral("powerButton"));
    EXPECT_TRUE(skin.visible(QStringLiteral("quitMessageBox")));
    // The dialog keeps its touches from the decks below it.
    skin.press(QStringLiteral("playButton1"));
    skin.release(QStringLiteral("playButton1"));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Engine/Deck1/Play")));
    skin.tap(QStringLiteral("cancelQuit"));
    EXPECT_FALSE(skin.visible(QStringLiteral("quitMessageBox")));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Client/Quit")));

    // Asks a second time, which also shows that a cancelled dialog can be opened again.
    skin.tap(QStringLiteral("powerButton"));
    skin.tap(QStringLiteral("confirmPowerOff"));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Client/Quit")));
    EXPECT_EQ(QuitReasons::reason(), QuitReasons::Poweroff);
    // A failed EXPECT does not end the test, so this leaves a known reason for whatever runs next
    // in the process.
    QuitReasons::setReason(QuitReasons::Poweroff);
}

} // namespace

TEST(SkinSmoke, TheDriveUpgradeQuestionShowsTheDriveAndTheAnswerReachesTheWaitingLibrary)
{
    SkinHarness skin;
    skin.load();
    // Declared after the harness and therefore destroyed before it, while the state map it was
    // given still exists.
    DriveMigrationQuestion question(skin.map.get(), {});
    EXPECT_FALSE(skin.visible(QStringLiteral("driveMigrationDialog")));
    // Both answers go through the same question object, no first and then yes, so the second round
    // also shows that an earlier answer does not stick.
    for (const auto& [button, upgrade] : std::vector<std::pair<const char*, bool>>{
             {"cancelDriveMigration", false}, {"confirmDriveMigration", true}}) {
        // The library asks from the thread that opens the drive; the screen stays live.
        std::future<bool> asked = std::async(std::launch::async, [&] {
            return question.confirm(QStringLiteral("/media/Gig/Halcyon Library"), QStringLiteral("Gig"));
        });
        // The request comes from the other thread, so the dialog appears some time later; events
        // are processed here until it does, since a tap before that would miss it.
        ASSERT_TRUE(qm25test::waitUntil([&] {
            QCoreApplication::processEvents();
            return skin.visible(QStringLiteral("driveMigrationDialog"));
        }));
        // The quotes belong to the match: they tie it to the drive name passed as second argument,
        // as the path also contains Gig but not in quotes.
        EXPECT_TRUE(skin.item(QStringLiteral("driveMigrationText"))
                        ->property("text")
                        .toString()
                        .contains(QStringLiteral("at 'Gig' about")));
        skin.tap(QLatin1String(button));
        // A wait of zero seconds only polls the future. Calling get() straight away would block
        // the thread that has to deliver the answer.
        ASSERT_TRUE(qm25test::waitUntil([&] {
            QCoreApplication::processEvents();
            return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        })) << button;
        EXPECT_EQ(asked.get(), upgrade) << button;
        EXPECT_FALSE(skin.visible(QStringLiteral("driveMigrationDialog"))) << button;
    }
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

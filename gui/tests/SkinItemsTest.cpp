// The skin's shared items as a DJ meets them: a track's details opened from the browser, the
// note of a deck that refused a track, the screen's brightness, and the system page of the
// debug tab with its scroll bar.
#include "gui/tests/SkinLibraryFixture.h"

#include "Librarian/tables/Track.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/models/LibrarianCollectionModel.h"
#include "translators/StringListTranslator.h"

#include <QCoreApplication>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

namespace {

using skintest::SkinHarness;
using skintest::waitFor;

QString textOf(const SkinHarness& skin, const QString& name)
{
    QQuickItem* item = skin.item(name);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

void select(const SkinHarness& skin, const char* path, const QString& entry)
{
    const vey::refptr<StringListTranslator> list =
        translatorCast<StringListTranslator>(skin.map->findProperty(QByteArray(path)));
    ASSERT_TRUE(list) << path;
    const int index = list->entries().indexOf(entry);
    ASSERT_GE(index, 0) << entry.toStdString();
    list->setCurrentIndex(index);
}

class SkinItemsTrackInfo : public skintest::SkinLibraryTest
{
protected:
    void SetUp() override
    {
        SkinLibraryTest::SetUp();
        struct Row
        {
            const char* title;
            const char* artist;
            const char* genre;
        };
        const Row rows[] = {{"Deep Blue", "Ocean Choir", "Ambient"}, {"Red", "", "Techno"}};
        addTracks({rows[0].title, rows[1].title}, ".mp3", [&](librarian::Track& track, std::size_t index) {
            if (*rows[index].artist)
                track.m_artist.setValue(rows[index].artist);
            track.m_genre.setValue(rows[index].genre);
            // Noon, so that the day is the same in every time zone the test may run in.
            track.m_dateImported.setValue(1767096000);
        });
    }

    // The details need no more of the decks than where a track goes.
    void createDeckProperties() override
    {
        StateMap* map = skin.map.get();
        map->createProperty(QByteArray("/Client/SupportedFileTypes"), StateValue::fromQStringList({".mp3"}),
                            true);
        for (int deck = 1; deck <= 2; ++deck)
            map->createProperty(QStringLiteral("/Engine/Deck%1/LoadToDeck").arg(deck).toUtf8(),
                                StateValue::makeStringValue(""), true);
    }

    void openBrowserOnTheLibrary()
    {
        openBrowser();
        listWholeLibrary();
        ASSERT_TRUE(waitFor(
            [&] { return collection().model()->rowCount() == 2 && skin.item(QStringLiteral("track1")); }));
    }

    // The panel slides in: taps land where it comes to rest.
    void openInfo()
    {
        skin.tap(QStringLiteral("trackInfoButton"));
        QQuickItem* panel = skin.item(QStringLiteral("trackInfoDialog"));
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(waitFor([&] { return panel->property("settled").toBool() && panel->isVisible(); }));
    }
};

TEST_F(SkinItemsTrackInfo, INFOShowsTheChosenTracksDetailsAndClosesByTouch)
{
    openBrowserOnTheLibrary();

    // The library makes its first row the chosen one; the close button closes.
    openInfo();
    EXPECT_FALSE(skin.visible(QStringLiteral("trackInfoEmpty")));
    EXPECT_TRUE(skin.visible(QStringLiteral("trackInfoTitle")));
    skin.tap(QStringLiteral("trackInfoDialogClose"));
    EXPECT_FALSE(skin.visible(QStringLiteral("trackInfo")));

    const int deepBlue =
        skin.item(QStringLiteral("track0"))->property("title").toString() == QLatin1String("Deep Blue") ? 0 : 1;
    for (int row : {deepBlue, 1 - deepBlue}) {
        SCOPED_TRACE(row);
        skin.tap(QStringLiteral("track%1").arg(row));
        openInfo();
        EXPECT_FALSE(skin.visible(QStringLiteral("trackInfoEmpty")));
        const bool isDeepBlue = row == deepBlue;
        EXPECT_EQ(textOf(skin, QStringLiteral("trackInfoTitleValue")),
                  isDeepBlue ? QStringLiteral("Deep Blue") : QStringLiteral("Red"));
        EXPECT_EQ(textOf(skin, QStringLiteral("trackInfoGenreValue")),
                  isDeepBlue ? QStringLiteral("Ambient") : QStringLiteral("Techno"));
        EXPECT_EQ(textOf(skin, QStringLiteral("trackInfoAddedValue")), QStringLiteral("30/12/2025"));
        // What the library lacks is left out rather than shown empty.
        EXPECT_EQ(skin.visible(QStringLiteral("trackInfoArtist")), isDeepBlue);
        if (isDeepBlue)
            EXPECT_EQ(textOf(skin, QStringLiteral("trackInfoArtistValue")), QStringLiteral("Ocean Choir"));
        // A tap beside the panel closes it as well; the browser is still there.
        QTest::touchEvent(skin.gui.get(), skin.touch).press(0, QPoint(100, 400), skin.gui.get());
        QTest::touchEvent(skin.gui.get(), skin.touch).release(0, QPoint(100, 400), skin.gui.get());
        EXPECT_FALSE(skin.visible(QStringLiteral("trackInfo")));
        EXPECT_TRUE(skin.visible(QStringLiteral("browseView")));
    }

    // Closing the browser from the bar closes the details with it.
    openInfo();
    skin.tap(QStringLiteral("browseButton"));
    EXPECT_FALSE(skin.visible(QStringLiteral("browseView")));
    skin.tap(QStringLiteral("browseButton"));
    EXPECT_FALSE(skin.visible(QStringLiteral("trackInfo")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// A deck's refusal, as the engine flashes it: why it refused, over its own half of the screen.
TEST(SkinItems, ARefusedLoadSaysToPauseALockedPlayingDeckAndOtherRefusalsGetThePlainNote)
{
    SkinHarness skin;
    for (int deck = 1; deck <= 2; ++deck) {
        const QString base = QStringLiteral("/Engine/Deck%1/").arg(deck);
        skin.map->createProperty((base + "RejectedContentFlash").toUtf8(),
                                 StateValue::makeActionTriggerValue("Off", "On"), true);
        skin.map->createProperty((base + "Track/SongLoadingFailed").toUtf8(),
                                 StateValue::makeTwoStateValue("No", "Yes", false), true);
    }
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    // The notes' own time on screen, shortened for the test.
    for (const char* name : {"pausePlayingDeckHint1", "rejectedHint1", "pausePlayingDeckHint2", "rejectedHint2"})
        ASSERT_TRUE(skin.item(QLatin1String(name))->setProperty("duration", 300)) << name;
    const auto refuse = [&](int deck) {
        const QString flash = QStringLiteral("/Engine/Deck%1/RejectedContentFlash").arg(deck);
        skin.setOn(flash, false);
        skin.setOn(flash, true);
        QCoreApplication::processEvents();
    };

    struct Case
    {
        const char* lock;
        bool playing;
        bool loadFailed;
        const char* shown; // empty: no note at all
    };
    const Case cases[] = {
        {"On", true, false, "pausePlayingDeckHint1"},
        {"On", true, true, "pausePlayingDeckHint1"},
        {"Off", true, false, "rejectedHint1"},
        {"On", false, false, "rejectedHint1"},
        // The failed file has its own message box.
        {"Off", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lock) + (c.playing ? " playing" : " paused") + (c.loadFailed ? " failed" : ""));
        select(skin, "/Client/Preferences/Profile/Application/LockPlayingDeck", QLatin1String(c.lock));
        skin.setOn(QStringLiteral("/Engine/Deck1/PlayState"), c.playing);
        skin.setOn(QStringLiteral("/Engine/Deck1/Track/SongLoadingFailed"), c.loadFailed);
        refuse(1);
        for (const char* name : {"pausePlayingDeckHint1", "rejectedHint1", "pausePlayingDeckHint2", "rejectedHint2"})
            EXPECT_EQ(skin.visible(QLatin1String(name)), qstrcmp(name, c.shown) == 0) << name;
        if (*c.shown) {
            // The note lies over deck 1's half and goes by itself.
            EXPECT_LT(skin.centre(QLatin1String(c.shown)).x(), skin.gui->width() / 2);
            EXPECT_TRUE(textOf(skin, QLatin1String(c.shown)).startsWith(QLatin1String("Deck 1 ")));
            EXPECT_TRUE(waitFor([&] { return !skin.visible(QLatin1String(c.shown)); }));
        }
    }

    // Over the browser the track was chosen in, too.
    select(skin, "/Client/Preferences/Profile/Application/LockPlayingDeck", QStringLiteral("On"));
    skin.setOn(QStringLiteral("/Engine/Deck2/PlayState"), true);
    skin.tap(QStringLiteral("browseButton"));
    refuse(2);
    EXPECT_TRUE(skin.visible(QStringLiteral("pausePlayingDeckHint2")));
    EXPECT_GT(skin.centre(QStringLiteral("pausePlayingDeckHint2")).x(), skin.gui->width() / 2);

    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST(SkinItems, TheScreenDimsToTheBrightnessOfThePowerSourceItRunsOn)
{
    SkinHarness skin;
    // The battery level exists on a player with a battery only.
    skin.map->createProperty(QByteArray("/Client/Preferences/ScreenBrightnessBattery"),
                             StateValue::fromQStringListWithIndex(0, 0, {"Low", "Mid", "High", "Max"}, false),
                             true);
    guitest::FakePowerStatus power;
    power.onAc = true;
    TesselGUIServices services;
    services.powerStatus = &power;
    skin.load(services);
    QQuickItem* dimmer = skin.item(QStringLiteral("screenBrightness"));
    ASSERT_NE(dimmer, nullptr);
    EXPECT_FALSE(dimmer->isVisible()) << "full brightness on mains by default";

    struct Case
    {
        bool onMains;
        const char* pluggedIn;
        const char* battery;
        double dimming;
    };
    const Case cases[] = {
        {true, "Low", "Max", 0.6},
        {true, "High", "Low", 0.2},
        {false, "High", "Mid", 0.4},
        {false, "Low", "Max", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.onMains ? "mains " : "battery ") + c.pluggedIn + " " + c.battery);
        select(skin, "/Client/Preferences/ScreenBrightnessPluggedIn", QLatin1String(c.pluggedIn));
        select(skin, "/Client/Preferences/ScreenBrightnessBattery", QLatin1String(c.battery));
        power.onAc = c.onMains;
        emit power.isOnAcPowerSourceChanged(c.onMains);
        QCoreApplication::processEvents();
        EXPECT_NEAR(dimmer->opacity(), c.dimming, 1e-6);
        EXPECT_EQ(dimmer->isVisible(), c.dimming > 0);
    }
    // Dimmed or not, touches go through to the screen.
    select(skin, "/Client/Preferences/ScreenBrightnessBattery", QStringLiteral("Low"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(dimmer->isVisible());
    skin.tap(QStringLiteral("closeSourceMenu"));
    skin.tap(QStringLiteral("browseButton"));
    EXPECT_TRUE(skin.visible(QStringLiteral("browseView")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// The boot lock's ring fills while the button is held and empties when it is let go early.
TEST(SkinItems, TheBootLocksRingShowsHowMuchOfTheHoldIsDone)
{
    SkinHarness skin;
    skin.setText("/Configuration/UnlockToBoot", QStringLiteral("true"));
    guitest::FakePowerStatus power;
    std::int64_t nowNs = 1'000'000'000;
    TesselGUIServices services;
    services.powerStatus = &power;
    services.viewsClock = [&nowNs] { return nowNs; };
    skin.load(services);
    ASSERT_TRUE(skin.visible(QStringLiteral("bootLock")));
    QQuickItem* ring = skin.item(QStringLiteral("unlockProgress"));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->property("progress").toReal(), 0.0);

    const auto passMs = [&](int milliseconds) {
        nowNs += std::int64_t(milliseconds) * 1'000'000;
        skin.gui->idle();
        QCoreApplication::processEvents();
    };
    skin.press(QStringLiteral("unlockButton"));
    passMs(500);
    EXPECT_NEAR(ring->property("progress").toReal(), 0.25, 0.01);
    passMs(500);
    EXPECT_NEAR(ring->property("progress").toReal(), 0.5, 0.01);
    skin.release(QStringLiteral("unlockButton"));
    passMs(100);
    EXPECT_EQ(ring->property("progress").toReal(), 0.0) << "a hold let go starts again";
    EXPECT_TRUE(skin.visible(QStringLiteral("bootLock")));

    skin.press(QStringLiteral("unlockButton"));
    passMs(1000);
    passMs(1100);
    skin.release(QStringLiteral("unlockButton"));
    EXPECT_FALSE(skin.visible(QStringLiteral("bootLock")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// The debug tab's system page: each of its tabs by touch, the page cache's statistics switched
// on from there and scrolled with the scroll bar.
TEST(SkinItems, TheDebugTabShowsTheSoftwareTheBoardThePageCacheAndTheFrameTimes)
{
    SkinHarness skin;
    // As the client makes them.
    skin.map->createProperty(QByteArray("/Client/EnablePageCacheStatistics"),
                             StateValue::makeTwoState(false, false, "OFF", "ON", false), true);
    skin.map->createProperty(QByteArray("/Client/PageCacheStatistics"), StateValue::makeEmptyString(), true);
    skin.load();
    skin.tap(QStringLiteral("closeSourceMenu"));
    skin.tap(QStringLiteral("preferencesButton"));
    skin.tap(QStringLiteral("preferencesTabDebug"));

    // The page scrolls to the system block under a finger.
    QQuickItem* page = skin.item(QStringLiteral("preferencesPage"));
    ASSERT_NE(page, nullptr);
    const auto scrollToTheEnd = [&] {
        const QPoint from = skin.centre(QStringLiteral("preferencesPage")) + QPoint(0, 200);
        QTest::touchEvent(skin.gui.get(), skin.touch).press(0, from, skin.gui.get());
        for (int step = 1; step <= 20; ++step) {
            QTest::touchEvent(skin.gui.get(), skin.touch).move(0, from - QPoint(0, step * 25), skin.gui.get());
            QTest::qWait(10);
        }
        QTest::touchEvent(skin.gui.get(), skin.touch).release(0, from - QPoint(0, 500), skin.gui.get());
        return waitFor([&] { return !page->property("moving").toBool(); });
    };
    ASSERT_TRUE(scrollToTheEnd());

    EXPECT_EQ(textOf(skin, QStringLiteral("softwareInfoApplicationValue")), QCoreApplication::applicationName());
    EXPECT_EQ(textOf(skin, QStringLiteral("softwareInfoOperatingSystemValue")), QStringLiteral("Linux"));

    skin.tap(QStringLiteral("systemInfoTabBoard"));
    EXPECT_FALSE(skin.visible(QStringLiteral("softwareInfo")));
    EXPECT_EQ(textOf(skin, QStringLiteral("boardInfoDecksValue")), QStringLiteral("2"));
    EXPECT_EQ(textOf(skin, QStringLiteral("boardInfoPowerValue")), QStringLiteral("Mains, no battery"));
    EXPECT_EQ(textOf(skin, QStringLiteral("hardwareCheckValue")), QStringLiteral("Not readable on this machine"));

    skin.tap(QStringLiteral("systemInfoTabPageCache"));
    // Taller than the page now.
    ASSERT_TRUE(scrollToTheEnd());
    EXPECT_GT(page->property("contentY").toReal(), 0.0);
    EXPECT_TRUE(textOf(skin, QStringLiteral("pageCacheStatisticsText")).startsWith(QLatin1String("Switch the")));
    skin.tap(QStringLiteral("pageCacheStatistics"));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Client/EnablePageCacheStatistics")));
    EXPECT_TRUE(textOf(skin, QStringLiteral("pageCacheStatisticsText")).startsWith(QLatin1String("Waiting")));
    QStringList lines;
    for (int line = 1; line <= 40; ++line)
        lines << QStringLiteral("Page hits:%1").arg(line);
    skin.setText("/Client/PageCacheStatistics", lines.join(QLatin1Char('\n')));
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf(skin, QStringLiteral("pageCacheStatisticsText")), lines.join(QLatin1Char('\n')));

    // Forty lines do not fit: a press at the scroll bar's foot shows the last of them.
    const QString bar = QStringLiteral("pageCacheStatisticsTextScrollBar");
    ASSERT_TRUE(waitFor([&] { return skin.visible(bar); }));
    QQuickItem* barItem = skin.item(bar);
    const QPoint foot = barItem->mapToScene(QPointF(barItem->width() / 2, barItem->height() - 2)).toPoint();
    ASSERT_LT(foot.y(), skin.gui->height()) << "the bar's foot is on screen";
    QTest::touchEvent(skin.gui.get(), skin.touch).press(0, foot, skin.gui.get());
    QTest::touchEvent(skin.gui.get(), skin.touch).release(0, foot, skin.gui.get());
    QQuickItem* text = skin.item(QStringLiteral("pageCacheStatisticsText"));
    QObject* flickable = text->property("flickable").value<QObject*>();
    ASSERT_NE(flickable, nullptr);
    const qreal end = flickable->property("contentHeight").toReal() - flickable->property("height").toReal();
    EXPECT_GT(end, 0.0);
    EXPECT_NEAR(flickable->property("contentY").toReal(), end, 1.0);

    skin.tap(QStringLiteral("systemInfoTabFrames"));
    EXPECT_TRUE(textOf(skin, QStringLiteral("frameTimesInfoText")).contains(QLatin1String("-renderInfo")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

} // namespace

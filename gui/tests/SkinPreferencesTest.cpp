#include "gui/tests/SkinTestSupport.h"

#include "Librarian/backup/LibraryBackupManager.h"

#include "translators/ColorTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/SelectableStringListTranslator.h"
#include "translators/StringListTranslator.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using skintest::SkinHarness;

const QString profile = QStringLiteral("/Client/Preferences/Profile/Application/");

// A library's main database holding that many tracks; -1 tracks when it does not open.
bool writeLibrary(const QString& folder, int tracks)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile::remove(folder + QStringLiteral("/m.db"));
    sqlite3* handle = nullptr;
    bool written =
        sqlite3_open(QFile::encodeName(folder + QStringLiteral("/m.db")).constData(), &handle) == SQLITE_OK &&
        sqlite3_exec(handle, "CREATE TABLE Track (id INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr) ==
            SQLITE_OK;
    for (int id = 1; written && id <= tracks; ++id)
        written =
            sqlite3_exec(handle,
                         QByteArray("INSERT INTO Track VALUES (" + QByteArray::number(id) + ")").constData(),
                         nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(handle);
    return written;
}
int tracksIn(const QString& folder)
{
    sqlite3* handle = nullptr;
    int tracks = -1;
    if (sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/m.db")).constData(), &handle,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT COUNT(*) FROM Track", -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            tracks = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(handle);
    return tracks;
}

class SkinPreferences : public ::testing::Test
{
protected:
    QString itemText(const char* name)
    {
        QQuickItem* item = skin.item(QLatin1String(name));
        return item ? item->property("text").toString() : QString();
    }
    bool lit(const QString& name)
    {
        QQuickItem* item = skin.item(name);
        return item && item->property("lit").toBool();
    }
    QColor colour(const QString& path)
    {
        const vey::refptr<ColorTranslator> translator = translatorCast<ColorTranslator>(skin.map->findProperty(path));
        return translator ? translator->color() : QColor();
    }

    // The skin loaded, with the source menu that is up at the start put away.
    void load()
    {
        skin.load();
        tap(QStringLiteral("closeSourceMenu"));
    }

    void openPage(const char* tab)
    {
        if (!skin.visible(QStringLiteral("preferences")))
            tap(QStringLiteral("preferencesButton"));
        tap(QStringLiteral("preferencesTab") + QLatin1String(tab));
        // The page left goes once the event loop runs, as it has before a finger's next touch.
        const QStringList pages{"utilityTab", "preferencesTab", "advancedTab", "debugTab"};
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                int shown = 0;
                for (const QString& page : pages)
                    shown += skin.item(page) ? 1 : 0;
                return shown == 1;
            },
            3000));
    }

    // A finger's stroke over the preferences' page, up or down, until the item is inside it. It
    // runs over the rows' titles, where a lift opens nothing.
    void scrollIntoPage(const QString& name)
    {
        QQuickItem* page = skin.item(QStringLiteral("preferencesPage"));
        ASSERT_NE(page, nullptr);
        const QRectF pageRect = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
        for (int stroke = 0; stroke < 12; ++stroke) {
            QQuickItem* item = skin.item(name);
            ASSERT_NE(item, nullptr) << name.toStdString();
            const QRectF itemRect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (pageRect.contains(itemRect))
                return;
            const int direction = itemRect.top() > pageRect.top() ? -1 : 1;
            const QPoint from(int(pageRect.left()) + 120, int(pageRect.center().y()) - direction * 150);
            QTest::touchEvent(skin.gui.get(), skin.touch).press(0, from, skin.gui.get());
            for (int step = 1; step <= 10; ++step) {
                QTest::qWait(16);
                QTest::touchEvent(skin.gui.get(), skin.touch).move(0, from + QPoint(0, direction * 30 * step),
                                                                    skin.gui.get());
            }
            // Held still before the lift, so that the page stops where the finger left it.
            QTest::qWait(200);
            QTest::touchEvent(skin.gui.get(), skin.touch).release(0, from + QPoint(0, direction * 300), skin.gui.get());
            ASSERT_TRUE(QTest::qWaitFor([page] { return !page->property("moving").toBool(); }, 3000));
        }
        FAIL() << name.toStdString() << " never came into the page";
    }

    // Buttons of a page just opened stand on one spot until their row lays them out; a finger
    // taps them where they are drawn.
    static bool laidOut(QQuickItem* item)
    {
        if (!item->parentItem())
            return true;
        for (QQuickItem* sibling : item->parentItem()->childItems())
            if (sibling != item && sibling->isVisible() && sibling->width() > 0
                && qFuzzyCompare(sibling->x() + 1, item->x() + 1) && qFuzzyCompare(sibling->y() + 1, item->y() + 1))
                return false;
        return true;
    }
    void tap(const QString& name)
    {
        QQuickItem* item = skin.item(name);
        ASSERT_TRUE(item && item->isVisible()) << name.toStdString() << " is not on screen";
        ASSERT_TRUE(QTest::qWaitFor([item] { return laidOut(item); }, 3000)) << name.toStdString() << " is never laid out";
        skin.tap(name);
    }

    // A touch at a point of an item given as fractions of its size.
    void tapAt(const QString& name, qreal fx, qreal fy)
    {
        QQuickItem* item = skin.item(name);
        ASSERT_TRUE(item && item->isVisible()) << name.toStdString();
        const QPoint point = item->mapToScene(QPointF(item->width() * fx, item->height() * fy)).toPoint();
        QTest::touchEvent(skin.gui.get(), skin.touch).press(0, point, skin.gui.get());
        QTest::touchEvent(skin.gui.get(), skin.touch).release(0, point, skin.gui.get());
    }

    SkinHarness skin;
};

TEST_F(SkinPreferences, PlayerColoursArePickedOnTheWheelAndThePlayerNumberIsChosen)
{
    load();
    openPage("Preferences");
    const QString player3B = profile + QStringLiteral("PlayerColor3B");
    ASSERT_EQ(colour(player3B), QColor("#02c63e"));

    ASSERT_NO_FATAL_FAILURE(scrollIntoPage(QStringLiteral("playerColorsSelectPlayer3B")));
    tap(QStringLiteral("playerColorsSelectPlayer3B"));
    ASSERT_TRUE(skin.visible(QStringLiteral("colorWheelDialog")));
    EXPECT_EQ(itemText("colorWheelDialogTextValue"), QStringLiteral("#02C63E"));
    EXPECT_TRUE(lit(QStringLiteral("colorWheelDialogLayerB")));

    // The wheel's rim on the right is full red; its centre is white.
    ASSERT_NO_FATAL_FAILURE(tapAt(QStringLiteral("colorWheelDialogWheel"), 0.97, 0.5));
    QColor picked = colour(player3B);
    EXPECT_LT(qMin(picked.hsvHue(), 360 - picked.hsvHue()), 8) << picked.name().toStdString();
    EXPECT_GT(picked.hsvSaturation(), 230);
    EXPECT_EQ(itemText("colorWheelDialogTextValue"), picked.name().toUpper());
    EXPECT_EQ(skin.item(QStringLiteral("playerColorsSelectPlayer3B"))->property("color").value<QColor>(), picked)
        << "the deck box shows the colour at once";
    ASSERT_NO_FATAL_FAILURE(tapAt(QStringLiteral("colorWheelDialogWheel"), 0.5, 0.5));
    EXPECT_LT(colour(player3B).hsvSaturation(), 20);

    // Where the screen is drawn (Xvfb), the colour a finger picks is the one drawn under it.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QQuickItem* wheel = skin.item(QStringLiteral("colorWheelDialogWheel"));
        const QPoint point = wheel->mapToScene(QPointF(wheel->width() * 0.8, wheel->height() * 0.3)).toPoint();
        const QColor drawn = skin.gui->grabWindow().pixelColor(point);
        ASSERT_NO_FATAL_FAILURE(tapAt(QStringLiteral("colorWheelDialogWheel"), 0.8, 0.3));
        picked = colour(player3B);
        const int hueApart = qAbs(drawn.hsvHue() - picked.hsvHue());
        EXPECT_LT(qMin(hueApart, 360 - hueApart), 10) << drawn.name().toStdString() << " " << picked.name().toStdString();
        EXPECT_NEAR(drawn.hsvSaturation(), picked.hsvSaturation(), 40);
    }

    // The other layer is edited in the same dialog, and only it.
    tap(QStringLiteral("colorWheelDialogLayerA"));
    EXPECT_EQ(itemText("colorWheelDialogTextValue"), QStringLiteral("#2B84EF"));
    const QColor pale = colour(player3B);
    ASSERT_NO_FATAL_FAILURE(tapAt(QStringLiteral("colorWheelDialogWheel"), 0.5, 0.03));
    const QColor violet = colour(profile + QStringLiteral("PlayerColor3A"));
    EXPECT_NEAR(violet.hsvHue(), 270, 8) << violet.name().toStdString();
    EXPECT_EQ(colour(player3B), pale);
    tap(QStringLiteral("colorWheelDialogDone"));
    EXPECT_FALSE(skin.visible(QStringLiteral("colorWheelDialog")));

    // Which player this is decides the colours its decks take.
    EXPECT_TRUE(lit(QStringLiteral("playerColorsSelectPlayer1")));
    tap(QStringLiteral("playerColorsSelectPlayer3"));
    EXPECT_EQ(skin.text(QStringLiteral("/Client/Preferences/Player")), QStringLiteral("3"));
    EXPECT_TRUE(lit(QStringLiteral("playerColorsSelectPlayer3")));
    EXPECT_FALSE(lit(QStringLiteral("playerColorsSelectPlayer1")));

    // A dialog left open does not come back with the pages.
    tap(QStringLiteral("playerColorsSelectPlayer2A"));
    ASSERT_TRUE(skin.visible(QStringLiteral("colorWheelDialog")));
    tap(QStringLiteral("preferencesButton"));
    tap(QStringLiteral("preferencesButton"));
    EXPECT_TRUE(skin.visible(QStringLiteral("preferences")));
    EXPECT_FALSE(skin.visible(QStringLiteral("colorWheelDialog")));
}

TEST_F(SkinPreferences, PreferencesAreSavedOnTheDriveLoadedBackAndOfferedWhenTheDriveComesIn)
{
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    const QString file = drive.path() + QStringLiteral("/Halcyon Library/user.profile");
    load();
    openPage("Utility");
    ASSERT_NO_FATAL_FAILURE(scrollIntoPage(QStringLiteral("savePreferencesSave")));
    // No drive, nothing to save to.
    EXPECT_FALSE(skin.item(QStringLiteral("savePreferencesSave"))->isEnabled());
    EXPECT_EQ(itemText("savePreferencesDrive"), QStringLiteral("No drive"));

    // The library chooses a drive.
    skin.setText("/Client/Librarian/DevicesController/CurrentDevice", drive.path());
    skin.setText("/Client/Librarian/DevicesController/CurrentDeviceName", QStringLiteral("GIG STICK"));
    EXPECT_EQ(itemText("savePreferencesDrive"), QStringLiteral("GIG STICK"));
    tap(QStringLiteral("savePreferencesSave"));
    ASSERT_TRUE(QFile::exists(file));

    // Changed after the save, then loaded back from the drive.
    const QString syncMode = profile + QStringLiteral("SyncMode");
    openPage("Preferences");
    tap(QStringLiteral("syncModePreferenceChoice2"));
    ASSERT_EQ(skin.text(syncMode), QStringLiteral("Tempo"));
    openPage("Utility");
    ASSERT_NO_FATAL_FAILURE(scrollIntoPage(QStringLiteral("savePreferencesLoad")));
    tap(QStringLiteral("savePreferencesLoad"));
    EXPECT_EQ(skin.text(syncMode), QStringLiteral("Beat"));
    tap(QStringLiteral("closePreferences"));

    // A drive that comes in with saved preferences asks before they replace the player's: KEEP
    // leaves the player's, LOAD takes the drive's. Either answer closes the question.
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load ? "load" : "keep");
        translatorCast<StringListTranslator>(skin.map->findProperty(syncMode))->setCurrentIndex(2);
        EXPECT_FALSE(skin.visible(QStringLiteral("loadPreferencesDialog")));
        skin.setOn(QStringLiteral("/GUI/AskToLoadProfile"), true);
        ASSERT_TRUE(skin.visible(QStringLiteral("loadPreferencesDialog")));
        EXPECT_EQ(itemText("loadPreferencesDrive"), QStringLiteral("GIG STICK"));
        tap(load ? QStringLiteral("loadPreferences") : QStringLiteral("keepPreferences"));
        EXPECT_FALSE(skin.visible(QStringLiteral("loadPreferencesDialog")));
        EXPECT_EQ(skin.text(syncMode), load ? QStringLiteral("Beat") : QStringLiteral("Tempo"));
    }

    // A drive without saved preferences asks nothing.
    ASSERT_TRUE(QFile::remove(file));
    skin.setOn(QStringLiteral("/GUI/AskToLoadProfile"), true);
    EXPECT_FALSE(skin.visible(QStringLiteral("loadPreferencesDialog")));
}

TEST_F(SkinPreferences, UtilityAndAdvancedEntriesSetWhatTheyShow)
{
    // The program's log switches, as a run with option "aaa" publishes them.
    const auto debug = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Debug", skin.map);
    debug->createProperty("vey.test.category", StateValue::makeString(QStringLiteral("0011")), StateNode::Keep);
    load();

    // Brightness slides from Max down to Low.
    openPage("Utility");
    ASSERT_NO_FATAL_FAILURE(scrollIntoPage(QStringLiteral("brightnessPreferenceSlider")));
    EXPECT_EQ(itemText("brightnessPreferenceValue"), QStringLiteral("Max"));
    QQuickItem* slider = skin.item(QStringLiteral("brightnessPreferenceSlider"));
    const QPoint cap = slider->mapToScene(QPointF(slider->width() - 10, slider->height() / 2)).toPoint();
    QTest::touchEvent(skin.gui.get(), skin.touch).press(0, cap, skin.gui.get());
    for (int step = 1; step <= 10; ++step) {
        QTest::qWait(16);
        QTest::touchEvent(skin.gui.get(), skin.touch).move(0, cap - QPoint(int(slider->width()) * step / 10, 0),
                                                            skin.gui.get());
    }
    QTest::touchEvent(skin.gui.get(), skin.touch).release(0, cap - QPoint(int(slider->width()), 0), skin.gui.get());
    EXPECT_EQ(skin.text(QStringLiteral("/Client/Preferences/ScreenBrightnessPluggedIn")), QStringLiteral("Low"));
    EXPECT_EQ(itemText("brightnessPreferenceValue"), QStringLiteral("Low"));

    // About: the model, and no update to reboot into while nothing checks for one.
    ASSERT_NO_FATAL_FAILURE(scrollIntoPage(QStringLiteral("legalEntryButton")));
    EXPECT_FALSE(skin.item(QStringLiteral("rebootToUpdateButton"))->isEnabled());
    EXPECT_EQ(skin.item(QStringLiteral("rebootToUpdate"))->property("detail").toString(),
              QStringLiteral("The player's software is up to date"));
    EXPECT_FALSE(itemText("modelEntryValue").isEmpty());
    // The licences cover the pages until a touch beside them.
    tap(QStringLiteral("legalEntryButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("licencesOverlay")));
    ASSERT_NO_FATAL_FAILURE(tapAt(QStringLiteral("licencesOverlay"), 0.02, 0.98));
    EXPECT_FALSE(skin.visible(QStringLiteral("licencesOverlay")));

    // The tempo ranges a deck offers are taken out of the list and back in.
    openPage("Preferences");
    const vey::refptr<SelectableStringListTranslator> ranges = translatorCast<SelectableStringListTranslator>(
        skin.map->findProperty(QStringLiteral("/Client/Preferences/AvailableSpeedRanges")));
    ASSERT_TRUE(ranges);
    const QList<int> factory = ranges->selection();
    EXPECT_TRUE(lit(QStringLiteral("availableSpeedRangesChoice3")));
    EXPECT_FALSE(lit(QStringLiteral("availableSpeedRangesChoice0")));
    tap(QStringLiteral("availableSpeedRangesChoice0"));
    EXPECT_TRUE(ranges->selection().contains(0));
    EXPECT_TRUE(lit(QStringLiteral("availableSpeedRangesChoice0")));
    tap(QStringLiteral("availableSpeedRangesChoice3"));
    EXPECT_FALSE(ranges->selection().contains(3));
    EXPECT_FALSE(lit(QStringLiteral("availableSpeedRangesChoice3")));
    tap(QStringLiteral("availableSpeedRangesChoice0"));
    tap(QStringLiteral("availableSpeedRangesChoice3"));
    EXPECT_EQ(ranges->selection(), factory);

    // The brake time steps by a tenth of a second, and not below nothing.
    openPage("Advance");
    ASSERT_NO_FATAL_FAILURE(scrollIntoPage(QStringLiteral("brakeTimePreferenceIncrease0")));
    EXPECT_EQ(itemText("brakeTimePreferenceValue0"), QStringLiteral("0.0s"));
    tap(QStringLiteral("brakeTimePreferenceIncrease0"));
    tap(QStringLiteral("brakeTimePreferenceIncrease0"));
    EXPECT_EQ(skin.text(QStringLiteral("/Client/Preferences/RampDownTime")), QStringLiteral("0.2s"));
    for (int stroke = 0; stroke < 4; ++stroke)
        tap(QStringLiteral("brakeTimePreferenceDecrease0"));
    EXPECT_EQ(itemText("brakeTimePreferenceValue0"), QStringLiteral("0.0s"));

    // A log switch per kind of message, lit while the part writes that kind.
    ASSERT_NO_FATAL_FAILURE(scrollIntoPage(QStringLiteral("logCategory0Kind1")));
    EXPECT_FALSE(skin.visible(QStringLiteral("logCategoriesEmpty")));
    EXPECT_EQ(skin.item(QStringLiteral("logCategory0"))->property("title").toString(),
              QStringLiteral("vey.test.category"));
    EXPECT_FALSE(lit(QStringLiteral("logCategory0Kind1")));
    EXPECT_TRUE(lit(QStringLiteral("logCategory0Kind2")));
    tap(QStringLiteral("logCategory0Kind1"));
    EXPECT_EQ(skin.text(QStringLiteral("/Debug/vey.test.category")), QStringLiteral("0111"));
    tap(QStringLiteral("logCategory0Kind3"));
    EXPECT_EQ(skin.text(QStringLiteral("/Debug/vey.test.category")), QStringLiteral("0110"));
    EXPECT_TRUE(lit(QStringLiteral("logCategory0Kind1")));
}

TEST_F(SkinPreferences, WithoutLogSwitchesTheAdvancedPageSaysWhy)
{
    load();
    openPage("Advance");
    ASSERT_NO_FATAL_FAILURE(scrollIntoPage(QStringLiteral("logCategoriesEmpty")));
    EXPECT_TRUE(skin.visible(QStringLiteral("logCategoriesEmpty")));
    EXPECT_EQ(skin.item(QStringLiteral("logCategory0")), nullptr);
}

TEST_F(SkinPreferences, QuickPreferencesSetTheJogWheelAndLeadToEveryPreference)
{
    load();
    // The controller's shortcut button opens them.
    skin.setOn(QStringLiteral("/GUI/ShowQuickPreferences"), true);
    ASSERT_TRUE(skin.visible(QStringLiteral("quickPreferences")));
    EXPECT_TRUE(lit(QStringLiteral("quickJogWheelChoice0")));
    tap(QStringLiteral("quickJogWheelChoice1"));
    EXPECT_EQ(skin.text(profile + QStringLiteral("PlatterMode")), QStringLiteral("Instant"));

    tap(QStringLiteral("quickAllPreferencesButton"));
    EXPECT_FALSE(skin.visible(QStringLiteral("quickPreferences")));
    EXPECT_TRUE(skin.visible(QStringLiteral("preferences")));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/GUI/ShowPreferences")));
    ASSERT_NO_FATAL_FAILURE(scrollIntoPage(QStringLiteral("platterModePreferenceChoice1")));
    EXPECT_TRUE(lit(QStringLiteral("platterModePreferenceChoice1")));
}

} // namespace

// The internal library's backup on the Utility page, as a DJ uses it: a backup made; the library
// loses tracks; RESTORE, confirmed by a second tap, prepares the backup and restarts the player
// once, and the next start finds every track back. A backup or a restore that fails says so
// over the screen with OK, and leaves the library and the last good backup as they were.
TEST_F(SkinPreferences, TheLibraryIsBackedUpAndRestoredFromTheUtilityPage)
{
    QTemporaryDir storage;
    ASSERT_TRUE(storage.isValid());
    const QString library = storage.path() + QStringLiteral("/Halcyon Library");
    const QString backupFolder = storage.path() + QStringLiteral("/Halcyon Library Backup");
    ASSERT_TRUE(writeLibrary(library, 3));
    libraryBackupManager::LibraryBackupManager manager;
    manager.setParentFolder(storage.path());
    int restarts = 0;
    manager.setProcessStarter([&](const QString&, const QStringList& arguments) {
        restarts += arguments.contains(QStringLiteral("-reboot")) ? 1 : 0;
        return true;
    });
    TesselGUIServices services;
    services.libraryBackupManager = &manager;
    skin.load(services);
    tap(QStringLiteral("closeSourceMenu"));
    const auto detail = [&](const char* entry) {
        QQuickItem* item = skin.item(QLatin1String(entry));
        return item ? item->property("detail").toString() : QString();
    };
    const auto enabled = [&](const char* button) {
        QQuickItem* item = skin.item(QLatin1String(button));
        return item && item->isEnabled();
    };
    const auto restoreTwice = [&] {
        tap(QStringLiteral("libraryBackupRestoreButton"));
        tap(QStringLiteral("libraryBackupRestoreButton"));
    };

    openPage("Utility");
    ASSERT_NO_FATAL_FAILURE(scrollIntoPage(QStringLiteral("libraryBackupRestoreButton")));
    EXPECT_EQ(detail("libraryBackupBackup"), QStringLiteral("No backup yet"));
    EXPECT_FALSE(enabled("libraryBackupRestoreButton")) << "nothing to restore before the first backup";

    tap(QStringLiteral("libraryBackupBackupButton"));
    EXPECT_EQ(tracksIn(backupFolder), 3);
    EXPECT_TRUE(detail("libraryBackupBackup").startsWith(QStringLiteral("Last backup: ")));
    EXPECT_TRUE(enabled("libraryBackupRestoreButton"));
    EXPECT_FALSE(skin.visible(QStringLiteral("libraryBackupMessageBox")));

    ASSERT_TRUE(writeLibrary(library, 1)) << "the library loses two tracks";
    tap(QStringLiteral("libraryBackupRestoreButton"));
    EXPECT_EQ(restarts, 0) << "one tap restores nothing";
    EXPECT_TRUE(detail("libraryBackupRestore").startsWith(QStringLiteral("Tap RESTORE again")));
    tap(QStringLiteral("libraryBackupRestoreButton"));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(tracksIn(library), 1) << "the open library is not replaced before the restart";
    {
        // The next start, as the client's set-up makes it, puts the backup in place.
        libraryBackupManager::LibraryBackupManager next;
        next.setParentFolder(storage.path());
        EXPECT_TRUE(next.installPreparedRestore());
    }
    EXPECT_EQ(tracksIn(library), 3);
    EXPECT_FALSE(QFileInfo::exists(storage.path() + QStringLiteral("/Halcyon Library RollBack")));

    struct Failure
    {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> act;
        const char* title;
        const char* message;
    };
    const Failure failures[] = {
        {"a backup over a copy cut short",
         [&] { QDir().mkpath(storage.path() + QStringLiteral("/Halcyon Library Backup Temporary")); },
         [&] { tap(QStringLiteral("libraryBackupBackupButton")); }, "Library Backup",
         "Unable to backup database"},
        {"a restore of a damaged backup",
         [&] {
             QFile damaged(backupFolder + QStringLiteral("/m.db"));
             damaged.open(QIODevice::WriteOnly);
             damaged.write(QByteArray(4096, 'x'));
         },
         restoreTwice, "Library Restore", "Unable to complete restore process"},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        failure.arrange();
        const int backedUp = tracksIn(backupFolder);
        failure.act();
        ASSERT_TRUE(skin.visible(QStringLiteral("libraryBackupMessageBox")));
        QQuickItem* box = skin.item(QStringLiteral("libraryBackupMessageBox"));
        EXPECT_EQ(box->property("title").toString(), QLatin1String(failure.title));
        EXPECT_EQ(box->property("message").toString(), QLatin1String(failure.message));
        tap(QStringLiteral("libraryBackupMessageBoxOk"));
        EXPECT_FALSE(skin.visible(QStringLiteral("libraryBackupMessageBox")));
        EXPECT_EQ(restarts, 1) << "no restart after a failure";
        EXPECT_EQ(tracksIn(library), 3) << "the library is untouched";
        EXPECT_EQ(tracksIn(backupFolder), backedUp) << "the last backup is untouched";
        EXPECT_FALSE(QFileInfo::exists(storage.path() + QStringLiteral("/Halcyon Library Restore Complete")));
    }
    // The copy cut short was thrown away: the next backup goes through.
    tap(QStringLiteral("libraryBackupBackupButton"));
    EXPECT_FALSE(skin.visible(QStringLiteral("libraryBackupMessageBox")));
    EXPECT_EQ(tracksIn(backupFolder), 3);
}

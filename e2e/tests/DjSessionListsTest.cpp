// A list held down on the browser's screen: the DJ renames it on the touch keyboard, moves
// another one above it, exports its tracks to the plugged-in drive as a playlist file and
// deletes both, each from the list's own menu.
#include "e2e/tests/DesktopPointer.h"
#include "e2e/tests/DjSession.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

using namespace std::chrono;
using namespace session;

namespace {

TEST_F(DjSession, ACrateHeldDownIsRenamedMovedExportedAndDeleted)
{
    const auto tapOn = [this](const QString& name) { return tap(name); };
    // Holds the crate's row down until its menu comes up.
    const auto holdCrate = [&](const QString& name) -> ::testing::AssertionResult {
        const QString row = crateRow(name);
        if (row.isEmpty())
            return ::testing::AssertionFailure() << "no crate \"" << str(name) << "\" is shown";
        if (const QString error = probe().press(row); !error.isEmpty())
            return ::testing::AssertionFailure() << "press on \"" << str(row) << "\": " << str(error);
        const bool opened = waitUntil([&] { return shown(QStringLiteral("listMenuDialog")); }, seconds(3));
        probe().release();
        if (!opened)
            return ::testing::AssertionFailure() << "holding \"" << str(name) << "\" opens no menu";
        return ::testing::AssertionSuccess();
    };
    const auto closed = atEnd([this] { closeListDialogs(); });
    ASSERT_TRUE(browseLibrary());
    if (!shown(QStringLiteral("crateCreate"))) {
        ASSERT_TRUE(tap(QStringLiteral("sidebarCollectionCrates")));
    }
    ASSERT_TRUE(waitShown(QStringLiteral("crateCreate")));
    const auto rowNumber = [&](const QString& name) {
        return crateRow(name).mid(int(std::strlen("crate"))).toInt();
    };
    ASSERT_TRUE(makeCrate(QStringLiteral("Gig")));

    // RENAME asks the new name over the keyboard, the old one given; a backspace clears it.
    ASSERT_TRUE(holdCrate(QStringLiteral("Gig")));
    ASSERT_TRUE(tapInMenu(QStringLiteral("listMenuRename")));
    ASSERT_TRUE(waitShown(QStringLiteral("textInputDialog")));
    EXPECT_EQ(str(text(QStringLiteral("textInputField"))), "Gig");
    ASSERT_TRUE(waitShown(QStringLiteral("keyboard")));
    ASSERT_TRUE(tap(QStringLiteral("keyboardBackspace")));
    ASSERT_TRUE(typeOnTouchKeyboard(tapOn, QStringLiteral("Late Set")));
    ASSERT_TRUE(tap(QStringLiteral("keyboardEnter")));
    EXPECT_TRUE(waitUntil([&] { return !crateRow(QStringLiteral("Late Set")).isEmpty(); }, seconds(10)))
        << "the crates read [" << str(shownRows(QStringLiteral("crate")).join(QStringLiteral(", "))) << "]";
    EXPECT_TRUE(crateRow(QStringLiteral("Gig")).isEmpty()) << "the old name stays";

    // MOVE UP puts a newer crate above it.
    ASSERT_TRUE(makeCrate(QStringLiteral("Opener")));
    ASSERT_GT(rowNumber(QStringLiteral("Opener")), rowNumber(QStringLiteral("Late Set")));
    ASSERT_TRUE(holdCrate(QStringLiteral("Opener")));
    ASSERT_TRUE(tapInMenu(QStringLiteral("listMenuMoveUp")));
    EXPECT_TRUE(
        waitUntil([&] { return rowNumber(QStringLiteral("Opener")) < rowNumber(QStringLiteral("Late Set")); },
                  seconds(10)))
        << "the crates read [" << str(shownRows(QStringLiteral("crate")).join(QStringLiteral(", "))) << "]";

    // EXPORT TO the session's drive writes "Late Set.m3u8" there.
    ASSERT_TRUE(holdCrate(QStringLiteral("Late Set")));
    QString exportButton;
    QString driveRoot;
    for (const QString& button : probe().names(QStringLiteral("listMenuExport"))) {
        const ScreenItem item = probe().find(button, {QStringLiteral("root"), QStringLiteral("text")});
        const QString root = item.properties.value(QStringLiteral("root")).toString();
        if (item.visible && QFileInfo(root).canonicalFilePath().endsWith(QLatin1String(DriveName))) {
            exportButton = button;
            driveRoot = root;
        }
    }
    ASSERT_FALSE(exportButton.isEmpty()) << "the menu offers no export to \"" << DriveName << "\"";
    ASSERT_TRUE(tapInMenu(QStringLiteral("listMenuFormat_m3u8")));
    ASSERT_TRUE(tapInMenu(exportButton));
    const QString file = driveRoot + QStringLiteral("/Late Set.m3u8");
    const auto fileHead = [&] {
        QFile read(file);
        return read.open(QIODevice::ReadOnly) ? read.readLine() : QByteArray();
    };
    EXPECT_TRUE(waitUntil([&] { return fileHead() == "#EXTM3U\n"; }, seconds(10)))
        << str(file) << " begins with \"" << fileHead().toStdString() << "\"";
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("listMenuDialog")); }, seconds(3)));
    QFile::remove(file);

    // DELETE asks once more; CANCEL keeps the crate, DELETE takes it.
    ASSERT_TRUE(holdCrate(QStringLiteral("Late Set")));
    ASSERT_TRUE(tapInMenu(QStringLiteral("listMenuRemove")));
    ASSERT_TRUE(waitShown(QStringLiteral("listMenuQuestion")));
    ASSERT_TRUE(tapInMenu(QStringLiteral("listMenuCancelRemove")));
    ASSERT_TRUE(waitShown(QStringLiteral("listMenuRename")));
    ASSERT_TRUE(tapInMenu(QStringLiteral("listMenuRemove")));
    ASSERT_TRUE(tapInMenu(QStringLiteral("listMenuConfirmRemove")));
    EXPECT_TRUE(waitUntil([&] { return crateRow(QStringLiteral("Late Set")).isEmpty(); }, seconds(10)))
        << "the deleted crate stays";
    ASSERT_TRUE(holdCrate(QStringLiteral("Opener")));
    ASSERT_TRUE(tapInMenu(QStringLiteral("listMenuRemove")));
    ASSERT_TRUE(tapInMenu(QStringLiteral("listMenuConfirmRemove")));
    EXPECT_TRUE(waitUntil([&] { return crateRow(QStringLiteral("Opener")).isEmpty(); }, seconds(10)));
}

// A track held down in the track list is carried with the desktop's own pointer onto a crate
// of the lists beside and let go there: the crate shows it when tapped.
TEST_F(DjSession, ATrackCarriedOntoACrateGoesIntoIt)
{
    ASSERT_TRUE(showCrates());
    ASSERT_TRUE(makeCrate(QStringLiteral("Carried")));
    // The new crate is selected (and empty): back to every track of the drive, one carried in.
    DesktopPointer mouse;
    QString error;
    ASSERT_TRUE(mouse.open(&error)) << str(error);
    EXPECT_TRUE(carrySunriseIntoCrate(mouse, QStringLiteral("Carried")));
    EXPECT_FALSE(shown(QStringLiteral("trackCarrier")));

    // The crate goes again: the session's other cases see the drive's crates as they were.
    EXPECT_TRUE(removeCrate(QStringLiteral("Carried")));
}

// A crate held down, its menu up, and moved on with the desktop's pointer is carried onto
// another crate and goes into it: the top level no longer shows it, and deleting the other
// crate takes it along.
TEST_F(DjSession, ACrateCarriedOntoAnotherGoesIntoIt)
{
    ASSERT_TRUE(showCrates());
    ASSERT_TRUE(makeCrate(QStringLiteral("Outer")));
    ASSERT_TRUE(makeCrate(QStringLiteral("Inner")));
    const auto closed = atEnd([this] {
        if (shown(QStringLiteral("listMenuDialog")))
            tap(QStringLiteral("closeListMenu"));
    });

    DesktopPointer mouse;
    QString error;
    ASSERT_TRUE(mouse.open(&error)) << str(error);
    bool carried = false;
    ASSERT_TRUE(carry(
        mouse, crateRow(QStringLiteral("Inner")), crateRow(QStringLiteral("Outer")),
        [&] { return shown(QStringLiteral("listMenuDialog")); },
        [&] { carried = shown(QStringLiteral("trackCarrier")); }))
        << "holding the crate opens no menu";
    EXPECT_TRUE(carried) << "the crate moved on from its menu is not carried";
    EXPECT_FALSE(shown(QStringLiteral("listMenuDialog"))) << "the menu stays up under the carried crate";
    EXPECT_TRUE(waitUntil([&] { return crateRow(QStringLiteral("Inner")).isEmpty(); }, seconds(10)))
        << "the crates read [" << str(shownRows(QStringLiteral("crate")).join(QStringLiteral(", "))) << "]";
    EXPECT_FALSE(crateRow(QStringLiteral("Outer")).isEmpty());
    // Deleting the outer crate takes the inner one along.
    EXPECT_TRUE(removeCrate(QStringLiteral("Outer")));
}

// A session's history list held down, its menu up, and carried with the desktop's pointer
// onto the playlists beside it becomes a playlist of its own; the history list stays.
TEST_F(DjSession, AHistoryListCarriedOntoThePlaylistsBecomesAPlaylist)
{
    ASSERT_TRUE(browseLibrary());
    ASSERT_TRUE(tap(QStringLiteral("sidebarCollectionPlaylists")));
    ASSERT_TRUE(waitShown(QStringLiteral("playlistCreate")));
    ASSERT_TRUE(waitUntil([&] { return !shownRows(QStringLiteral("historylist")).isEmpty(); }, seconds(10)))
        << "no history list is shown";
    const QString history = shownRows(QStringLiteral("historylist")).first();
    const QString title = rowText(history, QStringLiteral("name"));
    const auto playlistNamed = [&](const QString& name) {
        for (const QString& row : shownRows(QStringLiteral("playlist")))
            if (rowText(row, QStringLiteral("name")) == name)
                return row;
        return QString();
    };
    ASSERT_TRUE(playlistNamed(title).isEmpty());
    const auto closed = atEnd([this] { closeListDialogs(); });

    DesktopPointer mouse;
    QString error;
    ASSERT_TRUE(mouse.open(&error)) << str(error);
    bool carried = false;
    ASSERT_TRUE(carry(
        mouse, history, QStringLiteral("playlistFolderDrop"),
        [&] { return shown(QStringLiteral("listMenuDialog")); },
        [&] { carried = shown(QStringLiteral("trackCarrier")); }))
        << "holding the history list opens no menu";
    EXPECT_TRUE(carried) << "the history list moved on from its menu is not carried";
    EXPECT_TRUE(waitUntil([&] { return !playlistNamed(title).isEmpty(); }, seconds(15)))
        << "the playlists read [" << str(shownRows(QStringLiteral("playlist")).join(QStringLiteral(", ")))
        << "]";
    EXPECT_FALSE(shownRows(QStringLiteral("historylist")).isEmpty()) << "the history list is gone";
}

} // namespace

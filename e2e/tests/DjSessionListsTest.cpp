// A list held down on the browser's screen: the DJ renames it on the touch keyboard, moves
// another one above it, exports its tracks to the plugged-in drive as a playlist file and
// deletes both, each from the list's own menu.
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
    // The shown crate row of the name, or empty.
    const auto crateRow = [this](const QString& name) {
        for (const QString& row : shownRows(QStringLiteral("crate")))
            if (rowText(row, QStringLiteral("name")) == name)
                return row;
        return QString();
    };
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
    // A menu or a question this case leaves open would cover the screen of the next cases.
    const auto closed = atEnd([this] {
        if (shown(QStringLiteral("textInputDialog")))
            tap(QStringLiteral("cancelTextInput"));
        if (shown(QStringLiteral("listMenuDialog")))
            tap(QStringLiteral("closeListMenu"));
    });
    // A menu just opened is laid out with the next frame: a tap before that finds its buttons
    // still covered, and the probe refuses it without touching anything.
    const auto tapInMenu = [this](const QString& name) -> ::testing::AssertionResult {
        ::testing::AssertionResult tapped = ::testing::AssertionFailure();
        waitUntil([&] { return bool(tapped = tap(name)); }, seconds(3));
        return tapped;
    };
    ASSERT_TRUE(browseLibrary());
    if (!shown(QStringLiteral("crateCreate"))) {
        ASSERT_TRUE(tap(QStringLiteral("sidebarCollectionCrates")));
    }
    ASSERT_TRUE(waitShown(QStringLiteral("crateCreate")));
    const auto makeCrate = [&](const QString& name) -> ::testing::AssertionResult {
        if (auto tapped = tap(QStringLiteral("crateCreate")); !tapped)
            return tapped;
        if (auto up = waitShown(QStringLiteral("keyboard")); !up)
            return up;
        if (auto typed = typeOnTouchKeyboard(tapOn, name); !typed)
            return typed;
        if (auto tapped = tap(QStringLiteral("keyboardEnter")); !tapped)
            return tapped;
        if (!waitUntil([&] { return !crateRow(name).isEmpty(); }, seconds(10)))
            return ::testing::AssertionFailure() << "the new crate \"" << str(name) << "\" does not appear";
        return ::testing::AssertionSuccess();
    };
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

} // namespace

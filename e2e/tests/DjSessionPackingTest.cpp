// A crate of the player's own library packed onto the plugged-in drive from the crate's menu:
// the files land on the drive, and with the drive chosen as the source the crate and its
// tracks read back from the drive's own library.
#include "e2e/tests/DjSession.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstring>

using namespace std::chrono;
using namespace session;

namespace {

// The files below the folder with that file name.
QStringList filesNamed(const QString& folder, const QString& name)
{
    QStringList found;
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(DjSession, ACrateIsPackedOntoThePluggedInDriveFromItsMenu)
{
    const auto tapOn = [this](const QString& name) { return tap(name); };
    const auto crateRow = [this](const QString& name) {
        for (const QString& row : shownRows(QStringLiteral("crate")))
            if (rowText(row, QStringLiteral("name")) == name)
                return row;
        return QString();
    };
    const auto closed = atEnd([this] {
        if (shown(QStringLiteral("textInputDialog")))
            tap(QStringLiteral("cancelTextInput"));
        if (shown(QStringLiteral("listMenuDialog")))
            tap(QStringLiteral("closeListMenu"));
    });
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
    const QString crate = QStringLiteral("Tour");
    ASSERT_TRUE(tap(QStringLiteral("crateCreate")));
    ASSERT_TRUE(waitShown(QStringLiteral("keyboard")));
    ASSERT_TRUE(typeOnTouchKeyboard(tapOn, crate));
    ASSERT_TRUE(tap(QStringLiteral("keyboardEnter")));
    ASSERT_TRUE(waitUntil([&] { return !crateRow(crate).isEmpty(); }, seconds(10)));

    // The fixture: the crate, chosen, gets two of the session's tracks as a drop of their files
    // on its track list would give them (the screen has no drags).
    ASSERT_TRUE(tap(crateRow(crate)));
    const std::vector<SessionTrack> tracks{sunrise(), midnight()};
    QStringList urls;
    for (const SessionTrack& track : tracks)
        urls << quoted(QUrl::fromLocalFile(g_session->tracksFolder + QLatin1Char('/') + track.relativePath).toString());
    QString error;
    const QJsonValue added = probe().evaluate(QStringLiteral("(function() { var c = Tessel.librarianController.cratesController; "
                                    "c.addTracksFromUrlListToCurrentlySelectedList([%1], -1); return c.listModel ? \"yes\" : \"no\" })()")
                         .arg(urls.join(QLatin1Char(','))), &error);
    ASSERT_TRUE(error.isEmpty()) << str(error);
    std::printf("the crate chosen: %s\n", str(added.toString()).c_str());
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList titles = shownTitles();
            return titles.contains(sunrise().title) && titles.contains(midnight().title) && titles.size() == 2;
        },
        seconds(20)))
        << "the crate lists [" << str(shownTitles().join(QStringLiteral(", "))) << "]; the log says: "
        << str(g_session->run.log().split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("list|List|crate|Crate|Import|track"))).mid(0, 40).join(QLatin1Char('\n')));

    // PACK TO, from the crate held down, offers the stick; a tap there packs.
    const QString row = crateRow(crate);
    ASSERT_FALSE(row.isEmpty());
    ASSERT_TRUE(probe().press(row).isEmpty());
    const bool opened = waitUntil([&] { return shown(QStringLiteral("listMenuDialog")); }, seconds(3));
    probe().release();
    ASSERT_TRUE(opened) << "holding the crate opens no menu";
    QString packButton;
    QString driveRoot;
    for (const QString& button : probe().names(QStringLiteral("listMenuPack"))) {
        const ScreenItem item = probe().find(button, {QStringLiteral("root")});
        const QString root = item.properties.value(QStringLiteral("root")).toString();
        if (item.visible && QFileInfo(root).canonicalFilePath().endsWith(QLatin1String(DriveName))) {
            packButton = button;
            driveRoot = root;
        }
    }
    ASSERT_FALSE(packButton.isEmpty()) << "the menu offers no pack to \"" << DriveName << "\"";
    ASSERT_TRUE(tapInMenu(packButton));
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("listMenuDialog")); }, seconds(3)));

    // The files are on the stick, whole, each once.
    for (const SessionTrack& track : tracks) {
        const QString source = g_session->tracksFolder + QLatin1Char('/') + track.relativePath;
        const QString name = QFileInfo(source).fileName();
        EXPECT_TRUE(waitUntil([&] { return filesNamed(driveRoot, name).size() == 1; }, seconds(30)))
            << str(name) << " on the stick: [" << str(filesNamed(driveRoot, name).join(QStringLiteral(", "))) << "]";
        const QStringList copies = filesNamed(driveRoot, name);
        if (!copies.isEmpty()) {
            EXPECT_EQ(contentsOf(copies.first()), contentsOf(source)) << str(name);
        }
    }

    // With the stick as the source, its library holds the crate with the packed tracks.
    ASSERT_TRUE(chooseSource(QLatin1String(DriveName)));
    ASSERT_TRUE(openBrowser());
    if (!shown(QStringLiteral("crateCreate"))) {
        ASSERT_TRUE(tap(QStringLiteral("sidebarCollectionCrates")));
    }
    ASSERT_TRUE(waitUntil([&] { return !crateRow(crate).isEmpty(); }, seconds(20)))
        << "the stick's crates read [" << str(shownRows(QStringLiteral("crate")).join(QStringLiteral(", ")))
        << "]";
    ASSERT_TRUE(tap(crateRow(crate)));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList titles = shownTitles();
            return titles.contains(sunrise().title) && titles.contains(midnight().title);
        },
        seconds(20)))
        << "the stick's crate lists [" << str(shownTitles().join(QStringLiteral(", "))) << "]";
    // The next cases browse the player's own library.
    EXPECT_TRUE(chooseSource(QLatin1String(InternalStorageName)));
}

} // namespace

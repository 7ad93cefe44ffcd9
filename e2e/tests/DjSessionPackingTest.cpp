// A crate of the player's own library packed onto the plugged-in drive from the crate's menu:
// with the drive chosen as the source, the crate reads back from the drive's own library.
// The packing of files and cues is tested on fixture drives in the library's tests.
#include "e2e/tests/DjSession.h"

using namespace std::chrono;
using namespace session;

namespace {

TEST_F(DjSession, ACrateIsPackedOntoThePluggedInDriveFromItsMenu)
{
    const auto tapOn = [this](const QString& name) { return tap(name); };
    const auto closed = atEnd([this] { closeListDialogs(); });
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

    // PACK TO, from the crate held down, offers the stick; a tap there packs.
    ASSERT_TRUE(packCrateOntoStick(crate));

    // With the stick as the source, its library holds the crate.
    ASSERT_TRUE(chooseSource(QLatin1String(DriveName)));
    ASSERT_TRUE(openBrowser());
    if (!shown(QStringLiteral("crateCreate"))) {
        ASSERT_TRUE(tap(QStringLiteral("sidebarCollectionCrates")));
    }
    ASSERT_TRUE(waitUntil([&] { return !crateRow(crate).isEmpty(); }, seconds(20)))
        << "the stick's crates read [" << str(shownRows(QStringLiteral("crate")).join(QStringLiteral(", ")))
        << "]";
    // The next cases browse the player's own library.
    EXPECT_TRUE(chooseSource(QLatin1String(InternalStorageName)));
}

// A crate holding a track, held down and carried with the desktop's pointer onto the stick in
// the sidebar, is made on the stick with its track packed there: with the stick as the
// source, the crate reads back holding the track.
TEST_F(DjSession, ACrateCarriedOntoTheStickInTheSidebarIsPackedThere)
{
    const QString crate = QStringLiteral("Carried Gig");
    ASSERT_TRUE(showCrates());
    ASSERT_TRUE(makeCrate(crate));
    const auto closed = atEnd([this] {
        if (shown(QStringLiteral("listMenuDialog")))
            tap(QStringLiteral("closeListMenu"));
    });
    DesktopPointer mouse;
    QString error;
    ASSERT_TRUE(mouse.open(&error)) << str(error);
    ASSERT_TRUE(carrySunriseIntoCrate(mouse, crate));

    QString stick;
    for (const QString& entry : probe().names(QStringLiteral("sidebarDrive"))) {
        if (shown(entry) && text(entry).compare(QLatin1String(DriveName), Qt::CaseInsensitive) == 0)
            stick = entry;
    }
    ASSERT_FALSE(stick.isEmpty()) << "the sidebar shows no \"" << DriveName << "\"";
    bool carried = false;
    ASSERT_TRUE(carry(
        mouse, crateRow(crate), stick, [&] { return shown(QStringLiteral("listMenuDialog")); },
        [&] { carried = shown(QStringLiteral("trackCarrier")); }))
        << "holding the crate opens no menu";
    EXPECT_TRUE(carried) << "the crate moved on from its menu is not carried";
    // The crate stays where it was.
    EXPECT_FALSE(crateRow(crate).isEmpty());
    EXPECT_TRUE(removeCrate(crate));

    ASSERT_TRUE(chooseSource(QLatin1String(DriveName)));
    ASSERT_TRUE(showCrates());
    // The pack runs in the background: the DJ looks at the crate until the track is in.
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString row = crateRow(crate);
            if (row.isEmpty())
                return false;
            tap(row);
            return waitUntil([&] { return shownTitles() == QStringList{sunrise().title}; }, seconds(1));
        },
        seconds(30)))
        << "the stick's crates read [" << str(shownRows(QStringLiteral("crate")).join(QStringLiteral(", ")))
        << "], the crate shows [" << str(shownTitles().join(QStringLiteral(", "))) << "]";
    EXPECT_TRUE(removeCrate(crate));
    EXPECT_TRUE(chooseSource(QLatin1String(InternalStorageName)));
}

} // namespace

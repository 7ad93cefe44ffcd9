// Two players on loopback: the session's player packs a crate onto its drive, and the DJ at
// the other player picks that drive in SOURCE, finds the crate among its crates, opens it and
// loads its track to a deck, all on the other player's screen.
#include "e2e/tests/DjSession.h"

using namespace std::chrono;
using namespace session;

namespace {

TEST_F(DjSession, ACrateOfTheOtherPlayersDriveIsOpenedAndItsTrackLoaded)
{
    const QString crate = QStringLiteral("Booth Set");
    const auto closed = atEnd([this] {
        m_otherScreen = nullptr;
        closeListDialogs();
    });

    // On the session's player: a crate of its library with a track, packed onto its drive.
    ASSERT_TRUE(showCrates());
    ASSERT_TRUE(makeCrate(crate));
    {
        DesktopPointer mouse;
        QString error;
        ASSERT_TRUE(mouse.open(&error)) << str(error);
        ASSERT_TRUE(carrySunriseIntoCrate(mouse, crate));
    }
    ASSERT_TRUE(packCrateOntoStick(crate));

    // The other player, greeting the session's player on loopback.
    PlayerRun other;
    ASSERT_TRUE(other.valid());
    other.setDiscovery(g_session->peerDiscoveryPort,
                       {g_session->discoveryPort, g_session->peerDiscoveryPort});
    QString error;
    ASSERT_TRUE(other.start(&error)) << str(error);
    m_otherScreen = &other.probe();

    // Its DJ picks the session player's drive, its crates, the crate, the track, deck 1.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (chooseSource(QLatin1String(DriveName)))
                return true;
            closeDialogs();
            return false;
        },
        seconds(60)))
        << "the other player never offers \"" << DriveName << "\" in SOURCE";
    ASSERT_TRUE(openBrowser());
    if (!shown(QStringLiteral("crateCreate"))) {
        ASSERT_TRUE(tap(QStringLiteral("sidebarCollectionCrates")));
    }
    ASSERT_TRUE(waitUntil([&] { return !crateRow(crate).isEmpty(); }, seconds(30)))
        << "the other player's crates of the drive read ["
        << str(shownRows(QStringLiteral("crate")).join(QStringLiteral(", "))) << "]";
    ASSERT_TRUE(waitUntil(
        [&] {
            tap(crateRow(crate));
            return waitUntil([&] { return !trackRow(sunrise().title).isEmpty(); }, seconds(2));
        },
        seconds(20)))
        << "the crate shows [" << str(shownTitles().join(QStringLiteral(", "))) << "]";
    ASSERT_TRUE(tap(trackRow(sunrise().title)));
    ASSERT_TRUE(waitUntil(
        [&] {
            return probe()
                .find(trackRow(sunrise().title), {QStringLiteral("chosen")})
                .properties.value(QStringLiteral("chosen"))
                .toBool();
        },
        seconds(3)));
    ASSERT_TRUE(tap(QStringLiteral("loadToDeck1")));
    EXPECT_TRUE(waitUntil(
        [&] {
            return text(QStringLiteral("songName1")) == sunrise().title &&
                   stateOn(deckPath(1, "Track/SongLoaded")) && !stateOn(deckPath(1, "Track/SongLoading"));
        },
        seconds(30)))
        << "the other player's deck 1 shows \"" << str(text(QStringLiteral("songName1"))) << "\""
        << (stateOn(deckPath(1, "Track/SongLoadingFailed")) ? " (the load failed)" : "");
    if (HasFailure())
        probe().grab(g_session->run.folder() + QStringLiteral("/other-player.png"));
    m_otherScreen = nullptr;
    other.stop();
    // The session's other cases see the player's own crates as they were.
    EXPECT_TRUE(showCrates());
    EXPECT_TRUE(removeCrate(crate));
}

} // namespace

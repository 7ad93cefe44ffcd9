// The file browser's watched folders on a player, its names and watches of network folders,
// and its favourites.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "core/tests/StateTreeTestSupport.h"

#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"
#include "library/controllers/FileBrowserController.h"
#include "library/models/FileSystemModel.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/file/veyFileFactory.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsHost.h"
#include "translators/MappingTranslators.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Each test builds its browser with make() and calls detach(true) on it before letting it go. The
// map and the client node belong to the fixture because the browser is built on them.
class FileBrowserControllerTest : public testsupport::LibraryTest
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    vey::refptr<FileBrowserController> make(bool player, const vey::refptr<veyNfs>& remoteFiles = {})
    {
        // The player setting has to be in the map before the controller is constructed, as the
        // controller is given the map there.
        map->createProperty(QByteArray("/Configuration/Player"),
                            StateValue::makeString(player ? "true" : "false"), true);
        // The controller receives the node as a raw pointer, so the fixture holds the counted
        // reference. A further make() replaces it, which is why the earlier browser is detached
        // first.
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        return vey::makeRefcounted<FileBrowserController>(client.get(), map, m_librarian, nullptr, nullptr,
                                                          nullptr, remoteFiles);
    }
    QString folder(const char* relative) const
    {
        const QString path = QString::fromStdString(media(relative));
        // The folder is really made, since a file system watcher takes only paths that exist.
        QDir().mkpath(path);
        return path;
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> client;
};

} // namespace

TEST_F(FileBrowserControllerTest, APlayerWatchesTheFolderShownAndLetsGoOfTheOnesLeft)
{
    struct Case
    {
        const char* name;
        const char* previous;
        const char* next;
        QStringList watchedBefore;
        QStringList watchedAfter;
    };
    // Going from A/B/C back to A drops the two deeper watches and leaves A. Going from A/B to A/C
    // keeps the shared parent A and swaps the child. On another drive nothing is shared, so just
    // the new folder remains.
    const std::vector<Case> cases{
        {"back up two levels", "A/B/C", "A", {"A/B", "A/B/C"}, {"A"}},
        {"a sibling", "A/B", "A/C", {"A", "A/B"}, {"A", "A/C"}},
        {"deeper", "A", "A/B", {"A"}, {"A", "A/B"}},
        {"another drive", "USB2/Old/Sub", "USB1/Music", {"USB2/Old", "USB2/Old/Sub"}, {"USB1/Music"}},
    };
    for (const Case& c : cases) {
        const auto browser = make(true);
        // The watches are put in by hand, so each case can start from any state without browsing
        // there first.
        for (const QString& watched : c.watchedBefore)
            browser->watcher().addPath(folder(watched.toUtf8().constData()));
        browser->setPreviouslyWatchedFolder(folder(c.previous));
        browser->setFolderToWatch(folder(c.next));
        // Both folders have to be set before this call, which works out the new watches from where
        // the user was and where the user is now.
        browser->updateWatchList();
        QStringList expected;
        for (const QString& watched : c.watchedAfter)
            expected << folder(watched.toUtf8().constData());
        QStringList watched = browser->watcher().directories();
        // The order in which the watcher lists its folders is not fixed, so both lists are sorted
        // before they are compared.
        watched.sort();
        expected.sort();
        EXPECT_EQ(watched, expected) << c.name;
        browser->detach(true);
    }

    // A network folder after a local one stops every watch; the same folder changes nothing.
    const auto browser = make(true);
    browser->watcher().addPath(folder("A"));
    browser->setPreviouslyWatchedFolder(folder("A"));
    browser->setFolderToWatch(folder("A"));
    browser->updateWatchList();
    EXPECT_EQ(browser->watcher().directories().size(), 1);
    // A path under /net:/ does not exist on this machine's disk, so no new watch takes the place
    // of the one dropped.
    browser->setFolderToWatch("/net:/{1234}/USB1");
    browser->updateWatchList();
    EXPECT_TRUE(browser->watcher().directories().isEmpty());
    browser->detach(true);

    // A desktop keeps no watch of its own and, without a GUI application, no drives model.
    const auto desktop = make(false);
    desktop->watcher().addPath(folder("A"));
    desktop->setFolderToWatch(folder("B"));
    desktop->updateWatchList();
    // Folder B exists and could be watched, so its absence shows that a desktop leaves the list as
    // it found it.
    EXPECT_EQ(desktop->watcher().directories(), QStringList{folder("A")});
    EXPECT_EQ(desktop->fileSystemModel(), nullptr);
    EXPECT_FALSE(desktop->rootModelIndex().isValid());
    desktop->detach(true);
}

TEST_F(FileBrowserControllerTest, NamesOfNetworkFolders)
{
    const auto browser = make(true);
    // An empty path and the network root have names of their own, and the other paths show their
    // last part. The short text in braces comes back whole, while a full identifier is cut to its
    // first group in the next test.
    for (const auto& [path, name] :
         std::vector<std::pair<QString, QString>>{{"", "Unknown"},
                                                  {"/net:/", "Network"},
                                                  {"/net:/X/Music", "Music"},
                                                  {"/net:/USB1", "USB1"},
                                                  {"/net:/{1234-5678}", "{1234-5678}"}})
        EXPECT_EQ(browser->getDisplayTextForNetworkpath(path), name) << path.toStdString();
    EXPECT_EQ(FileBrowserController::favoritesFolder("/data"), QStringLiteral("/data/Favorites"));
    browser->detach(true);
}

// The network file service of a player that knows one other player by its identifier.
struct NetworkWithPeer
{
    NetworkWithPeer()
    {
        nfs = veyNfs::create({}, std::make_shared<veyFileFactory>(false), 1 << 20);
        nfs->onHostAdded(vey::makeRefcounted<veyNetworkExchange::Host>(peer, QUuid::createUuid()));
        // The name is set on the host the service holds, which is the only one, so first() finds
        // the peer.
        nfs->hosts().first()->setName(QStringLiteral("Booth"));
    }
    // Member initializers run before the constructor's body, so the identifier is ready when the
    // host is made from it.
    QUuid peer = QUuid::createUuid();
    vey::refptr<veyNfs> nfs;
};

TEST_F(FileBrowserControllerTest, APlayersFolderIsNamedAfterThePlayer)
{
    // Declared before the browser, so the service outlives the browser that uses it.
    NetworkWithPeer network;
    const auto browser = make(true, network.nfs);
    // The folder carries the identifier in its own braces.
    EXPECT_EQ(browser->getDisplayTextForNetworkpath("/net:/" + network.peer.toString()),
              QStringLiteral("Booth"));
    // Only the player's own folder takes the player's name. A folder below it keeps its own.
    EXPECT_EQ(browser->getDisplayTextForNetworkpath("/net:/" + network.peer.toString() + "/USB1"),
              QStringLiteral("USB1"));
    // A player that left: the first group of its identifier.
    const QUuid gone("{0badcafe-1111-2222-3333-444455556666}");
    // From 0badcafe-1111-2222-3333-444455556666 only 0badcafe is kept, still inside its braces.
    EXPECT_EQ(browser->getDisplayTextForNetworkpath("/net:/" + gone.toString()),
              QStringLiteral("{0badcafe}"));
    browser->detach(true);
}

TEST_F(FileBrowserControllerTest, ANetworkFolderShownIsFollowedUntilItIsLetGo)
{
    NetworkWithPeer network;
    // Built as a desktop on purpose: following network folders does not depend on being a player,
    // unlike the local watches above.
    const auto browser = make(false, network.nfs);
    QSignalSpy changed(browser.get(), &FileBrowserController::networkDirectoryChanged);
    const QString root = QStringLiteral("/net:/");

    browser->watchNetworkPath(root);
    ASSERT_EQ(changed.count(), 1) << "the model reads the folder at once";
    EXPECT_EQ(changed.at(0).at(0).toString(), root);
    // Neither a path already watched nor a local one is added, so the list and the signal count
    // stay as they are.
    browser->watchNetworkPath(root);
    browser->watchNetworkPath(QStringLiteral("/media/USB1"));
    EXPECT_EQ(browser->watchedNetworkPaths(), QStringList{root});
    EXPECT_EQ(changed.count(), 1);

    // The players' list changing reaches the model under the path it was watched for.
    const vey::refptr<veyNfsDirectory> players = network.nfs->getDirectory(QUrl(QStringLiteral("net://")));
    ASSERT_TRUE(players);
    emit players->changed();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toString(), root);

    browser->unwatchNetworkPath(root);
    EXPECT_TRUE(browser->watchedNetworkPaths().isEmpty());
    // The directory is still held by the test and still sends its signal, so an unchanged count
    // shows that the browser has disconnected from it.
    emit players->changed();
    EXPECT_EQ(changed.count(), 2);
    browser->detach(true);
}

TEST_F(FileBrowserControllerTest, FavoritesAreLinksThatComeAndGoWithoutTouchingTheFolders)
{
    // The favourites live in the program's data folder, inside the test's device folder.
    qApp->setProperty("UserFileFolder", QStringLiteral("QM25"));
    // The property is needed only while the controller is constructed, which is when the data
    // folder is settled.
    const auto browser = make(true);
    // An invalid QVariant removes a dynamic property, so the application object carries nothing
    // over into other tests.
    qApp->setProperty("UserFileFolder", QVariant());
    const QString favorites = browser->favoritesFolder();
    ASSERT_FALSE(favorites.isEmpty());
    // The test goes on to create and remove links, so it has to stop here unless the folder lies
    // inside its own temporary tree.
    ASSERT_TRUE(favorites.startsWith(QString::fromStdString(root())));
    QSignalSpy changed(browser.get(), &FileBrowserController::favoritesChanged);

    const QString sets = folder("USB1/Sets");
    const QString other = folder("USB2/Sets");
    // A file in the folder makes it possible to tell later that only the link was removed.
    QFile(sets + "/keep.flac").open(QIODevice::WriteOnly);
    ASSERT_TRUE(browser->addFavorite(sets));
    EXPECT_TRUE(QFileInfo(favorites + "/Sets").isSymLink());
    EXPECT_EQ(QFileInfo(favorites + "/Sets").symLinkTarget(), sets);
    EXPECT_TRUE(browser->isFavorite(sets));
    EXPECT_TRUE(browser->isFavorite(favorites + "/Sets"));
    // A second folder of the same name gets a name of its own; the same folder is refused.
    ASSERT_TRUE(browser->addFavorite(other));
    EXPECT_TRUE(QFileInfo(favorites + "/Sets (2)").isSymLink());
    // A trailing slash does not make it another folder. The refusal leaves a message for the user
    // and sends no signal, so the count stays at the two additions.
    EXPECT_FALSE(browser->addFavorite(sets + "/"));
    EXPECT_FALSE(browser->message().isEmpty());
    EXPECT_EQ(changed.count(), 2);

    // What is not a local folder cannot be one.
    EXPECT_FALSE(browser->addFavorite(sets + "/keep.flac"));
    EXPECT_FALSE(browser->addFavorite(folder("USB1") + "/missing"));
    EXPECT_FALSE(browser->addFavorite(QStringLiteral("/net:/{1234}/USB1")));
    EXPECT_EQ(changed.count(), 2);

    // Removed by its entry or by its folder: the link goes, the folder and its files stay.
    ASSERT_TRUE(browser->removeFavorite(sets));
    // exists() follows a link and is false for one whose target is gone. isSymLink() looks at the
    // entry itself, so both are needed to show that nothing was left behind.
    EXPECT_FALSE(QFileInfo(favorites + "/Sets").exists() || QFileInfo(favorites + "/Sets").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(sets + "/keep.flac"));
    ASSERT_TRUE(browser->removeFavorite(favorites + "/Sets (2)"));
    EXPECT_TRUE(QFileInfo(other).isDir());
    EXPECT_FALSE(browser->isFavorite(other));
    EXPECT_FALSE(browser->removeFavorite(other));
    // Two additions and two removals make four. The refused calls do not count.
    EXPECT_EQ(changed.count(), 4);

    // The user's music folder stays, and nothing outside the favourites is ever removed.
    QDir().mkpath(favorites);
    // This link is made directly, without addFavorite(), so it stands for an entry that was in the
    // folder already.
    ASSERT_TRUE(QFile::link(folder("USB1/Music"), favorites + "/Music"));
    EXPECT_FALSE(browser->removeFavorite(favorites + "/Music"));
    EXPECT_TRUE(QFileInfo(favorites + "/Music").isSymLink());
    // The folder lost its entry above, so this call has nothing to remove and must not fall back
    // to the folder itself.
    EXPECT_FALSE(browser->removeFavorite(sets));
    EXPECT_TRUE(QFileInfo(sets).isDir());
    browser->detach(true);
}

// No icon and no type look-up ever reaches another player's folder.
TEST(TesselFakeIconProviderTest, NetworkPathsAreNeverLookedAt)
{
    TesselFakeIconProvider icons;
    EXPECT_EQ(icons.type(QFileInfo(QStringLiteral("/net:/{1234}/USB1/track.mp3"))), QStringLiteral("Unknown"));
    // A local path still gets a real type, so the fixed "Unknown" is tied to the network prefix.
    EXPECT_NE(icons.type(QFileInfo(QStringLiteral("/tmp"))), QStringLiteral("Unknown"));
    EXPECT_TRUE(icons.icon(QFileInfo(QStringLiteral("/tmp"))).isNull());
    EXPECT_TRUE(icons.icon(QFileIconProvider::Folder).isNull());
}

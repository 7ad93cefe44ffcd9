// The file browser's watched folders on a player and its names of network folders.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "core/tests/StateTreeTestSupport.h"

#include "library/controllers/FileBrowserController.h"
#include "network/nfs/veyNfs.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class FileBrowserControllerTest : public testsupport::LibraryTest
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    vey::refptr<FileBrowserController> make(bool player)
    {
        map->createProperty(QByteArray("/Configuration/Player"),
                            StateValue::makeString(player ? "true" : "false"), true);
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        return vey::makeRefcounted<FileBrowserController>(client.get(), map, m_librarian, nullptr, nullptr,
                                                          nullptr, vey::refptr<veyNfs>());
    }
    QString folder(const char* relative) const
    {
        const QString path = QString::fromStdString(media(relative));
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
    const std::vector<Case> cases{
        {"back up two levels", "A/B/C", "A", {"A/B", "A/B/C"}, {"A"}},
        {"a sibling", "A/B", "A/C", {"A", "A/B"}, {"A", "A/C"}},
        {"deeper", "A", "A/B", {"A"}, {"A", "A/B"}},
        {"another drive", "USB2/Old/Sub", "USB1/Music", {"USB2/Old", "USB2/Old/Sub"}, {"USB1/Music"}},
    };
    for (const Case& c : cases) {
        const auto browser = make(true);
        for (const QString& watched : c.watchedBefore)
            browser->watcher().addPath(folder(watched.toUtf8().constData()));
        browser->setPreviouslyWatchedFolder(folder(c.previous));
        browser->setFolderToWatch(folder(c.next));
        browser->updateWatchList();
        QStringList expected;
        for (const QString& watched : c.watchedAfter)
            expected << folder(watched.toUtf8().constData());
        QStringList watched = browser->watcher().directories();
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
    browser->setFolderToWatch("/net:/{1234}/USB1");
    browser->updateWatchList();
    EXPECT_TRUE(browser->watcher().directories().isEmpty());
    browser->detach(true);

    // A desktop keeps no watch of its own and, without a GUI application, no drives model.
    const auto desktop = make(false);
    desktop->watcher().addPath(folder("A"));
    desktop->setFolderToWatch(folder("B"));
    desktop->updateWatchList();
    EXPECT_EQ(desktop->watcher().directories(), QStringList{folder("A")});
    EXPECT_EQ(desktop->fileSystemModel(), nullptr);
    EXPECT_FALSE(desktop->rootModelIndex().isValid());
    desktop->detach(true);
}

TEST_F(FileBrowserControllerTest, NamesOfNetworkFolders)
{
    const auto browser = make(true);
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

// The skin's track browser over a real library: the rows of the library's list, a tapped row
// and the deck it is loaded to.
#include "gui/tests/SkinLibraryFixture.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/models/DeviceModel.h"
#include "library/models/LibrarianCollectionModel.h"
#include "translators/IntegerTranslator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <ThreadWeaver/Queue>

#include <gtest/gtest.h>

namespace {

class SkinBrowse : public skintest::SkinLibraryTest
{
protected:
    void SetUp() override
    {
        SkinLibraryTest::SetUp();
        addTracks({"Deep Blue", "Blue Monday", "Red"});
    }

    // The rows' titles of the track list, from its delegates.
    QStringList shownTitles(int count)
    {
        QStringList titles;
        for (int row = 0; row < count; ++row) {
            QQuickItem* track = skin.item(QStringLiteral("track%1").arg(row));
            titles << (track ? track->property("title").toString() : QStringLiteral("<none>"));
        }
        return titles;
    }
    // The object name of the file browser's entry of that name; empty while there is none, or
    // while the entries are not laid out one below the other yet (a tap would hit another).
    QString entryNamed(const QString& fileName)
    {
        QString found;
        qreal lastY = -1;
        for (int i = 0; i < 50; ++i) {
            QQuickItem* entry = skin.item(QStringLiteral("fileEntry%1").arg(i));
            if (!entry || !entry->isVisible())
                break;
            if (entry->y() <= lastY)
                return QString();
            lastY = entry->y();
            if (entry->property("fileName").toString() == fileName)
                found = entry->objectName();
        }
        return found;
    }
    QString waitForEntry(const QString& fileName)
    {
        QString name;
        qm25test::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                name = entryNamed(fileName);
                return !name.isEmpty();
            },
            std::chrono::seconds(20));
        return name;
    }
    void open(const QString& fileName)
    {
        const QString entry = waitForEntry(fileName);
        ASSERT_FALSE(entry.isEmpty()) << fileName.toStdString();
        skin.tap(entry);
        skin.tap(entry);
    }
};

TEST_F(SkinBrowse, TheLibrarysTracksAreListedAndATappedOneLoadsToTheChosenDeck)
{
    openBrowser();
    showWholeLibrary(3);

    QQuickItem* list = skin.item(QStringLiteral("trackList"));
    ASSERT_NE(list, nullptr);
    // The list's count follows the model at once, but its rows (and the bindings on its count)
    // come with the next polish: wait for the last row.
    ASSERT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return list->property("count").toInt() == 3 && skin.item(QStringLiteral("track2"));
    }));
    EXPECT_FALSE(skin.visible(QStringLiteral("emptyTrackList")));

    skin.tap(QStringLiteral("track1"));
    EXPECT_EQ(collection().selectionModel()->currentIndex().row(), 1);
    const QString path = collection().trackPathAt(1);
    ASSERT_FALSE(path.isEmpty());

    skin.tap(QStringLiteral("loadToDeck2"));
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck2/LoadToDeck")), path);
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck1/LoadToDeck")), QString());
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Client/Librarian/LoadToDeck2"))) << "the request is ready again";
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// Drives plugged in before start-up: the first load of the skin asks the library for them,
// a skin shown again does not.
TEST_F(SkinBrowse, TheFirstSkinLoadAsksTheLibraryForNewDrives)
{
    buildLibrary();
    QSignalSpy searches(controller.get(), &LibrarianController::searchForNewDevices);
    loadSkin();
    EXPECT_EQ(searches.count(), 1);
    skin.gui->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(searches.count(), 1);
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// The column headers: a list in no column's order shows no arrow and the first tap on TITLE
// sorts it ascending; the arrow changes with the rows, not before them, and a tap on the column
// it marks turns the order round.
TEST_F(SkinBrowse, HeaderTapsSortTheListAndTheArrowShowsTheOrderOfTheRows)
{
    openBrowser();
    showWholeLibrary(3);
    ASSERT_TRUE(listShows(3));
    const QStringList stored = shownTitles(3);
    // Which header marks its column, and how: "" for none, else its name and the arrow.
    const auto arrow = [&] {
        QCoreApplication::processEvents();
        QStringList marked;
        for (const char* name : {"sortTitle", "sortArtist", "sortBpm"}) {
            QQuickItem* header = skin.item(QString::fromLatin1(name));
            if (header && header->property("current").toBool())
                marked << QString::fromLatin1(name) + (header->property("descending").toBool()
                                                           ? QStringLiteral(" down")
                                                           : QStringLiteral(" up"));
        }
        return marked.join(QLatin1Char(','));
    };
    ASSERT_TRUE(qm25test::waitUntil([&] { return arrow().isEmpty(); })) << arrow().toStdString();

    jobs->jobQueue()->suspend();
    skin.tap(QStringLiteral("sortTitle"));
    EXPECT_EQ(arrow(), QString()) << "nothing is sorted yet";
    EXPECT_EQ(shownTitles(3), stored);
    jobs->jobQueue()->resume();
    const QStringList ascending{"Blue Monday", "Deep Blue", "Red"};
    const QStringList descending{"Red", "Deep Blue", "Blue Monday"};
    EXPECT_TRUE(qm25test::waitUntil([&] { return shownTitles(3) == ascending && arrow() == "sortTitle up"; }))
        << shownTitles(3).join(", ").toStdString() << " / " << arrow().toStdString();

    skin.tap(QStringLiteral("sortTitle"));
    EXPECT_TRUE(qm25test::waitUntil([&] {
        return shownTitles(3) == descending && arrow() == "sortTitle down";
    })) << shownTitles(3).join(", ").toStdString()
        << " / " << arrow().toStdString();
    skin.tap(QStringLiteral("sortBpm"));
    EXPECT_TRUE(qm25test::waitUntil([&] { return arrow() == "sortBpm up"; })) << arrow().toStdString();
    skin.tap(QStringLiteral("sortTitle"));
    EXPECT_TRUE(qm25test::waitUntil([&] { return shownTitles(3) == ascending && arrow() == "sortTitle up"; }))
        << shownTitles(3).join(", ").toStdString() << " / " << arrow().toStdString();
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// A playlist in the browser: its own order first, then the order of a tapped header, and a
// search narrows it to its own tracks that match.
TEST_F(SkinBrowse, APlaylistFollowsTheTappedHeaderAndTheSearch)
{
    const std::shared_ptr<librarian::Database> database = libraryDatabase();
    auto connection = database->connection();
    ASSERT_EQ(connection->executeWithValues(
                  "INSERT INTO List (id, type, title, path) VALUES (1, 1, 'Set', 'Set;')", {}),
              0);
    int number = 0;
    for (const char* title : {"Red", "Deep Blue", "Blue Monday"})
        ASSERT_EQ(
            connection->executeWithValues(
                "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) SELECT 1, 1, t.id, ? "
                "FROM Track AS t WHERE t.path = ?",
                {++number, std::string(title) + ".mp3"}),
            0);
    openBrowser();
    ASSERT_TRUE(listShows(3));

    // The playlist is chosen as its tree would choose it.
    CollectionJob::Settings settings;
    settings.collectionType = 0x10;
    settings.listKind = 1;
    settings.listId = database->addSourceIdMapping(1, 1);
    settings.databaseType = 1;
    settings.sorting = {{24, 0}};
    collection().startNewCollectionJob(settings);
    const QStringList own{"Red", "Deep Blue", "Blue Monday"};
    ASSERT_TRUE(qm25test::waitUntil([&] { return listShows(3) && shownTitles(3) == own; }))
        << shownTitles(3).join(", ").toStdString();

    skin.tap(QStringLiteral("sortTitle"));
    EXPECT_TRUE(qm25test::waitUntil([&] {
        return shownTitles(3) == QStringList{"Blue Monday", "Deep Blue", "Red"};
    })) << shownTitles(3).join(", ").toStdString();
    skin.tap(QStringLiteral("sortTitle"));
    EXPECT_TRUE(qm25test::waitUntil([&] {
        return shownTitles(3) == QStringList{"Red", "Deep Blue", "Blue Monday"};
    })) << shownTitles(3).join(", ").toStdString();

    skin.item(QStringLiteral("searchField"))->setProperty("text", QStringLiteral("blue"));
    ASSERT_TRUE(listShows(2));
    QStringList found = shownTitles(2);
    found.sort();
    EXPECT_EQ(found, (QStringList{"Blue Monday", "Deep Blue"}));
    EXPECT_TRUE(collection().displayedCollection()->list()) << "still the playlist";
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST_F(SkinBrowse, TheSourceMenuListsTheDrivesAndAChoiceOpensTheBrowser)
{
    buildLibrary();
    // The internal storage is a source of its own; a stick is plugged beside it.
    DeviceModel& devices = controller->devicesController()->deviceModel();
    devices.addDevice({{DeviceModelRoles::ShortName, QStringLiteral("USB Stick")},
                       {DeviceModelRoles::Path, QStringLiteral("/media/USB Stick")},
                       {DeviceModelRoles::IsMountable, true}});
    loadSkin();
    // The player asks for a source until one is chosen; closed, the bar's button opens the
    // quick menu over the library's sources.
    if (skin.isOn(QStringLiteral("/GUI/SelectDatabaseSource")))
        skin.tap(QStringLiteral("closeSourceMenu"));
    ASSERT_FALSE(skin.visible(QStringLiteral("quickBrowserSourceMenu")));
    skin.tap(QStringLiteral("sourceButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("quickBrowserSourceMenu")));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/GUI/SelectDatabaseSource")));
    ASSERT_TRUE(skin.visible(QStringLiteral("browserSources")));
    EXPECT_FALSE(skin.visible(QStringLiteral("noSources")));

    // Sources in the list's order: by name.
    ASSERT_NE(skin.item(QStringLiteral("source1")), nullptr);
    EXPECT_EQ(skin.item(QStringLiteral("source0"))->property("name").toString(),
              QStringLiteral("Internal Storage"));
    EXPECT_EQ(skin.item(QStringLiteral("source1"))->property("name").toString(), QStringLiteral("USB Stick"));

    // The library switches to the storage; the menu closes once it is the current source.
    skin.tap(QStringLiteral("source0"));
    EXPECT_TRUE(skin.visible(QStringLiteral("browseView")));
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return skin.item(QStringLiteral("source0"))->property("current").toBool();
        },
        std::chrono::seconds(20)));
    // The stick was never mounted: the device list read again after the switch lets it go.
    EXPECT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !skin.visible(QStringLiteral("quickBrowserSourceMenu"));
    }));
    EXPECT_EQ(controller->devicesController()->currentDevicePath(), controller->internalStorageRoot());
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST_F(SkinBrowse, TheEncoderWalksTheSourcesAndItsPressPicksOne)
{
    buildLibrary();
    DeviceModel& devices = controller->devicesController()->deviceModel();
    devices.addDevice({{DeviceModelRoles::ShortName, QStringLiteral("USB Stick")},
                       {DeviceModelRoles::Path, QStringLiteral("/media/USB Stick")},
                       {DeviceModelRoles::IsMountable, true}});
    loadSkin();
    if (skin.isOn(QStringLiteral("/GUI/SelectDatabaseSource")))
        skin.tap(QStringLiteral("closeSourceMenu"));

    // The hardware button opens the menu, the encoder's turns (written by its script) move the
    // cursor, its press picks the source under it.
    skin.setOn(QStringLiteral("/GUI/Views/ToggleQuickBrowserSource"), true);
    ASSERT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return skin.visible(QStringLiteral("quickBrowserSourceMenu"));
    }));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/GUI/Views/ToggleQuickBrowserSource")));
    auto index = translatorCast<IntegerTranslator>(
        skin.map->findProperty(QStringLiteral("/GUI/Views/BrowserSource/Index")));
    ASSERT_TRUE(index);
    index->setUnnormalized(1);
    ASSERT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return skin.item(QStringLiteral("source1"))->property("highlighted").toBool();
    }));
    // Past the last source the cursor stays on it.
    index->setUnnormalized(7);
    QCoreApplication::processEvents();
    EXPECT_EQ(index->getUnnormalized(), 1);
    index->setUnnormalized(0);
    ASSERT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return skin.item(QStringLiteral("source0"))->property("highlighted").toBool();
    }));
    EXPECT_FALSE(skin.item(QStringLiteral("source1"))->property("highlighted").toBool());

    skin.setOn(QStringLiteral("/GUI/Views/BrowserSource/Select"), true);
    EXPECT_FALSE(skin.isOn(QStringLiteral("/GUI/Views/BrowserSource/Select")));
    EXPECT_TRUE(skin.visible(QStringLiteral("browseView")));
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !skin.visible(QStringLiteral("quickBrowserSourceMenu"));
        },
        std::chrono::seconds(20)));
    EXPECT_TRUE(skin.item(QStringLiteral("source0"))->property("current").toBool());
    EXPECT_EQ(controller->devicesController()->currentDevicePath(), controller->internalStorageRoot());
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST_F(SkinBrowse, TheBrowserSearchesAndSortsAndTheFileBrowserBringsFilesIn)
{
    const QString internal = QString::fromStdString(media("internal"));
    const QString set = internal + QStringLiteral("/Music/Set");
    ASSERT_TRUE(QDir().mkpath(set + QStringLiteral("/More")));
    QFile track(set + QStringLiteral("/tune.mp3"));
    ASSERT_TRUE(track.open(QIODevice::WriteOnly));
    track.write("not decoded by the browser");
    track.close();
    openBrowser();

    // The library's tracks, with the columns of each row.
    ASSERT_TRUE(listShows(3));
    QStringList titles = shownTitles(3);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Blue Monday", "Deep Blue", "Red"}));
    EXPECT_EQ(skin.item(QStringLiteral("track0"))->property("artist").toString(), QString());

    skin.item(QStringLiteral("searchField"))->setProperty("text", QStringLiteral("blue"));
    ASSERT_TRUE(listShows(2));
    skin.item(QStringLiteral("searchField"))->setProperty("text", QString());
    ASSERT_TRUE(listShows(3));

    skin.tap(QStringLiteral("sortTitle"));
    ASSERT_TRUE(qm25test::waitUntil([&] { return shownTitles(3).first() == QStringLiteral("Blue Monday"); }));
    EXPECT_EQ(shownTitles(3), (QStringList{"Blue Monday", "Deep Blue", "Red"}));
    skin.tap(QStringLiteral("sortTitle"));
    ASSERT_TRUE(qm25test::waitUntil([&] { return shownTitles(3).first() == QStringLiteral("Red"); }));
    EXPECT_EQ(shownTitles(3), (QStringList{"Red", "Deep Blue", "Blue Monday"}));

    // The file browser: the drives at the top, then folders and audio files.
    skin.tap(QStringLiteral("filesButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("fileBrowser")));
    EXPECT_FALSE(skin.item(QStringLiteral("folderUpButton"))->isEnabled());
    open(QStringLiteral("Internal Storage"));
    // The drive's library folder is the player's own, not the DJ's music.
    ASSERT_FALSE(waitForEntry(QStringLiteral("Music")).isEmpty());
    EXPECT_TRUE(QFileInfo(internal + QStringLiteral("/Halcyon Library")).isDir());
    EXPECT_EQ(entryNamed(QStringLiteral("Halcyon Library")).toStdString(), "");
    open(QStringLiteral("Music"));
    open(QStringLiteral("Set"));
    ASSERT_FALSE(waitForEntry(QStringLiteral("More")).isEmpty());
    const QString tune = waitForEntry(QStringLiteral("tune.mp3"));
    ASSERT_FALSE(tune.isEmpty());
    EXPECT_FALSE(skin.item(tune)->property("isFolder").toBool());
    EXPECT_TRUE(skin.item(entryNamed(QStringLiteral("More")))->property("isFolder").toBool());

    skin.tap(QStringLiteral("fileLoadToDeck1"));
    EXPECT_EQ(skin.item(QStringLiteral("fileBrowserMessage"))->property("text").toString(),
              QStringLiteral("Select an audio file to load it to a deck."));
    skin.tap(tune);
    skin.tap(QStringLiteral("fileLoadToDeck1"));
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck1/LoadToDeck")), set + QStringLiteral("/tune.mp3"));

    skin.tap(QStringLiteral("addToLibraryButton"));
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            return skin.item(QStringLiteral("fileBrowserMessage"))->property("text").toString() ==
                   QStringLiteral("1 track(s) added to the library of Internal Storage.");
        },
        std::chrono::seconds(20)))
        << skin.item(QStringLiteral("fileBrowserMessage"))->property("text").toString().toStdString();

    // Up to the top, and back to the library, which holds the new track.
    for (int level = 0; level < 3; ++level)
        skin.tap(QStringLiteral("folderUpButton"));
    ASSERT_FALSE(waitForEntry(QStringLiteral("Internal Storage")).isEmpty());
    EXPECT_FALSE(skin.item(QStringLiteral("folderUpButton"))->isEnabled());
    skin.tap(QStringLiteral("libraryButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("trackList")));
    ASSERT_TRUE(listShows(4));
    EXPECT_TRUE(shownTitles(4).contains(QStringLiteral("tune.mp3")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

} // namespace

namespace {

// A player none of whose drives holds a library yet: there is no database to read at all.
class SkinWithoutLibrary : public skintest::SkinLibraryTest
{
protected:
    void SetUp() override { LibraryTest::SetUp(); }
};

} // namespace

// The browser opened on it says it holds no tracks, and does not go on loading more of them.
TEST_F(SkinWithoutLibrary, TheBrowserSaysItHoldsNoTracksAndLoadsNoMore)
{
    openBrowser();
    listWholeLibrary();
    EXPECT_TRUE(waitFor([&] {
        return skin.visible(QStringLiteral("emptyTrackList")) &&
               !skin.visible(QStringLiteral("fetchMoreRows")) && !collection().currentJobBeacon();
    })) << "loading more tracks: "
        << skin.visible(QStringLiteral("fetchMoreRows"))
        << ", no tracks: " << skin.visible(QStringLiteral("emptyTrackList"));
    EXPECT_TRUE(collection().isCurrentCollectionComplete());
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

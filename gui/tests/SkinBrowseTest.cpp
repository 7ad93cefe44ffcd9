// The skin's track browser over a real library: the rows of the library's list, a tapped row
// and the deck it is loaded to.
#include "LibraryNodeFixture.h"
#include "SkinTestSupport.h"

#include "collection/TrackCollection.h"
#include "controllers/LibrarianCollectionController.h"
#include "models/DeviceModel.h"
#include "models/LibrarianCollectionModel.h"
#include "tables/Track.h"

#include <QItemSelectionModel>

#include <gtest/gtest.h>

namespace {

using skintest::SkinHarness;

class SkinBrowse : public testsupport::LibraryNodeTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        const std::shared_ptr<librarian::Database> database =
            m_librarian->databaseOfType(media("internal") + "/Halcyon Library", 1);
        ASSERT_TRUE(database);
        for (const char* title : {"Deep Blue", "Blue Monday", "Red"}) {
            librarian::Track track;
            track.m_path.setValue(std::string(title) + ".mp3");
            track.m_title.setValue(title);
            ASSERT_EQ(track.store(false, *database->connection()), 0);
        }
    }

    void TearDown() override
    {
        skin.gui.reset();
        LibraryNodeTest::TearDown();
    }

    // The library node of a player, as the client makes it, under the skin's state map.
    void buildLibrary()
    {
        StateMap* map = skin.map.get();
        map->createProperty(QByteArray("/Configuration/LockDeckType"), StateValue::makeString("false"), true);
        map->createProperty(QByteArray("/Client/SupportedFileTypes"),
                            StateValue::fromQStringList({".mp3", ".wav"}), true);
        for (int deck = 1; deck <= 2; ++deck) {
            const QString engine = QStringLiteral("/Engine/Deck%1/").arg(deck);
            for (const char* text : {"LoadToDeck", "Track/TrackName"})
                map->createProperty(engine + QLatin1String(text), StateValue::makeStringValue(""), true);
            for (const char* flag : {"PlayAfterDownload", "Downloading", "Track/Unload"})
                map->createProperty(engine + QLatin1String(flag),
                                    StateValue::makeTwoStateValue("Off", "On", false), true);
        }
        buildLibraryNode(skin.map);
    }

    LibrarianCollectionController& collection() { return *controller->collectionController(); }

    void showWholeLibrary()
    {
        CollectionJob::Settings settings;
        settings.collectionType = 1;
        settings.databaseType = 1;
        collection().startNewCollectionJob(settings);
        const auto shown = collection().displayedCollection();
        ASSERT_TRUE(
            qm25test::waitUntil([&] { return shown->isComplete() && !collection().currentJobBeacon(); }));
        ASSERT_TRUE(qm25test::waitUntil([&] {
            QCoreApplication::processEvents();
            return collection().model()->rowCount() == 3;
        }));
    }

    SkinHarness skin{true};
};

TEST_F(SkinBrowse, TheLibrarysTracksAreListedAndATappedOneLoadsToTheChosenDeck)
{
    buildLibrary();
    TesselGUIServices services;
    services.librarianController = controller;
    services.jobController = jobs.get();
    skin.load(services);
    skin.tap(QStringLiteral("closeSourceMenu"));
    skin.tap(QStringLiteral("browseButton"));
    showWholeLibrary();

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

TEST_F(SkinBrowse, TheSourceMenuListsTheDrivesAndAChoiceOpensTheBrowser)
{
    buildLibrary();
    DeviceModel& devices = controller->devicesController()->deviceModel();
    for (const char* name : {"USB Stick", "Internal"})
        devices.addDevice({{DeviceModelRoles::ShortName, QString::fromLatin1(name)},
                           {DeviceModelRoles::Path, QStringLiteral("/media/") + QString::fromLatin1(name)},
                           {DeviceModelRoles::IsMountable, true}});
    TesselGUIServices services;
    services.librarianController = controller;
    services.jobController = jobs.get();
    skin.load(services);
    if (!skin.isOn(QStringLiteral("/GUI/SelectDatabaseSource")))
        skin.tap(QStringLiteral("sourceButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("quickBrowserSourceMenu")));
    EXPECT_FALSE(skin.visible(QStringLiteral("noSources")));

    // Sources in the model's order: by name.
    ASSERT_NE(skin.item(QStringLiteral("source1")), nullptr);
    EXPECT_EQ(skin.item(QStringLiteral("source0"))->property("name").toString(), QStringLiteral("Internal"));
    EXPECT_EQ(skin.item(QStringLiteral("source1"))->property("name").toString(), QStringLiteral("USB Stick"));

    skin.tap(QStringLiteral("source1"));
    EXPECT_FALSE(skin.isOn(QStringLiteral("/GUI/SelectDatabaseSource")));
    EXPECT_TRUE(skin.visible(QStringLiteral("browseView")));
    EXPECT_TRUE(skin.item(QStringLiteral("source1"))->property("current").toBool());
    EXPECT_FALSE(skin.item(QStringLiteral("source0"))->property("current").toBool());
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

} // namespace

#pragma once

// The skin over a real library: the internal drive's library with the tracks a test stores, the
// engine properties the library node reads, the node as the client makes it and the skin loaded
// over it, with the browser opened as a DJ opens it.

#include "gui/tests/SkinTestSupport.h"
#include "library/tests/LibraryNodeFixture.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/tables/Track.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/models/LibrarianCollectionModel.h"

#include <QCoreApplication>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace skintest {

class SkinLibraryTest : public testsupport::LibraryNodeTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_librarian->addDefaultDevice(libraryFolder());
    }

    void TearDown() override
    {
        skin.gui.reset();
        LibraryNodeTest::TearDown();
    }

    std::string libraryFolder() const { return media("internal") + "/Halcyon Library"; }
    std::shared_ptr<librarian::Database> libraryDatabase() const
    {
        return m_librarian->databaseOfType(libraryFolder(), 1);
    }

    // One track per title, stored in that order at "<title><extension>": `fill` sets what else
    // the test needs before it is stored, `stored` sees it once it has its id.
    using TrackStep = std::function<void(librarian::Track&, std::size_t index)>;
    void addTracks(const std::vector<std::string>& titles, const char* extension = ".mp3",
                   const TrackStep& fill = {}, const TrackStep& stored = {})
    {
        const std::shared_ptr<librarian::Database> database = libraryDatabase();
        ASSERT_TRUE(database);
        for (std::size_t index = 0; index < titles.size(); ++index) {
            librarian::Track track;
            track.m_path.setValue(titles[index] + extension);
            track.m_title.setValue(titles[index]);
            if (fill)
                fill(track, index);
            ASSERT_EQ(track.store(false, *database->connection()), 0);
            if (stored) {
                stored(track, index);
                if (HasFatalFailure())
                    return;
            }
        }
    }

    // What the library node reads of the player and its decks, made before the node.
    virtual void createDeckProperties()
    {
        StateMap* map = skin.map.get();
        map->createProperty(QByteArray("/Configuration/LockDeckType"), StateValue::makeString("false"), true);
        map->createProperty(QByteArray("/Client/SupportedFileTypes"),
                            StateValue::fromQStringList(supportedFileTypes), true);
        for (int deck = 1; deck <= 2; ++deck) {
            const QString engine = QStringLiteral("/Engine/Deck%1/").arg(deck);
            for (const char* text : {"LoadToDeck", "Track/TrackName"})
                map->createProperty(engine + QLatin1String(text), StateValue::makeStringValue(""), true);
            for (const char* flag : deckFlags)
                map->createProperty(engine + QLatin1String(flag),
                                    StateValue::makeTwoStateValue("Off", "On", false), true);
        }
    }
    // The library node of a player, as the client makes it, under the skin's state map.
    void buildLibrary()
    {
        createDeckProperties();
        buildLibraryNode(skin.map);
    }
    void loadSkin()
    {
        TesselGUIServices services;
        services.librarianController = controller;
        services.jobController = jobs.get();
        skin.load(services);
    }
    // The player asks for a source at start: the DJ closes that menu, then taps BROWSE.
    void openBrowser()
    {
        buildLibrary();
        loadSkin();
        if (HasFatalFailure())
            return;
        if (!sourceMenuMayBeClosed || skin.visible(QStringLiteral("closeSourceMenu")))
            skin.tap(QStringLiteral("closeSourceMenu"));
        skin.tap(QStringLiteral("browseButton"));
    }

    LibrarianCollectionController& collection() { return *controller->collectionController(); }
    // Every track of the drive in the browser's list, as the first entry of its tree lists them.
    void listWholeLibrary()
    {
        CollectionJob::Settings settings;
        settings.collectionType = 1;
        settings.databaseType = 1;
        collection().startNewCollectionJob(settings);
    }
    // ... and read to its end; with `rows`, once the model holds that many.
    void showWholeLibrary(int rows = -1)
    {
        listWholeLibrary();
        const auto shown = collection().displayedCollection();
        ASSERT_TRUE(
            qm25test::waitUntil([&] { return shown->isComplete() && !collection().currentJobBeacon(); }));
        if (rows < 0)
            return;
        ASSERT_TRUE(qm25test::waitUntil([&] {
            QCoreApplication::processEvents();
            return collection().model()->rowCount() == rows;
        }));
    }
    // The track list shows that many rows, the last one's delegate made.
    bool listShows(int count)
    {
        QQuickItem* list = skin.item(QStringLiteral("trackList"));
        return qm25test::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return list && list->property("count").toInt() == count &&
                       (count == 0 || skin.item(QStringLiteral("track%1").arg(count - 1)));
            },
            std::chrono::seconds(20));
    }

    // Delegates a repeater let go linger until deleted: they would be found by name.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool waitFor(const std::function<bool()>& condition)
    {
        if (!settleWhileWaiting)
            return skintest::waitFor(condition, waitDeadline);
        return qm25test::waitUntil(
            [&] {
                settle();
                return condition();
            },
            waitDeadline);
    }

    // Set before buildLibrary() by a test that needs another set.
    QStringList supportedFileTypes{".mp3", ".wav"};
    std::vector<const char*> deckFlags{"PlayAfterDownload", "Downloading", "Track/Unload"};
    // Tapped away only where it shows, for a test that does not rely on the player asking.
    bool sourceMenuMayBeClosed = false;
    bool settleWhileWaiting = false;
    std::chrono::milliseconds waitDeadline = qm25test::stageDeadline(std::chrono::seconds(5));

    SkinHarness skin{true};
};

} // namespace skintest

// The library node's set-up and its deck, search and selection commands, driven through the
// state tree as the GUI and controller scripts drive them.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "library/tests/CollectionTestSupport.h"
#include "library/tests/JobTestSupport.h"
#include "library/tests/LibraryNodeFixture.h"
#include "library/tests/SilentWav.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"
#include "core/util/Utils.h"
#include "core/util/veyMimeData.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/host/veyDeviceManager.h"
#include "engine/root/TesselTimer.h"
#include "library/analysis/AnalysisController.h"
#include "library/analysis/AnalysisQueue.h"
#include "library/controllers/AutoPlayTrackList.h"
#include "library/controllers/DevicesController.h"
#include "library/controllers/FileBrowserController.h"
#include "library/controllers/ITunesController.h"
#include "library/controllers/IndexRestorer.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/LibrarianControllerTrackChangeObserver.h"
#include "library/controllers/ListsController.h"
#include "library/controllers/PackingController.h"
#include "library/controllers/PreparelistController.h"
#include "library/controllers/PreviewController.h"
#include "library/controllers/RekordBoxController.h"
#include "library/controllers/RemoteLibrarianObserver.h"
#include "library/controllers/SeratoController.h"
#include "library/controllers/StreamingAccountsController.h"
#include "library/controllers/TraktorController.h"
#include "library/controllers/ZonePlayerController.h"
#include "library/import/ThirdPartyUpdateJob.h"
#include "library/jobs/CxCompatibilityJob.h"
#include "library/jobs/ImportUniversalTrackIdsToListJob.h"
#include "library/jobs/PopulateMissingAlbumArtJob.h"
#include "library/models/DeviceModel.h"
#include "library/models/LibrarianCollectionModel.h"
#include "network/controllers/BroadcastController.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/exchange/Host.h"
#include "network/nfs/veyNfs.h"
#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "translators/UrlTranslator.h"

#include <QDataStream>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QStorageInfo>

#include <thread>

using jobtest::waitUntil;

namespace {

// The values build() writes under /Configuration. The test cases initialise this struct by
// position, so {4, false, true, true, false, "VEYDJ", true, true} reads as four decks, no
// deck-type lock, a player, CX700 support, no console, that name, a zone output and a preview. A
// member added in the middle would shift those initialisers without a compile error where the
// types still fit; add new ones at the end.
struct Configuration
{
    int decks = 2;
    bool lockDeckType = false;
    bool player = false;
    bool cx700 = false;
    bool console = false;
    // build() looks at the first character, so the pointer must not be null. With no characters it
    // makes no Name property, which leaves in place one that a test created before build(), as the
    // drum-deck saving test does.
    const char* name = "";
    bool zoneOut = false;
    bool preview = false;
};

// Appends "<label> <value>" to a shared log for every change of the properties it watches.
struct ChangeLog : Property::Observer, vey::refcounted
{
    // The label goes in before the observer is registered, so a change reported from then on finds
    // its name. The counted pointer in the list keeps the property alive until the destructor has
    // unregistered the log.
    void watch(const vey::refptr<Property>& property, const QString& label)
    {
        labels.insert(property.get(), label);
        property->addObserver(this);
        watched.push_back(property);
    }
    // A two-state property is written as "on" or "off" and another kind as its translator's
    // string, giving entries such as "Play off" or "TrackName /cache/a.mp3". An emptied text
    // leaves the label and a trailing space, "LoadToDeck ", and the load test compares exactly
    // that.
    void stateChanged(Property* property) override
    {
        const vey::refptr<Translator> translator = translatorOf(property);
        const auto flag = translatorCast<TwoStateTranslator>(property);
        entries << labels.value(property) + QLatin1Char(' ') +
                       (flag ? QString::fromLatin1(flag->state() ? "on" : "off") : translator->string());
    }
    // The state map holds the watched properties too, so they can outlive the log. It takes itself
    // off here, or the next change would call into freed memory.
    ~ChangeLog() override
    {
        for (const auto& property : watched)
            property->removeObserver(this);
    }
    // Keyed by address. The key stays unique because the list below holds a reference to the
    // property, so the address cannot be reused while the log exists.
    QHash<Property*, QString> labels;
    std::vector<vey::refptr<Property>> watched;
    QStringList entries;
};

// Fixture around one library with three tracks. A test first creates the extra properties its
// subject needs, then calls build(), then works through state paths or the controller. A test that
// builds more than once has to call destroyLibraryNode() and replace the map in between, so that
// the next node starts from an untouched tree.
class LibraryControllerTest : public testsupport::LibraryNodeTest
{
protected:
    // Google Test runs this once before the first test of the suite, not before every test, so the
    // registration must not depend on anything SetUp() makes.
    static void SetUpTestSuite() { registerMappingTranslators(); }

    void SetUp() override
    {
        LibraryTest::SetUp();
        // Settings outlive a controller: teardown writes the search roles and the column sorting
        // there. Without clearing them, values from an earlier test would replace the defaults
        // that the search and sorting tests expect.
        QSettings().clear();
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        database = m_librarian->databaseOfType(media("internal") + "/Halcyon Library", 1);
        // A fatal failure in SetUp() makes Google Test skip the test body, so the tests can use
        // the database without checking it again.
        ASSERT_TRUE(database);
        // Two titles contain "blue" and one contains "blue mon", which gives the search test its
        // counts of 2 and 1. The tracks can also be looked up by a path made of the title and
        // ".mp3", as the hot list test does.
        collectiontest::storeTitles(database, {"Deep Blue", "Blue Monday", "Red"});
    }

    // Creates the properties the node works with before it creates the node, then waits for the
    // start-up jobs. Properties that only some tests need, such as the deck's save commands or the
    // automatic analysis preference, have to be in the map before this call.
    void build(const Configuration& configuration = {})
    {
        map->createProperty(QByteArray("/Configuration/NumberOfDecks"),
                            StateValue::makeIntegerWithDefault(configuration.decks, 0, 8), true);
        // The switches from here to Preview are the texts "true" and "false", not two-state
        // values, so a test that adds a switch of its own under /Configuration has to use text
        // too, as the import test does.
        map->createProperty(QByteArray("/Configuration/LockDeckType"),
                            StateValue::makeString(configuration.lockDeckType ? "true" : "false"), true);
        map->createProperty(QByteArray("/Configuration/Player"),
                            StateValue::makeString(configuration.player ? "true" : "false"), true);
        map->createProperty(QByteArray("/Configuration/CX700Support"),
                            StateValue::makeString(configuration.cx700 ? "true" : "false"), true);
        map->createProperty(QByteArray("/Configuration/Console"),
                            StateValue::makeString(configuration.console ? "true" : "false"), true);
        map->createProperty(QByteArray("/Configuration/ZoneOut"),
                            StateValue::makeString(configuration.zoneOut ? "true" : "false"), true);
        map->createProperty(QByteArray("/Configuration/Preview"),
                            StateValue::makeString(configuration.preview ? "true" : "false"), true);
        if (*configuration.name)
            map->createProperty(QByteArray("/Configuration/Name"), StateValue::makeString(configuration.name),
                                true);
        // The order gives the indexes that the focus test sets: 0 is the track list, 1 the prepare
        // list and 2 the decks.
        map->createProperty(
            QByteArray("/Qml/ControlFocus/FocusArea"),
            StateValue::fromQStringListWithIndex(0, 0, {"Tracklist", "Prepare", "Decks"}, false), true);
        map->createProperty(QByteArray("/Client/SupportedFileTypes"),
                            StateValue::fromQStringList({".mp3", ".wav"}), true);
        // Decks count from 1. The tests play the engine's part on these properties: they write
        // Track/TrackName to make a deck hold a track, and read LoadToDeck to see what the library
        // asked for.
        for (int deck = 1; deck <= configuration.decks; ++deck) {
            const QString engine = QStringLiteral("/Engine/Deck%1/").arg(deck);
            map->createProperty(
                engine + "Track/OriginalTempo",
                StateValue::makeNormalizedFloat("%.3f", 0, 0, 0.5f, 0.5f, 60.0f, 200.0f, 0.0f), true);
            for (const char* text : {"LoadToDeck", "Track/TrackName"})
                map->createProperty(engine + QLatin1String(text), StateValue::makeStringValue(""), true);
            for (const char* flag : {"Play", "PlayAfterDownload", "PlayState", "Downloading", "Track/Unload"})
                map->createProperty(engine + QLatin1String(flag),
                                    StateValue::makeTwoStateValue("Off", "On", false), true);
        }
        // With no broadcast controller set beforehand a null one is passed, and the controller
        // then has no observer for other players' changes.
        buildLibraryNode(map, broadcast);
        // The list trees read the session's new history list first.
        settle();
    }

    // Every job enqueued so far has ended.
    void settle()
    {
        // The event loop is pumped on each poll, because job ends reach the main thread through it
        // and the list would otherwise not empty. A missing job list counts as idle.
        const auto idle = [this] {
            QCoreApplication::processEvents();
            auto all = translatorCast<StringListTranslator>(map->findProperty(QByteArray("/Jobs/AllJobs")));
            return !all || all->entries().isEmpty();
        };
        // A suspended queue keeps its jobs listed, so resume it before calling settle(), or the
        // wait runs into its time limit. The failure is not fatal: the test goes on and may report
        // more.
        EXPECT_TRUE(waitUntil(idle));
    }
    // The job node ("/Jobs/Job_<n>/") of the newest job of that name; empty when there is none.
    QString queuedJob(const QString& name) { return jobtest::jobNodeNamed(*map, name); }

    vey::refptr<Property> property(const QString& path) { return map->findProperty(path.toUtf8()); }
    // The path has to exist, since the property is used without a check.
    QString text(const QString& path) { return StateValue::stringText(property(path)->currentValue()); }
    // A property that has no two-state translator reads as off instead of ending the test in a
    // crash.
    bool isOn(const QString& path)
    {
        const auto flag = translatorCast<TwoStateTranslator>(property(path));
        return flag && flag->state();
    }
    // Sets a command as a button would. The library's handlers run inside the toggle: tests read
    // the outcome on the next line and expect one-shot commands to be off again by then. The path
    // must name an existing two-state property.
    void turn(const QString& path, bool on)
    {
        translatorCast<TwoStateTranslator>(property(path))->toggle(on);
    }

    // The main browser list. The prepare list and the zone's list have controllers of their own.
    LibrarianCollectionController& collection() { return *controller->collectionController(); }
    // A list opens empty and fills: ten tracks of the list of that id, at that path.
    void openTenTracks(const char* path, int id)
    {
        // The path is announced before the collections arrive because rows are kept under the
        // selected path. Filling the list first would tie the restored row to the list shown
        // before.
        controller->onSelectedListPathChanged(path);
        collection().setEmptyCollection(4);
        auto list = std::make_shared<librarian::List>();
        // This list is not stored in the database. Its id is enough to tell one visited list from
        // another.
        list->m_id.setValue(id);
        auto ten = librarian::TrackCollection::create(m_librarian, 4, false);
        // The ids run to 10 although the library holds three tracks. The cursor tests need rows,
        // not tracks that can be read, and ten rows leave room for positions such as 7.
        ten->setTrackIds({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        ten->setList(list);
        collection().setTrackCollection(ten);
    }
    // Shows the whole database, complete.
    void showAll()
    {
        CollectionJob::Settings settings;
        settings.collectionType = 1;
        settings.databaseType = 1;
        collection().startNewCollectionJob(settings);
        // Taken after the job has started, so the wait is on the new collection and not on the one
        // shown before. The collection being complete is not enough: the job's beacon must also be
        // gone, or a test could act while the list still counts as loading.
        const auto shown = collection().displayedCollection();
        ASSERT_TRUE(waitUntil([&] { return shown->isComplete() && !collection().currentJobBeacon(); }));
        // Lets completions that were queued for the main thread reach the model, so that rows and
        // selection can be used right after this call.
        QCoreApplication::processEvents();
    }
    // Needs at least one row, because the first one is dereferenced to become the current row.
    void selectRows(std::initializer_list<int> rows)
    {
        QItemSelection selection;
        for (const int row : rows)
            selection.select(collection().model()->index(row, 0), collection().model()->index(row, 0));
        // The rows are collected first and applied in one call, so the selection changes once; the
        // selection figures test counts a single signal. The current row is then set with
        // NoUpdate, which leaves the selection as it is.
        collection().selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        collection().selectionModel()->setCurrentIndex(collection().model()->index(*rows.begin(), 0),
                                                       QItemSelectionModel::NoUpdate);
    }

    // One map serves one node. Tests that loop over configurations put a new one here after
    // destroying the node, so no property of the previous round is found by the next.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    std::shared_ptr<librarian::Database> database;
    // Handed to the controller when set before build().
    vey::refptr<BroadcastController> broadcast;
};

// The streaming side as the library node calls it.
class StreamingProvidersStub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* streamingCollectionController READ list CONSTANT)
public:
    QObject* list() const { return nullptr; }
    // The controller is handed this object as a plain QObject and cannot know the class, so it
    // reaches these methods through the meta-object system. Their names and parameter types are
    // therefore the contract: renaming one breaks the call at run time, not at compile time.
    Q_INVOKABLE void getAndLoadTrack(int row, int deck, bool play)
    {
        // Stored in the order of this method's own parameters, row before deck. The controller's
        // retryLoadToDeck takes the deck first, so its call with (2, 5) is recorded as {5, 2,
        // false}.
        requests << QVariantList{row, deck, play};
    }
    Q_INVOKABLE void cancelDownload(int deck) { cancelled << deck; }
    Q_INVOKABLE QStringList downloadedTrackFiles() const { return files; }
    // Gives the clearing test something to wait for, since the clearing runs as a job.
    Q_INVOKABLE void onClearStreamingDatabaseFinished() { ++clearedReports; }
    QList<QVariantList> requests;
    int clearedReports = 0;
    QList<int> cancelled;
    QStringList files;

signals:
    // Nothing in this class emits the signal. The clearing test expects it to be raised once from
    // outside, on behalf of the object.
    void databaseCleared();
};

} // namespace

TEST_F(LibraryControllerTest, DeckCommandsAndFileTypesFollowTheConfiguration)
{
    struct Case
    {
        Configuration configuration;
        QStringList fileTypes;
    };
    const std::vector<Case> cases = {
        {{4, false, false, true}, {".mp3", ".wav", ".clipset", ".drumset"}},
        {{2, true}, {".mp3", ".wav"}},
    };
    for (const Case& c : cases) {
        build(c.configuration);
        // Runs to 4 in both cases. With two decks this also proves that decks 3 and 4 get no load
        // commands, which a loop up to the configured number would miss.
        for (int deck = 1; deck <= 4; ++deck) {
            const bool exists = deck <= c.configuration.decks;
            EXPECT_EQ(map->hasProperty(QStringLiteral("/Client/Librarian/LoadToDeck%1").arg(deck).toUtf8()),
                      exists)
                << deck;
            EXPECT_EQ(
                map->hasProperty(
                    QStringLiteral("/Client/Librarian/AddToDatabaseAndLoadToDeck%1").arg(deck).toUtf8()),
                exists)
                << deck;
        }
        const auto types =
            translatorCast<StringListTranslator>(property("/Client/Librarian/LibrarianFileTypes"));
        ASSERT_TRUE(types);
        EXPECT_EQ(types->entries(), c.fileTypes);
        // A later change of the client's list is followed.
        translatorCast<StringListTranslator>(property("/Client/SupportedFileTypes"))->setEntries({".flac"});
        // The same translator is read again, so the library's list was updated in place and at
        // once. The first entry is enough, because a configuration may add types of its own after
        // those of the client.
        EXPECT_EQ(types->entries().first(), ".flac");
        EXPECT_EQ(controller->collectionController()->who(), "Collection");
        EXPECT_EQ(controller->property("cx700Controller").value<QObject*>() != nullptr,
                  c.configuration.cx700);
        for (const char* name : {"CurrentItemIndex", "CurrentContentOffset", "FocusAreaControlAction"})
            EXPECT_TRUE(map->hasProperty(QByteArray("/Client/Librarian/SearchController/") + name)) << name;
        // The node goes before its map is replaced. In the other order the old controller would be
        // torn down against a tree that is no longer the fixture's.
        destroyLibraryNode();
        map = statetreetest::makeMap();
    }
}

TEST_F(LibraryControllerTest, SubControllersFollowTheConfiguration)
{
    struct Case
    {
        const char* what;
        Configuration configuration;
    };
    const std::vector<Case> cases = {
        {"desktop, nothing optional", {2}},
        {"player with everything", {4, false, true, true, false, "VEYDJ", true, true}},
        {"console with a zone output", {2, false, false, false, true, "", true, false}},
        {"desktop drum-deck model with a preview", {4, false, false, false, false, "VEYDJ", false, true}},
    };
    for (const Case& c : cases) {
        const Configuration& config = c.configuration;
        // build() does not make this property, so the test makes it first for the controller to
        // find.
        map->createProperty(QByteArray("/Engine/Deck1/BPC/SaveToLibrarian"),
                            StateValue::makeTwoStateValue("Off", "On", false), true);
        build(config);
        const bool playerOrConsole = config.player || config.console;
        EXPECT_EQ(controller->indexRestorer() != nullptr, playerOrConsole) << c.what;
        // Only the drum-deck model saves drum decks to the library.
        jobs->jobQueue()->suspend();
        // The queue is suspended just before, so a save job stays in the job nodes long enough to
        // be found by name. Without that, a quick job could end before the check and look as if it
        // had not been queued.
        turn("/Engine/Deck1/BPC/SaveToLibrarian", true);
        EXPECT_EQ(!queuedJob("Saving drum deck").isEmpty(), QByteArray(config.name) == "VEYDJ") << c.what;
        EXPECT_EQ(map->hasProperty(QByteArray("/Client/Librarian/LoadToDeck4")), config.decks == 4) << c.what;

        ASSERT_TRUE(controller->packingController()) << c.what;
        // An empty relative path gives the controller's own node path.
        EXPECT_EQ(controller->packingController()->propertyPath(""), "/Client/Librarian/Packing");
        EXPECT_EQ(controller->property("packingController").value<QObject*>(),
                  controller->packingController());
        EXPECT_EQ(controller->property("cx700Controller").value<QObject*>() != nullptr, config.cx700)
            << c.what;

        ZonePlayerController* zone = controller->zoneOutController();
        EXPECT_EQ(zone != nullptr, config.zoneOut) << c.what;
        EXPECT_EQ(controller->property("zoneOutController").value<QObject*>(), zone) << c.what;
        if (zone) {
            // The zone's own list, shown while the zone is on.
            ASSERT_TRUE(zone->collectionController());
            EXPECT_EQ(zone->collectionController()->propertyPath(""), "/Client/Librarian/ZoneOut/Collection");
            EXPECT_TRUE(translatorCast<TwoStateTranslator>(property("/Client/Librarian/ZoneOut/Active")));
            EXPECT_NE(zone->collectionController(), controller->collectionController());
        }
        EXPECT_EQ(controller->previewController() != nullptr, config.preview) << c.what;
        // With the preview configured off the property does not exist, and the translator lookup
        // then gives null. The comparison covers the absence of the property and that of its
        // translator alike.
        EXPECT_EQ(translatorOf(property("/Client/Librarian/Preview/PreviewTrackPath").get()) != nullptr,
                  config.preview)
            << c.what << ": no preview, no preview track";
        destroyLibraryNode();
        map = statetreetest::makeMap();
    }
}

TEST_F(LibraryControllerTest, ActingOnThePreviewedTrackStopsItsPreviewOnADesktop)
{
    // The same steps run for a desktop and a player. Only the last expectation differs between the
    // rounds, so a change in either behaviour shows up against the other.
    for (const bool player : {false, true}) {
        Configuration config;
        config.player = player;
        config.preview = true;
        build(config);
        showAll();
        const QString previewed = collection().trackPathAt(1);
        const auto preview = [&] { return controller->previewController()->previewTrackPath(); };
        // Writing a track's path here is what makes it the previewed track, the row 1 track in
        // this test.
        translatorOf(property("/Client/Librarian/Preview/PreviewTrackPath").get())->setStringValue(previewed);

        // Rows 0 and 2 leave out the previewed row 1, so the command must not touch the preview.
        // The next selection, rows 0 and 1, includes it: the desktop then empties the path and the
        // player keeps it.
        selectRows({0, 2});
        turn("/Client/Librarian/Collection/AnalyzeSelectedTracks", true);
        EXPECT_EQ(preview(), previewed) << "another track was acted on";

        selectRows({0, 1});
        turn("/Client/Librarian/Collection/AnalyzeSelectedTracks", true);
        EXPECT_EQ(preview(), player ? previewed : QString()) << (player ? "player" : "desktop");
        destroyLibraryNode();
        map = statetreetest::makeMap();
    }
}

TEST_F(LibraryControllerTest, OnlyABroadcastServiceBringsTheOtherPlayersLibraryChanges)
{
    build();
    EXPECT_FALSE(controller->remoteLibrarianObserver()) << "no broadcast service";
    destroyLibraryNode();
    map = statetreetest::makeMap();

    broadcast = vey::makeRefcounted<BroadcastController>(nullptr, nullptr);
    build();
    const std::shared_ptr<RemoteLibrarianObserver> observer = controller->remoteLibrarianObserver();
    // A fresh clock would already read close to zero, and a restart could not be told from no
    // restart. Waiting past 200 ms makes the drop after the announcement visible.
    ASSERT_TRUE(observer);
    // An announced ejection restarts the clock.
    ASSERT_TRUE(waitUntil([&] { return observer->msecsSinceDeviceEjected() > 200; }));
    const qint64 before = observer->msecsSinceDeviceEjected();
    broadcast->deliver({}, QStringLiteral("engine.device.ejected"), QJsonObject{{"deviceName", "USB1"}});
    EXPECT_LT(observer->msecsSinceDeviceEjected(), before);
    // The broadcast controller belongs to the fixture and outlives the node, so the following
    // delivery would reach a listener that teardown had left registered.
    destroyLibraryNode();
    // Its listener went with it.
    broadcast->deliver({}, QStringLiteral("engine.device.ejected"), QJsonObject());
}

TEST_F(LibraryControllerTest, TheFocusChoosesTheListOnADesktopOnly)
{
    for (const bool player : {false, true}) {
        build({2, false, player});
        ASSERT_EQ(controller->currentCollectionController(), controller->collectionController());
        // Connected after build(), so changes made during set-up are not counted.
        QSignalSpy changed(controller.get(), &LibrarianController::currentCollectionControllerChanged);
        const auto focus = translatorCast<StringListTranslator>(property("/Qml/ControlFocus/FocusArea"));
        focus->setCurrentIndex(2);
        if (player) {
            EXPECT_EQ(changed.count(), 0) << "players have no focus areas";
            EXPECT_EQ(controller->currentCollectionController(), controller->collectionController());
        } else {
            ASSERT_EQ(changed.count(), 1);
            // The second signal argument is the controller that has become current. It is null
            // while the decks have the focus, so receivers have to cope with a missing list.
            EXPECT_EQ(changed.at(0).at(1).value<QObject*>(), nullptr) << "the decks have no list";
            focus->setCurrentIndex(1);
            EXPECT_EQ(controller->currentCollectionController(),
                      static_cast<QObject*>(controller->preparelistController()));
            focus->setCurrentIndex(0);
            EXPECT_EQ(controller->currentCollectionController(), controller->collectionController());
        }
        destroyLibraryNode();
        map = statetreetest::makeMap();
    }
}

TEST_F(LibraryControllerTest, PlayersPutTheCursorBackWhereTheListWasLeft)
{
    build({2, false, true});
    IndexRestorer* restorer = controller->indexRestorer();
    ASSERT_TRUE(restorer);
    const auto open = [&](const char* path, int id) { openTenTracks(path, id); };
    open("Crates/A", 1);
    // Row 7 of crate A and row 3 of crate B differ from each other and from 0, so a row restored
    // for the wrong list, or not restored, is noticed.
    collection().setCurrentIndex(7);
    restorer->storeCurrentIndex(); // the user leaves crate A

    open("Crates/B", 2);
    EXPECT_EQ(collection().currentItemIndex(), 0) << "B was never left anywhere";
    collection().setCurrentIndex(3);
    restorer->storeCurrentIndex();

    open("Crates/A", 1);
    EXPECT_EQ(collection().currentItemIndex(), 7);
    collection().setCurrentIndex(0);
    // Opening the list has already used up the restore and put the cursor on row 7. The user's
    // move to row 0 must hold when restoreIndex() is called again, for instance by a later refill
    // of the same list.
    restorer->restoreIndex();
    EXPECT_EQ(collection().currentItemIndex(), 0) << "restored once per visit";

    // A list left while the filter narrowed it starts at its top.
    collection().displayedCollection()->setFilterValues(
        {{12, {librarian::ValueVariant(std::string("Techno"))}}});
    // Row 5 of a narrowed list would be another track once the filter is gone. Storing therefore
    // replaces the 7 kept for crate A by 0, not by 5.
    collection().setCurrentIndex(5);
    restorer->storeCurrentIndex();
    // Keys start with the sidebar's collection ("Crates" on a player at start).
    EXPECT_EQ(restorer->storedRow("Crates/Crates/A"), 0);

    // Another device: every list starts again at its top.
    emit controller->devicesController()->currentDeviceChanged(QString());
    open("Crates/B", 2);
    EXPECT_EQ(collection().currentItemIndex(), 0);
    // -1 means that no row is kept for the key, which differs from a kept row 0. After a device
    // change crate B's row 3 is forgotten, not reset.
    EXPECT_EQ(restorer->storedRow("Crates/Crates/B"), -1);
}

// The row is kept by itself when the user selects another list, in a list tree or the file
// browser; inside the hot list the rows kept for the other lists stay as they are.
TEST_F(LibraryControllerTest, APlayerKeepsTheRowOfTheListTheUserLeavesForAnother)
{
    build({2, false, true});
    IndexRestorer* restorer = controller->indexRestorer();
    ASSERT_TRUE(restorer);
    // One visit: the path the user leaves, the row the cursor is on, the controller through which
    // another list gets selected, and the row that has to be kept.
    struct Case
    {
        const char* leftFrom;
        int row;
        AbstractListsController* selecting;
        int stored;
    };
    // The user taps another list of a list tree or the file browser.
    for (const Case& c : {Case{"Crates/A", 7, controller->cratesController(), 7},
                          Case{"Crates/B", 3, controller->playlistsController(), 3},
                          Case{"Crates/C", 5, controller->fileBrowserController(), 5}}) {
        openTenTracks(c.leftFrom, 1);
        collection().setCurrentIndex(c.row);
        // The signal is raised before the selection changes, while the selected path still names
        // the list being left. That is why the row can be looked up under selectedListPath() on
        // the next line.
        emit c.selecting->aboutToSelect();
        EXPECT_EQ(restorer->storedRow(controller->selectedListPath()), c.stored) << c.leftFrom;
    }
    const auto collections =
        translatorCast<StringListTranslator>(map->findProperty(QByteArray("/Client/Librarian/Collections")));
    ASSERT_TRUE(collections);
    collections->setString("Hotlist");
    controller->onSelectedListPathChanged("Prepared");
    {
        // The logging rule switches the restorer's info messages on for this block. With the
        // category off, the absence of the message would prove nothing.
        qm25test::MessageCapture messages(qm25test::MessageCapture::TextOnly,
                                          QStringLiteral("vey.tessel.controller.indexrestorer.info=true"));
        emit controller->cratesController()->aboutToSelect();
        EXPECT_FALSE(messages.contains("Storing index:")) << "in the hot list";
    }
    // Back from the hot list, leaving a list keeps its row again, and coming back restores it.
    collections->setString("Crates");
    openTenTracks("Crates/D", 2);
    collection().setCurrentIndex(6);
    emit controller->cratesController()->aboutToSelect();
    // Row 7 was kept for crate A in the first case of the loop. Finding it here shows that the
    // visit to the hot list neither overwrote nor dropped it.
    openTenTracks("Crates/A", 1);
    EXPECT_EQ(collection().currentItemIndex(), 7);
    openTenTracks("Crates/D", 2);
    EXPECT_EQ(collection().currentItemIndex(), 6);
}

TEST_F(LibraryControllerTest, AnImportOfAnIntegratedProgramIsFollowedByTheArtworkAndCompatibilityJobs)
{
    // Runs once without and once with the compatibility preference. The first round ends with two
    // jobs, the second with three.
    for (const bool compatibility : {false, true}) {
        for (const char* integrated :
             {"/Configuration/IntegrateTraktor", "/Configuration/IntegrateRekordBox"})
            map->createProperty(QByteArray(integrated), StateValue::makeString("true"), true);
        map->createProperty(QByteArray("/Client/Preferences/CX700Compatibility"),
                            compatibility ? StateValue::makeTwoStateValueOn("Off", "On")
                                          : StateValue::makeTwoStateValue("Off", "On", false),
                            true);
        // The import needs the file to exist. Opening it for writing creates it, and the temporary
        // QFile closes it again, so the collection is empty: the follow-up jobs have to come even
        // when nothing was imported.
        const QString nml = QString::fromStdString(media("traktor/collection.nml"));
        QDir().mkpath(QFileInfo(nml).absolutePath());
        QFile(nml).open(QIODevice::WriteOnly);
        map->createProperty(QByteArray("/Client/Preferences/TraktorNmlPath"),
                            StateValue::makeStringValue(nml.toUtf8().constData()), true);
        Configuration config;
        config.cx700 = true;
        build(config);
        EXPECT_FALSE(controller->property("iTunesController").value<QObject*>()) << "not integrated";
        EXPECT_FALSE(controller->property("seratoController").value<QObject*>());
        ASSERT_TRUE(controller->traktorController());
        EXPECT_EQ(controller->property("rekordBoxController").value<QObject*>(),
                  controller->rekordBoxController());
        EXPECT_EQ(controller->traktorController()->propertyPath(""), "/Client/Librarian/traktor");
        EXPECT_TRUE(controller->traktorController()->isReady()) << "the library is open";

        // The import, then the jobs that follow it, in the order they ended.
        QStringList ended;
        // The controller is the context object, so the connection ends when destroyLibraryNode()
        // destroys it. The lambda holds a reference to a list local to this round and must not run
        // after the round.
        QObject::connect(
            jobs.get(), &JobController::jobDone, controller.get(), [&ended](ThreadWeaver::JobPointer job) {
                // The controller may hand out a job inside decorators. The type checks below need
                // the innermost job, since a cast of the wrapper would match none of them.
                ThreadWeaver::JobInterface* inner = unwrapDecoratedJob(job.data());
                const auto* check = dynamic_cast<CxCompatibilityJob*>(inner);
                if (dynamic_cast<TraktorUpdateJob*>(inner))
                    ended << "import";
                else if (dynamic_cast<PopulateMissingAlbumArtJob*>(inner))
                    ended << "artwork";
                else if (check && check->sourceKind() == 16) // the drives' own checks are not counted
                    ended << "compatibility";
            });
        controller->traktorController()->updateDatabase();
        QStringList expected{"import", "artwork"};
        if (compatibility)
            expected << "compatibility";
        // The import must come first, but the two followers may end in either order, so they are
        // sorted before the comparison. "artwork" sorts before "compatibility", the order in which
        // the expected list was filled. The size is compared before first() is called, which would
        // be invalid on an empty list.
        EXPECT_TRUE(waitUntil([&] {
            QStringList followers = ended.mid(1);
            followers.sort();
            return ended.size() == expected.size() && ended.first() == "import" &&
                   followers == expected.mid(1);
        })) << ended.join(", ").toStdString();
        destroyLibraryNode();
        map = statetreetest::makeMap();
    }
}

TEST_F(LibraryControllerTest, SessionHistoryListIsCreated)
{
    // Read before build(), so the time in the new list's title can be equal to it or later, but
    // not earlier.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    build();
    // Kept in a local pointer because the last queries of the test run after the library node has
    // been destroyed.
    const auto connection = database->connection();
    std::shared_ptr<librarian::StatementInterface> statement;
    ASSERT_EQ(connection->createStatement("SELECT title FROM List WHERE type = 2", statement), 0);
    ASSERT_EQ(statement->executeForNextResult(), 0);
    std::string title;
    statement->readString(0, title);
    const QString prefix = QStringLiteral("%%%TITLE_NOT_EDITED%%%");
    ASSERT_TRUE(QString::fromStdString(title).startsWith(prefix)) << title;
    // The title is the prefix followed by seconds since the epoch. If the rest is no number,
    // toLongLong() gives 0 and the comparison fails as well.
    EXPECT_GE(QString::fromStdString(title).mid(prefix.size()).toLongLong(), before);
    EXPECT_EQ(LibrarianController::sessionHistoryListTitle(10), prefix + "10");
    // The SELECT has not been stepped to its end. Releasing the statement finalises it before the
    // same connection writes and before teardown deletes history lists.
    statement.reset();

    // At exit the history lists nothing was played into go; one with a track stays.
    ASSERT_EQ(connection->executeWithValues(
                  "INSERT INTO List (id, type, title, path) VALUES (77, 2, 'Played', 'Played;')", {}),
              0);
    ASSERT_EQ(
        connection->executeWithValues(
            "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) VALUES (77, 2, 1, 1)", {}),
        0);
    destroyLibraryNode();
    // Two lists of type 2 exist before teardown: the session's, with no tracks, and list 77, with
    // one. A count of 1 here and the next line together show that the empty one went and the
    // played one stayed.
    EXPECT_EQ(testsupport::scalar<long long>(*connection, "SELECT COUNT(*) FROM List WHERE type = 2", {}), 1);
    EXPECT_EQ(testsupport::scalar<long long>(*connection, "SELECT COUNT(*) FROM List WHERE id = 77", {}), 1);
}

TEST_F(LibraryControllerTest, TracksMovedIntoTheLibraryAreReReadOnlyWhenAsked)
{
    build();
    showAll();
    const long long id = collection().displayedCollection()->ids().front();
    // Pumps the event loop first, since a notification from another thread may only reach the
    // controller through it. Then it looks through job nodes 1 to 9 for the job's name.
    const auto reimportQueued = [&] {
        QCoreApplication::processEvents();
        for (int job = 1; job < 10; ++job) {
            const QByteArray name = QStringLiteral("/Jobs/Job_%1/Name").arg(job).toUtf8();
            if (map->hasProperty(name) && text(name) == "Re-import track information")
                return true;
        }
        return false;
    };
    // Held back so that the queued job remains to be found, and so that it does not run against a
    // track that was not really moved.
    jobs->jobQueue()->suspend();
    const auto move = [&] {
        // Library notifications can come from a thread other than the main one, so the test sends
        // this one that way. The join guarantees that notify() has returned, not that the
        // controller has already acted.
        std::thread notifier([&] {
            m_librarian->notifier()->notify(librarian::TrackNotification::MovedToLibrarian{99, id});
        });
        notifier.join();
    };
    move();
    EXPECT_FALSE(reimportQueued()) << "off by default";

    QSignalSpy changed(controller.get(), &LibrarianController::reimportMetaDataOnTrackMovedChanged);
    controller->setReimportMetaDataOnTrackMoved(true);
    // Setting the same value again must not announce a change, hence the single signal expected
    // below.
    controller->setReimportMetaDataOnTrackMoved(true);
    EXPECT_EQ(changed.count(), 1);
    move();
    EXPECT_TRUE(waitUntil(reimportQueued));
    jobs->jobQueue()->resume();
}

TEST_F(LibraryControllerTest, AReReadTheDJAsksForHoldsTheReReadCommandsUntilItEndsAndCanBeStopped)
{
    build();
    showAll();
    const QString command = "/Client/Librarian/Collection/ReReadMetadataOfSelectedTracks";
    const auto editable = [&] { return translatorCast<TwoStateTranslator>(property(command))->editable(); };
    jobs->jobQueue()->suspend();
    // An empty id list has to be dropped before a job is made, or an empty job would show up in
    // the job list.
    controller->reimportTracksMetadata({}, false);
    EXPECT_TRUE(queuedJob("Re-import track information").isEmpty()) << "no tracks, no job";

    selectRows({1});
    turn(command, true);
    const QString asked = queuedJob("Re-import track information");
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(text(asked + "Icon"), "ReimportMetadata");
    // A re-read started by the user can be aborted, and while it lasts the command itself is
    // read-only. The pair is the opposite for the silent re-read further down: no abort, and the
    // command stays usable.
    EXPECT_TRUE(translatorCast<TwoStateTranslator>(property(asked + "RequestAbort"))->editable());
    EXPECT_FALSE(editable()) << "one re-read at a time from the list";
    jobs->jobQueue()->resume();
    EXPECT_TRUE(waitUntil([&] { return editable(); }));
    settle();

    // The library's own re-read of a track it took in runs unseen and to its end.
    jobs->jobQueue()->suspend();
    // With true as the second argument the same job is queued in its silent form. The job name is
    // the same, so the two are told apart by whether the abort request can be edited.
    controller->reimportTracksMetadata({collection().displayedCollection()->ids().front()}, true);
    const QString silent = queuedJob("Re-import track information");
    ASSERT_FALSE(silent.isEmpty());
    EXPECT_FALSE(translatorCast<TwoStateTranslator>(property(silent + "RequestAbort"))->editable());
    EXPECT_TRUE(editable());
    jobs->jobQueue()->resume();
}

TEST_F(LibraryControllerTest, APlaylistShownInItsOwnOrderCanBeReordered)
{
    build();
    showAll();
    auto playlist = librarian::List::createForDatabase(1, database);
    playlist->m_title.setValue("Set");
    ASSERT_EQ(playlist->insert(), 0);
    ASSERT_EQ(playlist->addTracksByUniversalIds(collection().displayedCollection()->ids(), -1), 0);
    // Shows the playlist in a given order. The order and the list are set before the collection is
    // handed over, because whether it can be reordered depends on both.
    const auto showSorted = [&](librarian::TrackCollection::SortOrder order) {
        auto shown = playlist->trackCollection(librarian::DatabaseInterruptor());
        ASSERT_TRUE(shown);
        shown->setSortOrder(std::move(order));
        shown->setList(playlist);
        collection().setTrackCollection(shown);
    };
    // A sort order is a list of column and direction pairs, where direction 0 is ascending and 1
    // descending. Column 24 alone keeps the playlist's own order in either direction, so dragging
    // rows has a meaning. A second column, or another column instead, takes it away.
    showSorted({{24, 0}});
    EXPECT_TRUE(collection().isCurrentCollectionReorderable());
    showSorted({{24, 1}});
    EXPECT_TRUE(collection().isCurrentCollectionReorderable());
    showSorted({{24, 0}, {0, 0}});
    EXPECT_FALSE(collection().isCurrentCollectionReorderable()) << "another column also orders the rows";
    showSorted({{1, 0}});
    EXPECT_FALSE(collection().isCurrentCollectionReorderable());
}

// A player's sidebar chooses the list that deck loading and the selection commands use, and
// names the collection of the selected list path.
TEST_F(LibraryControllerTest, ThePlayersSidebarChoosesTheListShown)
{
    build({2, false, true});
    const auto collections =
        translatorCast<StringListTranslator>(map->findProperty(QByteArray("/Client/Librarian/Collections")));
    ASSERT_TRUE(collections);
    EXPECT_EQ(collections->entries(), (QStringList{"Crates", "Playlists", "Hotlist", "Files", "Search"}));
    QSignalSpy changed(controller.get(), &LibrarianController::currentCollectionControllerChanged);
    collections->setString("Hotlist");
    EXPECT_EQ(controller->currentCollectionController(), controller->preparelistController());
    collections->setString("Files");
    EXPECT_EQ(controller->currentCollectionController(), controller->collectionController());
    // One change to the hot list and one back to the main list. Choosing "Files" gives the main
    // list's controller, not one of its own.
    EXPECT_EQ(changed.count(), 2);

    QSignalSpy path(controller.get(), &LibrarianController::selectedListPathChanged);
    controller->onSelectedListPathChanged("Crates/Party");
    // The path is prefixed with the entry chosen in the sidebar, so "Crates/Party" becomes
    // "Files/Crates/Party" while "Files" is selected. Rows are kept under the same combined path,
    // which is why equal list paths in two sidebar entries do not share a row.
    EXPECT_EQ(controller->selectedListPath(), QStringLiteral("Files/Crates/Party"));
    ASSERT_EQ(path.count(), 1);
    EXPECT_EQ(path.at(0).at(1).toString(), QStringLiteral("Files/Crates/Party"));
}

TEST_F(LibraryControllerTest, SourceViewIndexIsAnnouncedOnlyWhenItChanges)
{
    build();
    QSignalSpy changed(controller.get(), &LibrarianController::sourceViewIndexChanged);
    // setProperty() returns true when the class declares a property of that name that accepts the
    // value, so this also guards the name used from QML. The second call with the same value must
    // not raise the signal again.
    EXPECT_TRUE(controller->setProperty("sourceViewIndex", 2));
    EXPECT_TRUE(controller->setProperty("sourceViewIndex", 2));
    EXPECT_EQ(controller->property("sourceViewIndex").toInt(), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(controller->property("currentCollectionController").value<QObject*>(),
              controller->collectionController());
}

TEST_F(LibraryControllerTest, SearchColumnsFollowTheChosenRolesAndAreKept)
{
    build();
    EXPECT_EQ(m_librarian->searchCategories(), (std::vector<int>{0, 1, 2, 8, 13})) << "a fresh install";

    controller->changeSearchConstraint("artist", true);
    controller->changeSearchConstraint("artist", true);
    // Adding does not check for duplicates: the artist role 258 is in the default set once and the
    // two calls add it twice more, which makes 3. Switching the role off removes the three entries
    // together.
    EXPECT_EQ(controller->searchRestraintRoles().count(258), 3);
    controller->changeSearchConstraint("artist", false);
    EXPECT_EQ(controller->searchRestraintRoles().count(258), 0);
    controller->setSearchConstraint({"song", "comment", "nonsense"});
    // An unknown name keeps its place in the list instead of being dropped. "nonsense" becomes
    // role 0, reads back as an empty name and maps to column 0, so three names give the columns
    // {0, 6, 0}.
    EXPECT_EQ(controller->searchConstraintRolesList(), (QStringList{"song", "comment", ""}));
    EXPECT_EQ(m_librarian->searchCategories(), (std::vector<int>{0, 6, 0}));

    turn("/Client/Librarian/SearchAll", true);
    EXPECT_EQ(m_librarian->searchCategories().size(), 42u) << "every role, those without a column as 0";
    // Searching everywhere does not overwrite the chosen roles; they are set aside and come back
    // when the switch goes off.
    turn("/Client/Librarian/SearchAll", false);
    EXPECT_EQ(m_librarian->searchCategories(), (std::vector<int>{0, 6, 0}));

    // Teardown keeps the roles as big-endian 32-bit integers.
    destroyLibraryNode();
    const QByteArray stored = QSettings().value("SearchRestraintRoles").toByteArray();
    // Four bytes a role: 0x101 is 257 for "song", 0x107 is 263 for "comment", and the last four
    // zero bytes are the unknown name. A change of this layout would make stored settings
    // unreadable.
    EXPECT_EQ(stored.toHex(), QByteArray("00000101"
                                         "00000107"
                                         "00000000"));

    struct Case
    {
        const char* name;
        QVariant stored;
        std::vector<int> columns;
    };
    // Seven bytes: one whole role and three bytes over. Reading stops at the incomplete value and
    // keeps what it has, so "song" alone remains and gives column 0.
    const QByteArray oddLength = QByteArray::fromHex("00000101"
                                                     "000001");
    // The default columns come back when not even one whole role can be read: no bytes, two bytes,
    // or a value that is a text and not a byte array.
    const std::vector<Case> cases = {
        {"stored roles",
         QByteArray::fromHex("00000101"
                             "00000107"),
         {0, 6}},
        {"empty bytes", QByteArray(), {0, 1, 2, 8, 13}},
        {"not bytes", QStringLiteral("257"), {0, 1, 2, 8, 13}},
        {"odd length reads what it can", oddLength, {0}},
        {"too short for one role", QByteArray::fromHex("0001"), {0, 1, 2, 8, 13}},
    };
    // Teardown writes the roles back to the same key, so each round stores its own value again
    // before it builds.
    for (const Case& c : cases) {
        QSettings().setValue("SearchRestraintRoles", c.stored);
        map = statetreetest::makeMap();
        build();
        EXPECT_EQ(m_librarian->searchCategories(), c.columns) << c.name;
        destroyLibraryNode();
    }
    // "SearchAll" kept on from the last run: every column, until it is switched off.
    QSettings().remove("SearchRestraintRoles");
    map = statetreetest::makeMap();
    // Created before build() and already on, as if restored from the last run. The controller has
    // to act on the value it finds, since no change will be signalled for it.
    map->createProperty(QByteArray("/Client/Librarian/SearchAll"),
                        StateValue::makeTwoStateValueOn("No", "Yes"), true);
    build();
    EXPECT_EQ(m_librarian->searchCategories().size(), 42u);
    turn("/Client/Librarian/SearchAll", false);
    EXPECT_EQ(m_librarian->searchCategories(), (std::vector<int>{0, 1, 2, 8, 13}));
}

TEST_F(LibraryControllerTest, LoadRequestLoadsTheOneSelectedRow)
{
    build();
    showAll();
    ASSERT_EQ(controller->currentCollectionController(), controller->collectionController());

    selectRows({0, 2});
    // Two selected rows leave open which track is meant, so no path is written, yet the command
    // still switches itself off and is ready for the next press.
    turn("/Client/Librarian/LoadToDeck1", true);
    EXPECT_EQ(text("/Engine/Deck1/LoadToDeck"), "") << "two rows: nothing loads";
    EXPECT_FALSE(isOn("/Client/Librarian/LoadToDeck1"));

    selectRows({1});
    const QString path = collection().trackPathAt(1);
    ASSERT_TRUE(QFileInfo(path).isAbsolute()) << path.toStdString();
    // Makes the deck look busy with a download. Loading a local track must then cancel that
    // download, or its end would replace the track just loaded.
    turn("/Engine/Deck1/Downloading", true);
    StreamingProvidersStub streaming;
    controller->setStreamingProvidersController(&streaming);
    turn("/Client/Librarian/LoadToDeck1", true);
    EXPECT_EQ(text("/Engine/Deck1/LoadToDeck"), path);
    EXPECT_FALSE(isOn("/Client/Librarian/LoadToDeck1"));
    EXPECT_EQ(streaming.cancelled, QList<int>{1}) << "the running download was cancelled first";

    // The path "Streaming" stands for a track without a file yet, so the request goes to the
    // streaming side with row 5, deck 2 and the play flag. Another path is written straight to the
    // deck, as the next call shows.
    controller->retryLoadToDeck(2, 5, "Streaming", false);
    ASSERT_EQ(streaming.requests.size(), 1);
    EXPECT_EQ(streaming.requests.first(), (QVariantList{5, 2, false}));
    controller->retryLoadToDeck(2, 5, "/music/other.mp3", false);
    EXPECT_EQ(text("/Engine/Deck2/LoadToDeck"), "/music/other.mp3");

    // A request for the path the deck already holds (one a locked playing deck refused) is
    // told to the deck again.
    vey::refptr<ChangeLog> log = vey::makeRefcounted<ChangeLog>();
    log->watch(property("/Engine/Deck2/LoadToDeck"), "LoadToDeck");
    controller->retryLoadToDeck(2, 5, "/music/other.mp3", false);
    EXPECT_EQ(text("/Engine/Deck2/LoadToDeck"), "/music/other.mp3");
    // Writing an equal value would not count as a change, and the deck would hear nothing. The
    // path is therefore cleared and then set again, which gives these two entries. The last two
    // are compared, so earlier entries would not matter.
    EXPECT_EQ(log->entries.mid(log->entries.size() - 2),
              (QStringList{"LoadToDeck ", "LoadToDeck /music/other.mp3"}))
        << log->entries.join(", ").toStdString();
}

TEST_F(LibraryControllerTest, DownloadedTrackRestartsTheDeckThatWasToldToPlay)
{
    build();
    vey::refptr<ChangeLog> log = vey::makeRefcounted<ChangeLog>();
    log->watch(property("/Engine/Deck2/PlayAfterDownload"), "PlayAfterDownload");
    log->watch(property("/Engine/Deck2/Play"), "Play");
    log->watch(property("/Engine/Deck2/Track/TrackName"), "TrackName");

    turn("/Engine/Deck2/PlayAfterDownload", true);
    turn("/Engine/Deck2/Play", true);
    // Drops the entries of the set-up, so that the comparison covers what the call below causes.
    log->entries.clear();
    controller->onDownloadedTrackProcessed("/cache/a.mp3", 2, false);
    // The order matters. Play is already on, so writing on again would be no change; it is
    // switched off first, then the track name is set, and then on is a real change that starts the
    // new track. PlayAfterDownload is cleared first because it is used up by this one download.
    EXPECT_EQ(log->entries,
              (QStringList{"PlayAfterDownload off", "Play off", "TrackName /cache/a.mp3", "Play on"}));

    log->entries.clear();
    // The flag was used up by the first call, so this one changes the track name and leaves Play
    // alone.
    controller->onDownloadedTrackProcessed("/cache/b.mp3", 2, false);
    EXPECT_EQ(log->entries, QStringList{"TrackName /cache/b.mp3"}) << "without PlayAfterDownload";
    log->entries.clear();
    controller->onDownloadedTrackProcessed("/cache/b.mp3", 2, false);
    EXPECT_TRUE(log->entries.isEmpty()) << "the same path does not reload";
}

TEST_F(LibraryControllerTest, LogoutUnloadsOnlyThatAccountsTracks)
{
    build();
    const auto streaming = m_librarian->fixedDatabase(32);
    ASSERT_TRUE(streaming) << "the internal drive holds the streaming database";
    librarian::Track downloaded;
    downloaded.m_path.setValue("/cache/streamed.mp3");
    // This field ties the downloaded track to an account. onLoggedOut() finds the track on a deck
    // by its path and compares the account stored here, which is why another account's name leaves
    // deck 1 alone.
    downloaded.m_metaDataText17.setValue("dj@service");
    ASSERT_EQ(downloaded.store(false, *streaming->connection()), 0);
    property("/Engine/Deck1/Track/TrackName")->setState(StateValue::makeStringValue("/cache/streamed.mp3"));
    // This path is not in the streaming database, so the track on deck 2 belongs to no account and
    // stays loaded.
    property("/Engine/Deck2/Track/TrackName")->setState(StateValue::makeStringValue("/music/local.mp3"));

    controller->onLoggedOut("someone@else");
    EXPECT_FALSE(isOn("/Engine/Deck1/Track/Unload"));
    controller->onLoggedOut("dj@service");
    EXPECT_TRUE(isOn("/Engine/Deck1/Track/Unload"));
    EXPECT_FALSE(isOn("/Engine/Deck2/Track/Unload"));

    StreamingProvidersStub providers;
    providers.files = QStringList{"/cache/streamed.mp3"};
    controller->setStreamingProvidersController(&providers);
    // Compares the streaming side's downloaded files with the tracks on the decks. Deck 1 still
    // holds "/cache/streamed.mp3", so the answer turns to false as soon as that file is missing
    // from the list.
    EXPECT_TRUE(controller->isStreamingTrackLoaded());
    providers.files = QStringList{"/cache/other.mp3"};
    EXPECT_FALSE(controller->isStreamingTrackLoaded());
}

TEST_F(LibraryControllerTest, ClearingAnAccountEmptiesItsStreamingTracksAsAJob)
{
    build();
    const auto streaming = m_librarian->fixedDatabase(32);
    ASSERT_TRUE(streaming);
    librarian::Track downloaded;
    downloaded.m_path.setValue("/cache/gone.mp3");
    downloaded.m_metaDataText17.setValue("dj@service");
    ASSERT_EQ(downloaded.store(false, *streaming->connection()), 0);
    const long long id = downloaded.id();
    StreamingProvidersStub providers;
    QSignalSpy cleared(&providers, &StreamingProvidersStub::databaseCleared);
    controller->setStreamingProvidersController(&providers);

    controller->onClearStreamingDatabase("dj@service");
    // The clearing runs as a job and reports back when it has ended. By then the signal has been
    // raised once and the track row is gone, so the two checks below need no wait of their own.
    ASSERT_TRUE(waitUntil([&] { return providers.clearedReports == 1; }));
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_FALSE(streaming->track(id));
}

TEST_F(LibraryControllerTest, ImportThenLoadToDeck)
{
    build();
    QDir().mkpath(QString::fromStdString(media("usb1/Music")));
    const QString wav = QString::fromStdString(media("usb1/Music/new.wav"));
    qm25test::writeSilentWav(wav);
    // This local name hides the fixture's text() method, so the calls below go through
    // this->text().
    const QString text = QString::fromStdString(media("usb1/Music/notes.txt"));
    {
        QFile notes(text);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not audio");
    }
    const QString request = "/Client/Librarian/AddToDatabaseAndLoadToDeck2";

    // A file the library does not take: the import adds nothing and nothing loads.
    QSignalSpy done(jobs.get(), &JobController::jobDone);
    // The command is a URL written into the property, not a switch. The text file still leads to
    // an import job, and it is the job that turns the file down.
    property(request)->setState(StateValue::makeUrlState(QUrl::fromLocalFile(text), false, true));
    // build() has waited for the start-up jobs, so the first job end counted here is that of this
    // import.
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(this->text("/Engine/Deck2/LoadToDeck"), "");

    jobs->jobQueue()->suspend();
    property(request)->setState(StateValue::makeUrlState(QUrl::fromLocalFile(wav), false, true));
    const auto requestUrl = translatorCast<UrlTranslator>(property(request));
    ASSERT_TRUE(requestUrl);
    // The request is emptied as soon as it has been taken over. Without that, asking for the same
    // file a second time would be no change and would go unnoticed.
    EXPECT_TRUE(requestUrl->url().isEmpty()) << "the request is an empty URL again";
    const QString import = queuedJob("Import tracks");
    ASSERT_FALSE(import.isEmpty());
    EXPECT_EQ(this->text(import + "Icon"), "AddTracks");
    jobs->jobQueue()->resume();
    ASSERT_TRUE(waitUntil([&] { return this->text("/Engine/Deck2/LoadToDeck") == wav; }));
    EXPECT_EQ(this->text("/Engine/Deck1/LoadToDeck"), "");
}

TEST_F(LibraryControllerTest, DroppedFilesAreImportedWhileTheListShowsAnInsertion)
{
    build();
    showAll();
    QDir().mkpath(QString::fromStdString(media("usb1/Drop")));
    const QString wav = QString::fromStdString(media("usb1/Drop/dropped.wav"));
    qm25test::writeSilentWav(wav);
    QSignalSpy inserting(&collection(), &LibrarianCollectionController::isInsertingChanged);
    QSignalSpy finished(&collection(), &LibrarianCollectionController::insertingFinished);

    // With the queue suspended the import cannot finish between the drop and the checks, so the
    // inserting state can be seen reliably.
    jobs->jobQueue()->suspend();
    veyMimeData drop;
    drop.setData(QStringLiteral("text/uri-list"), QVariant::fromValue(QList<QUrl>{QUrl::fromLocalFile(wav)}));
    collection().addTracksFromMimeData(&drop, 0);
    EXPECT_TRUE(collection().isInserting());
    const QString import = queuedJob("Import files from filesystem");
    ASSERT_FALSE(import.isEmpty());
    EXPECT_EQ(text(import + "Icon"), "AddTracks");
    jobs->jobQueue()->resume();
    ASSERT_TRUE(waitUntil([&] { return !collection().isInserting(); }));
    // One change to on and one to off.
    EXPECT_EQ(inserting.count(), 2);
    EXPECT_EQ(finished.count(), 1) << "the view was not moved: it follows the insertion";
}

TEST_F(LibraryControllerTest, SavedDrumDecksAndClipDecksGoToTheLibrary)
{
    // Set here and not through the configuration. The default configuration has no name, so
    // build() leaves this property as it is.
    map->createProperty(QByteArray("/Configuration/Name"), StateValue::makeString("VEYDJ"), true);
    for (const char* kind : {"BPC", "Sampler"}) {
        const QString deck = QStringLiteral("/Engine/Deck2/%1/").arg(QLatin1String(kind));
        map->createProperty(deck + "SaveToLibrarian", StateValue::makeTwoStateValue("Off", "On", false),
                            true);
        // The two kinds name their file property differently: BPCFilename for the drum deck and
        // SamplerFilename for the clip deck.
        map->createProperty(deck + (kind == QLatin1String("BPC") ? "BPCFilename" : "SamplerFilename"),
                            StateValue::makeStringValue(""), true);
    }
    build();
    const QString folder = QString::fromStdString(media("internal/Halcyon Library/Kits"));
    QDir().mkpath(folder);
    qm25test::writeSilentWav(folder + "/kit.wav");
    qm25test::writeSilentWav(folder + "/clips.wav");
    // The save command carries no path. The controller reads the file to save from this property
    // when the command comes, so it has to be set before the toggle.
    translatorOf(property("/Engine/Deck2/BPC/BPCFilename").get())->setStringValue(folder + "/kit.wav");
    translatorOf(property("/Engine/Deck2/Sampler/SamplerFilename").get())
        ->setStringValue(folder + "/clips.wav");

    jobs->jobQueue()->suspend();
    const auto drumSave = translatorCast<TwoStateTranslator>(property("/Engine/Deck2/BPC/SaveToLibrarian"));
    drumSave->toggle(true);
    const QString drumJob = queuedJob("Saving drum deck");
    ASSERT_FALSE(drumJob.isEmpty());
    EXPECT_EQ(text(drumJob + "Icon"), "AddTracks");
    // The command stays read-only until the job has ended. The wait further down uses its return
    // to editable as the sign that the save is over.
    EXPECT_FALSE(drumSave->editable()) << "one save of a deck at a time";
    turn("/Engine/Deck2/Sampler/SaveToLibrarian", true);
    const QString clipJob = queuedJob("Saving clip deck");
    EXPECT_FALSE(clipJob.isEmpty());
    // The end of the deck's pulse saves nothing more.
    turn("/Engine/Deck2/Sampler/SaveToLibrarian", false);
    // The lookup gives the newest job of that name. Getting the same node as before means that
    // switching the command off queued no second save.
    EXPECT_EQ(queuedJob("Saving clip deck"), clipJob);
    jobs->jobQueue()->resume();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return drumSave->editable();
    }));
    ASSERT_TRUE(waitUntil([&] {
        return m_librarian->trackByPath((folder + "/kit.wav").toStdString()) &&
               m_librarian->trackByPath((folder + "/clips.wav").toStdString());
    }));
}

TEST_F(LibraryControllerTest, ReanalysisLeavesLoadedTracksAlone)
{
    build();
    showAll();
    QSignalSpy added(controller->analysisController()->queue().get(), &AnalysisQueue::addTracks);
    selectRows({0, 1, 2});
    const QVector<qint64> all = collection().selectedTrackIds();
    ASSERT_EQ(all.size(), 3);
    // Puts row 1's track on deck 2. Re-analysing three selected tracks must then queue the ids of
    // rows 0 and 2, in that order.
    property("/Engine/Deck2/Track/TrackName")
        ->setState(StateValue::makeStringValue(collection().trackPathAt(1).toUtf8().constData()));

    turn("/Client/Librarian/Collection/ReAnalyzeSelectedTracks", true);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).value<QVector<int64_t>>(),
              (QVector<int64_t>{int64_t(all[0]), int64_t(all[2])}));
    EXPECT_EQ(added.at(0).at(1).value<AnalysisQueue::Action>(), AnalysisQueue::Action(1));
    EXPECT_FALSE(isOn("/Client/Librarian/Collection/ReAnalyzeSelectedTracks"));
    // True only when no selected track is free, so with one loaded track out of three it is false.
    // With row 1 alone selected it becomes true, and the command then queues nothing.
    EXPECT_FALSE(collection().allSelectedTracksAreOnDecks());
    EXPECT_TRUE(collection().isOneOfSelectedTracksNotAnalyzed());
    EXPECT_FALSE(collection().isOneOfSelectedTracksAnalyzed());

    // Only loaded tracks selected: nothing to analyse, the command still switches off.
    selectRows({1});
    EXPECT_TRUE(collection().allSelectedTracksAreOnDecks());
    turn("/Client/Librarian/Collection/ReAnalyzeSelectedTracks", true);
    EXPECT_EQ(added.count(), 1);
    EXPECT_FALSE(isOn("/Client/Librarian/Collection/ReAnalyzeSelectedTracks"));

    // The analysis commands can be switched off and on together.
    const auto editable = [&](const char* path) {
        return translatorCast<TwoStateTranslator>(property(path))->editable();
    };
    // Makes the start and the stop commands read-only together. A command missing from that set
    // would remain usable while analysis is disabled, so a new analysis command belongs in the
    // list below too.
    controller->disableAnalysis();
    for (const char* path :
         {"/Client/Librarian/Collection/AnalyzeSelectedTracks",
          "/Client/Librarian/Collection/ReAnalyzeSelectedTracks", "/Client/Librarian/StopTrackAnalysis",
          "/Client/Librarian/Analyzer/StopAnalysis"})
        EXPECT_FALSE(editable(path)) << path;
    controller->enableAnalysis();
    EXPECT_TRUE(editable("/Client/Librarian/Collection/ReAnalyzeSelectedTracks"));
}

TEST_F(LibraryControllerTest, TracksGoIntoListsByTheirIds)
{
    map->createProperty(QByteArray("/Client/Preferences/AutoAnalysis"),
                        StateValue::makeTwoStateValue("Off", "On", false), true);
    build();
    showAll();
    QVector<qint64> ids;
    for (const long long id : collection().displayedCollection()->ids())
        ids << id;
    ASSERT_EQ(ids.size(), 3);
    // A destination path starts with the drive's path and goes on with the list's names. This one
    // is the drive that holds the library, so no packing is needed.
    const QString root = QString::fromStdString(m_librarian->devices().front().lock()->path());
    // Counted without making the list, which the job is to make.
    const auto countOf = [&](int type, const std::string& name) {
        // Counted with SQL because looking the list up through the library could create it, and
        // the test would then pass without the job's work. The join needs the type as well as the
        // id, since the entry table stores both.
        return testsupport::scalar<long long>(
            *database->connection(),
            "SELECT COUNT(*) FROM ListTrackList e JOIN List l ON l.id = e.listId AND l.type = e.listType "
            "WHERE l.type = ?1 AND l.title = ?2",
            {type, name});
    };

    {
        qm25test::MessageCapture messages;
        // The drive alone names no list. The call is turned down with a message before a job is
        // made; at least one list name has to follow the drive.
        controller->addTracksToList({root}, {QString::number(ids[0])}, false, 1);
        EXPECT_TRUE(messages.contains("Destination path too short."));
    }
    // Entries that are no number are skipped.
    controller->addTracksToList({root, "Mix"}, {QString::number(ids[0]), "x", QString::number(ids[2])}, false,
                                1);
    // Three entries were given and "x" is no number, so two tracks arrive. On another drive the
    // same kind of entry is treated differently, as the packing test shows.
    EXPECT_TRUE(waitUntil([&] { return countOf(1, "Mix") == 2; }));

    QSignalSpy inserting(&collection(), &LibrarianCollectionController::isInsertingChanged);
    controller->importTracks({}, {"Digging"}, 4, root);
    EXPECT_EQ(inserting.count(), 0) << "nothing to import leaves the list alone";

    // With automatic analysis the imported tracks are queued for it.
    turn("/Client/Preferences/AutoAnalysis", true);
    // Connected after the first import, so the single signal expected below belongs to the import
    // made with automatic analysis on.
    QSignalSpy analysed(controller->analysisController()->queue().get(), &AnalysisQueue::addTracks);
    controller->importTracks({ids[1], ids[2]}, {"Digging"}, 4, root);
    EXPECT_TRUE(collection().isInserting());
    ASSERT_TRUE(waitUntil([&] { return !collection().isInserting(); }));
    EXPECT_EQ(countOf(4, "Digging"), 2);
    ASSERT_TRUE(waitUntil([&] { return analysed.count() == 1; }));
    // The ids are those that were imported, in the order given. The signal comes after the list
    // has stopped inserting, hence the separate wait.
    EXPECT_EQ(analysed.at(0).at(0).value<QVector<int64_t>>(),
              (QVector<int64_t>{int64_t(ids[1]), int64_t(ids[2])}));
}

TEST_F(LibraryControllerTest, TracksForAListOfAnotherDriveGoThroughThePackingQueue)
{
    build();
    QStringList packed;
    QVector<qint64> packedIds;
    QObject::connect(
        jobs.get(), &JobController::jobStarted, controller.get(), [&](ThreadWeaver::JobPointer job) {
            // Records what the packing job was given at the moment it starts, since its node in
            // the job list does not show the target list or the ids. Other jobs fail the cast and
            // are passed over.
            if (const auto* pack =
                    dynamic_cast<ImportUniversalTrackIdsToListJob*>(unwrapDecoratedJob(job.data()))) {
                packed << pack->destinationPath() + QString::fromStdString(pack->listPath().front());
                packedIds = pack->trackIds();
            }
        });
    const QString drive = QString::fromStdString(media("usb9"));
    // Lets the job's name be read before it starts. The job list removes finished jobs, and this
    // one may end quickly because the drive's folder was not created.
    jobs->jobQueue()->suspend();
    // The drive's name shows its reserved characters as the plain ones.
    controller->addTracksToList({drive + QString::fromUtf8("\xEF\x80\xA9"), "Set"}, {"12", "x", "15"}, true,
                                1);
    const QString packing = queuedJob("Packing files to " + drive + ".");
    ASSERT_FALSE(packing.isEmpty());
    EXPECT_EQ(text(packing + "Icon"), "PackCrates");
    jobs->jobQueue()->resume();
    ASSERT_TRUE(waitUntil([&] { return !packed.isEmpty(); }));
    // The job works with the path exactly as it was handed in. The replacement of reserved
    // characters is for display in the job's name and must not reach the file system.
    EXPECT_EQ(packed, QStringList{drive + QString::fromUtf8("\xEF\x80\xA9") + "/Set"});
    // The ids keep their positions on this route: "12", "x", "15" become {12, 0, 15}, where the
    // route for the library's own drive skips the entry. Code that reads these ids has to expect a
    // 0.
    EXPECT_EQ(packedIds, (QVector<qint64>{12, 0, 15})) << "an entry that is no number becomes 0";
}

TEST_F(LibraryControllerTest, SelectedTracksOutsideTheLibraryAreImportedIntoIt)
{
    build();
    // Files that are not in the library are kept as tracks in this separate database. Its ids can
    // be shown and selected in the list like those of library tracks.
    const auto files = m_librarian->fixedDatabase(librarian::EDatabaseType::FileSystem);
    ASSERT_TRUE(files);
    librarian::Track outside;
    outside.m_path.setValue(media("internal/Music/outside.mp3"));
    outside.m_title.setValue("Outside");
    ASSERT_EQ(outside.store(false, *files->connection()), 0);
    auto shown = librarian::TrackCollection::create(m_librarian, 0x8, false);
    shown->setTrackIds({outside.id()});
    collection().setTrackCollection(shown);
    const auto inLibrary = [&] {
        return testsupport::scalar<long long>(*database->connection(),
                                              "SELECT COUNT(*) FROM Track WHERE path LIKE '%outside.mp3'");
    };

    ASSERT_EQ(inLibrary(), 0);
    // Nothing selected: nothing to import, the command still switches off.
    collection().selectionModel()->clearSelection();
    // With an empty selection no import starts and the inserting state stays off. The command
    // switches off in both cases, so the button cannot get stuck.
    turn("/Client/Librarian/ImportSelectedTracks", true);
    EXPECT_FALSE(isOn("/Client/Librarian/ImportSelectedTracks"));
    EXPECT_FALSE(collection().isInserting());

    selectRows({0});
    turn("/Client/Librarian/ImportSelectedTracks", true);
    EXPECT_FALSE(isOn("/Client/Librarian/ImportSelectedTracks"));
    EXPECT_TRUE(collection().isInserting());
    ASSERT_TRUE(waitUntil([&] { return !collection().isInserting(); }));
    // The row count for the path goes from 0 to 1 in the library's own database. It is read with
    // SQL, so a track that is merely shown does not count.
    EXPECT_EQ(inLibrary(), 1);
}

TEST_F(LibraryControllerTest, ResettingPlayedStateIsQueuedAsAnInterruptableJob)
{
    build();
    jobs->jobQueue()->suspend();
    turn("/Client/Librarian/ResetPlayedTracks", true);
    EXPECT_FALSE(isOn("/Client/Librarian/ResetPlayedTracks"));
    QString queued;
    // Job nodes are numbered from 1. The loop stops at the first one with the right name and keeps
    // its node path for the checks of the icon and the abort request.
    for (int job = 1; job < 10 && queued.isEmpty(); ++job) {
        const QString name = QStringLiteral("/Jobs/Job_%1/").arg(job);
        if (map->hasProperty((name + "Name").toUtf8()) && text(name + "Name") == "Reset played state")
            queued = name;
    }
    ASSERT_FALSE(queued.isEmpty());
    EXPECT_EQ(text(queued + "Icon"), "Default");
    const auto abort = translatorCast<TwoStateTranslator>(property(queued + "RequestAbort"));
    ASSERT_TRUE(abort);
    EXPECT_TRUE(abort->editable()) << "the reset can be stopped";
    jobs->jobQueue()->resume();

    // Without a job controller the request is left standing.
    destroyLibraryNode();
    client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
    // Created directly and without the job controller, which build() would have supplied. The old
    // node has been destroyed first, and the map is kept.
    controller = LibrarianController::create(client.get(), map, {}, {}, m_librarian, nullptr,
                                             QStringLiteral("Halcyon Library"), 1, {}, {});
    turn("/Client/Librarian/ResetPlayedTracks", true);
    // With no queue to take the job, the request stays on, whereas above it was off right after
    // the toggle. A switch that stays on thus tells that nobody accepted the request.
    EXPECT_TRUE(isOn("/Client/Librarian/ResetPlayedTracks"));
}

TEST_F(LibraryControllerTest, AFolderAddedAloneGoesIntoACrateOfItsName)
{
    const QString folder = QString::fromStdString(media("internal/Music/Techno"));
    QDir().mkpath(folder);
    qm25test::writeSilentWav(folder + "/kick.wav");
    EXPECT_EQ(LibrarianController::folderCrateBaseName(QUrl::fromLocalFile(folder)), "Techno");
    // A trailing slash must not change the result. Taking the text after the last slash would give
    // an empty name here, and an empty name means that no crate is wanted.
    EXPECT_EQ(LibrarianController::folderCrateBaseName(QUrl::fromLocalFile(folder + "/")), "Techno");
    EXPECT_EQ(LibrarianController::folderCrateBaseName(QUrl::fromLocalFile(folder + "/kick.wav")), "")
        << "a file names no crate";
    EXPECT_EQ(LibrarianController::folderCrateBaseName(QUrl::fromLocalFile("/")),
              QStorageInfo("/").displayName())
        << "a volume's root is named after the volume";
    const QSet<QString> taken{"Techno", "Techno (1)"};
    const auto isTaken = [&](const QString& name) { return taken.contains(name); };
    EXPECT_EQ(LibrarianController::freeCrateName("House", isTaken), "House");
    // The plain name is tried first, then numbers from 1 upwards: "Techno" and "Techno (1)" are
    // taken, so the result is "Techno (2)". "House" is free and stays unchanged.
    EXPECT_EQ(LibrarianController::freeCrateName("Techno", isTaken), "Techno (2)");

    build();
    librarian::List existing;
    // Makes a crate named "Techno" in the database before the folder of the same name is added, so
    // the import is forced to pick another name.
    ASSERT_EQ(
        librarian::ListPath::resolve(*database, librarian::EListType::Crate, {"Techno"}, false, -1, existing),
        0);
    // The name is free when the crates list shows no crate of it where the user is.
    settle();
    ListsController& crates = *controller->cratesController();
    ASSERT_TRUE(crates.rootModelIndex().isValid());
    // The check for a free name goes through the crates list, not the database, so the list must
    // have loaded the new crate first. Without that the import would find the name free and fill
    // the existing crate.
    EXPECT_TRUE(crates.containsListWithTitle(QVariant::fromValue(crates.rootModelIndex()), "Techno"));
    controller->startAddTracksJob({QUrl::fromLocalFile(folder)}, nullptr, -1, &collection(), true);
    ASSERT_TRUE(waitUntil([&] { return !collection().isInserting(); }));
    EXPECT_EQ(
        testsupport::scalar<long long>(
            *database->connection(),
            "SELECT COUNT(*) FROM ListTrackList e JOIN List l ON l.id = e.listId AND l.type = e.listType "
            "WHERE l.type = 4 AND l.title = 'Techno (1)'"),
        1);
}

// Files added from the file system are analysed without being loaded only when the DJ asked
// for automatic analysis.
TEST_F(LibraryControllerTest, FilesAddedFromTheFileSystemAreQueuedForAnalysisWithAutoAnalysisOnly)
{
    map->createProperty(QByteArray("/Client/Preferences/AutoAnalysis"),
                        StateValue::makeTwoStateValue("Off", "On", false), true);
    build();
    settle();
    QSignalSpy analysed(controller->analysisController()->queue().get(), &AnalysisQueue::addTracks);
    // Adds a folder with two files and waits until the import and the jobs after it have ended.
    // Because of that last wait, a count of 0 means that no analysis was queued, not that it has
    // not been queued yet.
    const auto addFolder = [&](const char* name) {
        const QString folder = QString::fromStdString(media("internal/Music/")) + QLatin1String(name);
        QDir().mkpath(folder);
        qm25test::writeSilentWav(folder + "/one.wav");
        qm25test::writeSilentWav(folder + "/two.wav");
        const QSharedPointer<JobEndBeacon> beacon =
            controller->startAddTracksJob({QUrl::fromLocalFile(folder)}, nullptr, -1, &collection());
        EXPECT_TRUE(beacon);
        EXPECT_TRUE(waitUntil([&] { return !collection().isInserting(); }));
        settle();
        return folder;
    };

    addFolder("Off");
    EXPECT_EQ(analysed.count(), 0);

    turn("/Client/Preferences/AutoAnalysis", true);
    const QString on = addFolder("On");
    ASSERT_TRUE(waitUntil([&] { return analysed.count() == 1; }));
    const auto ids = analysed.at(0).at(0).value<QVector<int64_t>>();
    ASSERT_EQ(ids.size(), 2);
    for (const int64_t id : ids) {
        const auto track = m_librarian->track(id);
        ASSERT_TRUE(track);
        // The files of the folder added earlier must not be queued belatedly once the preference
        // is on, so both ids are traced back to the second folder.
        EXPECT_TRUE(QString::fromStdString(track->absolutePath()).startsWith(on)) << track->absolutePath();
    }
    EXPECT_EQ(analysed.at(0).at(1).value<AnalysisQueue::Action>(), AnalysisQueue::Analyze);
}

TEST_F(LibraryControllerTest, DatabaseOptimisationIsShownOnceWhileItRuns)
{
    build();
    QSignalSpy progress(controller.get(), &LibrarianController::isCleanupDatabasesInProgressChanged);
    QSignalSpy failure(controller.get(), &LibrarianController::failureWhileOptimizingDatabases);
    // The second call comes while the first clean-up is still running and must not start another.
    // One start and one end give the two progress signals.
    controller->cleanupDatabases();
    controller->cleanupDatabases();
    EXPECT_TRUE(controller->isCleanupDatabasesInProgress());
    ASSERT_TRUE(waitUntil([&] { return !controller->isCleanupDatabasesInProgress(); }));
    EXPECT_EQ(progress.count(), 2) << "on once, off once";
    EXPECT_EQ(failure.count(), 0);

    qm25test::MessageCapture messages;
    // Calls the completion handler directly to produce a failure, which the real run above did not
    // have. The flag is already off, so only the failure is announced.
    controller->onCleanupDatabasesInParallelFinished(false);
    EXPECT_EQ(failure.count(), 1);
    EXPECT_EQ(progress.count(), 2) << "the flag was already off";
    EXPECT_TRUE(messages.contains("Failure while optimizing databases"));
}

TEST_F(LibraryControllerTest, SelectionFiguresAreSummedForTwoOrMoreTracks)
{
    // Done before build(), so the controllers load the new values. Length and size grow with the
    // id, so a sum over the wrong tracks would differ: ids 1 and 3 would give 60 + 180 = 240
    // seconds.
    ASSERT_EQ(database->connection()->executeWithValues(
                  "UPDATE Track SET length = 60 * id, fileBytes = 1048576 * id", {}),
              0);
    build();
    showAll();
    QSignalSpy counted(&collection(), &LibrarianCollectionController::selectedTrackCountChanged);
    selectRows({0, 2});
    EXPECT_EQ(collection().selectedTrackCount(), 2);
    // Selecting two rows is one change of the selection and gives one signal, which holds because
    // selectRows() applies its rows in a single call.
    EXPECT_EQ(counted.count(), 1);
    const QVector<qint64> ids = collection().selectedTrackIds();
    const auto lengthOf = [&](qint64 id) { return int(m_librarian->track(id)->m_length.value()); };
    EXPECT_EQ(collection().durationOfSelectedTracks(),
              veyUtils::formatDurationHms(lengthOf(ids[0]) + lengthOf(ids[1])));
    const QString twoTracks = collection().fileBytesOfSelectedTracks();
    EXPECT_FALSE(twoTracks.isEmpty());

    // The count follows the selection down to 1, while the sums are left as they were. Callers
    // therefore have to look at the count before they show the duration or the size.
    selectRows({1});
    EXPECT_EQ(collection().selectedTrackCount(), 1);
    EXPECT_EQ(collection().durationOfSelectedTracks(),
              veyUtils::formatDurationHms(lengthOf(ids[0]) + lengthOf(ids[1])))
        << "one track keeps the figures of the last selection";
    EXPECT_EQ(collection().fileBytesOfSelectedTracks(), twoTracks);
}

TEST_F(LibraryControllerTest, AnalysedTempoOfADeckGoesToItsTrack)
{
    build();
    showAll();
    // The deck must hold a track the library knows, or the tempo could not be assigned to
    // anything.
    property("/Engine/Deck1/Track/TrackName")
        ->setState(StateValue::makeStringValue(collection().trackPathAt(0).toUtf8().constData()));
    // The update job itself writes analysed tracks only; its queuing is what the deck causes.
    jobs->jobQueue()->suspend();
    // Plays the engine's part after an analysis: a new original tempo appears on the deck, and the
    // library queues an update for the track loaded there.
    translatorCast<NormalizedFloatTranslator>(property("/Engine/Deck1/Track/OriginalTempo"))
        ->setUnnormalized(128.0f);
    bool queued = false;
    for (int job = 1; job < 10 && !queued; ++job) {
        const QString name = QStringLiteral("/Jobs/Job_%1/Name").arg(job);
        queued = map->hasProperty(name.toUtf8()) && text(name) == "Updating track";
    }
    EXPECT_TRUE(queued);
    jobs->jobQueue()->resume();
}

TEST_F(LibraryControllerTest, RemovingFromTheLibraryKeepsLoadedTracks)
{
    build();
    showAll();
    QSignalSpy unavailable(controller->analysisController()->queue().get(),
                           &AnalysisQueue::removeUnavailableTracks);
    // Copied before the removal, because the displayed list may have changed by the time the
    // tracks are looked up.
    const std::vector<long long> ids = collection().displayedCollection()->ids();
    property("/Engine/Deck2/Track/TrackName")
        ->setState(StateValue::makeStringValue(collection().trackPathAt(1).toUtf8().constData()));
    selectRows({0, 1, 2});
    collection().removeTracksFromDatabase();
    // This signal tells the analysis queue to drop the removed tracks and serves here as the sign
    // that the removal is through. The track on deck 2 is among the selected ones and has to be
    // left out.
    ASSERT_TRUE(waitUntil([&] { return unavailable.count() == 1; }));
    EXPECT_FALSE(m_librarian->track(ids[0]));
    EXPECT_TRUE(m_librarian->track(ids[1])) << "the track on deck 2 stays";
    EXPECT_FALSE(m_librarian->track(ids[2]));
}

TEST_F(LibraryControllerTest, TypingSearchesWithinTheLastResult)
{
    build();
    // Limits the search to the title column, so the counts depend on nothing but the three titles.
    m_librarian->setSearchCategories({0});
    showAll();
    const auto typed = [&](const char* text) {
        translatorOf(property("/Client/Librarian/Collection/Search").get())
            ->setStringValue(QString::fromUtf8(text));
        // Setting the text starts the search at once, so the displayed collection is already the
        // new one here, though it may still be filling.
        const auto shown = collection().displayedCollection();
        EXPECT_TRUE(waitUntil([&] { return shown->isComplete() && !collection().currentJobBeacon(); }))
            << text;
        return shown;
    };
    const auto blue = typed("blue");
    EXPECT_EQ(blue->count(), 2u);
    EXPECT_EQ(blue->flags() & 0x200, 0x200) << "a search result";
    const auto monday = typed("blue mon");
    EXPECT_EQ(monday->count(), 1u);
    // "blue mon" extends "blue", so what matches it is contained in the last result, and the
    // search starts from those two tracks instead of the whole library. If the new text did not
    // extend the old one, starting there could miss tracks.
    EXPECT_EQ(collection().lastRequest().sourceCollection, blue) << "searched within the last result";
    collection().clearSearch();
    // Clearing goes back to the full list of three and drops the search flag, so a later search
    // does not start from a stale result.
    ASSERT_TRUE(waitUntil([&] { return collection().displayedCollection()->count() == 3u; }));
    EXPECT_TRUE(collection().lastRequest().searchText.isEmpty());
    EXPECT_EQ(collection().displayedCollection()->flags() & 0x200, 0) << "no search result any more";
}

TEST_F(LibraryControllerTest, CurrentIndexIsReachedThroughItsPublicPath)
{
    build();
    collection().setTrackCollection([&] {
        auto ten = librarian::TrackCollection::create(m_librarian, 1, false);
        ten->setTrackIds({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        return ten;
    }());
    const auto redirect =
        translatorCast<IntegerTranslator>(property("/Client/Librarian/Collection/CurrentIndex"));
    ASSERT_TRUE(redirect);
    // Positions outside the list are moved to its nearest end: with ten rows, -5 becomes 0 and 50
    // becomes 9.
    for (const auto& [asked, expected] : std::vector<std::pair<int, int>>{{-5, 0}, {50, 9}}) {
        collection().setCurrentIndex(asked);
        EXPECT_EQ(redirect->getUnnormalized(), expected) << asked;
    }
    // The way back: a value written to the public path moves the current row and the selection
    // model with it, so a script and the view agree on the row.
    redirect->setUnnormalized(3);
    EXPECT_EQ(collection().currentItemIndex(), 3) << "a script moves the current row";
    EXPECT_EQ(collection().selectionModel()->currentIndex().row(), 3);
}

TEST_F(LibraryControllerTest, SortingBuildsOnTheLastOrderAndIsKept)
{
    build();
    showAll();
    // The third argument tells whether the column is added to the order so far. With false the
    // order is replaced; with true the column is appended, or its direction is changed if it is
    // already there, so a column does not appear twice.
    collection().sortColumn("song", Qt::AscendingOrder, false);
    using Sorting = librarian::TrackCollection::SortOrder;
    EXPECT_EQ(collection().lastRequest().sorting, (Sorting{{0, 0}}));
    collection().sortColumn("artist", Qt::DescendingOrder, true);
    EXPECT_EQ(collection().lastRequest().sorting, (Sorting{{0, 0}, {1, 1}}));
    collection().sortColumn("artist", Qt::AscendingOrder, true);
    EXPECT_EQ(collection().lastRequest().sorting, (Sorting{{0, 0}, {1, 0}})) << "changed in place";
    collection().sortColumn("artist", Qt::DescendingOrder, false);
    // Without adding, both earlier entries are dropped and artist, column 1, remains alone with
    // direction 1 for descending.
    EXPECT_EQ(collection().lastRequest().sorting, (Sorting{{1, 1}}));
    EXPECT_EQ(collection().getLastSortingRole(), "artist");
    EXPECT_EQ(collection().getLastSortOrder(), Qt::DescendingOrder);
    collection().sortColumn("albumArt", Qt::AscendingOrder, false);
    EXPECT_EQ(collection().lastRequest().sorting, (Sorting{{0, 0}}))
        << "a role without a column sorts by title";

    collection().sortColumn("artist", Qt::DescendingOrder, false);
    // The model keeps the old rows of a re-sort until its completion reaches it (a reload
    // after a library change shows another collection of the same request).
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        const auto shown = collection().displayedCollection();
        return !collection().currentJobBeacon() && shown->isComplete() &&
               collection().model()->trackCollection() == shown;
    }));
    // Teardown is what writes the sorting to the settings, so they are read after it.
    destroyLibraryNode();
    const QVariantList saved = QSettings().value("ColumnSortingCollection").toList();
    ASSERT_EQ(saved.size(), 1);
    const auto pair = saved.first().value<QPair<int, Qt::SortOrder>>();
    // Stored as the role 258 for artist, not as its column 1 that the request above uses. The two
    // number ranges must not be mixed when the setting is read or changed.
    EXPECT_EQ(pair.first, 258);
    EXPECT_EQ(pair.second, Qt::DescendingOrder);
}

TEST_F(LibraryControllerTest, ModifiedTracksShowOnTheDrivesRow)
{
    build();
    const std::string root = media("usb1");
    QDir().mkpath(QString::fromStdString(root));
    const LibrarianDevicePointer device = m_librarian->findOrAddDeviceWithDatabases(root, true);
    ASSERT_TRUE(device);
    DeviceModel& devices = controller->devicesController()->deviceModel();
    // The modified mark is a role on a row of this model, so the drive needs a row before the
    // observer can mark it. The path ties the row to the device.
    devices.addDevice(
        {{DeviceModelRoles::ShortName, "USB1"}, {DeviceModelRoles::Path, QString::fromStdString(root)}});
    // Looks the row up by path on each call instead of keeping an index, which could go stale when
    // the model changes.
    const auto modified = [&] {
        return devices.indexOfDevicePath(QString::fromStdString(root))
            .data(DeviceModelRoles::HasModifiedTracks)
            .toBool();
    };
    auto& observer = *controller->trackChangeObserver();

    observer.setModifiedTracksOfDevice(device, {11, 12});
    EXPECT_TRUE(modified());
    observer.setModifiedTracksOfDevice(device, {});
    EXPECT_FALSE(modified()) << "an empty set";

    // Removing the last modified track from the library clears the mark (from the notifier's
    // thread: the row changes on the GUI thread).
    observer.setModifiedTracksOfDevice(device, {11});
    std::thread notifier([&] {
        // Names id 99 as well, which the drive's set does not hold. It has to be ignored, and
        // removing 11 leaves the set empty, which clears the mark.
        m_librarian->notifier()->notify(librarian::TrackNotification::Removed{{11, 99}});
    });
    notifier.join();
    ASSERT_TRUE(waitUntil([&] { return !modified(); }));
    EXPECT_TRUE(observer.modifiedTracksOfDevice(device).empty());

    // The sync command writes the drive's edited tracks back as a job named after the drive.
    observer.setModifiedTracksOfDevice(device, {12});
    jobs->jobQueue()->suspend();
    // The target drive has to be written before the command is switched on, because the command
    // itself carries no device.
    property("/Client/Librarian/SyncModifiedTracksDevice")
        ->setState(StateValue::makeStringValue(root.c_str()));
    turn("/Client/Librarian/SyncModifiedTracks", true);
    const QString sync = queuedJob(QString::fromStdString("Sync modified tracks of " + root));
    ASSERT_FALSE(sync.isEmpty());
    EXPECT_EQ(text(sync + "Icon"), "SyncModifiedTracks");
    jobs->jobQueue()->resume();
}

TEST_F(LibraryControllerTest, StreamingAccountsAreReadInOrderAndKeptPrivate)
{
    const QString folder = QString::fromStdString(media("kb90-internal"));
    QDir().mkpath(folder);
    const QString path = folder + "/StreamingAccounts.json";
    const auto write = [&](const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        // The file is left readable for others on purpose, so the later checks show that the
        // controller narrowed the access itself.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    };
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto accessOf = [&] {
        // Qt may also report the current user's own access bits, which would spoil an exact
        // comparison. The mask keeps owner, group and other read and write bits, and the result
        // must then equal owner read and write.
        return QFile(path).permissions() & (ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteGroup | QFileDevice::WriteOther);
    };

    write(R"({"b":"x","a":5})");
    auto accounts = vey::makeRefcounted<StreamingAccountsController>(nullptr, map);
    StreamingAccountsModel& model = *accounts->model();
    ASSERT_EQ(model.rowCount(), 2);
    // The file lists "b" before "a", and the model shows them the other way round: rows are
    // ordered by label, not by their place in the file.
    EXPECT_EQ(model.labelAt(0), "a");
    EXPECT_EQ(model.labelAt(1), "b");
    EXPECT_EQ(accounts->storedAuthString("a"), "5") << "a number is kept as its text";
    // The role exists and has a name, but the model answers it with an empty text. Code that needs
    // the token has to ask the controller through storedAuthString().
    EXPECT_EQ(model.data(model.index(0), StreamingAccountsModel::AuthString).toString(), "")
        << "the view never sees a token";
    EXPECT_EQ(model.roleNames().value(StreamingAccountsModel::AuthString), "authString");
    EXPECT_EQ(accessOf(), ownerOnly) << "re-applied on load";

    accounts->onLoginSucceeded("Provider", "c", "token");
    accounts->onLoggedOut("b");
    EXPECT_EQ(accessOf(), ownerOnly);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // After one login and one logout the file holds "a" and "c". The number 5 comes back as the
    // text "5", so a numeric value changes its JSON type the first time the file is saved.
    EXPECT_EQ(QJsonDocument::fromJson(saved.readAll()).object().toVariantMap(),
              (QVariantMap{{"a", "5"}, {"c", "token"}}));
    // Takes the controller out of the tree before another one is created on the same map further
    // down.
    accounts->detach(true);

    // Broken or foreign files give no accounts, and a missing one is created private.
    for (const QByteArray& broken : {QByteArray("[1,2]"), QByteArray("{not json"), QByteArray()}) {
        // An array, broken JSON and an empty file are treated alike: no accounts and no failure. A
        // foreign file must not keep the library from starting.
        write(broken);
        auto reread = vey::makeRefcounted<StreamingAccountsController>(nullptr, map);
        EXPECT_EQ(reread->model()->rowCount(), 0) << broken.constData();
        EXPECT_TRUE(reread->accounts().isEmpty());
        reread->detach(true);
    }
    QFile::remove(path);
    auto fresh = vey::makeRefcounted<StreamingAccountsController>(nullptr, map);
    // The constructor creates the missing file itself with the narrow access rights, so there is
    // no moment at which a first login would have to do it.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(accessOf(), ownerOnly);
    fresh->detach(true);
}

// An account written by an older version with its password: read once, and the file rewritten
// at once without it; the other records stay as they were, and no later sign-in stores one.
TEST_F(LibraryControllerTest, AStoredPasswordLeavesTheAccountsFileWhenItIsRead)
{
    const QString folder = QString::fromStdString(media("kb90-internal"));
    QDir().mkpath(folder);
    const QString path = folder + "/StreamingAccounts.json";
    // An account's value is itself JSON held as a string inside the outer object. The record has
    // to be parsed a second time to find the password entry and remove it.
    const QString tidal = QStringLiteral(R"({"provider":"TIDAL","username":"dj","password":"pw-7x"})");
    const QString soundCloud = QStringLiteral(R"({"access_token":"t","provider":"SoundCloud"})");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"TIDAL", tidal}, {"SoundCloud", soundCloud}}).toJson());
    }
    // Reads what is really in the file, not what the controller remembers. A file that cannot be
    // opened gives no bytes, so the check for the other provider's record also proves that the
    // file was there to be searched.
    const auto onDisk = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    auto accounts = vey::makeRefcounted<StreamingAccountsController>(nullptr, map);
    EXPECT_EQ(accounts->storedAuthString("TIDAL").toStdString(), R"({"provider":"TIDAL","username":"dj"})");
    // Compared with the very text that was written: a record without a password is passed through
    // without being formatted anew.
    EXPECT_EQ(accounts->storedAuthString("SoundCloud"), soundCloud);
    EXPECT_FALSE(onDisk().contains("pw-7x"));
    EXPECT_TRUE(onDisk().contains("SoundCloud"));

    // The removal applies to records that arrive with a login too, and it covers both places: the
    // file and the value kept in memory.
    accounts->onLoginSucceeded("Beatport LINK", "Beatport LINK",
                               R"({"provider":"Beatport LINK","username":"me","password":"pw-8y"})");
    EXPECT_FALSE(onDisk().contains("pw-8y"));
    EXPECT_EQ(accounts->storedAuthString("Beatport LINK").toStdString(),
              R"({"provider":"Beatport LINK","username":"me"})");
    accounts->detach(true);
}

#include "LibraryControllerTest.moc"

namespace {
// Every track change the library announces: its id and whether another player made it.
// Notifications written down as text on the thread that delivers them, taken by the test.
struct NotificationLog : vey::Notifier::Observer
{
    // Runs on whichever thread delivers the notification, while the test reads on its own thread,
    // so both sides take the lock.
    void add(const QString& entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries << entry;
    }
    QStringList take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Hands the entries over and leaves an empty list in one locked step. What a later take()
        // returns has therefore arrived since this one, and no entry is lost between reading and
        // clearing.
        return std::exchange(entries, {});
    }
    std::mutex mutex;
    QStringList entries;
};

struct TrackChangeLog : NotificationLog
{
    explicit TrackChangeLog(const std::shared_ptr<librarian::Librarian>& library)
    {
        library->notifier()->subscribe<librarian::TrackNotification::Changed>(this,
                                                                              &TrackChangeLog::onChanged);
        library->notifier()->subscribe<librarian::TrackNotification::PerformanceDataChanged>(
            this, &TrackChangeLog::onPerformanceData);
    }
    void onChanged(const librarian::TrackNotification::Changed& changed)
    {
        // A change that came from another player gets " remote" appended, so a test can compare
        // the id and the origin as one text.
        add(QStringLiteral("changed %1%2").arg(changed.id).arg(changed.remoteChange ? " remote" : ""));
    }
    void onPerformanceData(const librarian::TrackNotification::PerformanceDataChanged& changed)
    {
        add(QStringLiteral("performance %1%2").arg(changed.trackId).arg(changed.reload ? " remote" : ""));
    }
    // Has to happen in this destructor. By the time the base class's destructor runs, the lock and
    // the list are about to go, and a notification arriving then would use them.
    ~TrackChangeLog() override { unsubscribeAll(); }
};
} // namespace

TEST_F(LibraryControllerTest, LocalTrackAndListChangesAreBroadcastAndRemarkedOnesAreNot)
{
    map->createProperty(QByteArray("/Client/Broadcast/Send"), StateValue::makeEmptyString(), false);
    broadcast = vey::makeRefcounted<BroadcastController>(nullptr, nullptr);
    build();
    const QString uuid = QString::fromStdString(database->connection()->uuid());
    const auto sent = [&] { return text("/Client/Broadcast/Send"); };
    // Empties the outgoing property, so that an empty text after a change means that nothing was
    // sent, and so that two equal messages in a row could not be mistaken for one.
    const auto clear = [&] {
        translatorOf(property("/Client/Broadcast/Send").get())->setStringValue(QString());
    };

    // A reference track: its row lies in this database but names track 77 of another one. A change
    // to it must be told under that other database's identity, since the local row number means
    // nothing to the other players.
    librarian::Track reference;
    reference.m_path.setValue("Elsewhere.mp3");
    reference.m_isExternalTrack.setValue(true);
    reference.m_uuidOfExternalDatabase.setValue("OTHER-UUID");
    reference.m_idTrackInExternalDatabase.setValue(77);
    ASSERT_EQ(reference.store(false, *database->connection()), 0);
    // Turns the row id of one database into the id the library uses across its databases. Messages
    // carry the row id with the database's identity, while notifications inside the library use
    // this mapped one.
    const std::shared_ptr<librarian::Track> own = m_librarian->track(database->addTrackIdMapping(1));
    ASSERT_TRUE(own);
    const std::shared_ptr<librarian::Track> external =
        m_librarian->track(database->addTrackIdMapping(reference.m_id.value()));
    ASSERT_TRUE(external);

    auto list = librarian::List::createForDatabase(1, database);
    // The list is not inserted; the id is given by hand so that the expected text can name 12.
    list->m_id.setValue(12);
    const std::shared_ptr<librarian::List> history = database->currentHistoryList();
    ASSERT_TRUE(history);
    const auto historyText = [&](const char* event) {
        return QStringLiteral(
                   "{\"engine.list.%1\":{\"databaseUuid\":\"%2\",\"listId\":\"%3\",\"listType\":2}}")
            .arg(QLatin1String(event), uuid)
            .arg(history->m_id.value());
    };
    // The spacing is part of the expected text, because the comparison is on the whole string and
    // not on parsed JSON.
    const auto trackText = [](const QString& id, long long track) {
        return QStringLiteral(
                   "{ \"engine.track.changed\": { \"databaseUuid\" : \"%1\", \"trackId\" : \"%2\" } }")
            .arg(id)
            .arg(track);
    };
    struct Case
    {
        const char* what;
        std::function<void()> change;
        QString expected;
    };
    // The cases come in pairs where possible: a change made here has to be sent, and the same
    // change marked as coming from another player has to stay silent. Otherwise two players would
    // keep sending each other the same change. Ids that no database knows send nothing either.
    for (const Case& c : std::vector<Case>{
             {"a track saved here", [&] { m_librarian->postTrackChanged(*own); },
              trackText(uuid, own->m_id.value())},
             {"a change named by id only", [&] { m_librarian->notifyTrackChanged(own->id(), false); },
              trackText(uuid, own->m_id.value())},
             {"a reference names the track it stands for", [&] { m_librarian->postTrackChanged(*external); },
              trackText("OTHER-UUID", 77)},
             {"a change another player made", [&] { m_librarian->notifyTrackChanged(own->id(), true); }, ""},
             {"a track no database holds", [&] { m_librarian->notifyTrackChanged(987654, false); }, ""},
             {"a list retitled here",
              [&] {
                  m_librarian->notifier()->notify(librarian::ListNotification::TitleChanged{list, false});
              },
              QStringLiteral(
                  "{ \"engine.list.title.changed\": { \"databaseUuid\" : \"%1\", \"listId\" : \"12\", "
                  "\"listType\" : \"1\" } }")
                  .arg(uuid)},
             {"a list another player retitled",
              [&] {
                  m_librarian->notifier()->notify(librarian::ListNotification::TitleChanged{list, true});
              },
              ""},
             {"a list added here",
              [&] {
                  m_librarian->notifier()->notify(librarian::ListNotification::Added{history, false});
              },
              historyText("added")},
             {"a list another player added",
              [&] {
                  m_librarian->notifier()->notify(librarian::ListNotification::Added{history, true});
              },
              ""},
             {"lists removed here",
              [&] {
                  // The list no longer exists when this is told, so the message identifies it by
                  // database, type and path instead of by id.
                  m_librarian->notifier()->notify(
                      librarian::ListNotification::Removed{uuid.toStdString(), 1, {"Sets", "Friday"}, false});
              },
              QStringLiteral("{\"engine.list.removed\":{\"databaseUuid\":\"%1\",\"listType\":1,"
                             "\"path\":[\"Sets\",\"Friday\"]}}")
                  .arg(uuid)},
             {"lists another player removed",
              [&] {
                  m_librarian->notifier()->notify(
                      librarian::ListNotification::Removed{uuid.toStdString(), 1, {"Sets"}, true});
              },
              ""},
             {"a list reordered here",
              [&] {
                  m_librarian->notifier()->notify(
                      librarian::ListNotification::TracksRearranged{history->universalId(), false});
              },
              historyText("reordered")},
             {"a list no database knows reordered",
              [&] {
                  m_librarian->notifier()->notify(
                      librarian::ListNotification::TracksRearranged{987654, false});
              },
              ""},
             {"a list's tracks counted again",
              [&] {
                  librarian::ListNotification::TrackCountChanged changed;
                  // The change can name its list by id or by path. Here it is the mapped id, and
                  // the message sent out carries the row id again.
                  changed.byId = true;
                  changed.designation = history->universalId();
                  m_librarian->notifier()->notify(changed);
              },
              historyText("changed")},
             {"a crate's tracks counted again",
              [&] {
                  m_librarian->postListEvent({"Genres", "House"}, 4, 0, false);
              },
              "{\"engine.list.changed\":{\"listType\":4,\"path\":[\"Genres\",\"House\"]}}"},
             {"a crate another player filled", [&] { m_librarian->postListEvent({"Genres"}, 4, 0, true); },
              ""},
             {"a track moved into the drive's library",
              [&] {
                  m_librarian->notifier()->notify(
                      librarian::TrackNotification::MovedToLibrarian{99, own->id()});
              },
              QStringLiteral("{\"engine.list.changed\":{\"databaseUuid\":\"%1\",\"listType\":4}}").arg(uuid)},
         }) {
        clear();
        c.change();
        // Read right after the change, with no wait: the message is put together while the
        // notification is delivered.
        EXPECT_EQ(sent(), c.expected) << c.what;
    }

    // Lists made here are told with their id; one made for another player's event is not.
    clear();
    librarian::List made;
    ASSERT_EQ(librarian::ListPath::resolve(*database, 1, {"Warm up"}, false, -1, made), 0);
    EXPECT_EQ(sent(), QStringLiteral("{\"engine.list.added\":{\"databaseUuid\":\"%1\",\"listId\":\"%2\","
                                     "\"listType\":1}}")
                          .arg(uuid)
                          .arg(made.m_id.value()));
    clear();
    {
        // While this object lives, changes made in its scope count as another player's. Creating
        // the list would otherwise be announced, as the one made just above it was; the braces end
        // the scope before the check.
        const librarian::RemoteChangeScope remote;
        librarian::List forPeer;
        ASSERT_EQ(librarian::ListPath::resolve(*database, 1, {"Peak"}, false, -1, forPeer), 0);
    }
    EXPECT_EQ(sent(), "");
}

TEST_F(LibraryControllerTest, ATrackChangeHeardFromAnotherPlayerIsToldAtOnceOnlyForATrackOnADeck)
{
    Configuration four;
    four.decks = 4;
    broadcast = vey::makeRefcounted<BroadcastController>(nullptr, nullptr);
    build(four);
    const std::shared_ptr<RemoteLibrarianObserver> observer = controller->remoteLibrarianObserver();
    ASSERT_TRUE(observer);
    QStringList deferred;
    // Builds a callback that writes down the kind and the id instead of waiting. With it the test
    // can tell a notification that was put off from one that was dropped.
    const auto defer = [&deferred](const char* kind) {
        return [&deferred, kind](std::shared_ptr<librarian::Librarian>, long long id) {
            deferred << QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(id);
        };
    };
    observer->setDelayedNotifiers(defer("changed"), defer("performance"));
    showAll();
    const std::shared_ptr<librarian::Track> onDeck =
        m_librarian->trackByPath(collection().trackPathAt(0).toStdString());
    const std::shared_ptr<librarian::Track> elsewhere =
        m_librarian->trackByPath(collection().trackPathAt(1).toStdString());
    ASSERT_TRUE(onDeck && elsewhere);
    translatorOf(property("/Engine/Deck3/Track/TrackName").get())
        ->setStringValue(collection().trackPathAt(0));
    // The deck's track is looked up after its name has changed, so the event must wait until the
    // controller knows the id on deck 3. Sent earlier, it would be treated as a change to a track
    // on no deck.
    ASSERT_TRUE(waitUntil([&] { return controller->loadedTrackId(3) == onDeck->id(); }));
    TrackChangeLog log(m_librarian);
    const QString uuid = QString::fromStdString(database->connection()->uuid());
    const auto local = [](const std::shared_ptr<librarian::Track>& track) {
        return QString::number(track->m_id.value());
    };
    // What one event must lead to: told holds what is announced at once, later what is handed to
    // the delayed notifiers. A rejected event leaves both empty.
    struct Case
    {
        const char* id;
        QJsonObject data;
        QStringList told;
        QStringList later;
    };
    const QString deck = QString::number(onDeck->id());
    const QString other = QString::number(elsewhere->id());
    // The first four cases send both kinds of event for the track on deck 3 and for one on no
    // deck. The rest are refused: no database identity, "4x", an id with a leading space, an id
    // sent as a number instead of text, and a database that is not here.
    for (const Case& c : std::vector<Case>{
             {"engine.track.changed",
              {{"databaseUuid", uuid}, {"trackId", local(onDeck)}},
              {"changed " + deck + " remote"},
              {}},
             {"engine.performanceData.changed",
              {{"databaseUuid", uuid}, {"trackId", local(onDeck)}},
              {"performance " + deck + " remote"},
              {}},
             {"engine.track.changed",
              {{"databaseUuid", uuid}, {"trackId", local(elsewhere)}},
              {},
              {"changed " + other}},
             {"engine.performanceData.changed",
              {{"databaseUuid", uuid}, {"trackId", local(elsewhere)}},
              {},
              {"performance " + other}},
             {"engine.track.changed", {{"databaseUuid", ""}, {"trackId", local(onDeck)}}, {}, {}},
             {"engine.track.changed", {{"databaseUuid", uuid}, {"trackId", "4x"}}, {}, {}},
             {"engine.track.changed", {{"databaseUuid", uuid}, {"trackId", " 4"}}, {}, {}},
             {"engine.track.changed", {{"databaseUuid", uuid}, {"trackId", onDeck->m_id.value()}}, {}, {}},
             {"engine.track.changed", {{"databaseUuid", "NOT-HERE"}, {"trackId", local(onDeck)}}, {}, {}},
         }) {
        // The delayed entries are cleared by hand in each round, while take() empties the other
        // log by itself.
        deferred.clear();
        const QString what = QString::fromUtf8(QJsonDocument(c.data).toJson(QJsonDocument::Compact));
        broadcast->deliver({}, QLatin1String(c.id), c.data);
        EXPECT_EQ(log.take(), c.told) << c.id << " " << what.toStdString();
        EXPECT_EQ(deferred, c.later) << c.id << " " << what.toStdString();
    }
}

namespace {
// The list notifications the library announces, as text.
struct ListChangeLog : NotificationLog
{
    explicit ListChangeLog(const std::shared_ptr<librarian::Librarian>& library)
    {
        const auto notifier = library->notifier();
        notifier->subscribe<librarian::ListNotification::Added>(this, &ListChangeLog::onAdded);
        notifier->subscribe<librarian::ListNotification::Removed>(this, &ListChangeLog::onRemoved);
        notifier->subscribe<librarian::ListNotification::TrackCountChanged>(this, &ListChangeLog::onCount);
        notifier->subscribe<librarian::ListNotification::TracksRearranged>(this,
                                                                           &ListChangeLog::onRearranged);
    }
    ~ListChangeLog() override { unsubscribeAll(); }
    static QString joined(const std::vector<std::string>& path)
    {
        QStringList parts;
        for (const std::string& part : path)
            parts << QString::fromStdString(part);
        return parts.join('/');
    }
    void onAdded(const librarian::ListNotification::Added& added)
    {
        // -1 stands for a notification without a list, so the log does not follow a null pointer.
        add(QStringLiteral("added %1").arg(added.list ? added.list->universalId() : -1));
    }
    void onRemoved(const librarian::ListNotification::Removed& removed)
    {
        add(QStringLiteral("removed %1 %2 %3")
                .arg(QString::fromStdString(removed.databaseUuid))
                .arg(removed.type)
                .arg(joined(removed.path)));
    }
    void onCount(const librarian::ListNotification::TrackCountChanged& changed)
    {
        // The change names its list either by a mapped id or by type and path, giving "count 7" or
        // "count 1 Sets/Friday". If it holds neither, nothing is logged.
        if (const auto* id = std::get_if<long long>(&changed.designation))
            add(QStringLiteral("count %1").arg(*id));
        else if (const auto* path =
                     std::get_if<librarian::ListNotification::ListByPath>(&changed.designation))
            add(QStringLiteral("count %1 %2").arg(path->type).arg(joined(path->path)));
    }
    void onRearranged(const librarian::ListNotification::TracksRearranged& rearranged)
    {
        add(QStringLiteral("rearranged %1").arg(rearranged.listId));
    }
};
} // namespace

// The other players' list events, read strictly: anything that is not a decimal id or a path
// of texts changes nothing.
TEST_F(LibraryControllerTest, AnotherPlayersListEventsBecomeTheLibrarysListNotifications)
{
    broadcast = vey::makeRefcounted<BroadcastController>(nullptr, nullptr);
    build();
    const std::shared_ptr<librarian::List> history = database->currentHistoryList();
    ASSERT_TRUE(history);
    const QString uuid = QString::fromStdString(database->connection()->uuid());
    // The events carry the row id, and the notifications the library makes from them carry the
    // mapped id. Both are kept so that the cases can send one and expect the other.
    const long long local = history->m_id.value();
    const QString id = QString::number(history->universalId());
    const QJsonArray historyPath{QString::fromStdString(history->m_title.value())};
    ListChangeLog log(m_librarian);
    struct Case
    {
        const char* kind;
        QJsonObject data;
        QStringList told;
    };
    // The type may be a number or a decimal text. For an added list the id may be a text or a
    // whole number, but 1.5 is refused. With id -1 the path decides: the history list's title
    // finds it, an unknown path does not. A removed list is passed on even for an unknown
    // database, since there is nothing to look up.
    for (const Case& c : std::vector<Case>{
             {"changed",
              {{"path", QJsonArray{"Sets", "Friday"}}, {"listType", "1"}},
              {"count 1 Sets/Friday"}},
             {"changed",
              {{"databaseUuid", uuid}, {"listId", QString::number(local)}, {"listType", 2}},
              {"count " + id}},
             {"changed", {{"path", QJsonArray{"Sets"}}, {"listId", "4x"}, {"listType", "1"}}, {}},
             {"changed", {{"path", QJsonArray{"Sets"}}, {"listType", "one"}}, {}},
             {"changed", {{"path", QJsonArray{"Sets", 7}}, {"listType", "1"}}, {}},
             {"changed", {{"path", "Sets"}, {"listType", "1"}}, {}},
             {"removed",
              {{"databaseUuid", "NOT-HERE"}, {"path", QJsonArray{"A", "B"}}, {"listType", 4}},
              {"removed NOT-HERE 4 A/B"}},
             {"added",
              {{"databaseUuid", uuid}, {"listId", double(local)}, {"listType", "2"}},
              {"added " + id}},
             {"added",
              {{"databaseUuid", uuid}, {"listId", -1}, {"path", historyPath}, {"listType", 2}},
              {"added " + id}},
             {"added",
              {{"databaseUuid", uuid}, {"listId", -1}, {"path", QJsonArray{"a;b"}}, {"listType", 2}},
              {}},
             {"added",
              {{"databaseUuid", uuid}, {"listId", -1}, {"path", QJsonArray{"Odd"}}, {"listType", 9}},
              {}},
             {"added", {{"databaseUuid", uuid}, {"listId", 1.5}, {"listType", 2}}, {}},
             {"added",
              {{"databaseUuid", "NOT-HERE"}, {"listId", QString::number(local)}, {"listType", 2}},
              {}},
             {"reordered",
              {{"databaseUuid", uuid}, {"listId", QString::number(local)}, {"listType", "2"}},
              {"rearranged " + id}},
         }) {
        const QString what = QString::fromUtf8(QJsonDocument(c.data).toJson(QJsonDocument::Compact));
        broadcast->deliver({}, QStringLiteral("engine.list.") + QLatin1String(c.kind), c.data);
        // List events may be handled in a job, so the log is read after the jobs have ended. For
        // the cases that expect nothing, this wait is what makes the empty log meaningful.
        settle();
        EXPECT_EQ(log.take(), c.told) << c.kind << " " << what.toStdString();
    }
}

// Another player names a list of this player's own library by its path: shown when the
// library holds it, never made here (its titles reach SQL only as bound values), and a flood
// of such events leaves the library as it was, costs a burst and the rate, and holds up no
// other player.
TEST_F(LibraryControllerTest, AnotherPlayersListsAreNeverMadeInThisPlayersOwnLibrary)
{
    map->createProperty(QByteArray("/Client/Broadcast/Send"), StateValue::makeEmptyString(), false);
    broadcast = vey::makeRefcounted<BroadcastController>(nullptr, nullptr);
    build();
    const QString uuid = QString::fromStdString(database->connection()->uuid());
    librarian::List warmUp;
    ASSERT_EQ(librarian::ListPath::resolve(*database, 1, {"Warm up"}, false, -1, warmUp), 0);
    // The notification names the list by its mapped id, so the row id of "Warm up" is mapped
    // before the expected text is built.
    const QString added =
        QStringLiteral("added %1").arg(database->addSourceIdMapping(warmUp.m_id.value(), 1));
    const auto lists = [&] {
        return testsupport::scalar<long long>(*database->connection(), "SELECT COUNT(*) FROM List", {});
    };
    const long long before = lists();
    ListChangeLog log(m_librarian);
    // Creating "Warm up" above was a local change and has been sent out. It is cleared so that the
    // last check covers what follows.
    translatorOf(property("/Client/Broadcast/Send").get())->setStringValue(QString());
    const QUuid own = QUuid::createUuid();
    // A sender is identified by its own UUID, and two different ones are used so that the limit
    // for one can be seen not to affect the other.
    const auto peer = [&](const char* id) {
        return vey::makeRefcounted<veyNetworkExchange::Host>(QUuid(QString::fromLatin1(id)), own);
    };
    const vey::refptr<veyNetworkExchange::Host> hostile = peer("{0c000000-0000-4000-8000-00000000000c}");
    const auto event = [&](const QJsonArray& path) {
        return QJsonObject{{"databaseUuid", uuid}, {"listId", "-1"}, {"path", path}, {"listType", 1}};
    };

    broadcast->deliver(hostile, QStringLiteral("engine.list.added"), event(QJsonArray{"Warm up"}));
    broadcast->deliver(hostile, QStringLiteral("engine.list.added"),
                       event(QJsonArray{"Sets", "Friday' OR 1=1 --"}));
    settle();
    EXPECT_EQ(log.take(), QStringList{added}) << "the list held here is shown, the other is not made";
    EXPECT_EQ(lists(), before);

    qm25test::MessageCapture warnings;
    QElapsedTimer flooding;
    flooding.start();
    constexpr int Flood = 5000;
    // Odd rounds name the list that exists and even rounds one that does not, so the flood
    // contains events that could be shown as well as events that could tempt the library to create
    // a list.
    for (int n = 0; n < Flood; ++n)
        broadcast->deliver(
            hostile, QStringLiteral("engine.list.added"),
            event(n % 2 ? QJsonArray{"Warm up"} : QJsonArray{QStringLiteral("Flood %1").arg(n)}));
    const qint64 flooded = flooding.elapsed();
    // Another player's event is taken at once.
    broadcast->deliver(peer("{0d000000-0000-4000-8000-00000000000d}"), QStringLiteral("engine.list.added"),
                       event(QJsonArray{"Warm up"}));
    settle();
    const QStringList told = log.take();
    EXPECT_EQ(lists(), before) << "the flood made lists here";
    // The most that may get through: the burst, the rate for each second begun, and one for the
    // other player's event. A flood of 2500 ms counts as 2500 / 1000 + 1 = 3 seconds, since the
    // division drops the fraction.
    const qint64 allowed = RemoteLibrarianObserver::ListEventBurst +
                           RemoteLibrarianObserver::ListEventsPerSecond * (flooded / 1000 + 1) + 1;
    EXPECT_LE(told.size(), allowed) << "of " << Flood << " events in " << flooded << " ms";
    // At least one event of the flooding player and the one from the second player. If both shared
    // one allowance, the second player's could be missing.
    EXPECT_GE(told.size(), 2);
    EXPECT_EQ(told.count(added), told.size());
    // Once a run of dropped events (a stalled machine may let one through between runs).
    const int warned = warnings.count(QStringLiteral("list events come too fast"));
    EXPECT_GE(warned, 1);
    // The warning must not be written for each dropped event, or the flood would only move to the
    // log. It comes once for a run of drops, and a run can end only when an event is let through.
    EXPECT_LE(warned, told.size()) << "told once an event";
    EXPECT_EQ(text("/Client/Broadcast/Send").toStdString(), "") << "nothing is told to the other players";
}

// Auto play walks the list the browser shows, read from its own worker thread: the rows, their
// paths and whether their files are there, and the DJ's row, which a step moves on.
TEST_F(LibraryControllerTest, AutoPlayWalksTheBrowsersListFromItsWorker)
{
    build();
    const auto list = vey::makeRefcounted<AutoPlayTrackList>(controller.get(), map);
    AutoPlayControl::TrackList::Track track;
    // -1 means that no list is followed yet, which differs from 0 for an empty list.
    EXPECT_EQ(list->count(), -1) << "nothing followed before the first refresh";
    EXPECT_FALSE(list->trackAt(0, track));

    showAll();
    ASSERT_EQ(collection().model()->rowCount(), 3);
    collection().setCurrentIndex(1);
    // Refreshing picks the browser's current list and takes over its state on this thread. The
    // reading calls below work from that, which lets the worker use them without touching the
    // models.
    ASSERT_TRUE(list->refresh());
    EXPECT_FALSE(list->isStreaming());
    EXPECT_EQ(list->count(), 3);
    EXPECT_TRUE(list->isComplete());
    EXPECT_EQ(list->currentIndex(), 1);

    // Only the second row's file is on the drive.
    const QString present = collection().trackPathAt(1);
    ASSERT_FALSE(present.isEmpty());
    // The library's test tracks have no files, so this creates one for row 1 alone. An empty file
    // is enough, since playable here depends on the file being there.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(present).path()));
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Row
    {
        int row;
        bool found;
        bool playable;
    };
    // Found and playable are separate answers: rows 0 and 2 exist in the list but their files are
    // missing. Row 3 is one past the end and row -1 lies before the start, and neither may touch
    // the result.
    for (const Row& r : {Row{0, true, false}, Row{1, true, true}, Row{2, true, false}, Row{3, false, false},
                         Row{-1, false, false}}) {
        AutoPlayControl::TrackList::Track at;
        EXPECT_EQ(list->trackAt(r.row, at), r.found) << r.row;
        EXPECT_EQ(at.playable, r.playable) << r.row;
        if (r.found) {
            EXPECT_EQ(at.path, collection().trackPathAt(r.row)) << r.row;
        }
    }

    // The worker's step moves the browser's row on without waiting for the main thread.
    std::thread([&] { list->select(2); }).join();
    // The walker's own position is changed at once, so the worker can go on from row 2. The
    // browser's row follows when the main thread handles its events, hence the wait on the next
    // line.
    EXPECT_EQ(list->currentIndex(), 2);
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return collection().currentItemIndex() == 2;
    }));
    // The main list has no deck marks.
    list->markLoading(2, 0);
    // One entry for each of the two decks, where -1 means that no row is being loaded. Marks
    // belong to the prepare list, so walking the main list must leave them alone.
    EXPECT_EQ(controller->preparelistController()->indexesForLoadingDecks(), (std::vector<int>{-1, -1}));
}

// On a player the hot list in the sidebar is the list auto play follows, and the row it hands
// to a deck (0-based there) is marked for that deck, so the row leaves the list once loaded.
TEST_F(LibraryControllerTest, AutoPlayFollowsThePlayersHotListAndMarksTheRowForItsDeck)
{
    build({2, false, true});
    const std::shared_ptr<librarian::Device> device =
        m_librarian->deviceForPath(media("internal") + "/Halcyon Library");
    ASSERT_TRUE(device);
    const auto prepareList = m_librarian->createPrepareList(device);
    ASSERT_TRUE(prepareList);
    std::vector<std::shared_ptr<librarian::Track>> tracks;
    // Two of the three tracks go into the hot list. The main list keeps three, so the count of 2
    // further down shows which of the two lists is being followed.
    for (const char* title : {"Red", "Deep Blue"})
        tracks.push_back(database->trackByPath(std::string(title) + ".mp3"));
    ASSERT_EQ(prepareList->addTracks(tracks, -1, false, false), 0);
    PreparelistController& prepare = *controller->preparelistController();
    // Choosing the device starts loading its prepare list in a job. The rows have to be in the
    // model before auto play is asked to follow it.
    prepare.setPrepareListDevicePath(QString::fromStdString(device->path()));
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        const auto shown = prepare.displayedCollection();
        return shown && shown->isComplete() && !prepare.currentJobBeacon() &&
               prepare.model()->rowCount() == 2;
    }));
    showAll();
    // Done before refresh(), because that is when the list to follow is picked from the sidebar's
    // choice.
    translatorCast<StringListTranslator>(map->findProperty(QByteArray("/Client/Librarian/Collections")))
        ->setString("Hotlist");

    const auto list = vey::makeRefcounted<AutoPlayTrackList>(controller.get(), map);
    ASSERT_TRUE(list->refresh());
    EXPECT_EQ(list->count(), 2);
    AutoPlayControl::TrackList::Track track;
    ASSERT_TRUE(list->trackAt(1, track));
    EXPECT_EQ(track.path, prepare.trackPathAt(1));

    // The row comes first and then the deck, counted from 0 here, so (1, 1) marks row 1 for deck
    // 2. From the worker the mark is passed to the main thread, and the test has to pump events
    // until it shows.
    std::thread([&] { list->markLoading(1, 1); }).join();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return prepare.indexesForLoadingDecks() == std::vector<int>{-1, 1};
    })) << "deck 2 loads row 1";
    // Called on the main thread, the mark is there at once. The marks are indexed by deck: {-1, 1}
    // becomes {0, 1}, and deck 2's entry is kept.
    list->markLoading(0, 0);
    EXPECT_EQ(prepare.indexesForLoadingDecks(), (std::vector<int>{0, 1})) << "deck 1 loads row 0";
}

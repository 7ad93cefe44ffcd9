// Music reaches the player through the screen: the internal storage is a source with its own
// library, the file browser shows folders and audio files and adds them to the library of
// their drive, a plugged drive gets its library inside the run's device folder, and the browser
// searches, sorts and loads to a deck. The controllers are driven as the skin drives them.
#include "engine/tests/fixtures/AudioFixtures.h"
#include "devices/tests/FakeUDisksBus.h"
#include "library/tests/JobTestSupport.h"
#include "library/tests/LibraryNodeFixture.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/controllers/DevicesController.h"
#include "library/controllers/FileBrowserController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/ListsController.h"
#include "library/controllers/SidebarController.h"
#include "engine/deck/track/ITrackData.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "devices/hotplug/veyDeviceHotPluggerPrivate.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "library/models/DeviceModel.h"
#include "library/models/FolderModel.h"
#include "library/models/LibrarianCollectionModel.h"
#include "core/statetree/StateValue.h"
#include "Librarian/tables/List.h"
#include "translators/MappingTranslators.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/SysRoot.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using qm25test::waitUntil;
using namespace std::chrono_literals;

// Drives the library node against a temporary system root and a state tree filled by hand. Each
// test calls build() itself, after placing whatever must exist first (log capture, fake bus), and
// then acts through the controllers and state properties. Library work runs as jobs, so a result
// is read only after settle(), shows() or waitUntil() has seen it arrive.
class MusicFromTheScreen : public testsupport::LibraryNodeTest
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    void SetUp() override
    {
        LibraryTest::SetUp();
        // Both paths lie inside the run's system root. Only the folder is made here, without a
        // database, so an m.db found in it after build() came from the library's own start.
        internalRoot = vey::sysRoot() + QStringLiteral("/media/kb90-internal");
        libraryFolder = internalRoot + QStringLiteral("/AppDataUser/Halcyon/QM25/Halcyon Library");
        ASSERT_TRUE(QDir().mkpath(libraryFolder));
        map->createProperty(QByteArray("/Configuration/Player"), StateValue::makeString("true"), true);
        // Two decks, matching the loop below that creates the properties of Deck1 and Deck2.
        map->createProperty(QByteArray("/Configuration/NumberOfDecks"),
                            StateValue::makeIntegerWithDefault(2, 0, 8), true);
        map->createProperty(QByteArray("/Configuration/LockDeckType"), StateValue::makeString("true"), true);
        // The notes.txt files in the tests fall outside this list, so they must be neither counted
        // nor accepted.
        map->createProperty(QByteArray("/Client/SupportedFileTypes"),
                            StateValue::fromQStringList({".mp3", ".flac", ".wav"}), true);
        // These properties belong to the engine, which does not run here. They must exist because
        // text() dereferences what findProperty returns. For deck 1 the loop makes
        // /Engine/Deck1/LoadToDeck, /Engine/Deck1/Track/TrackName, /Engine/Deck1/Play and so on.
        for (int deck = 1; deck <= 2; ++deck) {
            const QString engine = QStringLiteral("/Engine/Deck%1/").arg(deck);
            for (const char* text : {"LoadToDeck", "Track/TrackName"})
                map->createProperty(engine + QLatin1String(text), StateValue::makeStringValue(""), true);
            for (const char* flag : {"Play", "PlayAfterDownload", "PlayState", "Downloading", "Track/Unload"})
                map->createProperty(engine + QLatin1String(flag),
                                    StateValue::makeTwoStateValue("Off", "On", false), true);
        }
    }

    void TearDown() override
    {
        // The controller lets go of the plugger before the fixture drops its own reference and
        // before the base class takes the node down. The controller is null when SetUp or a test
        // stopped before build(), because TearDown runs even then.
        if (controller)
            controller->attachHotPlugger({});
        plugger.reset();
        LibraryNodeTest::TearDown();
    }

    // The client's library node over the library folder of the internal storage, which nobody
    // opened before.
    void build()
    {
        // settle() lets the start-up jobs finish, so that a test begins with an empty job list.
        buildLibraryNode(map, {}, libraryFolder);
        settle();
    }
    void settle()
    {
        // Idle means that the job list has no entries; a property that is not a string list counts
        // as idle too. Running into the 20 seconds marks the test as failed but does not stop it,
        // since this is an EXPECT.
        EXPECT_TRUE(waitUntil(
            [this] {
                auto all =
                    translatorCast<StringListTranslator>(map->findProperty(QByteArray("/Jobs/AllJobs")));
                return !all || all->entries().isEmpty();
            },
            20s));
    }

    // These accessors dereference the controller without a check, so they may be used only after
    // build().
    LibrarianCollectionController& collection() { return *controller->collectionController(); }
    FileBrowserController& fileBrowser() { return *controller->fileBrowserController(); }
    LibrarianCollectionModel& rows() { return *collection().model(); }
    QString text(const QString& path)
    {
        return StateValue::stringText(map->findProperty(path)->currentValue());
    }
    bool isOn(const QString& path)
    {
        const auto flag = translatorCast<TwoStateTranslator>(map->findProperty(path));
        return flag && flag->state();
    }
    void turnOn(const QString& path)
    {
        // Presses the button through its translator. The cast is dereferenced at once, so the path
        // must name a two-state property.
        translatorCast<TwoStateTranslator>(map->findProperty(path))->toggle(true);
    }
    void typeSearch(const QString& text)
    {
        // Only enters the text; the matching rows arrive later, so callers follow up with shows().
        translatorOf(map->findProperty(QByteArray("/Client/Librarian/Collection/Search")).get())
            ->setStringValue(text);
    }
    // What the skin's buttons between the library and the file browser select.
    void openCollection(const char* name)
    {
        translatorCast<StringListTranslator>(controller->sidebarController()->collections())
            ->setString(QString::fromLatin1(name));
    }
    // The complete shown collection has the number of rows.
    bool shows(int count)
    {
        return waitUntil(
            [&] {
                // The row count alone is not enough: a list still being filled can pass through
                // the wanted number, and after a mere change of sorting the old list has the same
                // number of rows as the new one. Hence the collection must also be complete, with
                // no job beacon left.
                const auto shown = collection().displayedCollection();
                return shown && shown->isComplete() && !collection().currentJobBeacon() &&
                       rows().rowCount() == count;
            },
            20s);
    }
    QStringList column(const char* role)
    {
        // The role is looked up by name, and the values come in row order. A cell without a value
        // becomes an empty string, which callers look for with contains(QString()).
        const int number = LibrarianCollectionModel::roleOfName(role);
        QStringList values;
        for (int row = 0; row < rows().rowCount(); ++row)
            values << rows().data(rows().index(row, 0), number).toString();
        return values;
    }
    // Tagged audio of a few seconds, written by the encoders the decoders come with.
    static void writeTrack(const QString& path, const char* title, const char* artist)
    {
        // A failed ASSERT in this helper returns from the helper only. The test is marked as
        // failed but goes on with the file missing or untagged.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        // 132300 frames, which is three seconds at 44.1 kHz.
        const int frames = 44100 * 3;
        if (path.endsWith(QLatin1String(".flac")))
            ASSERT_TRUE(fixtures::writeFlac(path, 2, frames));
        else
            ASSERT_TRUE(fixtures::writeWithFfmpeg(path, "mp3", "libmp3lame", 2, frames));
        // The tags are written in a second pass over the finished file. TagLib wants the path in
        // the file system's encoding, hence encodeName.
        TagLib::FileRef file(QFile::encodeName(path).constData());
        ASSERT_FALSE(file.isNull());
        file.tag()->setTitle(TagLib::String(title, TagLib::String::UTF8));
        file.tag()->setArtist(TagLib::String(artist, TagLib::String::UTF8));
        ASSERT_TRUE(file.save());
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    // Stays empty except in the test that plugs in a drive.
    vey::refptr<veyDeviceHotPlugger> plugger;
    QString internalRoot;
    QString libraryFolder;
};

TEST_F(MusicFromTheScreen, TheInternalStorageIsASourceWithItsOwnLibraryAtStart)
{
    // Capturing starts before build(), so that the messages of the start-up itself are among those
    // checked below.
    qm25test::MessageCapture log;
    build();

    const std::shared_ptr<librarian::Device> current = m_librarian->currentDevice();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(QString::fromStdString(current->path()), internalRoot);
    EXPECT_TRUE(QFileInfo::exists(libraryFolder + QStringLiteral("/m.db")));
    ASSERT_NE(current->database(1), nullptr);
    EXPECT_NE(current->database(1)->currentHistoryList(), nullptr) << "the session's history list";

    DeviceModel& sources = controller->devicesController()->deviceModel();
    // No hot plugger is attached in this test, so the internal storage is the only source.
    ASSERT_EQ(sources.rowCount(), 1);
    const QModelIndex row = sources.index(0, 0);
    EXPECT_EQ(row.data(DeviceModelRoles::Path).toString(), internalRoot);
    EXPECT_EQ(row.data(DeviceModelRoles::ShortName).toString(), QStringLiteral("Internal Storage"));
    // The folder held no database before build(), yet the source must already count as migrated
    // once the start-up jobs are done.
    EXPECT_TRUE(row.data(DeviceModelRoles::IsMigrated).toBool());
    EXPECT_FALSE(row.data(DeviceModelRoles::IsEjectable).toBool());
    for (const char* fault :
         {"Error code: 57", "Invalid CollectionJob::Settings object", "Invalid value send to"})
        EXPECT_FALSE(log.contains(QString::fromLatin1(fault))) << fault;

    // Chosen in the source list, it becomes the browser's source.
    controller->devicesController()->switchDevice(internalRoot);
    // The switch is not complete when switchDevice returns, so the new path is waited for before
    // the name is read.
    EXPECT_TRUE(
        waitUntil([&] { return controller->devicesController()->currentDevicePath() == internalRoot; }));
    EXPECT_EQ(text("/Client/Librarian/DevicesController/CurrentDeviceName"),
              QStringLiteral("Internal Storage"));
}

// Follows one folder from the file browser into the library and on to the decks. The steps build
// on each other: the descending sort made halfway decides the order of the search results and
// which track is at row 1 for the last load.
TEST_F(MusicFromTheScreen, AFolderAddedThroughTheFileBrowserIsInTheLibraryFoundSortedAndLoaded)
{
    build();
    const QString folder = internalRoot + QStringLiteral("/Music/Set");
    // File names, titles and artists each sort differently: by file name the artists run Zed,
    // Anna, Mike, by artist Anna, Mike, Zed. The order of the rows therefore tells which column
    // was sorted.
    writeTrack(folder + QStringLiteral("/a deep.flac"), "Deep Blue", "Zed");
    writeTrack(folder + QStringLiteral("/b monday.mp3"), "Blue Monday", "Anna");
    writeTrack(folder + QStringLiteral("/More/c red.flac"), "Red", "Mike");
    QFile notes(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("setlist");
    notes.close();

    // The file browser: the folder's sub-folders and its own audio files.
    openCollection("Files");
    FolderModel folders;
    folders.setRootPath(folder);
    // The folder model fetches in the background. Its single row is the sub-folder More; the files
    // beside it are not rows of this model.
    ASSERT_TRUE(waitUntil([&] { return !folders.isFetching() && folders.rowCount() == 1; }));
    EXPECT_EQ(folders.data(folders.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("More"));
    fileBrowser().setProperty("selectedFolder", folder);
    // Two rows: c red.flac lies one folder deeper, and notes.txt is not audio.
    ASSERT_TRUE(shows(2));
    EXPECT_EQ(column("filename"), (QStringList{"a deep.flac", "b monday.mp3"}));

    // A file of the folder straight to a deck.
    collection().setCurrentIndex(1);
    // Row 1 is b monday.mp3. The deck's property is read without waiting, so the load request must
    // be written while the button is being toggled; the button then has to be off again, ready for
    // the next press.
    turnOn("/Client/Librarian/LoadToDeck2");
    EXPECT_EQ(text("/Engine/Deck2/LoadToDeck"), folder + QStringLiteral("/b monday.mp3"));
    EXPECT_FALSE(isOn("/Client/Librarian/LoadToDeck2"));

    // The whole folder into the library; the files seen in the browser get their tags read then.
    controller->setReimportMetaDataOnTrackMoved(true);
    // True means that the addition was accepted, not that it is finished. isAdding() holds until
    // the work is done, and only then is the message the final one.
    ASSERT_TRUE(fileBrowser().addToLibrary(folder));
    EXPECT_TRUE(fileBrowser().isAdding());
    ASSERT_TRUE(waitUntil([&] { return !fileBrowser().isAdding(); }, 20s));
    // Three, because the addition goes down into More as well, while notes.txt is left out.
    EXPECT_EQ(fileBrowser().message(),
              QStringLiteral("3 track(s) added to the library of Internal Storage."));
    settle();

    // Browse: the library's tracks with their tags and lengths.
    openCollection("Crates");
    controller->cratesController()->selectRoot();
    ASSERT_TRUE(shows(3));
    // The tags may reach the library after the tracks themselves. Each round drops the cached
    // collection and runs the job again, since the rows on show would otherwise keep their old
    // values; it ends once no artist is empty.
    ASSERT_TRUE(waitUntil(
        [&] {
            collection().clearTrackCollectionCache();
            collection().restartLastCollectionJob();
            return shows(3) && !column("artist").contains(QString());
        },
        20s))
        << column("song").join(", ").toStdString();
    // Ascending by artist gives Anna, Mike, Zed, so the songs must come along as Blue Monday, Red,
    // Deep Blue.
    collection().sortColumn(QStringLiteral("artist"), Qt::AscendingOrder, false);
    ASSERT_TRUE(shows(3));
    EXPECT_EQ(column("artist"), (QStringList{"Anna", "Mike", "Zed"}));
    EXPECT_EQ(column("song"), (QStringList{"Blue Monday", "Red", "Deep Blue"}));
    EXPECT_FALSE(column("length").contains(QString()))
        << column("length").join("/").toStdString() << " " << column("trackType").join("/").toStdString();
    // This order stays in force for the searches and the deck load below.
    collection().sortColumn(QStringLiteral("artist"), Qt::DescendingOrder, false);
    ASSERT_TRUE(shows(3));
    EXPECT_EQ(column("artist"), (QStringList{"Zed", "Mike", "Anna"}));
    EXPECT_EQ(collection().getLastSortingRole(), QStringLiteral("artist"));
    EXPECT_EQ(collection().getLastSortOrder(), Qt::DescendingOrder);

    // Search, narrowed and cleared.
    typeSearch(QStringLiteral("blue"));
    // "blue" is in two titles. The descending artist order still holds, so Zed's Deep Blue comes
    // before Anna's Blue Monday.
    ASSERT_TRUE(shows(2));
    EXPECT_EQ(column("song"), (QStringList{"Deep Blue", "Blue Monday"}));
    typeSearch(QStringLiteral("blue mon"));
    ASSERT_TRUE(shows(1));
    // "anna" is in no title, so this match shows that the search covers the artist as well.
    typeSearch(QStringLiteral("anna"));
    ASSERT_TRUE(shows(1));
    EXPECT_EQ(column("song"), QStringList{"Blue Monday"});
    // An empty text lifts the filter and brings all three tracks back.
    typeSearch(QString());
    ASSERT_TRUE(shows(3));

    // LOAD TO DECK takes the selected track of the list.
    collection().setCurrentIndex(1);
    // Row 1 of Zed, Mike, Anna is Mike's track, the one in the sub-folder.
    turnOn("/Client/Librarian/LoadToDeck1");
    EXPECT_EQ(text("/Engine/Deck1/LoadToDeck"), folder + QStringLiteral("/More/c red.flac"));
    EXPECT_FALSE(isOn("/Client/Librarian/LoadToDeck1"));
}

// Each refusal must return false, leave the matching message and start no work.
TEST_F(MusicFromTheScreen, AdditionsThatCannotBeMadeSayWhy)
{
    build();
    const QString outside = QString::fromStdString(root()) + QStringLiteral("/home/dj/track.flac");
    // A proper audio file, so that it can be refused only for where it lies, not for its format.
    writeTrack(outside, "Away", "Nobody");
    QFile notes(internalRoot + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    struct Case
    {
        // A variant, because the paths come in several shapes: the cases pass a string list, a
        // plain string, a single URL and a list of URLs.
        QVariant paths;
        QString message;
    } cases[] = {
        {QStringList(), QStringLiteral("Choose a folder or an audio file to add it to the library.")},
        {internalRoot + QStringLiteral("/gone.flac"), QStringLiteral("\"gone.flac\" is not there any more.")},
        {QUrl::fromLocalFile(outside),
         QStringLiteral("\"track.flac\" is not on a drive of the player: copy it onto a drive to add it.")},
        {QVariantList{QUrl::fromLocalFile(internalRoot + QStringLiteral("/notes.txt"))},
         QStringLiteral("\"notes.txt\" is not an audio file the player plays.")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(fileBrowser().addToLibrary(c.paths)) << c.message.toStdString();
        EXPECT_EQ(fileBrowser().message(), c.message);
        EXPECT_FALSE(fileBrowser().isAdding());
    }
    settle();
    // Checked after settle(), when no job is left that could still write. The refused track must
    // not have caused a database to be made beside it.
    EXPECT_TRUE(
        QDir(QString::fromStdString(root()) + QStringLiteral("/home/dj")).entryList({"*.db"}).isEmpty());
}

TEST_F(MusicFromTheScreen, ADrivePluggedInASysrootRunGetsItsLibraryInsideTheDeviceFolder)
{
    FakeUDisksBus fake;
    ASSERT_TRUE(fake.isRunning()) << "private bus or fake UDisks did not start";
    // The fake bus gets the run's system root before the plugger connects, so that the drive is
    // mounted below that root and not in the real /media.
    fake.reset(vey::sysRoot());
    qm25test::MessageCapture log;
    build();
    plugger = vey::makeRefcounted<veyDeviceHotPlugger>();
    plugger->setSupportedFileSystems(veyDeviceHotPlugger::FAT32 | veyDeviceHotPlugger::ExFat);
    // The controller is attached and its thread started before UDisks is, and the partition is
    // added last, so the drive arrives as one plugged in while the player runs.
    controller->attachHotPlugger(plugger);
    controller->startThread(QThread::LowPriority);
    ASSERT_TRUE(plugger->privatePart()->startUDisks());

    fake.addPartition(QStringLiteral("sdx1"), {}, true);
    const QString stick = vey::sysRoot() + QStringLiteral("/media/sdx1");
    DeviceModel& sources = controller->devicesController()->deviceModel();
    ASSERT_TRUE(waitUntil(
        [&] {
            // The row can be there before its library is ready, so both are waited for. Until the
            // drive is listed the index is invalid.
            const QModelIndex row = sources.indexOfDevicePath(stick);
            return row.isValid() && row.data(DeviceModelRoles::IsMigrated).toBool();
        },
        20s));
    EXPECT_TRUE(QFileInfo::exists(stick + QStringLiteral("/Halcyon Library/m.db")));
    EXPECT_NE(m_librarian->deviceForPath(stick.toStdString()), nullptr);
    // The internal storage and the stick.
    EXPECT_EQ(sources.rowCount(), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("Job failed")));

    // Chosen as source: the library follows it.
    controller->devicesController()->switchDevice(stick);
    ASSERT_TRUE(
        waitUntil([&] { return controller->devicesController()->currentDevicePath() == stick; }, 20s));
    EXPECT_EQ(QString::fromStdString(m_librarian->currentDevice()->path()), stick);
    settle();

    // Tracks go into the library of their own drive; the message says where to find them.
    writeTrack(stick + QStringLiteral("/Set/one.flac"), "One", "Stick");
    writeTrack(internalRoot + QStringLiteral("/Music/two.flac"), "Two", "Inside");
    ASSERT_TRUE(fileBrowser().addToLibrary(stick + QStringLiteral("/Set")));
    ASSERT_TRUE(waitUntil([&] { return !fileBrowser().isAdding(); }, 20s));
    // The stick is the current source, so the message needs no hint on where to find the track.
    EXPECT_EQ(fileBrowser().message(), QStringLiteral("1 track(s) added to the library of MUSIC."));
    ASSERT_TRUE(fileBrowser().addToLibrary(internalRoot + QStringLiteral("/Music/two.flac")));
    ASSERT_TRUE(waitUntil([&] { return !fileBrowser().isAdding(); }, 20s));
    // The track goes to the library of the drive it lies on, although the stick is still the
    // chosen source. It would not show up in the current list, so the message also names the
    // source to choose.
    EXPECT_EQ(fileBrowser().message(),
              QStringLiteral("1 track(s) added to the library of Internal Storage. "
                             "Choose Internal Storage under Source to browse them."));
    EXPECT_NE(m_librarian->databaseForFilePath((stick + QStringLiteral("/Set/one.flac")).toStdString()),
              nullptr);
    settle();
}

} // namespace

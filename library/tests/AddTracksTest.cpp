// Collecting files, new track records and the add-track jobs on a temporary drive.
#include "engine/tests/fixtures/AudioFixtures.h"
#include "library/tests/JobTestSupport.h"
#include "Librarian/tests/LibrarianTestSupport.h"
#include "library/tests/SilentWav.h"
#include "core/tests/TestSupport.h"

#include "Librarian/collection/TrackCollection.h"
#include "network/file/veyFileFactory.h"
#include "library/import/FileCollection.h"
#include "library/import/TrackImportRecord.h"
#include "library/jobs/AddTracksJob.h"
#include "library/jobs/AddTracksToDatabaseJob.h"
#include "library/jobs/CxCompatibilityJob.h"
#include "library/jobs/TrackAdder.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "library/trackdata/MetadataReading.h"
#include "core/util/KeyIndex.h"
#include "core/util/Utils.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>

using namespace librarian;
using jobtest::ProgressRecorder;
using qm25test::MessageCapture;

namespace {

// Records each root the job reports as in use. Removals are ignored, so a test can still read the
// list after the job has finished.
class Drives : public DrivesInUseInterface
{
public:
    void addDriveInUse(const ThreadWeaver::JobPointer&, const QString& path) override { roots << path; }
    void removeDriveInUse(const ThreadWeaver::JobPointer&, const QString&) override {}
    QStringList roots;
};

// Gives each test a temporary tree with an internal drive and a second drive, usb1, whose Music
// folder takes the test files. Jobs made by job() report to the two members at the end.
class AddTracksTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        // The base class's set-up has to run first, since the lines below work with its members.
        LibraryTest::SetUp();
        QDir(m_dir.path()).mkpath("media/usb1/Music/Sub");
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
    }

    QString internal(const QString& path) const { return QString::fromStdString(media("internal")) + path; }
    QString music(const QString& name) const { return QString::fromStdString(media("usb1/Music/")) + name; }
    // The number is padded to three digits, so i = 7 gives t007.wav and names sort in number
    // order. The folder is put straight in front of the name and needs its own trailing slash.
    QStringList makeWavs(int count, const QString& folder = QString())
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths << music(folder + QStringLiteral("t%1.wav").arg(i, 3, 10, QLatin1Char('0')));
            qm25test::writeSilentWav(paths.back());
        }
        return paths;
    }
    // The file x is never created: the path only has to lie on usb1 for the drive's library to be
    // found.
    std::shared_ptr<Database> drive()
    {
        return m_librarian->databaseOfType(media("usb1/x"), EDatabaseType::Library);
    }
    // Counts rows by SQL, so the number comes from the database and not from track objects held in
    // memory.
    long long driveTracks()
    {
        std::shared_ptr<StatementInterface> statement;
        auto connection = drive()->connection();
        EXPECT_EQ(connection->createStatement("SELECT COUNT(*) FROM Track", statement), 0);
        EXPECT_EQ(statement->executeForNextResult(), 0);
        // Starts at -1, so a read that fails can't pass for an empty table.
        long long n = -1;
        statement->readInt64(0, n);
        return n;
    }
    std::unique_ptr<AddTracksJob> job(QList<QUrl> urls, bool recursive = true)
    {
        // The player keeps its sets and imported sounds on the internal drive, so a set added to
        // the library lands in that drive's library, never in one made at the file system's root.
        auto made =
            std::make_unique<AddTracksJob>(std::move(urls), recursive, m_librarian, internal("/imported"),
                                           internal("/clips"), internal("/drums"));
        // The recorder and the drive list belong to the fixture, so they outlive the job. Both go
        // on collecting over all the jobs a test makes.
        made->setProgressInterface(&m_progress);
        made->setDrivesInUse(&m_drives);
        return made;
    }

    ProgressRecorder m_progress;
    Drives m_drives;
};

std::vector<float> progressValues(const ProgressRecorder& recorder)
{
    std::vector<float> values;
    for (const auto& report : recorder.reports())
        values.push_back(report.progress);
    return values;
}

} // namespace

TEST(FileCollectionTest, UrlsAndFolderListings)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir(root).mkpath("a/b");
    // The upper-case 2.WAV shows that the filter ignores case, and notes.txt is the file that the
    // audio filter has to drop.
    for (const char* name : {"a/1.mp3", "a/2.WAV", "a/notes.txt", "a/b/3.mp3", "top.mp3"}) {
        QFile file(root + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A link back to an outer folder: the listing must still end.
    ASSERT_TRUE(QFile::link(root + "/a", root + "/a/b/loop"));
    const QRegExp audio = veyUtils::extensionsRegExp({".mp3", ".wav"});
    // An empty extension list gives a filter that lets each file through, notes.txt included.
    const QRegExp any = veyUtils::extensionsRegExp({});
    int cancelCalls = 0;
    // Counts how often the collecting code asks whether to cancel, and lets it go on each time.
    const auto counting = [&cancelCalls] {
        ++cancelCalls;
        return false;
    };

    EXPECT_TRUE(fileCollection::collectLocalFilesFromUrls({}, audio, true, counting).isEmpty());
    // With no urls there is nothing to go through, so the question isn't asked even once.
    EXPECT_EQ(cancelCalls, 0);

    struct Case
    {
        const char* name;
        QList<QUrl> urls;
        QRegExp filter;
        bool descend;
        QStringList expected;
    };
    const QUrl folder = QUrl::fromLocalFile(root + "/a");
    // Without descending, a folder url yields nothing, not even the files directly in it, while
    // the url of a single file still works. The bare path has no scheme and must be taken as a
    // local path all the same.
    const std::vector<Case> cases = {
        {"folder with subfolders",
         {folder},
         audio,
         true,
         {root + "/a/1.mp3", root + "/a/2.WAV", root + "/a/b/3.mp3"}},
        {"every file",
         {folder},
         any,
         true,
         {root + "/a/1.mp3", root + "/a/2.WAV", root + "/a/notes.txt", root + "/a/b/3.mp3"}},
        {"folder without descending", {folder}, audio, false, {}},
        {"bare path", {QUrl(root + "/top.mp3")}, audio, false, {root + "/top.mp3"}},
        {"file of another kind", {QUrl::fromLocalFile(root + "/a/notes.txt")}, audio, true, {}},
        {"order of the urls",
         {QUrl::fromLocalFile(root + "/top.mp3"), QUrl::fromLocalFile(root + "/a/1.mp3")},
         audio,
         true,
         {root + "/top.mp3", root + "/a/1.mp3"}},
    };
    for (const Case& c : cases) {
        QStringList found = fileCollection::collectLocalFilesFromUrls(c.urls, c.filter, c.descend, counting);
        QStringList expected = c.expected;
        // Results for several urls are compared unsorted, because they must keep the order of the
        // urls.
        if (c.urls.size() == 1) {
            // Within a folder the file system's order holds.
            found.sort();
            expected.sort();
        }
        EXPECT_EQ(found, expected) << c.name;
    }

    // The folder's own files only.
    QStringList own = fileCollection::listFilesRecursively(QDir(root + "/a"), audio, false, {});
    // Called directly and without descending, the lister does return the folder's own files,
    // unlike collectLocalFilesFromUrls with a folder url above. The {} stands for no cancel test.
    own.sort();
    EXPECT_EQ(own, (QStringList{root + "/a/1.mp3", root + "/a/2.WAV"}));

    // A cancel test that turns true ends the listing.
    int entries = 0;
    // True from the third question on: the counter gives 1, 2, 3, and only 3 > 2 holds. The check
    // below asks for at most two files, as folders may use up questions as well.
    const auto stopAfterTwo = [&entries] { return ++entries > 2; };
    EXPECT_LE(fileCollection::collectLocalFilesFromUrls({folder}, any, true, stopAfterTwo).size(), 2);
}

TEST(FileCollectionTest, TrackUrlsBecomeFilePaths)
{
    struct Case
    {
        QUrl url;
        QString path;
    };
    // A url without a scheme still gets its %20 decoded, qrc: turns into the ":" form that QFile
    // opens, vfs: is kept whole, and a web address has no file path at all.
    for (const Case& c : {Case{QUrl::fromLocalFile("/media/usb/a b.mp3"), "/media/usb/a b.mp3"},
                          Case{QUrl("/media/usb/a%20b.mp3"), "/media/usb/a b.mp3"},
                          Case{QUrl("qrc:/sounds/click.wav"), ":/sounds/click.wav"},
                          Case{QUrl("vfs:/pack/loop.wav"), "vfs:/pack/loop.wav"},
                          Case{QUrl("https://example.invalid/a.mp3"), QString()}})
        EXPECT_EQ(urlToFilePath(c.url), c.path) << c.url.toString().toStdString();
}

TEST(TrackAdderTest, ABatchIsDueAtTheLastFileAtFiftyIdsOrAfterASecond)
{
    TrackAdder::Batch batch;
    EXPECT_FALSE(batch.due(0, 10));
    // The first argument counts from zero, so 9 of 10 is the last file, which makes even an empty
    // batch due.
    EXPECT_TRUE(batch.due(9, 10));
    // New records are not ids until they are stored.
    batch.records.resize(60);
    // Sixty would be over the limit of fifty if records counted; at the first file and without ids
    // the batch isn't due.
    EXPECT_FALSE(batch.due(0, 10));
    // One id short of the limit; the fiftieth, pushed below, makes the batch due with nine files
    // still to come.
    batch.ids.assign(49, 1);
    EXPECT_FALSE(batch.due(0, 10));
    batch.ids.push_back(1);
    EXPECT_TRUE(batch.due(0, 10));
    // With the ids gone and the index at 0, only the passing of time can make the batch due. The
    // wait allows five seconds for a limit of one.
    batch.ids.clear();
    EXPECT_TRUE(qm25test::waitUntil([&batch] { return batch.due(0, 10); }, std::chrono::seconds(5)));
    // Confirms that the time limit gave the answer, and that asking due() repeatedly didn't
    // restart the timer.
    EXPECT_GT(batch.timer.elapsed(), 1000);
}

TEST(TrackImportRecordTest, NamesAreComposedAndTheAlbumArtReferenceSet)
{
    // An e followed by the combining acute accent U+0301: two characters that look the same as the
    // single U+00E9.
    const QString decomposed = QStringLiteral("/media/usb/Caf") + QChar(0x0065) + QChar(0x0301) + ".mp3";
    const TrackImportRecord record = makeTrackImportRecord(decomposed);
    ASSERT_NE(record.first, nullptr);
    ASSERT_NE(record.second, nullptr);
    // C3 A9 is the UTF-8 form of the composed U+00E9. The dot after it ends the hex escape, which
    // would otherwise take in any hex digits that follow.
    const std::string composed = "/media/usb/Caf\xC3\xA9.mp3";
    EXPECT_EQ(record.first->m_path.value(), composed);
    EXPECT_EQ(record.first->m_filename.value(), "Caf\xC3\xA9.mp3");
    EXPECT_EQ(record.first->m_title.value(), "Caf\xC3\xA9.mp3");
    // rfind from position 0 can match only at the very start, so the result 0 means that the text
    // begins with this prefix.
    EXPECT_EQ(record.first->m_metaDataText9.value().rfind("image://tessel/", 0), 0u);

    const TrackImportRecord folder = makeTrackImportRecord("/media/usb/Music/");
    // After the closing slash no file name is left, so the name is empty, and so is the title that
    // otherwise repeats it.
    EXPECT_EQ(folder.first->m_filename.value(), "");
    EXPECT_EQ(folder.first->m_title.value(), "");
}

TEST(TrackImportRecordTest, TagsAreReadThroughTheFileLayer)
{
    QTemporaryDir dir;
    const QString wav = dir.path() + "/a.wav";
    qm25test::writeSilentWav(wav);
    const auto files = std::make_shared<veyFileFactory>(false);
    Track track;
    // Set as if taken from the file name. The silent file has no title of its own, so reading its
    // tags must leave this one in place.
    track.m_title.setValue("From the name");
    EXPECT_TRUE(readTagsIntoNewTrack(track, wav, false, files));
    EXPECT_EQ(track.m_title.value(), "From the name") << "an empty tag keeps the file name";
    EXPECT_EQ(track.m_metaDataText9.value().rfind("image://tessel/", 0), 0u);

    const QString text = dir.path() + "/notes.txt";
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio");
    file.close();
    Track other;
    // Text isn't readable as audio, so the answer is false, yet the path has to be set already.
    EXPECT_FALSE(readTagsIntoNewTrack(other, text, false, files));
    EXPECT_EQ(other.m_path.value(), text.toStdString());
}

TEST(TrackImportRecordTest, DeckSetDetailsAreReadFromJson)
{
    QTemporaryDir dir;
    // The QFile closes when the lambda returns, so the text is flushed to disk before the code
    // under test opens it.
    const auto write = [&dir](const QString& name, const QByteArray& text) {
        QFile file(dir.path() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    veyFileFactory files(false);
    Track clip;
    readDeckSetDetails(clip,
                       write("a.jclipset", R"({"data":{"Sampler":{"children":{"BaseTempo":{"value":124.4},
                             "SetArtist":{"string":"Me"},"SetName":{"string":"Loops"}}}}})"),
                       files);
    // The Sampler set gives type 3 and the BPC set below type 2. The broken file at the end, also
    // a .jclipset, shows that the extension alone doesn't make it type 3.
    EXPECT_EQ(clip.m_trackType.value(), 3);
    // 124.4 becomes 124: the fraction of the tempo is dropped.
    EXPECT_EQ(clip.m_bpm.value(), 124);
    EXPECT_EQ(clip.m_artist.value(), "Me");
    EXPECT_EQ(clip.m_title.value(), "Loops");

    Track drums;
    readDeckSetDetails(drums, write("b.jdrumset", R"({"data":{"BPC":{}}})"), files);
    EXPECT_EQ(drums.m_trackType.value(), 2);

    // Malformed JSON: nothing but the path and dates is read.
    Track broken;
    readDeckSetDetails(broken, write("c.jclipset", "{not json"), files);
    EXPECT_EQ(broken.m_title.value(), "");
    EXPECT_NE(broken.m_trackType.value(), 3);
}

TEST_F(AddTracksTest, AFolderOfNewFilesLandsInTheDrivesLibrary)
{
    const QStringList files = makeWavs(3);
    // With source flag 0 the tracks are expected in the library of the drive that holds the files,
    // unlike the 0x08 used in later tests.
    auto collection = TrackCollection::create(m_librarian, 0, false);
    auto adding = job({QUrl::fromLocalFile(music(QString()))});
    adding->fileExtensions = QStringList{".wav"};
    adding->setTrackCollection(collection);
    adding->blockingExecute();

    EXPECT_EQ(driveTracks(), 3);
    ASSERT_EQ(adding->addedTrackIds.size(), 3u);
    // The collection must receive the same ids as the job's own result, in the same order.
    EXPECT_EQ(collection->ids(), adding->addedTrackIds);
    // The ids follow the order of adding, which is the listing's order.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto track = m_librarian->track(adding->addedTrackIds[i]);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(QString::fromStdString(track->absolutePath()), adding->collectedFiles().at(int(i)));
    }
    // Three files on one drive, yet its root is reported once, without a trailing slash.
    EXPECT_EQ(m_drives.roots, QStringList{QString::fromStdString(media("usb1"))});

    const std::vector<float> progress = progressValues(m_progress);
    // One report at the start, one for each of the three files and one at the end. The first is a
    // tiny value above zero; the third file's may carry rounding and is compared with tolerance,
    // the final 1 exactly.
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress.front(), std::numeric_limits<float>::epsilon());
    EXPECT_FLOAT_EQ(progress[3], 1.0f);
    EXPECT_EQ(progress.back(), 1.0f);
    // The count includes the file being worked on, so it runs 3, 2, 1 and doesn't reach 0.
    EXPECT_EQ(m_progress.messages(),
              (QStringList{"Calculating...", "3 remaining", "2 remaining", "1 remaining"}));

    // Adding the same files again finds them: nothing new is stored.
    auto again = job({QUrl::fromLocalFile(music(QString()))});
    // This job sets neither extensions nor a collection, so the defaults have to find the same
    // three files.
    again->blockingExecute();
    EXPECT_EQ(driveTracks(), 3);
    // Both sides are sorted before comparing, since known tracks need not come back in the order
    // in which they were added.
    auto sorted = [](std::vector<long long> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(sorted(again->addedTrackIds), sorted(adding->addedTrackIds));
}

TEST_F(AddTracksTest, ExistingTracksAreBatchedByFiftyIds)
{
    // Ten more than the fifty ids of a full batch, so the second job needs at least two batches.
    const QStringList files = makeWavs(60);
    auto first = job({QUrl::fromLocalFile(music(QString()))});
    first->blockingExecute();
    ASSERT_EQ(driveTracks(), 60);

    auto collection = TrackCollection::create(m_librarian, 0, false);
    // The observer notes the size of each append to the collection.
    std::vector<std::size_t> batches;
    collection->addObserver([&batches](const std::vector<long long>& ids) { batches.push_back(ids.size()); });
    auto again = job({QUrl::fromLocalFile(music(QString()))});
    again->setTrackCollection(collection);
    again->blockingExecute();
    // Not exactly two, because a batch is also due after a second: on a slow machine the 60 may
    // arrive as 20, 30 and 10. The sum has to be 60 either way.
    ASSERT_GE(batches.size(), 2u);
    EXPECT_EQ(std::accumulate(batches.begin(), batches.end(), std::size_t(0)), 60u);
    for (std::size_t size : batches)
        EXPECT_LE(size, 50u);
}

TEST_F(AddTracksTest, AFileOfTheFileDatabaseMovesIntoTheDrive)
{
    const QStringList files = makeWavs(1);
    // The title is one that the file itself can't supply, so finding it again later proves that
    // this record was taken over and not made anew from the file.
    Track known;
    known.m_path.setValue(files.front().toStdString());
    known.m_title.setValue("Known");
    const auto fileSystem = m_librarian->fixedDatabase(EDatabaseType::FileSystem);
    ASSERT_EQ(known.store(false, *fileSystem->connection()), 0);

    auto adding = job({QUrl::fromLocalFile(files.front())});
    adding->blockingExecute();
    ASSERT_EQ(adding->addedTrackIds.size(), 1u);
    const auto moved = m_librarian->track(adding->addedTrackIds.front());
    ASSERT_NE(moved, nullptr);
    // Compares the shared pointers, so both sides must refer to the same Database object of the
    // drive.
    EXPECT_EQ(moved->database(), drive());
    EXPECT_EQ(moved->m_title.value(), "Known");
}

TEST_F(AddTracksTest, BadInputIsReportedAndLosesNothing)
{
    const QStringList files = makeWavs(2);
    {
        // One folder expected: a file is refused.
        MessageCapture messages;
        // With recursive false the job wants exactly one folder url. A single file and two files
        // are both refused, each with its own message.
        auto single = job({QUrl::fromLocalFile(files.front())}, false);
        single->blockingExecute();
        EXPECT_TRUE(messages.contains("Provided url is not a folder"));
        EXPECT_TRUE(single->addedTrackIds.empty());
        auto several = job({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])}, false);
        several->blockingExecute();
        EXPECT_TRUE(
            messages.contains("Expected a single url to a folder but the following list was provided"));
    }
    // A deck set that cannot be imported, as the last file: the tracks before it are
    // still stored and appended.
    MessageCapture messages;
    auto collection = TrackCollection::create(m_librarian, 0, false);
    auto adding = job({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1]),
                       QUrl::fromLocalFile(music("gone.drumset"))});
    adding->setTrackCollection(collection);
    adding->blockingExecute();
    EXPECT_TRUE(messages.contains("Unable to import deck set:"));
    // A batch is due at the last file, and here that one fails, so these two ids show that the
    // rest is flushed all the same.
    EXPECT_EQ(adding->addedTrackIds.size(), 2u);
    EXPECT_EQ(collection->count(), 2u);
    // The refused set reports no step of its own, so "1 remaining" is missing. The filter leaves
    // out messages of other kinds.
    EXPECT_EQ(m_progress.messages().filter("remaining"), (QStringList{"3 remaining", "2 remaining"}));
}

TEST_F(AddTracksTest, AStopDuringAFlushKeepsStoredTracksOutOfTheResult)
{
    makeWavs(3);
    auto collection = TrackCollection::create(m_librarian, 0, false);
    auto adding = job({QUrl::fromLocalFile(music(QString()))});
    // The observer needs the job without owning it; the unique_ptr keeps the job alive while it
    // runs.
    AddTracksJob* raw = adding.get();
    // The abort is requested in the middle of the append, when the tracks are already in the
    // database.
    collection->addObserver([raw](const std::vector<long long>&) { raw->requestAbort(); });
    adding->setTrackCollection(collection);
    adding->blockingExecute();
    EXPECT_EQ(adding->status(), ThreadWeaver::JobInterface::Status_Aborted);
    EXPECT_EQ(driveTracks(), 3);
    // The rows stay stored, but the ids aren't taken into the result once the abort is seen.
    EXPECT_TRUE(adding->addedTrackIds.empty());
}

TEST_F(AddTracksTest, TheDatabaseJobHandsEachPassToTheCallback)
{
    const QStringList files = makeWavs(2);
    // Pairs the number given to a pass with the track ids that the pass produced, in the order of
    // the calls.
    std::vector<std::pair<long long, std::vector<long long>>> calls;
    MessageCapture messages;
    // The first url is passed with the number 7, and each pair in the later list is a pass of its
    // own. Passes 7 and 8 name one existing file each; pass 9 names notes.txt, which is never
    // created, and must not lead to a call.
    AddTracksToDatabaseJob adding(
        {QUrl::fromLocalFile(files[0])}, veyUtils::extensionsRegExp({".wav"}), m_librarian,
        m_dir.path() + "/i", m_dir.path() + "/c", m_dir.path() + "/d", 7,
        {{8, QUrl::fromLocalFile(files[1])}, {9, QUrl::fromLocalFile(music("notes.txt"))}},
        [&calls](const std::vector<long long>& ids, long long ravudedo) {
            calls.emplace_back(ravudedo, ids);
        });
    adding.setProgressInterface(&m_progress);
    adding.blockingExecute();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, 7);
    EXPECT_EQ(calls[1].first, 8);
    EXPECT_EQ(calls[0].second.size(), 1u);
    EXPECT_EQ(calls[1].second.size(), 1u);
    EXPECT_TRUE(messages.contains("Provided url is not a folder"));
    EXPECT_EQ(driveTracks(), 2);
    // Progress still has to end at 1 though the last pass adds nothing.
    EXPECT_EQ(progressValues(m_progress).back(), 1.0f);
}

TEST_F(AddTracksTest, TracksGoToTheListTargets)
{
    makeWavs(2);
    const auto database = drive();
    // The join compares id and type together, so entries of a list with the same id but another
    // type aren't counted.
    const auto countEntries = [&database](int type, const std::string& title) {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(
            database->connection()->createStatement(
                "SELECT COUNT(*) FROM ListTrackList AS e JOIN List AS l ON l.id = e.listId AND l.type = "
                "e.listType WHERE l.type = ? AND l.title = ?",
                statement),
            0);
        // Bound in the order of the placeholders: the type first, then the title.
        statement->bindValues({type, title});
        EXPECT_EQ(statement->executeForNextResult(), 0);
        long long n = -1;
        statement->readInt64(0, n);
        return n;
    };
    const auto newList = [&database](int type, const std::string& title) {
        auto list = List::createForDatabase(type, database);
        list->m_title.setValue(title);
        // The stored path closes each title with a semicolon, so the top-level list "Set" has the
        // path "Set;".
        list->m_path.setValue(title + ";");
        EXPECT_EQ(list->insert(*database->connection()), 0);
        return list;
    };

    auto playlist = newList(EListType::Playlist, "Set");
    auto toPlaylist = job({QUrl::fromLocalFile(music(QString()))});
    toPlaylist->setList(playlist, -1);
    toPlaylist->blockingExecute();
    EXPECT_EQ(countEntries(EListType::Playlist, "Set"), 2);

    // The prepare list of the current device, made when missing.
    m_librarian->setCurrentDevice(m_librarian->deviceOfDatabase(*database));
    // The files are in the library since the first job, so this job and the next also show that
    // known tracks are put into lists.
    auto toPrepare = job({QUrl::fromLocalFile(music(QString()))});
    toPrepare->setList(List::createForDatabase(EListType::Preparelist, database), -1);
    toPrepare->blockingExecute();
    // This test inserts no list named "Prepare", so finding two entries under that title shows
    // that the job made the list.
    EXPECT_EQ(countEntries(EListType::Preparelist, "Prepare"), 2);

    newList(EListType::Crate, "Crate");
    auto toCrate = job({QUrl::fromLocalFile(music(QString()))});
    // This target is given by its path of titles instead of a list object, and must lead to the
    // crate inserted just above.
    toCrate->listPath = {"Crate"};
    toCrate->blockingExecute();
    EXPECT_EQ(countEntries(EListType::Crate, "Crate"), 2);
}

TEST_F(AddTracksTest, ADriveTrackIsReferencedFromAnotherTargetDatabase)
{
    const QStringList files = makeWavs(1);
    // Puts the file into the drive's library first, so the second job meets a track that lives in
    // another database than its target.
    auto intoDrive = job({QUrl::fromLocalFile(files.front())});
    intoDrive->blockingExecute();
    ASSERT_EQ(intoDrive->addedTrackIds.size(), 1u);

    // Source flag 0x08: the file-system database is the target.
    auto collection = TrackCollection::create(m_librarian, 0x08, false);
    auto referencing = job({QUrl::fromLocalFile(files.front())});
    referencing->setTrackCollection(collection);
    referencing->blockingExecute();
    ASSERT_EQ(referencing->addedTrackIds.size(), 1u);
    const auto reference = m_librarian->track(referencing->addedTrackIds.front());
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->database(), m_librarian->fixedDatabase(EDatabaseType::FileSystem));
    // The new row is marked as external because the track itself stays in the drive's library.
    EXPECT_TRUE(reference->m_isExternalTrack.value());
    EXPECT_EQ(collection->ids(), referencing->addedTrackIds);

    // A second time the reference itself is found there.
    auto again = job({QUrl::fromLocalFile(files.front())});
    again->setTrackCollection(TrackCollection::create(m_librarian, 0x08, false));
    again->blockingExecute();
    // Equal ids mean that the existing reference was used and no second one was made.
    EXPECT_EQ(again->addedTrackIds, referencing->addedTrackIds);
}

TEST_F(AddTracksTest, NetworkPathsAreWrittenNetAndNotLookedUpOnDrives)
{
    // Only a path that starts with /net:/ is rewritten; the second path has the same text further
    // in and stays as it is.
    EXPECT_EQ(TrackAdder::networkForm("/net:/1234/USB/a.mp3"), "net://1234/USB/a.mp3");
    EXPECT_EQ(TrackAdder::networkForm("/media/net:/a.mp3"), "/media/net:/a.mp3");

    auto adding = job({QUrl("/net:/1234/USB/a.mp3")});
    adding->setTrackCollection(TrackCollection::create(m_librarian, 0x08, false));
    // Details are asked for although no local file exists under this path, and the track has to be
    // stored all the same.
    adding->readNewFileDetails = true;
    adding->blockingExecute();
    ASSERT_EQ(adding->addedTrackIds.size(), 1u);
    const auto track = m_librarian->track(adding->addedTrackIds.front());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->m_path.value(), "net://1234/USB/a.mp3");
    EXPECT_EQ(track->database(), m_librarian->fixedDatabase(EDatabaseType::FileSystem));
    // Only the number of reported roots is checked here, not which root it is.
    EXPECT_EQ(m_drives.roots.size(), 1);
}

TEST_F(AddTracksTest, TaggedFilesOfAFolderArriveWithEveryFieldOfTheirTags)
{
    const int seconds = 3;
    // 44100 frames a second for 3 seconds are 132300 frames, so the length read back must be
    // exactly 3.
    const int frames = 44100 * seconds;
    ASSERT_TRUE(fixtures::writeFlac(music("a.flac"), 2, frames));
    ASSERT_TRUE(fixtures::writeWithFfmpeg(music("b.wav"), "wav", "pcm_s16le", 2, frames));
    // No two values are alike, so a tag that ends up in the wrong field is noticed.
    const std::vector<std::pair<const char*, const char*>> tags = {
        {"TITLE", "Deep Blue"}, {"ARTIST", "Zed"},         {"ALBUM", "Nights"},  {"GENRE", "House"},
        {"COMMENT", "peak"},    {"LABEL", "Blue Records"}, {"COMPOSER", "Anna"}, {"REMIXER", "Mike"},
        {"BPM", "127.6"},       {"INITIALKEY", "Am"},      {"DATE", "2019"},     {"TRACKNUMBER", "7"},
    };
    for (const char* name : {"a.flac", "b.wav"}) {
        TagLib::FileRef file(QFile::encodeName(music(name)).constData());
        ASSERT_FALSE(file.isNull()) << name;
        TagLib::PropertyMap properties;
        for (const auto& [key, value] : tags)
            properties.replace(key, TagLib::String(value, TagLib::String::UTF8));
        // TagLib maps these common keys to each format's own tags, so one list serves both files.
        // A key it couldn't store would show up in the field checks below.
        file.file()->setProperties(properties);
        ASSERT_TRUE(file.save()) << name;
    }

    // Not recursive, so the job takes one folder, and the files directly in it are still found.
    auto adding = job({QUrl::fromLocalFile(music(QString()))}, false);
    adding->blockingExecute();
    ASSERT_EQ(adding->addedTrackIds.size(), 2u);

    // What the drive's database holds, read back into fresh records, by file name.
    std::map<std::string, std::shared_ptr<Track>> stored;
    for (long long id : adding->addedTrackIds) {
        const auto added = m_librarian->track(id);
        ASSERT_NE(added, nullptr);
        // Loaded by row id into a new record, so the checks see what was written and not values
        // kept in the library's own track object.
        auto fresh = std::make_shared<Track>();
        auto connection = drive()->connection();
        ASSERT_EQ(Track::loadById(added->m_id.value(), *connection, *fresh), 0);
        // Keyed by name because some expectations differ between the two formats. A name that came
        // twice would overwrite its entry and fail the size check below.
        stored[added->m_filename.value()] = fresh;
    }
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_EQ(stored.count("a.flac"), 1u);
    ASSERT_EQ(stored.count("b.wav"), 1u);

    for (const auto& [name, track] : stored) {
        const Track& t = *track;
        // Adds the file's name to the message of any check that fails in this round of the loop.
        SCOPED_TRACE(name);
        EXPECT_EQ(t.m_title.value(), "Deep Blue");
        EXPECT_EQ(t.m_artist.value(), "Zed");
        EXPECT_EQ(t.m_album.value(), "Nights");
        EXPECT_EQ(t.m_genre.value(), "House");
        EXPECT_EQ(t.m_comment.value(), "peak");
        EXPECT_EQ(t.m_label.value(), "Blue Records");
        EXPECT_EQ(t.m_composer.value(), "Anna");
        EXPECT_EQ(t.m_remixer.value(), "Mike");
        // A missing value is a different failure from a wrong one, so null is ruled out before the
        // number is compared.
        ASSERT_FALSE(t.m_length.isNull());
        EXPECT_EQ(t.m_length.value(), seconds);
        EXPECT_EQ(t.m_lengthCalculated.value(), seconds);
        EXPECT_EQ(t.m_lengthText.value(), "00:03");
        ASSERT_FALSE(t.m_bpm.isNull());
        EXPECT_EQ(t.m_bpm.value(), 127) << "the tagged tempo, truncated";
        // Follows the truncated tempo, so it is 127.0 and not the tagged 127.6.
        EXPECT_EQ(t.m_bpmAnalyzed.value(), 127.0);
        EXPECT_EQ(t.m_key.value(), veyKeys::keyIndexFromName("Am"));
        EXPECT_EQ(t.m_year.value(), 2019);
        EXPECT_EQ(t.m_playOrder.value(), 7);
        ASSERT_FALSE(t.m_bitrate.isNull());
        EXPECT_GT(t.m_bitrate.value(), 0);
        EXPECT_EQ(t.m_fileBytes.value(), QFileInfo(music(QString::fromStdString(name))).size());
        EXPECT_EQ(t.m_trackType.value(), 1);
    }
    // 44100 samples times 16 bits times 2 channels are 1411200 bits a second, 1411 in whole
    // kbit/s. The FLAC rate depends on compression, so above it only has to be positive.
    EXPECT_EQ(stored["b.wav"]->m_bitrate.value(), 1411) << "16-bit stereo at 44.1 kHz";
    EXPECT_EQ(stored["a.flac"]->m_metaDataText13.value(), "flac");
    EXPECT_EQ(stored["b.wav"]->m_metaDataText13.value(), "wav");
    // The legacy controller's verdict follows the file's format and sample rate.
    EXPECT_EQ(stored["a.flac"]->m_metaDataInteger12.value(), 0) << "it plays no FLAC";
    EXPECT_EQ(stored["b.wav"]->m_metaDataInteger12.value(), 1);
}

TEST(Cx700CompatibilityTest, FormatRateChannelsBitsAndBitrateDecide)
{
    struct Case
    {
        const char* name;
        TrackMetaData tags;
        int verdict;
    };
    // The defaults cover what a case doesn't vary: two channels, and empty text for a codec, bit
    // depth or bitrate that isn't given.
    const auto facts = [](const char* type, const char* rate, const char* codec = "", const char* bits = "",
                          const char* bitrate = "", const char* channels = "2") {
        TrackMetaData tags;
        tags.fileType = QString::fromLatin1(type);
        tags.sampleRate = QString::fromLatin1(rate);
        tags.codec = QString::fromLatin1(codec);
        tags.bitsPerSample = QString::fromLatin1(bits);
        tags.bitrate = QString::fromLatin1(bitrate);
        tags.channels = QString::fromLatin1(channels);
        return tags;
    };
    // Neighbouring cases mark the limits: 24 bits pass and 32 don't, AAC passes at 64 kbit/s and
    // fails at 63, MP3 passes at 44100 Hz and fails at 48000. The type is compared with its case,
    // and an unknown rate is refused.
    const std::vector<Case> cases = {
        {"MP3 320 kbit/s layer 3", facts("MP3", "44100", "3", "", "320"), 1},
        {"MP3 at 48 kHz", facts("MP3", "48000", "3", "", "320"), 0},
        {"MP3 at 8 kbit/s", facts("MP3", "44100", "3", "", "8"), 0},
        {"MP3 layer 2", facts("MP3", "44100", "2", "", "192"), 0},
        {"WAV 24 bits", facts("WAV", "44100", "", "24"), 1},
        {"WAV 32 bits", facts("WAV", "44100", "", "32"), 0},
        {"WAV in six channels", facts("WAV", "44100", "", "16", "", "6"), 0},
        {"compressed AIFF", facts("AIFF", "44100", "AIFFC", "16"), 0},
        {"plain AIFF", facts("AIFF", "44100", "", "16"), 1},
        {"M4A ALAC", facts("M4A", "44100", "ALAC", "16"), 0},
        {"M4A AAC 64 kbit/s", facts("M4A", "44100", "AAC", "", "64"), 1},
        {"M4A AAC 63 kbit/s", facts("M4A", "44100", "AAC", "", "63"), 0},
        {"FLAC", facts("FLAC", "44100", "", "16"), 0},
        {"lower case type", facts("mp3", "44100", "3", "", "320"), 0},
        {"rate unknown", facts("WAV", ""), 0},
    };
    for (const Case& c : cases) {
        // A new track for each case, so that no verdict is carried over from the one before.
        Track track;
        updateCx700Compatibility(track, c.tags);
        EXPECT_EQ(track.m_metaDataInteger12.value(), c.verdict) << c.name;
    }
}

TEST_F(AddTracksTest, ASetBundleAmongTheFilesIsImportedAndABadOneRefused)
{
    // Writes a bundle as the importer reads it: two numbers, the name of the set inside, the set's
    // JSON, then the name of one entry and its bytes.
    const auto bundle = [this](const QString& name, const QString& entry) {
        QFile file(music(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QDataStream s(&file);
        // The stream version fixes how strings and byte arrays are laid out, so it has to suit the
        // version that the importer reads with.
        s.setVersion(QDataStream::Qt_5_1);
        const QByteArray set =
            R"({"info":{"version":"1"},"data":{"Sampler":{"childorder":["SetName","Pad1"],)"
            R"("children":{"SetName":{"type":8,"string":"Loops"},"Pad1":{"childorder":)"
            R"(["SamplePath"],"children":{"SamplePath":{"type":8,)"
            R"("string":"$ImportedAudio/ClipDeck/kick.wav"}}}}}}})";
        // The casts fix both numbers at four bytes each. The inner name comes from the bundle's
        // own: Party.clipset holds Party.jclipset.
        s << qint32(0x736D7374) << qint32(14) << QString(name).replace(".clipset", ".jclipset") << set
          << entry << QByteArray("RIFF");
        // The file closes as the lambda returns, so the job finds a complete bundle.
        return QUrl::fromLocalFile(file.fileName());
    };
    MessageCapture messages;
    // The second bundle's entry starts with ../, which would lead out of the set's own folder, so
    // one track is expected from the two.
    auto adding = job({bundle("Party.clipset", "kick.wav"), bundle("Evil.clipset", "../kick.wav")});
    adding->blockingExecute();

    ASSERT_EQ(adding->addedTrackIds.size(), 1u);
    QFile set(internal("/clips/Party.jclipset"));
    ASSERT_TRUE(set.open(QIODevice::ReadOnly));
    // The set was written with $ImportedAudio/ClipDeck/kick.wav. The import puts the set's name in
    // between, so equally named samples of two sets don't collide.
    EXPECT_TRUE(set.readAll().contains("$ImportedAudio/ClipDeck/Party/kick.wav"));
    QFile kick(internal("/imported/ClipDeck/Party/kick.wav"));
    ASSERT_TRUE(kick.open(QIODevice::ReadOnly));
    // The entry's bytes must arrive unchanged; that they make no playable sound doesn't matter
    // here.
    EXPECT_EQ(kick.readAll(), "RIFF");

    // The bundle that tried to place a file outside its folder left nothing behind.
    EXPECT_EQ(messages.count("Unable to import deck set:"), 1);
    // From the folder ClipDeck/Evil the entry ../kick.wav would have ended up here.
    EXPECT_FALSE(QFileInfo::exists(internal("/imported/ClipDeck/kick.wav")));
    EXPECT_FALSE(QFileInfo::exists(internal("/clips/Evil.jclipset")));
}

// Another DJ program's collection and crates on a drive: the tagged-field stream and its
// recovery from damage, the crate tree, and the update of the Serato database from a drive.
#include "library/tests/DriveEjectionFixture.h"
#include "library/tests/SeratoFields.h"
#include "library/tests/SilentWav.h"

#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/tests/TestSupport.h"
#include "engine/deck/track/CueData.h"
#include "engine/tests/fixtures/AudioFixtures.h"
#include "library/import/ForeignMarkers.h"
#include "library/import/SeratoDatabase.h"
#include "library/import/ThirdPartyUpdateJob.h"

#include <QTemporaryDir>

#include <QTextStream>
#include <QtEndian>
#include <taglib/flacfile.h>
#include <taglib/xiphcomment.h>

using namespace drivetest;

namespace {

using namespace seratotest;

// Creates the folders as needed. A failed assertion leaves only this helper, not the test that
// called it.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// "neworder.pref": the lines in UTF-16BE.
void writeOrder(const QString& serato, const QString& lines)
{
    // Opening does not create the folder, so callers write a collection or crate into it first.
    QFile order(serato + "/neworder.pref");
    ASSERT_TRUE(order.open(QIODevice::WriteOnly));
    QTextStream out(&order);
    // The codec has to be set before the first text goes out. The stream is declared after the
    // file, so it is destroyed first and flushes while the file is still open.
    out.setCodec("UTF-16BE");
    out << lines;
}

// Puts the bytes in a temporary collection and returns each record read from it. The root is only
// used to build paths and need not exist, which lets the tests expect fixed ones.
std::vector<SeratoTrackRecord> readAll(const QByteArray& collection, const QString& root = "/media/sda1")
{
    QTemporaryDir dir;
    writeBytes(dir.path() + "/_Serato_/database V2", collection);
    SeratoDatabaseReader reader(QDir(dir.path() + "/_Serato_"), QDir(root));
    std::vector<SeratoTrackRecord> records;
    // A valid reader already stands on its first record, so that one is taken before moving on. An
    // invalid reader yields an empty list.
    if (reader.isValid())
        do
            records.push_back(reader.current());
        while (reader.next());
    return records;
}

} // namespace

// Each case damages the stream in one way and checks what is still read after the damage, since
// losing one's place would spoil the fields that follow.
TEST(SeratoDatabaseReader, DamagedCollectionsAreResynchronisedAndReadOn)
{
    qm25test::MessageCapture log;
    // Two tracks whose "otrk" headers were lost: the repeated field starts the second one.
    const auto twice =
        readAll(collectionHead() + field("otrk", QByteArray()) + textField("pfil", "Music/a.mp3") +
                textField("tbpm", "128") + textField("pfil", "Music/b.mp3") + textField("tbpm", "99"));
    // The second "pfil" closes the first record, so the "tbpm" after it belongs to the second
    // track. Only that one repetition is logged.
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0].path, "/media/sda1/Music/a.mp3");
    EXPECT_EQ(twice[0].bpm, "128");
    EXPECT_EQ(twice[1].path, "/media/sda1/Music/b.mp3");
    EXPECT_EQ(twice[1].bpm, "99");
    EXPECT_EQ(log.count("Data was already read"), 1);

    // A root of "/" must not lead to a doubled slash.
    EXPECT_EQ(readAll(collectionHead() + track("Music/a.mp3"), "/").at(0).path, "/Music/a.mp3");
    // The name is stored as "e" plus a combining accent and comes back as the single composed
    // letter, so both spellings give the same path.
    const QString decomposed = QString::fromUtf16(u"Music/Cafe\u0301.mp3");
    EXPECT_EQ(readAll(collectionHead() + track(decomposed)).at(0).path,
              QString::fromUtf16(u"/media/sda1/Music/Caf\u00e9.mp3"));
    // The two zero bytes are one UTF-16 null character at the end of the title, which is dropped.
    EXPECT_EQ(readAll(collectionHead() + field("otrk", textField("pfil", "a.mp3") +
                                                           field("tsng", utf16("AB") + QByteArray(2, '\0'))))
                  .at(0)
                  .title,
              "AB");

    // A title whose length is absurd is cut at the next plausible header.
    const auto huge =
        readAll(collectionHead() +
                field("otrk", textField("pfil", "a.mp3") + field("tsng", utf16("0123456789"), 0xFFFFFF) +
                                  textField("tart", "Someone")));
    // The title claims 0xFFFFFF bytes but has 20. The artist after it must still be found, not
    // swallowed as part of the title.
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_EQ(huge[0].title, "0123456789");
    EXPECT_EQ(huge[0].artist, "Someone");

    // A header of a length no text has: the reader resynchronises and the record goes on.
    const auto odd =
        readAll(collectionHead() + field("otrk", textField("pfil", "a.mp3") + field("tsng", "abc") +
                                                     textField("tart", "Someone")));
    // "abc" is 3 bytes, while UTF-16 text takes an even number. The title's content is left
    // unchecked; what counts is that the artist is reached.
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].artist, "Someone");

    // A file size field of 8 bytes: its first 4 are the size.
    QByteArray eight(8, '\0');
    // 4242 goes into the first four bytes and the other four stay zero. The title after the field
    // shows that all eight were consumed.
    qToBigEndian<quint32>(4242, eight.data());
    const auto sized =
        readAll(collectionHead() + field("otrk", textField("pfil", "a.mp3") + field("ufsb", eight) +
                                                     textField("tsng", "Title")));
    ASSERT_EQ(sized.size(), 1u);
    EXPECT_TRUE(sized[0].hasFileSize);
    EXPECT_EQ(sized[0].fileSize, 4242u);
    EXPECT_EQ(sized[0].title, "Title");

    // Earlier cases share this log, so only the increase is checked.
    const int before = log.count("Track is corrupted: no track path");
    // The only track has no path and is dropped, which leaves the collection without a valid first
    // record.
    EXPECT_TRUE(readAll(collectionHead() + field("otrk", textField("tsng", "No path"))).empty());
    EXPECT_EQ(log.count("Track is corrupted: no track path"), before + 1);
    EXPECT_TRUE(log.contains("Database has no valid tracks"));
    EXPECT_TRUE(readAll(QByteArray()).empty());

    // Fields across a file larger than any buffer read the same.
    QByteArray big = collectionHead();
    // Each record takes 106 to 112 bytes, so the 2000 together exceed 212,000 bytes and many
    // fields fall across buffer boundaries.
    for (int i = 0; i < 2000; ++i)
        big += field("otrk", textField("pfil", QStringLiteral("Music/%1.mp3").arg(i)) +
                                 textField("tsng", QString(30, 'x')));
    ASSERT_GT(big.size(), 131072);
    const auto many = readAll(big);
    ASSERT_EQ(many.size(), 2000u);
    EXPECT_EQ(many[1999].path, "/media/sda1/Music/1999.mp3");
}

// The order file decides which crates are made and in what sequence. The cases cover a child named
// before its parent, repeated and empty names, and a path that climbs out of the folder.
TEST(SeratoCrates, TheOrderFileBuildsTheTreeAndStaysInsideSubcrates)
{
    QTemporaryDir drive;
    const QString serato = drive.path() + "/_Serato_";
    // "%%" separates the levels of a crate's name. Each file has a pathless entry between two good
    // ones, to show that reading goes on past it.
    for (const char* name : {"A", "A%%B", "A%%B%%C", "Top", "%%Top", "%%%%"})
        writeBytes(serato + "/Subcrates/" + name + ".crate",
                   textField("vrsn", "1.0/Serato ScratchLive Crate") +
                       field("otrk", textField("ptrk", "Music/1.mp3")) +
                       field("otrk", textField("tsng", "no path")) +
                       field("otrk", textField("ptrk", "Music/3.mp3")));
    // A real file at the place that "../../secret" leads to from the "Subcrates" folder, so the
    // refusal cannot be explained by the file being absent.
    writeBytes(drive.path() + "/secret.crate", field("otrk", textField("ptrk", "Music/x.mp3")));
    // The first "A%%B" finds no parent and is reported. Once "A" exists, the second attempt puts
    // it in place, and "C" can follow below it.
    writeOrder(serato, "#2.0\n[crate]A%%B\n[crate]A\n[crate]A%%B\n[crate]A%%B%%C\n[crate]%%%%\n[CRATE]Top\n"
                       "[crate]%%Top\n[crate]../../secret\n");

    qm25test::MessageCapture log;
    SeratoDB::Database database;
    database.seratoFolder = QDir(serato);
    database.root = QDir(drive.path());
    database.readCrates();
    EXPECT_TRUE(log.contains("Did't find parent crate for a crate: %%A%%B"));
    EXPECT_TRUE(log.contains("Unexpected crate path: %%%%%%"));
    EXPECT_TRUE(log.contains("lies outside"));
    // Only "A" and "Top" remain at the top level; "Top" and "%%Top" do not make two crates.
    ASSERT_EQ(database.crates.children.size(), 2u);
    const SeratoDB::CrateNode& a = database.crates.children.front();
    EXPECT_EQ(a.name, "A");
    ASSERT_EQ(a.children.size(), 1u);
    ASSERT_EQ(a.children.front().children.size(), 1u);
    EXPECT_EQ(a.children.front().children.front().fullPath(), "%%A%%B%%C");
    EXPECT_EQ(database.crates.children.back().name, "Top");

    // The reader works like the collection's: it is already on the first entry, and next() moves
    // on until it returns false.
    const auto reader = a.children.front().reader();
    ASSERT_TRUE(reader && reader->isValid());
    QStringList paths{reader->current()};
    while (reader->next())
        paths << reader->current();
    EXPECT_EQ(paths, (QStringList{drive.path() + "/Music/1.mp3", drive.path() + "/Music/3.mp3"}));
    // The pathless entry is skipped with one warning, so next() goes straight from the first file
    // to the third.
    EXPECT_EQ(log.count("TrackRef is corrupted: no track path"), 1);
}

namespace {

// The update with its tag step replaced by one that reports half way and then ends.
class RecordingSeratoJob : public SeratoUpdateJob
{
public:
    using SeratoUpdateJob::SeratoUpdateJob;
    // The tracks handed to the tag step. It stays empty if the job never gets that far, which the
    // stop test relies on.
    std::vector<std::shared_ptr<librarian::Track>> tagged;

protected:
    ThreadWeaver::JobPointer createMetadataJob(std::vector<std::shared_ptr<librarian::Track>> tracks) override
    {
        tagged = tracks;
        return ThreadWeaver::JobPointer(new jobtest::TestJob(
            [](jobtest::TestJob& job, const ThreadWeaver::JobPointer& self) { job.report(self, 0.5f); }));
    }
};

// Records what the job reports, under a lock for the case that reports come from several threads.
// The tests read the lists directly once the job has returned.
struct Reports : ThreadWeaver::ProgressInterface
{
    std::mutex mutex;
    QStringList messages;
    std::vector<float> fractions;
    // Called for each message if set. It has to be assigned before the job starts, because it is
    // read without the lock.
    std::function<void(const QString&)> onMessage;
    void setProgress(const ThreadWeaver::JobPointer&, float progress) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        fractions.push_back(progress);
    }
    void setProgressMessage(const ThreadWeaver::JobPointer&, const QString& message) override
    {
        {
            // The lock covers only the list and is released before the callback. A callback that
            // led to another report would otherwise block on the same mutex.
            std::lock_guard<std::mutex> lock(mutex);
            messages << message;
        }
        if (onMessage)
            onMessage(message);
    }
};

// A drive with a library, a Serato database and two silent files, a.wav and b.wav. Tests write a
// collection under "_Serato_", run the update and compare the database through titles() and
// crates().
class SeratoUpdateTest : public DriveEjectionTest
{
protected:
    void SetUp() override
    {
        DriveEjectionTest::SetUp();
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        // The path is taken from the library's device, so paths built from it are spelt as the
        // library spells them.
        root = QString::fromStdString(m_librarian->deviceForPath(usb1.toStdString())->path());
        // The drive's own Serato database, beside its library.
        serato = m_librarian->databaseOfType((root + "/Music/a.wav").toStdString(), 8);
        // The helpers below use this database without checking it.
        ASSERT_TRUE(serato);
        QDir(root).mkpath("Music");
        for (const char* name : {"a.wav", "b.wav"})
            qm25test::writeSilentWav(root + "/Music/" + name);
    }
    void TearDown() override
    {
        // Released before the base class takes the library down.
        serato.reset();
        DriveEjectionTest::TearDown();
    }
    // Tracks already in the Serato database.
    void store(const QStringList& names)
    {
        std::vector<librarian::Librarian::TrackRecord> records;
        for (const QString& name : names) {
            SeratoTrackRecord record;
            record.path = root + "/Music/" + name;
            // The prefix tells a stored title from one refreshed by the update.
            record.title = "old " + name;
            records.emplace_back(trackFromSeratoRecord(record),
                                 std::make_shared<librarian::PerformanceData>());
        }
        // Fails inside a helper, so a failed copy is recorded but does not end the calling test.
        ASSERT_EQ(m_librarian->copyTracksToDatabase(records, 8, librarian::DatabaseInterruptor(), 1), 0);
    }
    // Maps file names to titles. A sorted map makes the comparison independent of the order of the
    // ids, and tracks that cannot be loaded are left out.
    std::map<std::string, std::string> titles()
    {
        std::map<std::string, std::string> out;
        std::vector<long long> ids;
        serato->allTrackIds(ids);
        for (long long id : ids)
            if (auto t = serato->track(id))
                out[t->m_filename.value()] = t->m_title.value();
        return out;
    }
    // The crates of a Serato database (the drive's when none is given) by path, with their
    // track counts.
    std::vector<std::pair<std::string, int>> crates(std::shared_ptr<librarian::Database> database = nullptr)
    {
        std::vector<std::pair<std::string, int>> out;
        std::shared_ptr<librarian::StatementInterface> statement;
        EXPECT_EQ((database ? database : serato)
                      ->connection()
                      ->createStatement("SELECT path, trackCount FROM List WHERE type = 4 ORDER BY path",
                                        statement),
                  0);
        // Any result other than 0 ends the loop, whether the rows have run out or the step failed.
        // The order by path keeps the expected lists fixed.
        while (statement && statement->executeForNextResult() == 0) {
            std::string path;
            int count = 0;
            statement->readString(0, path);
            statement->readInt(1, count);
            out.emplace_back(path, count);
        }
        return out;
    }
    std::shared_ptr<librarian::Database> serato;
    QString root;
};

} // namespace

// Covers the three outcomes for tracks at once: a.wav is in both places and refreshed, b.wav is
// new and added, c.wav is only in the database and removed.
TEST_F(SeratoUpdateTest, ADrivesCollectionRefreshesAddsAndRemovesTracksAndRebuildsItsCrates)
{
    store({"a.wav", "c.wav"});
    // c.wav is left out on purpose, which is what makes the update remove it.
    writeBytes(root + "/_Serato_/database V2",
               collectionHead() + track("Music/a.wav", "A new") + track("Music/b.wav", "B"));
    writeBytes(root + "/_Serato_/Subcrates/Set;1.crate",
               field("otrk", textField("ptrk", "Music/b.wav")) +
                   field("otrk", textField("ptrk", "Music/missing.wav")));
    // Its only entry names no known track, yet the crate itself is still made, with a count of
    // zero.
    writeBytes(root + "/_Serato_/Subcrates/Empty.crate", field("otrk", textField("ptrk", "Music/gone.wav")));
    writeOrder(root + "/_Serato_", "[crate]Set;1\n[crate]Empty\n");

    qm25test::MessageCapture log;
    Reports reports;
    auto* job = new RecordingSeratoJob(m_librarian, map, plugger);
    job->setProgressInterface(&reports);
    // The shared pointer owns the job from here on. The raw pointer stays usable for the checks
    // because this one lives to the end of the test.
    ThreadWeaver::JobPointer pointer(job);
    // Run directly on the test's thread without a queue, so everything is finished when the call
    // returns.
    pointer->execute(pointer, nullptr);
    EXPECT_NE(pointer->status(), ThreadWeaver::JobInterface::Status_Failed);

    EXPECT_EQ(titles(), (std::map<std::string, std::string>{{"a.wav", "A new"}, {"b.wav", "B"}}));
    EXPECT_TRUE(reports.messages.contains("1 remaining"));
    // A missing message has index -1, so this also fails if "0 remaining" never came.
    EXPECT_GT(reports.messages.indexOf("0 remaining"), reports.messages.indexOf("1 remaining"));
    EXPECT_EQ(job->tagged.size(), 2u) << "the tag step re-reads every touched track";
    // The replaced tag step stops reporting at half, so the last overall value is 7/9 and not 1.
    EXPECT_FLOAT_EQ(reports.fractions.back(), 0.7777778f);
    // Two tracks with the tag step at half leave 2 × 0.5 = 1 to go.
    EXPECT_EQ(reports.messages.back(), "1 tags remaining");
    // One warning is for "missing.wav" in the first crate, the other for "gone.wav" in the second.
    EXPECT_EQ(log.count("Unable to find track"), 2) << "one warning per missing entry";

    // Each crate name in a path ends with ";", so the one inside "Set;1" is stored as the
    // look-alike U+037E. The original character would read as two levels.
    EXPECT_EQ(crates(), (std::vector<std::pair<std::string, int>>{{"Empty;", 0}, {"Set\u037E1;", 1}}));
}

// The stop comes while one of the two tracks is still to go. Even the track already counted is not
// stored, and the tag step gets nothing.
TEST_F(SeratoUpdateTest, AStopDuringTheTrackPhaseWritesNothingNew)
{
    writeBytes(root + "/_Serato_/database V2",
               collectionHead() + track("Music/a.wav", "A") + track("Music/b.wav", "B"));
    Reports reports;
    auto* job = new RecordingSeratoJob(m_librarian, map, plugger);
    // The request is made from inside the job's own message, which fixes the moment of the stop
    // without any timing.
    reports.onMessage = [job](const QString& message) {
        if (message == "1 remaining")
            job->requestAbort();
    };
    job->setProgressInterface(&reports);
    ThreadWeaver::JobPointer pointer(job);
    pointer->execute(pointer, nullptr);
    EXPECT_EQ(pointer->status(), ThreadWeaver::JobInterface::Status_Aborted);
    // The database was empty at the start, so a single title here would mean that part of the
    // collection had been written.
    EXPECT_TRUE(titles().empty());
    EXPECT_TRUE(job->tagged.empty());
}

// Here nobody starts the update by hand: the notice that the drive's library is ready has to set
// it off.
TEST_F(SeratoUpdateTest, APluggedInDriveWithACollectionHasItMirroredWithItsCrates)
{
    // The setting has to be in place before the controller is built, which is why the fixture's
    // controller is detached and replaced below.
    map->createProperty(QByteArray("/Configuration/IntegrateSerato"), StateValue::makeString("true"), true);
    controller->detach(true);
    // The new controller shares the client, library and job controller with the old one, so the
    // drive and its databases stay the same.
    controller = LibrarianController::create(client.get(), map, {}, {}, m_librarian, jobs.get(),
                                             QStringLiteral("Halcyon Library"), 1, {}, {});
    // Attached before the device change is handled, so the controller can see the mounted drives
    // at that point.
    controller->attachHotPlugger(plugger);
    ASSERT_NE(controller->seratoControllerObject(), nullptr);
    controller->handleDeviceChange();
    // Events are processed inside the wait because results are delivered through the test thread's
    // event loop, which nothing else is running.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return devices().deviceModel().indexOfDevicePath(root).isValid();
    }));
    // The files must be complete before the notice is sent, since the import reads them in answer
    // to it. The entry without a path sits in the middle to show that reading carries on.
    writeBytes(root + "/_Serato_/database V2", collectionHead() + track("Music/a.wav", "A") +
                                                   field("otrk", textField("tsng", "no path")) +
                                                   track("Music/b.wav", "B"));
    writeBytes(root + "/_Serato_/Subcrates/Warm up.crate", field("otrk", textField("ptrk", "Music/b.wav")));
    writeOrder(root + "/_Serato_", "[crate]Warm up\n");

    // The drive's library is ready: the moment a plugged-in drive is offered to the DJ.
    const auto device = m_librarian->deviceForPath(usb1.toStdString());
    ASSERT_NE(device, nullptr);
    // The notice is sent from another thread and joined at once, so the captured locals are still
    // alive. Its effects reach the test through the event loop.
    std::thread([&] {
        m_librarian->notifier()->notify(librarian::DeviceNotification::Migrated{{device}, true});
    }).join();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return titles().size() == 2;
    }));
    EXPECT_EQ(titles(), (std::map<std::string, std::string>{{"a.wav", "A"}, {"b.wav", "B"}}))
        << "the damaged entry is left out, the rest imported";
    // Tracks may appear before the crates do, so the crate has its own wait. Until its row exists
    // there is no result, and the condition is simply tried again.
    EXPECT_TRUE(waitUntil([&] {
        std::shared_ptr<librarian::StatementInterface> statement;
        serato->connection()->createStatement("SELECT trackCount FROM List WHERE type = 4", statement);
        int count = 0;
        return statement->executeForNextResult() == 0 && statement->readInt(0, count) == 0 && count == 1;
    }));
}

// Uses the real update job, with its tag step, on a collection in the home folder. The tracks must
// end up in the built-in storage's database together with the cue from the file.
TEST_F(SeratoUpdateTest, TheMusicFoldersCollectionIsReadFromTheRootAndItsFlacCommentsBringTheCues)
{
    // The built-in storage stands for the music folder, which lies on no drive.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // The home folder is moved to a temporary one, so the test neither reads nor changes the
    // user's own music folder.
    qputenv("HOME", QFile::encodeName(home.path()));
    // Puts the variable back on every way out, including a failed assertion. It is declared after
    // the temporary folder and so runs before that folder is deleted.
    struct Restore
    {
        QByteArray home;
        ~Restore() { qputenv("HOME", home); }
    } restore{oldHome};
    const QString internal = QString::fromStdString(media("internal"));
    QDir().mkpath(internal);
    plugger->setMountedDevice(internal, QStringLiteral("Internal"));
    const auto builtIn = m_librarian->deviceForPath(internal.toStdString());
    // Both the device and its Serato database are needed below and are used without further
    // checks.
    ASSERT_TRUE(builtIn && builtIn->database(8));

    const QString music = home.path() + "/Music";
    QDir().mkpath(music);
    const QString flac = music + "/a.flac";
    ASSERT_TRUE(fixtures::writeFlac(flac, 1, 44100));
    {
        // The inner block closes the file before the job opens it to read the tags.
        TagLib::FLAC::File file(QFile::encodeName(flac).constData());
        ASSERT_TRUE(file.isValid());
        const QByteArray payload = foreignMarkers2Payload({{0, 1000, 0xFF0000, "Drop"}}, {});
        // The marker bytes are written as Base64, since a comment field holds text. The cue is
        // given at 1000 milliseconds.
        file.xiphComment(true)->addField("SERATO_MARKERS_V2", TagLib::String(payload.toBase64().constData()));
        ASSERT_TRUE(file.save());
    }
    // The collection names its files from the file-system root, without the leading "/".
    writeBytes(music + "/_Serato_/database V2", collectionHead() + track(flac.mid(1), "Home track"));
    // The crate's entry drops the leading slash as well, so both names lead to the same stored
    // track.
    writeBytes(music + "/_Serato_/Subcrates/Home.crate", field("otrk", textField("ptrk", flac.mid(1))));
    writeOrder(music + "/_Serato_", "[crate]Home\n");

    ThreadWeaver::JobPointer job(new SeratoUpdateJob(m_librarian, map, plugger));
    job->execute(job, nullptr);
    EXPECT_NE(job->status(), ThreadWeaver::JobInterface::Status_Failed);

    EXPECT_EQ(m_librarian->deviceForPath(flac.toStdString()), nullptr)
        << "no library is opened at the file-system root";
    // The music folder has no database of its own, so the result is looked up in the built-in
    // storage, while the track keeps its real absolute path.
    const auto database = builtIn->database(8);
    std::vector<long long> ids;
    ASSERT_TRUE(database->allTrackIds(ids));
    ASSERT_EQ(ids.size(), 1u);
    const auto stored = database->track(ids.front());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->absolutePath(), flac.toStdString());
    EXPECT_EQ(stored->m_title.value(), "Home track");

    // The tag step read the cue the file's comment carries.
    const auto data = m_librarian->findPerformanceData(ids.front());
    // A file without cues could leave this value null, so it is checked before being unpacked.
    ASSERT_TRUE(data && !data->m_quickCues.isNull());
    CueData cues;
    const librarian::Blob& blob = data->m_quickCues.value();
    // The stored bytes are compressed in Qt's format and have to be unpacked before the cue data
    // can parse them.
    cues.deserialize(qUncompress(QByteArray(reinterpret_cast<const char*>(blob.data()), int(blob.size()))));
    // The position is kept in samples: 1000 ms at 44,100 samples a second gives 44100.
    EXPECT_DOUBLE_EQ(cues.quickCuePosition(0), 44100.0);
    EXPECT_EQ(cues.quickCueName(0), QByteArray("Drop"));
    EXPECT_TRUE(data->m_hasSeratoValues.value());

    EXPECT_EQ(crates(database), (std::vector<std::pair<std::string, int>>{{"Home;", 1}}));
}

// The collection and crates name files from the drive's root: one that lies off the drive, past
// its root, by an absolute path or through a link, is neither stored nor read, and a crate file
// that is a link off the drive is not read either.
TEST_F(SeratoUpdateTest, NothingOffTheDriveIsStoredOrRead)
{
    QTemporaryDir elsewhere;
    // The target really exists and can be read, so its absence from the results is due to the
    // refusal and not to a missing file.
    qm25test::writeSilentWav(elsewhere.path() + "/x.wav");
    writeBytes(elsewhere.path() + "/secret.crate", field("otrk", textField("ptrk", "Music/a.wav")));
    // The first link makes a whole outside folder appear on the drive; the next one does the same
    // for a single file.
    ASSERT_TRUE(QFile::link(elsewhere.path(), root + "/Linked"));
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/x.wav", root + "/Music/x.wav"));
    // The order is: climbing above the root, an absolute path, a file inside the linked folder,
    // and the linked file.
    const QStringList off{"../../" + elsewhere.path().mid(1) + "/x.wav", elsewhere.path() + "/x.wav",
                          "Linked/x.wav", "Music/x.wav"};
    // The good entry comes first in both files and shows that the refusals do not cost the rest of
    // the import.
    QByteArray collection = collectionHead() + track("Music/a.wav", "A");
    QByteArray crate = field("otrk", textField("ptrk", "Music/a.wav"));
    for (const QString& path : off) {
        collection += track(path, "Off");
        crate += field("otrk", textField("ptrk", path));
    }
    writeBytes(root + "/_Serato_/database V2", collection);
    writeBytes(root + "/_Serato_/Subcrates/Set.crate", crate);
    QDir(root).mkpath("_Serato_/Subcrates");
    // The link's name is ordinary and lies in the right folder, so only following it shows that it
    // leaves the drive.
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/secret.crate", root + "/_Serato_/Subcrates/Secret.crate"));
    writeOrder(root + "/_Serato_", "[crate]Set\n[crate]Secret\n");

    qm25test::MessageCapture log;
    auto* job = new RecordingSeratoJob(m_librarian, map, plugger);
    ThreadWeaver::JobPointer pointer(job);
    pointer->execute(pointer, nullptr);
    EXPECT_NE(pointer->status(), ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_EQ(titles(), (std::map<std::string, std::string>{{"a.wav", "A"}}));
    ASSERT_EQ(job->tagged.size(), 1u) << "the tag step reads no file off the drive";
    EXPECT_EQ(job->tagged[0]->absolutePath(), (root + "/Music/a.wav").toStdString());
    // Each of the four paths is refused twice, once from the collection and once from the crate,
    // which makes eight warnings.
    EXPECT_EQ(log.count("Path leaves the drive, not read:"), 2 * off.size());
    EXPECT_TRUE(log.contains("lies outside"));
    // Refusing the path also means that no library is opened where it points.
    EXPECT_EQ(m_librarian->deviceForPath(elsewhere.path().toStdString() + "/x.wav"), nullptr);

    EXPECT_EQ(crates(), (std::vector<std::pair<std::string, int>>{{"Set;", 1}}))
        << "the linked crate is not made";
}

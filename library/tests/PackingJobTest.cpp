// Packing tracks from one drive's library onto another drive, on two temporary drives with
// real databases and small audio files: what lands in the music folder, the rows and copy
// records of the destination, the list made there, and what a full, missing or vanished drive,
// a missing file, a stop and a killed process leave behind.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "core/tests/TestSupport.h"
#include "library/tests/JobTestSupport.h"
#include "library/tests/SilentWav.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/CopiedTrack.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "library/jobs/AbstractPackingJob.h"
#include "library/jobs/AddTracksByUniversalIdsToListJob.h"
#include "library/jobs/ImportUniversalTrackIdsToListJob.h"
#include "library/jobs/PackListJob.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace librarian;
using jobtest::ProgressRecorder;

namespace {

// A file that cannot be opened reads as empty. The comparisons below hold a copy against a source
// file that has audio in it, so a missing copy shows up as a difference.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject payloadOf(const Job& job)
{
    return QJsonDocument::fromJson(job.errorText()).object();
}

// Every file below the folder, relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    // Hidden files are included so that a leftover with a leading dot would show up too. Folders
    // are not listed, and a folder that does not exist gives an empty list, which some tests use
    // to show that nothing was copied.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A silent WAV file with an ID3 chunk naming its title, artist and album.
void writeTaggedWav(const QString& path, const char* title, const char* artist, const char* album)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    qm25test::writeSilentWav(path);
    TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData());
    ASSERT_TRUE(file.isValid());
    file.ID3v2Tag()->setTitle(title);
    file.ID3v2Tag()->setArtist(artist);
    file.ID3v2Tag()->setAlbum(album);
    ASSERT_TRUE(file.save());
}

// Stops after the space check: whether it passed shows in the status alone.
struct CheckOnlyJob : ImportUniversalTrackIdsToListJob
{
    using ImportUniversalTrackIdsToListJob::ImportUniversalTrackIdsToListJob;
    bool skipsDatabaseUpdate() const override { return true; }
};

// Sets up two drives below a media folder, usb1 as the source and usb2 as the destination, with
// one librarian that knows both databases. A test makes tracks with sourceTrack(), builds a job
// with packJob(), executes it on the calling thread through run(), and then reads the destination
// back from its files, its rows and its lists.
class PackingTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        QDir().mkpath(QString::fromStdString(media("usb1/Music")));
        QDir().mkpath(QString::fromStdString(media("usb2")));
        m_source = m_librarian->getOrCreateDatabaseForDatabaseRootPath(media("usb1"));
        m_destination = m_librarian->getOrCreateDatabaseForDatabaseRootPath(media("usb2"));
        ASSERT_NE(m_source, nullptr);
        ASSERT_NE(m_destination, nullptr);
        m_librarian->setCurrentDevice(m_librarian->deviceOfDatabase(*m_source));
    }

    QString sourceFile(const QString& name) const
    {
        return QString::fromStdString(media("usb1/Music/")) + name;
    }
    // This is the library folder on the drive, not the drive's root. Packed files land in the
    // Music folder inside it, while sourceTrack() puts its files into a Music folder beside the
    // library folder; a track made on the destination itself is therefore not among the files
    // listed below destinationLibrary()/Music.
    QString destinationLibrary() const { return QString::fromStdString(m_destination->path()); }

    // A track of the source drive, with its file (silent audio; extra bytes make files differ).
    std::shared_ptr<Track> sourceTrack(const QString& name, const std::string& artist,
                                       const std::string& album, int extraBytes = 0,
                                       const std::shared_ptr<Database>& database = nullptr)
    {
        const std::shared_ptr<Database> into = database ? database : m_source;
        const QString path =
            QFileInfo(QString::fromStdString(into->path()) + "/../Music/" + name).absoluteFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        qm25test::writeSilentWav(path);
        // The count is also the value of the bytes, so 1 adds one byte 0x01 and 2 adds two bytes
        // 0x02: files with different counts differ in size as well as in content. The same count
        // on two drives gives identical files.
        if (extraBytes > 0) {
            QFile file(path);
            file.open(QIODevice::Append);
            file.write(QByteArray(extraBytes, char(extraBytes)));
        }
        Track track;
        track.m_path.setValue(path.toStdString());
        track.m_filename.setValue(QFileInfo(path).fileName().toStdString());
        track.m_title.setValue(name.toStdString());
        track.m_artist.setValue(artist);
        track.m_album.setValue(album);
        EXPECT_EQ(track.store(false, *into->connection()), 0);
        return into->track(track.id());
    }

    // The ids go in as the caller ordered them, and the crate on the destination is compared with
    // that order. The job reports to m_progress unless the caller sets another recorder before
    // running it.
    std::unique_ptr<ImportUniversalTrackIdsToListJob>
    packJob(const std::vector<std::shared_ptr<Track>>& tracks, std::vector<std::string> crate = {"Set"})
    {
        auto job = std::make_unique<ImportUniversalTrackIdsToListJob>(
            m_librarian, nullptr, EListType::Crate, 1, QString::fromStdString(media("usb2")),
            std::move(crate), vey::refptr<StateMap>());
        QVector<qint64> ids;
        for (const auto& track : tracks)
            ids << track->id();
        job->setTrackIds(ids);
        job->setProgressInterface(&m_progress);
        return job;
    }

    // The job pointer takes over ownership from the unique_ptr. Calling execute() directly,
    // without a thread, runs the job to its end right here, so status, files and rows can be
    // checked as soon as this returns.
    static ThreadWeaver::JobPointer run(std::unique_ptr<ImportUniversalTrackIdsToListJob> job)
    {
        ThreadWeaver::JobPointer pointer(job.release());
        pointer->execute(pointer, nullptr);
        return pointer;
    }

    std::vector<std::shared_ptr<Track>> destinationTracks()
    {
        std::vector<long long> ids;
        m_destination->allTrackIds(ids);
        std::vector<std::shared_ptr<Track>> tracks;
        for (const long long id : ids)
            tracks.push_back(m_destination->track(id));
        return tracks;
    }

    std::vector<std::string> crateTitles(const std::shared_ptr<Database>& database,
                                         const std::vector<std::string>& path)
    {
        return listTitles(database, EListType::Crate, path);
    }

    // The path names nested lists from the top down: {"Gig", "Warmup"} is Warmup below Gig. With
    // no tracks the list is resolved and nothing is added, which gives the playlist test an empty
    // Night on the destination to replace.
    void makeList(const std::shared_ptr<Database>& database, int type, const std::vector<std::string>& path,
                  const std::vector<std::shared_ptr<Track>>& tracks)
    {
        List list;
        ASSERT_EQ(ListPath::resolve(*database, type, path, false, -1, list), 0);
        list.attachLibrarian(m_librarian);
        std::vector<long long> ids;
        for (const auto& track : tracks)
            ids.push_back(track->id());
        if (!ids.empty()) {
            ASSERT_EQ(list.addTracksByUniversalIds(ids, -1), 0);
        }
    }

    // The titles of the list of that drive alone, in its order.
    std::vector<std::string> listTitles(const std::shared_ptr<Database>& database, int type,
                                        const std::vector<std::string>& path)
    {
        auto list = std::make_shared<List>();
        // A made-up title stands for a list that does not exist, so that a test can tell it from
        // one that exists but is empty, which gives an empty vector.
        if (List::findByPath(*database->connection(), type, path, *list) != 0)
            return {"(none)"};
        list->setDatabase(database);
        list->attachLibrarian(m_librarian);
        std::vector<std::string> titles;
        for (const auto& track :
             PackListJob::tracksOfList(*m_librarian, database, list, false, DatabaseInterruptor()))
            titles.push_back(track->m_title.value());
        return titles;
    }

    // Packs a list of usb1 onto usb2. The job reports the name of the list it made through the
    // callback, and exactly one report is expected even when sub-crates are made as well: packing
    // Gig reports Gig but not Warmup. The callback refers to a local, so the job has to finish
    // before this returns.
    ThreadWeaver::JobPointer packList(int type, const std::vector<std::string>& path)
    {
        QStringList created;
        ThreadWeaver::JobPointer job(new PackListJob(m_librarian, nullptr, type,
                                                     QString::fromStdString(media("usb2")),
                                                     QString::fromStdString(media("usb1")), path, {},
                                                     [&created](const QString& name) { created << name; }));
        job->execute(job, nullptr);
        EXPECT_EQ(created, QStringList{QString::fromStdString(path.back())});
        return job;
    }

    std::shared_ptr<Database> m_source;
    std::shared_ptr<Database> m_destination;
    ProgressRecorder m_progress;
};

TEST_F(PackingTest, TracksLandInTheMusicFolderWithRowsCopyRecordsAndTheirList)
{
    const auto a = sourceTrack("a.wav", "Ann", "First", 1);
    const auto b = sourceTrack("b.wav", "Bo/b: Jr.", "Second ", 2);
    const auto c = sourceTrack("c.wav", "", "", 3);
    PerformanceData cues;
    cues.m_id.setValue(a->m_id.value());
    cues.m_quickCues.setValue(Blob{7, 7, 7});
    cues.m_loops.setValue(Blob{9});
    ASSERT_EQ(cues.insert(*m_source->performanceDataConnection()), 0);
    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly,
                                 "vey.tessel.database.packing.chronometry.info=true");
    // The order c, a, b differs from the order in which the tracks were stored and from the
    // alphabet, so the crate check below shows that the order handed to the job is kept.
    ThreadWeaver::JobPointer job = run(packJob({c, a, b}));
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
    // Dropping the last reference destroys the job, so a message written as late as its destructor
    // is in the log before the log is searched.
    job.clear();
    EXPECT_TRUE(log.contains("Packing finished duration:"));

    const QString music = destinationLibrary() + "/Music/";
    // Characters unfit for a folder name turn into underscores: in "Bo/b: Jr." the slash, the
    // colon and the closing dot change and the inner space stays, giving "Bo_b_ Jr_"; "Second "
    // ends in a space and becomes "Second_". An empty artist or album gets the Unknown folder
    // names.
    EXPECT_EQ(filesBelow(music), (QStringList{"Ann/First/a.wav", "Bo_b_ Jr_/Second_/b.wav",
                                              "Unknown Artist/Unknown Album/c.wav"}));
    EXPECT_EQ(contentsOf(music + "Ann/First/a.wav"), contentsOf(sourceFile("a.wav")));
    const auto copies = destinationTracks();
    ASSERT_EQ(copies.size(), 3u);
    for (const auto& copy : copies) {
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(copy->absolutePath()))) << copy->absolutePath();
        CopiedTrack prototype;
        std::vector<std::shared_ptr<CopiedTrack>> marks;
        CopiedTrack::selectRows(*m_destination->connection(),
                                {{&prototype.m_trackId, QueryOperator::Equal, copy->m_id.value()}}, marks);
        ASSERT_EQ(marks.size(), 1u) << copy->m_title.value();
        EXPECT_EQ(marks.front()->m_uuidOfSourceDatabase.value(), m_source->connection()->uuid());
    }
    EXPECT_EQ(crateTitles(m_destination, {"Set"}), (std::vector<std::string>{"c.wav", "a.wav", "b.wav"}));
    const auto copyOfA = m_destination->trackByPath((music + "Ann/First/a.wav").toStdString());
    ASSERT_NE(copyOfA, nullptr);
    const auto copiedCues = m_librarian->findPerformanceData(copyOfA->id());
    ASSERT_NE(copiedCues, nullptr);
    EXPECT_EQ(copiedCues->m_quickCues.valueRef(), (Blob{7, 7, 7}));
    EXPECT_EQ(copiedCues->m_loops.valueRef(), Blob{9});

    std::vector<float> progress;
    for (const auto& report : m_progress.reports())
        progress.push_back(report.progress);
    ASSERT_FALSE(progress.empty());
    // Equal neighbours pass, so a report may repeat a value but not fall back. The reports are
    // read before the second pack below, which uses the same recorder.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(m_progress.messages().contains("3 Tracks remaining"));
    EXPECT_TRUE(m_progress.messages().contains("1 Track remaining"));

    // The same tracks packed again are brought up to date, not copied a second time.
    a->m_title.setValue("a renamed");
    ASSERT_EQ(a->save(), 0);
    EXPECT_EQ(run(packJob({a, b}))->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(destinationTracks().size(), 3u);
    EXPECT_EQ(filesBelow(music).size(), 3);
    bool renamed = false;
    for (const auto& copy : destinationTracks())
        renamed = renamed || copy->m_title.value() == "a renamed";
    EXPECT_TRUE(renamed);
}

TEST_F(PackingTest, SameNamesGetANumberIdenticalFilesOneCopyAndTracksOnTheDrivesStay)
{
    // Two drives' files of one name and folder: different content, then the same content.
    // "usb20" begins like the destination "usb2": its files are still copied.
    QDir().mkpath(QString::fromStdString(media("usb20")));
    const auto third = m_librarian->getOrCreateDatabaseForDatabaseRootPath(media("usb20"));
    ASSERT_NE(third, nullptr);
    // This file and the next differ by one byte in length but share file name, artist and album,
    // so both would end up at Ann/Live/song.wav. The third track is stored on the destination
    // drive already.
    const auto first = sourceTrack("song.wav", "Ann", "Live", 1);
    const auto other = sourceTrack("song.wav", "Ann", "Live", 2, third);
    const auto onDrive = sourceTrack("here.wav", "Ann", "Live", 0, m_destination);
    const QString music = destinationLibrary() + "/Music/";
    const QStringList before = filesBelow(music);

    EXPECT_EQ(run(packJob({first, other, onDrive}))->status(), ThreadWeaver::JobInterface::Status_Success);
    // The number goes to the second track in packing order, whose content is checked next.
    // here.wav does not appear, as it lies in the Music folder beside the library, yet its track
    // is counted in the crate.
    EXPECT_EQ(filesBelow(music), (QStringList{"Ann/Live/song (2).wav", "Ann/Live/song.wav"}))
        << "the drive's own track keeps its file where it is";
    EXPECT_EQ(contentsOf(music + "Ann/Live/song (2).wav"),
              contentsOf(QString::fromStdString(other->absolutePath())));
    EXPECT_EQ(destinationTracks().size(), 3u) << "the drive's own track got no second row";
    EXPECT_EQ(crateTitles(m_destination, {"Set"}).size(), 3u);

    // A fourth drive's file identical to the first: the file already there is its copy.
    QDir().mkpath(QString::fromStdString(media("usb4")));
    const auto fourth = m_librarian->getOrCreateDatabaseForDatabaseRootPath(media("usb4"));
    const auto same = sourceTrack("song.wav", "Ann", "Live", 1, fourth);
    EXPECT_EQ(run(packJob({same}))->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(filesBelow(music).size(), 2) << filesBelow(music).join(", ").toStdString();
}

TEST_F(PackingTest, AMissingFileGoesToTheMissingTracksCrateUnlessMissingFilesArePacked)
{
    const auto kept = sourceTrack("kept.wav", "Ann", "A", 1);
    const auto gone = sourceTrack("gone.wav", "Ann", "A", 2);
    ASSERT_TRUE(QFile::remove(sourceFile("gone.wav")));

    // The missing track comes first, so the kept one is packed only if the job goes on after a
    // failure. The final status is still failed, and the message points to a crate made on the
    // source drive, where the track's row is.
    const ThreadWeaver::JobPointer job = run(packJob({gone, kept}));
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Failed);
    const QJsonObject payload = payloadOf(*dynamic_cast<Job*>(job.data()));
    EXPECT_EQ(payload.value("title").toString(), "Packing failed");
    EXPECT_EQ(
        payload.value("message").toString(),
        "Some files could not be packed. To remove these tracks, check the crate \"Missing Tracks/Packing "
        "Job\", select all, right click and then select \"Remove from Collection\".");
    EXPECT_EQ(crateTitles(m_source, {"Missing Tracks", "Packing Job"}), std::vector<std::string>{"gone.wav"});
    EXPECT_EQ(crateTitles(m_destination, {"Set"}), std::vector<std::string>{"kept.wav"})
        << "a partial pack still makes the list";

    auto packing = packJob({gone}, {"Other"});
    packing->setPackMissingFiles(true);
    EXPECT_EQ(run(std::move(packing))->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(crateTitles(m_destination, {"Other"}), std::vector<std::string>{"gone.wav"});
}

TEST_F(PackingTest, TheSpaceCheckCountsFilesAndRowsAndNothingIsCopiedWhenShort)
{
    const auto a = sourceTrack("a.wav", "Ann", "A", 1);
    const auto b = sourceTrack("b.wav", "Ann", "A", 2);
    const qint64 files = QFileInfo(sourceFile("a.wav")).size() + QFileInfo(sourceFile("b.wav")).size();
    const QString root = QString::fromStdString(media("usb2"));
    // Runs a pack of both tracks with a made-up amount of free space; an empty optional stands for
    // a drive that is gone. With checkOnly the job from packJob() is replaced by one that stops
    // after the check, so it can run many times without changing the destination.
    const auto packWith = [&](std::optional<qint64> free, bool checkOnly) {
        std::unique_ptr<ImportUniversalTrackIdsToListJob> job = packJob({a, b});
        if (checkOnly)
            job = std::make_unique<CheckOnlyJob>(m_librarian, nullptr, EListType::Crate, 1, root,
                                                 std::vector<std::string>{"Set"}, vey::refptr<StateMap>());
        job->setTrackIds({a->id(), b->id()});
        job->setFreeSpaceProvider([free](const QString&) { return free; });
        return run(std::move(job));
    };
    // The least free space that passes: the files and the rows of both tracks.
    qint64 low = files, high = files + 4 * 150000;
    // Binary search: amounts below low are taken to fail and high to pass. The files have 927 +
    // 928 = 1855 bytes, so the search starts between 1855 and 601855 and tries 301855 first.
    // Rounding down keeps middle below high, so the range shrinks on each turn and at most 20
    // checks are needed.
    while (low < high) {
        const qint64 middle = (low + high) / 2;
        if (packWith(middle, true)->status() == ThreadWeaver::JobInterface::Status_Failed)
            low = middle + 1;
        else
            high = middle;
    }
    EXPECT_GT(low, files) << "the rows take space too";

    struct Case
    {
        const char* what;
        std::optional<qint64> free;
        const char* title;
        const char* message;
    };
    const std::vector<Case> cases{
        {"gone", std::nullopt, "Packing failed", "%1 is no longer available. Packing was interrupted."},
        {"the files only", files, "No Files Packed", "%1 does not have enough space for the selected files."},
        {"one byte short", low - 1, "No Files Packed",
         "%1 does not have enough space for the selected files."},
    };
    // These failing packs run before the one that succeeds, since each of them is followed by a
    // check that the destination has neither files nor rows.
    for (const Case& c : cases) {
        const ThreadWeaver::JobPointer ran = packWith(c.free, false);
        EXPECT_EQ(ran->status(), ThreadWeaver::JobInterface::Status_Failed) << c.what;
        const QJsonObject payload = payloadOf(*dynamic_cast<Job*>(ran.data()));
        EXPECT_EQ(payload.value("title").toString(), c.title) << c.what;
        EXPECT_EQ(payload.value("message").toString(), QString(c.message).arg(root)) << c.what;
        EXPECT_TRUE(filesBelow(destinationLibrary() + "/Music").isEmpty()) << c.what;
        EXPECT_TRUE(destinationTracks().empty()) << c.what;
    }
    EXPECT_EQ(packWith(low, false)->status(), ThreadWeaver::JobInterface::Status_Success) << "exactly enough";
    EXPECT_EQ(destinationTracks().size(), 2u);
}

TEST_F(PackingTest, AListIsPackedWithItsSubCratesOrReplacesAPlaylistOfItsName)
{
    const auto a = sourceTrack("a.wav", "Ann", "A", 1);
    const auto b = sourceTrack("b.wav", "Ann", "A", 2);
    const auto c = sourceTrack("c.wav", "Ann", "A", 3);
    const auto gone = sourceTrack("gone.wav", "Ann", "A", 4);
    ASSERT_TRUE(QFile::remove(sourceFile("gone.wav")));
    // The crate holds a track whose file was removed above, between two that can be packed. The
    // copy is expected to read a, b, c, which is not the order in which the crate was filled.
    makeList(m_source, EListType::Crate, {"Gig"}, {b, gone, a});
    makeList(m_source, EListType::Crate, {"Gig", "Warmup"}, {c});
    makeList(m_source, EListType::Playlist, {"Night"}, {c, a});
    makeList(m_destination, EListType::Playlist, {"Night"}, {});

    EXPECT_EQ(packList(EListType::Crate, {"Gig"})->status(), ThreadWeaver::JobInterface::Status_Failed)
        << "a missing file makes the pack partial";
    // A crate shows its sub-crates' tracks: the copy does too, the missing one left out.
    EXPECT_EQ(listTitles(m_destination, EListType::Crate, {"Gig"}),
              (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    // The path has one part here: on the source Warmup lies below Gig, on the destination it
    // stands at the top level. c.wav belongs to both copied lists but is one file, which the count
    // of three shows.
    EXPECT_EQ(listTitles(m_destination, EListType::Crate, {"Warmup"}), std::vector<std::string>{"c.wav"})
        << "the sub-crate is made beside the crate";
    EXPECT_EQ(filesBelow(destinationLibrary() + "/Music").size(), 3);

    EXPECT_EQ(packList(EListType::Playlist, {"Night"})->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(listTitles(m_destination, EListType::Playlist, {"Night"}),
              (std::vector<std::string>{"c.wav", "a.wav"}));
    EXPECT_EQ(destinationTracks().size(), 3u) << "tracks packed before are not copied again";
    EXPECT_EQ(packList(EListType::Playlist, {"Night"})->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(listTitles(m_destination, EListType::Playlist, {"Night"}),
              (std::vector<std::string>{"c.wav", "a.wav"}))
        << "packing again replaces the playlist's tracks";
}

// Asks the job to stop once the first track is packed.
class StopAfterFirst : public ProgressRecorder
{
public:
    Job* job = nullptr;
    void setProgressMessage(const ThreadWeaver::JobPointer& pointer, const QString& message) override
    {
        ProgressRecorder::setProgressMessage(pointer, message);
        // The call comes from inside the running job, so the request cannot end it on the spot;
        // the job has to notice it at its next check. The ending is matched without the number, so
        // the count does not matter.
        if (job && message.endsWith("remaining"))
            job->requestAbort();
    }
};

TEST_F(PackingTest, AStopBetweenTracksKeepsWhatWasPackedAndEndsAborted)
{
    const auto a = sourceTrack("a.wav", "Ann", "A", 1);
    const auto b = sourceTrack("b.wav", "Ann", "A", 2);
    const auto c = sourceTrack("c.wav", "Ann", "A", 3);
    auto job = packJob({a, b, c});
    // The recorder has to outlive the job, which is given a plain pointer to it. The job's address
    // is taken before the unique_ptr is moved away; run() hands the same object on, so the address
    // stays good.
    StopAfterFirst stopper;
    stopper.job = job.get();
    job->setProgressInterface(&stopper);
    const ThreadWeaver::JobPointer ran = run(std::move(job));

    EXPECT_EQ(ran->status(), ThreadWeaver::JobInterface::Status_Aborted);
    EXPECT_EQ(filesBelow(destinationLibrary() + "/Music"), QStringList{"Ann/A/a.wav"});
    const auto copies = destinationTracks();
    ASSERT_EQ(copies.size(), 1u) << "the packed track keeps its row";
    EXPECT_EQ(copies.front()->m_title.value(), "a.wav");
    EXPECT_TRUE(crateTitles(m_destination, {"Set"}).empty() ||
                crateTitles(m_destination, {"Set"}) == std::vector<std::string>{"(none)"})
        << "a stopped pack makes no list";
}

// A pack killed at any moment (here: while it copies the track after the k-th progress report)
// leaves the drive consistent: every row's file is there and whole, no file of a track is half
// written under its name, and the source is as it was.
TEST_F(PackingTest, APackKilledMidwayLeavesTheDestinationConsistent)
{
    std::vector<QString> names;
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("t%1.wav").arg(i);
        sourceTrack(name, "Ann", "A", 1);
        // Large enough that a kill lands inside a copy.
        QFile file(sourceFile(name));
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Each file gets 16 MiB of its own letter, so a copy that mixed up two tracks would differ
        // although the sizes are equal.
        file.write(QByteArray(16 << 20, char('a' + i)));
        names.push_back(name);
    }
    const QString sourceDatabase = QString::fromStdString(m_source->path());
    const QString musicFolder = destinationLibrary() + "/Music/Ann/A/";
    // No open database crosses the fork: each side opens its own.
    m_source.reset();
    m_destination.reset();
    m_librarian.reset();
    // Returns the librarian along with both databases, so the caller's bindings keep the three
    // alive together. Child and parent call it separately, and the parent's set is gone at the end
    // of each round, before the next fork.
    const auto openLibrary = [this] {
        auto library = std::make_shared<Librarian>(m_log.logger(), m_factory, 42);
        auto source = library->getOrCreateDatabaseForDatabaseRootPath(media("usb1"));
        auto destination = library->getOrCreateDatabaseForDatabaseRootPath(media("usb2"));
        return std::make_tuple(library, source, destination);
    };
    // Without this flag the test could pass with nothing copied, as the checks after a kill hold
    // for an empty destination too.
    bool copiedAtAll = false;
    // Kills after the first, fifth and ninth progress report (before any copy), then while
    // each of the four files is being written.
    for (int point = 0; point < 7; ++point) {
        // Points 0, 1 and 2 give k = 1, 5 and 9. Points 3 to 6 give k = 0, which skips the wait
        // for reports, and name t0.wav to t3.wav as the file to wait for. The destination is not
        // cleared between rounds, so a later pack starts from what the earlier kills left.
        const int k = point < 3 ? 1 + 4 * point : 0;
        const QString writing = point < 3 ? QString() : musicFolder + names[std::size_t(point - 3)];
        int signal[2];
        ASSERT_EQ(pipe(signal), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(signal[0]);
            auto [library, source, destination] = openLibrary();
            std::vector<std::shared_ptr<Track>> tracks;
            for (const QString& name : names)
                tracks.push_back(source->trackByPath(sourceFile(name).toStdString()));
            struct Reporter : ThreadWeaver::ProgressInterface
            {
                int fd;
                void setProgress(const ThreadWeaver::JobPointer&, float) override
                {
                    const char tick = 1;
                    (void)!write(fd, &tick, 1);
                }
                void setProgressMessage(const ThreadWeaver::JobPointer&, const QString&) override {}
            } reporter;
            reporter.fd = signal[1];
            auto* job = new ImportUniversalTrackIdsToListJob(library, nullptr, EListType::Crate, 1,
                                                             QString::fromStdString(media("usb2")), {"Set"},
                                                             vey::refptr<StateMap>());
            job->setTracks(tracks);
            job->setProgressInterface(&reporter);
            ThreadWeaver::JobPointer pointer(job);
            pointer->execute(pointer, nullptr);
            // _exit() ends the child without running destructors or exit handlers. Returning
            // instead would let it carry on with the rest of the test and the fixture's cleanup,
            // on the same folders as the parent.
            _exit(0);
        }
        // The parent has to close its own write end: otherwise read() would not see the end of the
        // pipe when the child stops early, and the loop below would wait for ever instead of
        // leaving seen short of k.
        close(signal[1]);
        char tick = 0;
        int seen = 0;
        while (seen < k && read(signal[0], &tick, 1) == 1)
            ++seen;
        EXPECT_EQ(seen, k) << "the pack ended before its report " << k;
        if (!writing.isEmpty()) {
            // The partial file counts as well, since a copy may be caught before it gets its final
            // name. In a round where the file is already there from an earlier one, the wait ends
            // at once.
            EXPECT_TRUE(qm25test::waitUntil(
                [&] { return QFileInfo::exists(writing) || QFileInfo::exists(writing + ".part"); },
                std::chrono::seconds(20)))
                << writing.toStdString() << " is never written";
        }
        // SIGKILL cannot be caught, so the child gets no chance to tidy up. Waiting for it to be
        // gone matters before the databases are opened again, since until then it may still write
        // and hold locks.
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(signal[0]);

        auto [library, source, destination] = openLibrary();
        ASSERT_NE(destination, nullptr) << "after kill " << point;
        const QString music = QString::fromStdString(destination->path()) + "/Music/";
        std::vector<long long> ids;
        destination->allTrackIds(ids);
        // This goes from rows to files: a row stored ahead of a finished copy would show here as a
        // file that is missing or too short.
        for (const long long id : ids) {
            const auto track = destination->track(id);
            ASSERT_NE(track, nullptr);
            const QString file = QString::fromStdString(track->absolutePath());
            EXPECT_EQ(contentsOf(file), contentsOf(sourceFile(QFileInfo(file).fileName())))
                << "the row of " << file.toStdString() << " after kill " << point;
        }
        // This starts from the files instead, so a copy that has no row yet is checked too.
        // Partial files may stay behind after a kill and are passed over; a file under its final
        // name has to be complete.
        for (const QString& file : filesBelow(music)) {
            if (file.endsWith(".part"))
                continue;
            copiedAtAll = true;
            EXPECT_EQ(contentsOf(music + file), contentsOf(sourceFile(QFileInfo(file).fileName())))
                << file.toStdString() << " is not whole after kill " << point;
        }
        for (const QString& name : names) {
            // 926 bytes of WAV, the one extra byte from sourceTrack() and the 16 MiB added above
            // make 16778143 bytes.
            EXPECT_EQ(QFileInfo(sourceFile(name)).size(), 441 * 2 + 44 + 1 + (16 << 20))
                << name.toStdString();
        }
        EXPECT_EQ(QString::fromStdString(source->path()), sourceDatabase);
        std::vector<long long> sourceIds;
        source->allTrackIds(sourceIds);
        EXPECT_EQ(sourceIds.size(), names.size()) << "the source keeps its tracks";
    }
    EXPECT_TRUE(copiedAtAll) << "no kill came late enough to find a copied file";
}

} // namespace

// Files dropped from the file browser onto a crate of another drive: files no library knows are
// filed by their tags and get tracks read from them, a file of a library track is packed as that
// track, and the crate lists them in the order dropped.
TEST_F(PackingTest, DroppedFilesArePackedByTheirTagsAndListedOnTheOtherDrive)
{
    const auto known = sourceTrack("a.wav", "Ann", "First", 1);
    const QString loose = QString::fromStdString(media("usb3/loose/"));
    writeTaggedWav(loose + "x.wav", "Tagged Title", "Tagged/Artist", "Tagged Album");
    QDir().mkpath(loose + "deeper");
    qm25test::writeSilentWav(loose + "deeper/y.wav");
    // Opening for writing creates an empty file. It does not match the .wav filter given to the
    // job, so it must not turn up among the packed files.
    QFile(loose + "deeper/notes.txt").open(QIODevice::WriteOnly);

    // The drop mixes a file the source library knows, a loose file and a folder, which is searched
    // for matching files below it. The raw pointer serves to set the recorder; the job pointer
    // made next owns the job.
    auto* dropped = new ImportFilesToListJob(
        m_librarian, nullptr, EListType::Crate, 1, QString::fromStdString(media("usb2")),
        {QUrl::fromLocalFile(sourceFile("a.wav")), QUrl::fromLocalFile(loose + "x.wav"),
         QUrl::fromLocalFile(loose + "deeper")},
        QRegExp(".*\\.wav", Qt::CaseInsensitive), {"Dropped"}, vey::refptr<StateMap>());
    dropped->setProgressInterface(&m_progress);
    ThreadWeaver::JobPointer job(dropped);
    job->execute(job, nullptr);
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);

    const QString music = destinationLibrary() + "/Music/";
    // The slash in the artist's tag becomes an underscore in the folder name, while the row
    // checked below keeps "Tagged/Artist". y.wav has no tags, so it goes to the Unknown folders
    // and takes its file name as title.
    EXPECT_EQ(filesBelow(music), (QStringList{"Ann/First/a.wav", "Tagged_Artist/Tagged Album/x.wav",
                                              "Unknown Artist/Unknown Album/y.wav"}));
    EXPECT_EQ(crateTitles(m_destination, {"Dropped"}),
              (std::vector<std::string>{"a.wav", "Tagged Title", "y.wav"}));
    for (const auto& copy : destinationTracks()) {
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(copy->absolutePath()))) << copy->absolutePath();
        if (copy->m_title.value() == "Tagged Title") {
            EXPECT_EQ(copy->m_artist.value(), "Tagged/Artist");
            EXPECT_FALSE(copy->m_isInCopiedTrack.value()) << "a loose file has no track it came from";
        }
        if (copy->m_title.value() == "a.wav") {
            EXPECT_TRUE(copy->m_isInCopiedTrack.value());
        }
    }
    EXPECT_TRUE(m_progress.messages().contains("1 remaining"));
    EXPECT_FALSE(m_progress.messages().contains("1 Track remaining"));

    // Dropped again: the copies already there are found, nothing is copied or stored twice.
    ThreadWeaver::JobPointer again(new ImportFilesToListJob(
        m_librarian, nullptr, EListType::Crate, 1, QString::fromStdString(media("usb2")),
        {QUrl::fromLocalFile(loose)}, QRegExp(".*\\.wav", Qt::CaseInsensitive), {"Again"},
        vey::refptr<StateMap>()));
    again->execute(again, nullptr);
    EXPECT_EQ(again->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(filesBelow(music).size(), 3);
    EXPECT_EQ(destinationTracks().size(), 3u);
    // This time the folder itself was dropped, so x.wav and y.wav are both found by searching it.
    // Nothing here fixes the order of that search, so the titles are sorted before they are
    // compared.
    std::vector<std::string> titles = crateTitles(m_destination, {"Again"});
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Tagged Title", "y.wav"}));
}

// The tracks a list is handed, one notification per write.
struct ListWrites : vey::Notifier::Observer
{
    // The notifier is given a pointer to this observer, so the subscription has to end before the
    // object goes.
    ~ListWrites() override { unsubscribeAll(); }
    void onAdded(const ListNotification::TracksAdded& added)
    {
        std::lock_guard<std::mutex> lock(mutex);
        sizes.push_back(added.trackIds ? added.trackIds->size() : 0);
    }
    std::mutex mutex;
    std::vector<std::size_t> sizes;
};

// Imported tracks reach their crate in batches, not one by one, and an id that no database
// knows is left out with a warning while the others still go in.
TEST_F(PackingTest, ImportedTracksReachTheirCrateInBatchesOfFourHundred)
{
    std::vector<long long> ids;
    {
        // One transaction spans the 1000 inserts, so they are committed together instead of one at
        // a time. The inner block lets go of this reference to the connection before the tracks
        // are read back. No files are written for these paths; the import is expected to succeed
        // without them.
        auto connection = m_source->connection();
        ASSERT_EQ(connection->executeWithValues("BEGIN", {}), 0);
        for (int i = 0; i < 1000; ++i) {
            Track track;
            track.m_path.setValue(sourceFile(QStringLiteral("t%1.wav").arg(i)).toStdString());
            track.m_title.setValue("t" + std::to_string(i));
            ASSERT_EQ(track.store(false, *connection), 0);
            ids.push_back(track.id());
        }
        ASSERT_EQ(connection->executeWithValues("COMMIT", {}), 0);
    }
    for (long long& id : ids) {
        const auto track = m_source->track(id);
        ASSERT_NE(track, nullptr);
        id = track->id();
    }
    // The unknown id sits at position 10, inside the first batch: 1001 ids go in and 1000 tracks
    // are expected to come out, with the order of the others kept.
    ids.insert(ids.begin() + 10, 987654321);
    ListWrites writes;
    m_librarian->notifier()->subscribe<ListNotification::TracksAdded>(&writes, &ListWrites::onAdded);
    qm25test::MessageCapture log;
    auto* import = new ImportTracksJob(ids, m_librarian);
    import->setListType(EListType::Crate);
    import->setListPath({"Digging", "Deeper"});
    ThreadWeaver::JobPointer job(import);
    job->execute(job, nullptr);

    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_TRUE(log.contains("Unable to find track"));
    const std::vector<std::string> titles = crateTitles(m_source, {"Digging", "Deeper"});
    ASSERT_EQ(titles.size(), 1000u);
    EXPECT_EQ(titles.front(), "t0");
    EXPECT_EQ(titles.back(), "t999");
    // Declared after writes, the lock is released before the mutex it holds is destroyed.
    std::lock_guard<std::mutex> lock(writes.mutex);
    // A slow machine may flush early (a second passed); every batch still holds at most 400.
    std::size_t sum = 0;
    for (const std::size_t size : writes.sizes) {
        EXPECT_LE(size, ImportTracksJob::flushSize);
        sum += size;
    }
    EXPECT_EQ(sum, 1000u);
    // 1000 tracks in batches of at most 400 need three writes or more: 400 + 400 + 200.
    EXPECT_GE(writes.sizes.size(), 3u);
}

// A track of the player's file database whose file already lies on the destination drive is
// moved into that drive's library instead of copied: no second file, no second row, and the old
// row now refers to the moved one.
TEST_F(PackingTest, ATrackWhoseFileIsOnTheDestinationMovesIntoItsLibrary)
{
    m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
    const std::shared_ptr<Database> files = m_librarian->fixedDatabase(EDatabaseType::FileSystem);
    ASSERT_NE(files, nullptr);
    m_librarian->setCurrentDevice(m_librarian->deviceOfDatabase(*m_source));
    // The file lies on usb2 but outside the library's Music folder, and its row goes into the file
    // database alone, so the destination does not know it yet.
    const QString loose = QString::fromStdString(media("usb2/Loose/m.wav"));
    QDir().mkpath(QFileInfo(loose).absolutePath());
    qm25test::writeSilentWav(loose);
    Track row;
    row.m_path.setValue(loose.toStdString());
    row.m_filename.setValue("m.wav");
    row.m_title.setValue("Moved");
    ASSERT_EQ(row.store(false, *files->connection()), 0);
    const std::shared_ptr<Track> track = files->track(row.id());
    ASSERT_NE(track, nullptr);
    PerformanceData cues;
    cues.m_id.setValue(track->m_id.value());
    cues.m_quickCues.setValue(Blob{4, 2});
    ASSERT_EQ(cues.insert(*files->performanceDataConnection()), 0);

    EXPECT_EQ(run(packJob({track}))->status(), ThreadWeaver::JobInterface::Status_Success);
    // An empty Music folder shows that nothing was copied, and the unchanged path that the file is
    // still used where it lay; the title and the cues have to come over from the file database.
    EXPECT_TRUE(filesBelow(destinationLibrary() + "/Music").isEmpty());
    const auto there = destinationTracks();
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(there.front()->absolutePath(), loose.toStdString());
    EXPECT_EQ(there.front()->m_title.value(), "Moved");
    const auto moved = m_librarian->findPerformanceData(there.front()->id());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->m_quickCues.valueRef(), (Blob{4, 2}));
    EXPECT_EQ(crateTitles(m_destination, {"Set"}), std::vector<std::string>{"Moved"});
    const auto old = files->track(row.id());
    // Either result passes: the old row is gone, or it is still there and marked as external.
    EXPECT_TRUE(!old || old->m_isExternalTrack.value()) << "the old row refers to the moved track";
}

namespace {

void writeBytes(const QString& path, int size, char fill)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, fill));
}

// A missing file and a folder both read as empty, which is why the cases below whose destination
// is not a readable file expect no bytes.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Every result of a track's file copy, with what it leaves on the drive.
TEST(PackingFiles, ACopyReportsWhatItDidAndTouchesNothingItMayNot)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("dst");
    const QString source = dir.filePath("src/Song.mp3");
    writeBytes(source, 1000, 's');
    QDir().mkpath(dir.filePath("src/Folder.mp3"));
    // Same.mp3 has the source's 1000 bytes but a different letter, so it shows whether a file of
    // equal size is left alone.
    writeBytes(dir.filePath("dst/Music/Same.mp3"), 1000, 'o');
    writeBytes(dir.filePath("dst/Music/Older.mp3"), 10, 'o');
    writeBytes(dir.filePath("elsewhere/Older.mp3"), 10, 'o');
    writeBytes(dir.filePath("dst/Music/AFile"), 1, 'f');
    // Taken.mp3 is a folder with something in it, so it cannot be removed like an old file; AFile
    // above is a file standing where a folder would be needed.
    QDir().mkpath(dir.filePath("dst/Music/Taken.mp3/inside"));

    struct Case
    {
        const char* name;
        QString from, to;
        // As the cases show, 0 is a copy made or nothing to do, 1 an older file replaced, 2 a
        // failed copy, 3 a missing source, 4 a folder that could not be made and 5 an old file
        // that could not be removed. So 1 is a success too.
        int expected;
        QByteArray after; // the destination's bytes afterwards
    };
    // Each case has its own destination, so none depends on the one before. A file of another size
    // is replaced below the root only: elsewhere/Older.mp3 has 10 bytes against 1000 and still
    // keeps them.
    const Case cases[] = {
        {"source missing", dir.filePath("src/Gone.mp3"), dir.filePath("dst/Music/Gone.mp3"), 3, {}},
        {"same size there", source, dir.filePath("dst/Music/Same.mp3"), 0, QByteArray(1000, 'o')},
        {"new file", source, dir.filePath("dst/Music/A/B/Song.mp3"), 0, QByteArray(1000, 's')},
        {"older file replaced", source, dir.filePath("dst/Music/Older.mp3"), 1, QByteArray(1000, 's')},
        {"outside the root left", source, dir.filePath("elsewhere/Older.mp3"), 0, QByteArray(10, 'o')},
        {"folder not made", source, dir.filePath("dst/Music/AFile/Song.mp3"), 4, {}},
        {"older file not removed", source, dir.filePath("dst/Music/Taken.mp3"), 5, {}},
        {"source not readable", dir.filePath("src/Folder.mp3"), dir.filePath("dst/Music/Folder.mp3"), 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qm25test::MessageCapture log;
        EXPECT_EQ(AbstractPackingJob::copyTrackFile(c.from, c.to, root), c.expected);
        EXPECT_EQ(bytesOf(c.to), c.after);
        EXPECT_FALSE(QFileInfo::exists(c.to + ".part")) << "no half file stays";
        if (c.expected == 2)
            EXPECT_TRUE(log.contains("Failed copying file"));
    }
}

TEST(PackingFiles, FoldersAreSafeNamesAndCopiesAreMatchedByNameAndSize)
{
    struct Folder
    {
        const char *root, *artist, *album, *expected;
    };
    // The slash in AC/DC has to go, or it would open another folder level. A closing dot or space
    // is replaced as well, a closing slash of the root is not doubled, and the seven characters
    // after "a:b" become seven underscores.
    const Folder folders[] = {
        {"/dst", "AC/DC", "Live.", "/dst/Music/AC_DC/Live_/"},
        {"/dst/", "", "", "/dst/Music/Unknown Artist/Unknown Album/"},
        {"/dst", "Band ", "a:b*?\"<>|\\", "/dst/Music/Band_/a_b_______/"},
    };
    for (const Folder& f : folders)
        EXPECT_EQ(AbstractPackingJob::destinationFolderForTrack(f.artist, f.album, f.root), f.expected);

    QTemporaryDir dir;
    writeBytes(dir.filePath("Song.mp3"), 2000, 's');
    writeBytes(dir.filePath("Empty.mp3"), 0, 's');
    writeBytes(dir.filePath("a/x/Song.mp3"), 1000, 'a');
    writeBytes(dir.filePath("b/Song.mp3"), 2000, 'b');
    writeBytes(dir.filePath("c/MySong.mp3"), 2000, 'c');
    const QString song = dir.filePath("Song.mp3");
    // The first candidate's name fits but it has 1000 bytes against 2000, so the search moves on
    // to b/Song.mp3.
    EXPECT_EQ(AbstractPackingJob::findExistingCopy({dir.filePath("a/x/Song.mp3"), dir.filePath("b/Song.mp3")},
                                                   song),
              dir.filePath("b/Song.mp3"));
    // "MySong.mp3" ends in "Song.mp3" and has the same 2000 bytes, so it matches, and being first
    // in the list it is taken before the exact name.
    EXPECT_EQ(AbstractPackingJob::findExistingCopy({dir.filePath("c/MySong.mp3"), dir.filePath("b/Song.mp3")},
                                                   song),
              dir.filePath("c/MySong.mp3"))
        << "only the end of the text is compared";
    EXPECT_EQ(
        AbstractPackingJob::findExistingCopy({dir.filePath("gone/Empty.mp3")}, dir.filePath("Empty.mp3")),
        dir.filePath("gone/Empty.mp3"))
        << "a vanished candidate has size 0";
    // Here the vanished candidate does not match, as its size of 0 is held against 2000.
    EXPECT_EQ(AbstractPackingJob::findExistingCopy({dir.filePath("gone/Song.mp3")}, song), QString());
    EXPECT_EQ(AbstractPackingJob::findExistingCopy({}, song), QString());

    EXPECT_EQ(AbstractPackingJob::remainingTracksMessage(1), "1 Track remaining");
    EXPECT_EQ(AbstractPackingJob::remainingTracksMessage(0), "0 Tracks remaining");
    EXPECT_EQ(AbstractPackingJob::remainingTracksMessage(25), "25 Tracks remaining");
}

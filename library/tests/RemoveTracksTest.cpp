// The remove-tracks job on temporary drives: references kept alive, copied files deleted
// within their drive, and removal after a stop.
#include "library/tests/JobTestSupport.h"
#include "Librarian/tests/LibrarianTestSupport.h"
#include "core/tests/TestSupport.h"

#include "network/file/veyFileFactory.h"
#include "library/jobs/RemoveTracksJob.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/CopiedTrack.h"
#include "Librarian/tables/Track.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace librarian;
using qm25test::MessageCapture;

namespace {

// Asks the job to stop at its first progress report.
class StoppingProgress : public ThreadWeaver::ProgressInterface
{
public:
    // The reporter keeps only a reference, so the job has to outlive it; the stop test declares
    // the job first for that reason.
    explicit StoppingProgress(Job& job) : m_job(job) {}
    // The request comes from inside the job's own report, so it lands while the job is running.
    // Later reports simply ask again.
    void setProgress(const ThreadWeaver::JobPointer&, float) override { m_job.requestAbort(); }
    void setProgressMessage(const ThreadWeaver::JobPointer&, const QString&) override {}

private:
    Job& m_job;
};

// Sets up three databases. The two drives hold the same type, Library, and the third is of type
// FileSystem. The tests differ in whether a reference and its origin share a type.
class RemoveTracksTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the next lines already use m_librarian.
        LibraryTest::SetUp();
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        // Only the drive part of the path matters here; no file "x" is created.
        m_usb1 = m_librarian->databaseOfType(media("usb1/x"), EDatabaseType::Library);
        m_usb2 = m_librarian->databaseOfType(media("usb2/x"), EDatabaseType::Library);
        m_files = m_librarian->fixedDatabase(EDatabaseType::FileSystem);
        // The tests dereference these pointers unchecked, so a missing database has to end the
        // test here.
        ASSERT_TRUE(m_usb1 && m_usb2 && m_files);
    }
    void TearDown() override
    {
        // The handles are dropped before the base class tears down, so none of them outlives the
        // library it came from.
        m_usb1.reset();
        m_usb2.reset();
        m_files.reset();
        LibraryTest::TearDown();
    }

    // Writes a row with nothing but a path and returns the track as the database loads it again,
    // which gives callers the id the job takes.
    std::shared_ptr<Track> stored(const std::shared_ptr<Database>& database, const std::string& path,
                                  bool copied = false)
    {
        Track track;
        track.m_path.setValue(path);
        EXPECT_EQ(track.store(false, *database->connection()), 0);
        // The extra row marks the track as copied. The job deletes files of tracks marked this
        // way, and the copied-files test relies on it.
        if (copied) {
            CopiedTrack mark;
            mark.m_trackId.setValue(track.m_id.value());
            mark.m_uuidOfSourceDatabase.setValue("source");
            mark.m_idOfTrackInSourceDatabase.setValue(1);
            EXPECT_EQ(mark.insert(*database->connection()), 0);
        }
        return database->track(track.id());
    }
    QString makeFile(const std::string& path)
    {
        const QString name = QString::fromStdString(path);
        // Opening a file for writing does not create its folders, so they are made first. The file
        // stays empty and is closed when it goes out of scope.
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return name;
    }
    // Counts matching rows. The condition is pasted into the SQL text, while the values are bound
    // to its question marks in order.
    long long rows(const std::shared_ptr<Database>& database, const std::string& where,
                   const std::vector<ValueVariant>& values = {})
    {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(
            database->connection()->createStatement("SELECT COUNT(*) FROM Track WHERE " + where, statement),
            0);
        statement->bindValues(values);
        EXPECT_EQ(statement->executeForNextResult(), 0);
        // Starts at -1 so that a failed read cannot pass for a count of zero.
        long long n = -1;
        statement->readInt64(0, n);
        return n;
    }

    std::shared_ptr<Database> m_usb1;
    std::shared_ptr<Database> m_usb2;
    std::shared_ptr<Database> m_files;
};

} // namespace

// The origin on the first drive goes while two references to it remain. The one in the file-system
// database becomes a track in its own right, and the one on the second drive is pointed at it.
TEST_F(RemoveTracksTest, AReferenceInADatabaseOfAnotherTypeIsPromoted)
{
    const auto track = stored(m_usb1, media("usb1/Music/a.mp3"));
    long long inFiles = -1;
    long long onUsb2 = -1;
    ASSERT_EQ(m_librarian->createTrackReference(m_files, *track, inFiles), 0);
    ASSERT_EQ(m_librarian->createTrackReference(m_usb2, *track, onUsb2), 0);

    RemoveTracksJob job(m_librarian, {track->id()});
    job.blockingExecute();

    EXPECT_EQ(rows(m_usb1, "path IS NOT NULL"), 0);
    // The promoted row keeps its id, so whatever refers to it by that id still finds it. It no
    // longer counts as external and names no other database.
    EXPECT_EQ(rows(m_files, "id = ? AND isExternalTrack = 0 AND uuidOfExternalDatabase IS NULL", {inFiles}),
              1);
    // This row keeps its id too, but its origin is now the promoted row: the uuid of m_files and
    // the id inFiles instead of the first drive's.
    EXPECT_EQ(rows(m_usb2, "id = ? AND uuidOfExternalDatabase = ? AND idTrackInExternalDatabase = ?",
                   {onUsb2, m_files->connection()->uuid(), inFiles}),
              1);
}

// Three marked tracks take three ways: a file that exists, one that is already missing and one
// that lies off the drive. All the rows go, but only the first has a file deleted.
TEST_F(RemoveTracksTest, CopiedFilesGoWithTheFoldersTheyLeaveEmpty)
{
    const QString copied = makeFile(media("usb1/Copied/Artist/a.wav"));
    // This file has no row and sits in a sibling folder, so "Copied" is not empty afterwards and
    // must survive the clean-up of "Artist".
    const QString kept = makeFile(media("usb1/Copied/Other/b.wav"));
    const auto first = stored(m_usb1, copied.toStdString(), true);
    // The row is stored without making a file, which leads to the warning checked below.
    const auto gone = stored(m_usb1, media("usb1/Copied/Artist/gone.wav"), true);
    // A crafted row naming a file outside its drive.
    const QString outside = makeFile(m_dir.path().toStdString() + "/outside.wav");
    const auto escaping = stored(m_usb1, outside.toStdString(), true);

    // Capturing has to begin before the job runs, or its warning would be missed.
    MessageCapture messages;
    RemoveTracksJob job(m_librarian, {first->id(), gone->id(), escaping->id()});
    job.blockingExecute();

    EXPECT_FALSE(QFileInfo::exists(copied));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(media("usb1/Copied/Artist"))));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(media("usb1"))));
    EXPECT_TRUE(messages.contains(QStringLiteral("Unable to remove file %1 - File doesn't exist.")
                                      .arg(QString::fromStdString(media("usb1/Copied/Artist/gone.wav")))));
    // A missing or refused file does not keep its row alive.
    EXPECT_EQ(rows(m_usb1, "path IS NOT NULL"), 0);

    // The folder walk stops at the drive root even when everything is empty.
    QDir().mkpath(QString::fromStdString(media("usb2/a/b")));
    // The walk begins at "b" and goes up: "b" and "a" are removed, then it meets the given root
    // and stops there.
    removeEmptyParentDirectories(QString::fromStdString(media("usb2/a/b")),
                                 QString::fromStdString(media("usb2")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(media("usb2/a"))));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(media("usb2"))));
}

// A stop changes the final status but not the result: all three rows are gone although the request
// came during the run.
TEST_F(RemoveTracksTest, AStopStillRemovesEveryId)
{
    std::vector<long long> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(stored(m_usb1, media("usb1/t" + std::to_string(i) + ".mp3"))->id());
    RemoveTracksJob job(m_librarian, ids);
    StoppingProgress stopping(job);
    // The reporter has to be installed before the run, since its first report triggers the stop.
    job.setProgressInterface(&stopping);
    job.blockingExecute();
    EXPECT_EQ(job.status(), ThreadWeaver::JobInterface::Status_Aborted);
    EXPECT_EQ(rows(m_usb1, "path IS NOT NULL"), 0);
}

// Here the reference is removed, not the origin. Both lie in Library databases, and the origin on
// the other drive goes with it.
TEST_F(RemoveTracksTest, RemovingAReferenceTakesItsOriginOfTheSameKind)
{
    const auto origin = stored(m_usb1, media("usb1/o.mp3"));
    long long reference = -1;
    ASSERT_EQ(m_librarian->createTrackReference(m_usb2, *origin, reference), 0);
    // The reference is known by its row id in the second drive's database; the mapping turns that
    // into an id the job accepts.
    RemoveTracksJob job(m_librarian, {m_usb2->addTrackIdMapping(reference)});
    job.blockingExecute();
    EXPECT_EQ(rows(m_usb2, "path IS NOT NULL"), 0);
    EXPECT_EQ(rows(m_usb1, "path IS NOT NULL"), 0);
}

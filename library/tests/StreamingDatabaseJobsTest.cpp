// The streaming database's own jobs: forgetting every downloaded file of a device at start,
// and one file when its deck lets it go.
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"
#include "library/jobs/StreamingAddTrackJob.h"
#include "library/jobs/StreamingResetDatabaseJob.h"
#include "library/jobs/StreamingUnavailableTrackJob.h"

#include <QDir>
#include <QFile>

namespace {

namespace EDatabaseType = librarian::EDatabaseType;

class StreamingDatabaseJobsTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        QDir().mkpath(QString::fromStdString(media("internal")));
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        streaming = m_librarian->fixedDatabase(EDatabaseType::Streaming);
        files = m_librarian->fixedDatabase(EDatabaseType::FileSystem);
        ASSERT_TRUE(streaming && files);
    }

    long long store(const std::shared_ptr<librarian::Database>& database, const std::string& path)
    {
        librarian::Track track;
        track.m_path.setValue(path);
        track.m_metaDataFlag16.setValue(true);
        EXPECT_EQ(track.store(false, *database->connection()), 0);
        return track.m_id.value();
    }
    // What the file holds, read past every cache.
    std::vector<std::string> column(const std::shared_ptr<librarian::Database>& database,
                                    const std::string& sql)
    {
        std::vector<std::string> values;
        std::shared_ptr<librarian::StatementInterface> statement;
        EXPECT_EQ(database->connection()->createStatement(sql, statement), 0);
        std::lock_guard<librarian::StatementInterface> hold(*statement);
        while (statement->executeForNextResult() == 0) {
            std::string value;
            statement->readString(0, value);
            values.push_back(value);
        }
        return values;
    }
    ThreadWeaver::JobInterface::Status run(Job& job)
    {
        job.blockingExecute();
        return job.status();
    }

    std::shared_ptr<librarian::Database> streaming, files;
};

TEST_F(StreamingDatabaseJobsTest, AResetForgetsEveryStreamedFileOfTheDeviceAndOnlyThere)
{
    store(streaming, "/cache/a.flac");
    store(streaming, "/cache/b.flac");
    store(files, media("internal/Music/local.mp3"));

    StreamingResetDatabaseJob reset(m_librarian, media("internal"));
    EXPECT_EQ(run(reset), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(column(streaming, "SELECT CAST(COUNT(*) AS TEXT) FROM Track WHERE path IS NULL"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(column(streaming, "SELECT text FROM MetaData WHERE type = 16"),
              (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(column(files, "SELECT path FROM Track").size(), 1u);
    EXPECT_NE(column(files, "SELECT path FROM Track").front(), "");
    EXPECT_EQ(column(files, "SELECT text FROM MetaData WHERE type = 16"), (std::vector<std::string>{"1"}));
}

TEST_F(StreamingDatabaseJobsTest, AResetWithNothingToResetFailsAndWritesNothing)
{
    // No tracks, no device, a shared player's drive, a drive that is gone.
    StreamingResetDatabaseJob empty(m_librarian, media("internal"));
    EXPECT_EQ(run(empty), ThreadWeaver::JobInterface::Status_Failed);
    StreamingResetDatabaseJob unknown(m_librarian, media("usb9"));
    EXPECT_EQ(run(unknown), ThreadWeaver::JobInterface::Status_Failed);

    m_librarian->addDevice("net://10.0.0.2/usb1", 2);
    StreamingResetDatabaseJob network(m_librarian, "net://10.0.0.2/usb1");
    EXPECT_EQ(run(network), ThreadWeaver::JobInterface::Status_Failed);

    store(streaming, "/cache/a.flac");
    QDir(QString::fromStdString(media("internal"))).removeRecursively();
    StreamingResetDatabaseJob vanished(m_librarian, media("internal"));
    EXPECT_EQ(run(vanished), ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_EQ(column(streaming, "SELECT path FROM Track"), std::vector<std::string>{"/cache/a.flac"});

    StreamingResetDatabaseJob orphan(std::shared_ptr<librarian::Librarian>(), media("internal"));
    EXPECT_EQ(run(orphan), ThreadWeaver::JobInterface::Status_Failed);
}

TEST_F(StreamingDatabaseJobsTest, ADiscardedDownloadMarksItsTrackUnavailableAndNothingElse)
{
    store(streaming, "/cache/kept.flac");
    store(streaming, "/cache/gone.flac");
    store(files, "/cache/gone.flac");

    StreamingUnavailableTrackJob job(m_librarian, "/cache/gone.flac");
    EXPECT_EQ(run(job), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(column(streaming, "SELECT IFNULL(path, 'none') FROM Track ORDER BY id"),
              (std::vector<std::string>{"/cache/kept.flac", "none"}));
    EXPECT_EQ(column(streaming, "SELECT text FROM MetaData WHERE type = 16 ORDER BY id"),
              (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(column(files, "SELECT path FROM Track"), std::vector<std::string>{"/cache/gone.flac"});

    // A second discarded file: the paths the tracks no longer have never clash.
    StreamingUnavailableTrackJob second(m_librarian, "/cache/kept.flac");
    EXPECT_EQ(run(second), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(column(streaming, "SELECT text FROM MetaData WHERE type = 16 ORDER BY id"),
              (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(column(streaming, "SELECT CAST(COUNT(*) AS TEXT) FROM Track WHERE path IS NULL"),
              std::vector<std::string>{"2"});

    // Again, for a file no track holds any more, and without a library: still a success.
    StreamingUnavailableTrackJob again(m_librarian, "/cache/gone.flac");
    EXPECT_EQ(run(again), ThreadWeaver::JobInterface::Status_Success);
    StreamingUnavailableTrackJob orphan(std::shared_ptr<librarian::Librarian>(), "/cache/kept.flac");
    EXPECT_EQ(run(orphan), ThreadWeaver::JobInterface::Status_Success);
}

// A finished download gets its row from the service's record; a second download of the same
// track brings the old row back with the new file, and a row still holding its file is left.
TEST_F(StreamingDatabaseJobsTest, ADownloadedTrackIsAddedOnceAndItsRowReused)
{
    EXPECT_EQ(StreamingAddTrackJob::joinStrings({}), "");
    EXPECT_EQ(StreamingAddTrackJob::joinStrings({"A"}), "A");
    EXPECT_EQ(StreamingAddTrackJob::joinStrings({"A", "B"}), "A & B");
    EXPECT_EQ(StreamingAddTrackJob::joinStrings({"A", "B", "C"}), "A, B & C");

    const QString file = QString::fromStdString(media("internal")) + "/five.flac";
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    bytes.write(QByteArray(1234, 'x'));
    bytes.close();
    Streaming::Track record;
    record.title = "Five";
    record.fileType = "flac";
    record.duration = 215499;
    record.streamable = true;
    record.releaseYear = 1999;
    record.album.title = "Album";
    record.album.releaseDate = "2019-04-01";
    record.artists.resize(2);
    record.artists[0].name = "One";
    record.artists[1].name = "Two";
    const QString uri = "streaming://TIDAL/Track/5";
    QStringList loads;
    const auto add = [&](const QString& path) {
        StreamingAddTrackJob job(m_librarian, record, path, uri, 2, true, true, "TIDAL", "TIDAL");
        QObject::connect(&job, &StreamingAddTrackJob::trackAddedLoadToDeck,
                         [&](const QString& loaded, int deck, bool play) {
                             loads << QStringLiteral("%1 %2 %3").arg(loaded).arg(deck).arg(play);
                         });
        job.blockingExecute();
    };
    add(file);
    EXPECT_EQ(loads, QStringList{file + " 2 1"});
    std::shared_ptr<librarian::Track> row = m_librarian->trackByUriInStreamingDatabase(uri.toStdString());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->m_path.value(), file.toStdString());
    EXPECT_EQ(row->m_artist.value(), "One & Two");
    EXPECT_EQ(row->m_filename.value(), "Five.flac");
    EXPECT_EQ(row->m_year.value(), 2019) << "the release date's year wins";
    EXPECT_EQ(row->m_length.value(), 215);
    EXPECT_EQ(row->m_fileBytes.value(), 1234);
    EXPECT_EQ(row->m_metaDataText17.value(), "TIDAL");
    const long long id = row->id();

    // Still available: not written again, the deck gets the file it was given.
    add(file);
    EXPECT_EQ(loads.last(), file + " 2 1");
    // The file went away; a new download of the track takes the old row.
    StreamingUnavailableTrackJob gone(m_librarian, file);
    gone.blockingExecute();
    const QString again = QString::fromStdString(media("internal")) + "/five-again.flac";
    QFile::copy(file, again);
    add(again);
    row = m_librarian->trackByUriInStreamingDatabase(uri.toStdString());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id(), id);
    EXPECT_EQ(row->m_path.value(), again.toStdString());
    EXPECT_TRUE(row->m_metaDataFlag16.value());
    EXPECT_EQ(loads.last(), again + " 2 1");
    EXPECT_EQ(column(streaming, "SELECT CAST(COUNT(*) AS TEXT) FROM Track"), std::vector<std::string>{"1"});
}

} // namespace

// Exporting a list's tracks to a file: the bytes of each format, the progress told, and the
// ends that leave no file (a stop, a folder that cannot be written, a write that fails).
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"
#include "library/jobs/ListExportJob.h"
#include "library/jobs/ProgressInterface.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <sys/resource.h>

using namespace librarian;

namespace {

// Keeps progress values and messages in one list, so a test can check their order against each
// other. With stopAt set it also plays a user who stops the job while it runs.
class RecordedProgress : public ThreadWeaver::ProgressInterface
{
public:
    void setProgress(const ThreadWeaver::JobPointer&, float progress) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Tests build the expected text with the same conversion from float to double, so rounding
        // cannot make the two differ.
        reports << QStringLiteral("progress %1").arg(double(progress));
    }
    void setProgressMessage(const ThreadWeaver::JobPointer&, const QString& message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        reports << message;
        // Reacts to the count of remaining tracks and not to the opening message, so the stop
        // arrives once the job has begun on the list.
        if (stopAt && message.endsWith(QLatin1String("remaining")))
            stopAt->requestAbort();
    }

    std::mutex mutex;
    QStringList reports;
    // Not owned, and null means no stop. The job must still exist while it reports.
    ListExportJob* stopAt = nullptr;
};

// Holds just the values that differ between tracks; store() gives the other columns the same
// content for each.
struct TrackValues
{
    std::string title;
    std::string artist;
    int length;
    int bpm;
};

class ListExportJobTest : public testsupport::LibraryTest
{
protected:
    // The base goes first, because the library and the media folder used here come from it. The
    // assertion leaves before a scope is made on a null database.
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_database = m_librarian->databaseOfType(media("usb1/x"), EDatabaseType::Library);
        ASSERT_NE(m_database, nullptr);
        m_scope = std::make_unique<Database::ThreadConnectionScope>(m_database);
    }
    // Undoes SetUp in reverse: the scope refers to the database, and the database belongs to the
    // library that the base takes down.
    void TearDown() override
    {
        m_scope.reset();
        m_database.reset();
        LibraryTest::TearDown();
    }

    // The stored track's library-wide id; its path is the title's file.
    long long store(const TrackValues& values, const std::string& file)
    {
        Track track;
        track.m_path.setValue(file);
        track.m_title.setValue(values.title);
        track.m_artist.setValue(values.artist);
        track.m_album.setValue("Album");
        track.m_genre.setValue("House");
        // Left empty on purpose in each track, so the expected bytes also show how a format writes
        // an empty value.
        track.m_label.setValue("");
        track.m_composer.setValue("C");
        track.m_remixer.setValue("R");
        track.m_length.setValue(values.length);
        track.m_bpm.setValue(values.bpm);
        track.m_year.setValue(1999);
        EXPECT_EQ(track.store(false, *m_database->connection()), 0);
        // Paths are kept in the order of storing, not by position in a list. An id that was never
        // stored has no path here, so the track at position 5 of the format test is p[3].
        m_paths.push_back(QString::fromStdString(track.absolutePath()));
        return track.id();
    }
    // An id without a stored track is accepted too and keeps its position, and a repeated id takes
    // one position for each time it is given.
    std::shared_ptr<TrackCollection> collectionOf(const std::vector<long long>& ids)
    {
        auto collection = TrackCollection::create(m_librarian, 16, false);
        EXPECT_EQ(collection->insertRows(ids, true), 0);
        return collection;
    }
    QString path(const QString& name) const { return QString::fromStdString(root()) + "/tmp/" + name; }
    // The marker text matches no expected content, so a missing file is told apart from an empty
    // one.
    static QByteArray contents(const QString& file)
    {
        QFile read(file);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray("<no file>");
    }
    // Runs the job to its end in the calling thread, so the status is final and the file can be
    // read at once.
    static ThreadWeaver::JobInterface::Status exported(ListExportJob& job)
    {
        job.blockingExecute();
        return job.status();
    }

    std::shared_ptr<Database> m_database;
    std::unique_ptr<Database::ThreadConnectionScope> m_scope;
    QStringList m_paths;
};

} // namespace

// Five positions, the third of which names no track any more: the CSV numbers the rows by
// position, M3U and JSON hold the four tracks; a line feed and a quote in a title each take
// the form of their format.
TEST_F(ListExportJobTest, EachFormatWritesItsOwnBytes)
{
    std::vector<long long> ids;
    ids.push_back(store({"One", "A", 61, 120}, "one.mp3"));
    ids.push_back(store({"Line\nfeed", "B", 62, 121}, "two.mp3"));
    // No track was stored under this id, so position 3 exists in the collection but yields no row.
    ids.push_back(987654321);
    ids.push_back(store({"Say \"hi\"", "C", 63, 122}, "three.mp3"));
    ids.push_back(store({"Ünïcode", "", 64, 123}, "four.mp3"));
    const std::shared_ptr<TrackCollection> collection = collectionOf(ids);
    const QStringList& p = m_paths;

    // The row numbers go 1, 2, 4, 5 because the missing track still uses up its number. A line
    // feed becomes a space, which keeps each track on one line. The four paths are filled in by a
    // single arg call, so a percent sign in one path is not taken for a marker.
    const QByteArray csv =
        QString("#,Title,Artist,Album,Length,BPM,Genre,Label,Composer,Remixer,Year,File name\n"
                "1,\"One\",\"A\",\"Album\",61,120,\"House\",\"\",\"C\",\"R\",1999,\"%1\"\n"
                "2,\"Line feed\",\"B\",\"Album\",62,121,\"House\",\"\",\"C\",\"R\",1999,\"%2\"\n"
                "4,\"Say \"hi\"\",\"C\",\"Album\",63,122,\"House\",\"\",\"C\",\"R\",1999,\"%3\"\n"
                "5,\"Ünïcode\",\"\",\"Album\",64,123,\"House\",\"\",\"C\",\"R\",1999,\"%4\"\n")
            .arg(p[0], p[1], p[2], p[3])
            .toUtf8();
    // Entries are not numbered, so the missing track leaves no trace. An empty artist still leaves
    // the separator behind the title.
    const QByteArray m3u = QString("#EXTM3U\n"
                                   "#EXTINF:61,One - A\n%1\n"
                                   "#EXTINF:62,Line\nfeed - B\n%2\n"
                                   "#EXTINF:63,Say \"hi\" - C\n%3\n"
                                   "#EXTINF:64,Ünïcode - \n%4\n")
                               .arg(p[0], p[1], p[2], p[3])
                               .toUtf8();
    QString json = "[\n";
    // The doubled backslashes put the escapes themselves in the file: a backslash and an n for the
    // line feed, a backslash before each quote.
    const char* titles[] = {"One", "Line\\nfeed", "Say \\\"hi\\\"", "Ünïcode"};
    const char* artists[] = {"A", "B", "C", ""};
    for (int i = 0; i < 4; ++i) {
        // Chained arg calls fill the lowest marker left, so their order must follow %1 to %6. For
        // i = 2 that gives artist C, bpm 122, p[2], length 63 and the quoted title. The last
        // object gets no comma.
        json += QString("    {\n"
                        "        \"album\": \"Album\",\n"
                        "        \"artist\": \"%1\",\n"
                        "        \"bpm\": %2,\n"
                        "        \"composer\": \"C\",\n"
                        "        \"filename\": \"%3\",\n"
                        "        \"genre\": \"House\",\n"
                        "        \"label\": \"\",\n"
                        "        \"length\": %4,\n"
                        "        \"remixer\": \"R\",\n"
                        "        \"title\": \"%5\",\n"
                        "        \"year\": 1999\n"
                        "    }%6\n")
                    .arg(QString::fromUtf8(artists[i]))
                    .arg(120 + i)
                    .arg(p[i])
                    .arg(61 + i)
                    .arg(QString::fromUtf8(titles[i]))
                    .arg(i < 3 ? "," : "");
    }
    json += "]\n";

    struct Case
    {
        const char* file;
        QByteArray bytes;
    };
    // The ending picks the format and is matched by case: set.M3U is not taken as M3U and, like
    // the unknown .txt, falls back to CSV. Each file gets a new job over the same collection, so
    // an export must leave the collection as it was.
    for (const Case& c : {Case{"set.csv", csv}, Case{"set.m3u", m3u}, Case{"set.m3u8", m3u},
                          Case{"set.json", json.toUtf8()}, Case{"set.M3U", csv}, Case{"set.txt", csv}}) {
        ListExportJob job(path(c.file), collection);
        EXPECT_EQ(exported(job), ThreadWeaver::JobInterface::Status_Success) << c.file;
        EXPECT_EQ(contents(path(c.file)), c.bytes) << c.file;
    }
}

TEST_F(ListExportJobTest, AnEmptyListGivesTheHeadAlone)
{
    // No tracks is still a success: CSV and M3U keep their first line, and JSON is an empty array
    // that stays valid.
    const std::shared_ptr<TrackCollection> empty = collectionOf({});
    struct Case
    {
        const char* file;
        const char* bytes;
    };
    for (const Case& c :
         {Case{"e.csv", "#,Title,Artist,Album,Length,BPM,Genre,Label,Composer,Remixer,Year,File name\n"},
          Case{"e.m3u8", "#EXTM3U\n"}, Case{"e.json", "[\n]\n"}}) {
        ListExportJob job(path(c.file), empty);
        EXPECT_EQ(exported(job), ThreadWeaver::JobInterface::Status_Success) << c.file;
        EXPECT_EQ(contents(path(c.file)), QByteArray(c.bytes)) << c.file;
    }
}

// Every 256 tracks the job says how many remain.
TEST_F(ListExportJobTest, ProgressIsToldEvery256Tracks)
{
    const long long id = store({"Loop", "A", 1, 1}, "loop.mp3");
    // One stored track repeated 300 times is enough, since progress goes by position.
    const std::shared_ptr<TrackCollection> collection = collectionOf(std::vector<long long>(300, id));
    // Declared before the job, which holds a plain pointer to it, so it is destroyed after the
    // job.
    RecordedProgress progress;
    ListExportJob job(path("long.m3u8"), collection);
    job.setProgressInterface(&progress);
    EXPECT_EQ(exported(job), ThreadWeaver::JobInterface::Status_Success);
    // Position 0 tells 300 remaining and 0 / 300, position 256 tells 300 - 256 = 44 and 256 / 300.
    // The next step, 512, lies past the end, so only the closing 1 follows.
    EXPECT_EQ(progress.reports,
              (QStringList{"progress 0", "Exporting ...", "300 remaining", "progress 0", "44 remaining",
                           QStringLiteral("progress %1").arg(double(256.0f / 300.0f)), "progress 1"}));
    EXPECT_EQ(contents(path("long.m3u8")).count("#EXTINF:1,Loop - A\n"), 300);
}

// A file is only left when it holds the whole list.
TEST_F(ListExportJobTest, AStopAFolderThatCannotBeWrittenAndAFailedWriteLeaveNoFile)
{
    const long long id = store({"Loop", "A", 1, 1}, "loop.mp3");
    const std::shared_ptr<TrackCollection> collection = collectionOf({id, id});

    RecordedProgress stopping;
    ListExportJob stopped(path("stopped.csv"), collection);
    // Set after both objects exist, because each refers to the other. With two tracks the stop is
    // asked for at the first count, at position 0.
    stopping.stopAt = &stopped;
    stopped.setProgressInterface(&stopping);
    EXPECT_EQ(exported(stopped), ThreadWeaver::JobInterface::Status_Aborted);
    EXPECT_FALSE(QFile::exists(path("stopped.csv")));

    // The job does not create missing folders; it fails when the file cannot be opened there.
    ListExportJob nowhere(path("no/such/folder/set.csv"), collection);
    EXPECT_EQ(exported(nowhere), ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_FALSE(QFile::exists(path("no/such/folder/set.csv")));

    // A drive that fills up: the file may not grow past a few bytes.
    struct rlimit held
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &held), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write return an error that the job can handle, so this must come before the limit is
    // lowered.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = held;
    // Only the soft limit changes, since a process without privileges could not raise a lowered
    // hard limit again. The CSV head line alone is longer than 16 bytes, so the export cannot fit.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ListExportJob full(path("full.csv"), collection);
    // Kept for later: the limit holds for the whole process, so it is lifted before any check that
    // might write output. The signal is restored after the limit, when no write can run into it
    // any more.
    const ThreadWeaver::JobInterface::Status status = exported(full);
    setrlimit(RLIMIT_FSIZE, &held);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_EQ(status, ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_FALSE(QFile::exists(path("full.csv")));
}

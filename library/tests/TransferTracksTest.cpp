// Tracks taken into a list of the main database: those of another database move into the
// drive's library first, in order, until a stop.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "library/tests/JobTestSupport.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"
#include "library/jobs/TransferTracksToMainDatabaseJob.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Takes the tracks and writes down which arrived where; asks to stop after stopAfter.
class TransferProbe : public TransferTracksToMainDatabaseJob
{
public:
    using TransferTracksToMainDatabaseJob::TransferTracksToMainDatabaseJob;
    // The whole job is one processTracks call, so what the test sees comes from that loop and from
    // the processTrack override below.
    void work(const ThreadWeaver::JobPointer& self) override { processTracks(self); }
    void processTrack(const ThreadWeaver::JobPointer& self, const std::shared_ptr<librarian::Track>& source,
                      const std::shared_ptr<librarian::Track>& mainTrack) override
    {
        // The inherited step runs first, so a track is noted as arrived only once that step has
        // returned, together with the main track passed to it.
        TransferTracksToMainDatabaseJob::processTrack(self, source, mainTrack);
        arrived.push_back({source->id(), mainTrack});
        // With stopAfter at -1 the size never matches and the run goes to the end. With 3, the
        // stop is asked for inside the third call, after its track is noted, so arrived should end
        // at exactly three.
        if (int(arrived.size()) == stopAfter)
            requestAbort();
    }
    int stopAfter = -1;
    std::vector<std::pair<long long, std::shared_ptr<librarian::Track>>> arrived;
};

class TransferTracksTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        QDir().mkpath(QString::fromStdString(media("usb1/Music")));
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        m_files = m_librarian->fixedDatabase(librarian::EDatabaseType::FileSystem);
        // A fatal failure here keeps the test body from running, so storeTen can dereference
        // m_files without a check.
        ASSERT_TRUE(m_files);
    }
    // Ten tracks of the file-system database, "<prefix>0" to "<prefix>9".
    std::vector<long long> storeTen(const std::string& prefix)
    {
        std::vector<long long> ids;
        for (int i = 0; i < 10; ++i) {
            librarian::Track track;
            track.m_path.setValue(media("usb1/Music/" + prefix + std::to_string(i) + ".mp3"));
            track.m_title.setValue(prefix + std::to_string(i));
            // A non-void function can't use ASSERT_EQ, so a failed store is reported but the loop
            // goes on and its id is still added. The ids keep the storing order, which the test
            // later expects as the arrival order.
            EXPECT_EQ(track.store(false, *m_files->connection()), 0);
            ids.push_back(track.id());
        }
        return ids;
    }
    bool inMainDatabase(long long id)
    {
        const std::shared_ptr<librarian::Track> track = m_librarian->track(id);
        // An id that yields no track counts as not in the main database.
        return track && track->isExternalOrInMainDatabase();
    }

    std::shared_ptr<librarian::Database> m_files;
};

} // namespace

TEST_F(TransferTracksTest, TracksOfAnotherDatabaseMoveIntoTheDrivesLibraryInOrderUntilAStop)
{
    for (const int stopAfter : {-1, 3}) {
        SCOPED_TRACE(stopAfter);
        // Both runs share one fixture and its databases. Separate prefixes give the second run
        // paths and titles that the first has not already used.
        const std::string prefix = stopAfter < 0 ? "A" : "B";
        const std::vector<long long> ids = storeTen(prefix);
        TransferProbe job(m_librarian, ids, nullptr);
        jobtest::ProgressRecorder progress;
        job.setProgressInterface(&progress);
        job.stopAfter = stopAfter;
        // Runs the job in the calling thread and returns when it is done, so the recorder and
        // stopAfter must be set before it, and arrived can be read right after it.
        job.blockingExecute();
        const int expected = stopAfter < 0 ? 10 : 3;
        // Fatal on a mismatch, because the loop below indexes arrived up to expected.
        ASSERT_EQ(int(job.arrived.size()), expected);
        for (int i = 0; i < expected; ++i) {
            EXPECT_EQ(job.arrived[std::size_t(i)].first, ids[std::size_t(i)]) << "out of order";
            ASSERT_TRUE(job.arrived[std::size_t(i)].second);
            EXPECT_TRUE(job.arrived[std::size_t(i)].second->isExternalOrInMainDatabase());
            EXPECT_EQ(job.arrived[std::size_t(i)].second->m_title.value(), prefix + std::to_string(i));
        }
        ASSERT_FALSE(progress.messages().isEmpty());
        EXPECT_EQ(progress.messages().first(), QStringLiteral("9 remaining"));
        // The count leaves out the track being handled: the first of ten gives 9, a full run ends
        // at 0, and a stop at the third track ends at 7.
        EXPECT_EQ(progress.messages().last(), QStringLiteral("%1 remaining").arg(10 - expected));
        if (stopAfter > 0) {
            EXPECT_EQ(job.status(), ThreadWeaver::JobInterface::Status_Aborted);
            // Indexes 0 to 2 arrived before the stop, so 3 to 9 must still be outside the main
            // database.
            for (std::size_t i = 3; i < ids.size(); ++i)
                EXPECT_FALSE(inMainDatabase(ids[i])) << "track " << i << " moved after the stop";
        }
    }
}

// The legacy-controller check over a drive: the open verdicts are decided from the files, the
// decided ones are not opened again.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "library/tests/JobTestSupport.h"
#include "library/tests/SilentWav.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"
#include "library/jobs/CxCompatibilityJob.h"

#include <QDir>
#include <QFile>

using namespace librarian;

namespace {

// Checks the job that decides whether tracks play on the legacy controller. The tests store tracks
// with a preset verdict in m_metaDataInteger12, put silent WAV files where the paths point,
// execute the job on their own thread and read the verdicts back from the database. In these cases
// 2 is an open verdict, 1 means playable and 0 not playable. The job is started once for a device
// and then for a kind of source database.
class CxCompatibilityJobTest : public testsupport::LibraryTest
{
};

TEST_F(CxCompatibilityJobTest, OpenVerdictsAreDecidedFromTheFilesAndDecidedOnesAreNotOpened)
{
    QDir().mkpath(QString::fromStdString(media("usb1/Music")));
    const auto database = m_librarian->getOrCreateDatabaseForDatabaseRootPath(media("usb1"));
    ASSERT_NE(database, nullptr);
    struct Case
    {
        const char* file;
        // A rate of 0 means that no file is written, which gives a track whose file is missing.
        int rate;
        int before;
        int after;
    };
    // A 44.1 kHz WAV plays, a 48 kHz one does not; a decided track keeps its verdict even
    // where its file would say otherwise, and a track without its file stays open.
    const std::vector<Case> cases{{"good.wav", 44100, 2, 1},
                                  {"fast.wav", 48000, 2, 0},
                                  {"decided.wav", 48000, 1, 1},
                                  {"gone.wav", 0, 2, 2}};
    std::vector<long long> ids;
    for (const Case& c : cases) {
        const QString path = QString::fromStdString(media("usb1/Music/")) + c.file;
        if (c.rate > 0)
            qm25test::writeSilentWav(path, quint32(c.rate));
        Track track;
        track.m_path.setValue(path.toStdString());
        track.m_filename.setValue(c.file);
        track.m_metaDataInteger12.setValue(c.before);
        ASSERT_EQ(track.store(false, *database->connection()), 0);
        // The ids are kept in the order of the cases, so the same position finds a track and its
        // expected verdict later.
        ids.push_back(track.id());
    }
    jobtest::ProgressRecorder progress;
    ThreadWeaver::JobPointer job(
        new CxCompatibilityJob(m_librarian, m_librarian->deviceOfDatabase(*database)));
    // The shared pointer hands out the general job interface, so a cast is needed to reach the
    // progress setter. The recorder has to be set before the job runs, or it would hear nothing.
    dynamic_cast<Job*>(job.data())->setProgressInterface(&progress);
    job->execute(job, nullptr);

    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The tracks are fetched again by id, so the check sees what the job left in the database.
        const auto track = database->track(ids[i]);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->m_metaDataInteger12.value(), cases[i].after) << cases[i].file;
    }
    // Three of the four tracks report: good.wav, fast.wav and gone.wav, the last one although its
    // verdict stays open.
    EXPECT_EQ(progress.messages().size(), 3)
        << "the decided track reports nothing: " << progress.messages().join(", ").toStdString();
    ASSERT_FALSE(progress.reports().empty());
    // Progress must end at 1 even though one track was skipped and one had no file.
    EXPECT_FLOAT_EQ(progress.reports().back().progress, 1.0f);
}

// Started for one imported program's library, the check decides the open verdicts of that
// program's tracks only; a kind the library does not keep examines nothing.
TEST_F(CxCompatibilityJobTest, TheCheckOfASourceKindDecidesOnlyThatKindsTracks)
{
    m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
    const auto iTunes = m_librarian->fixedDatabase(EDatabaseType::ITunes);
    const auto files = m_librarian->fixedDatabase(EDatabaseType::FileSystem);
    ASSERT_NE(iTunes, nullptr);
    ASSERT_NE(files, nullptr);
    QDir().mkpath(QString::fromStdString(media("usb1/Music")));
    // Stores an open track with a real file in the given database. Both tracks get the same kind
    // of file, so a verdict left at 2 means that the track was not examined, not that its file was
    // unsuitable.
    const auto stored = [this](const std::shared_ptr<Database>& database, const char* name) {
        const QString path = QString::fromStdString(media("usb1/Music/")) + name;
        qm25test::writeSilentWav(path);
        Track track;
        track.m_path.setValue(path.toStdString());
        track.m_filename.setValue(name);
        track.m_metaDataInteger12.setValue(2);
        EXPECT_EQ(track.store(false, *database->connection()), 0);
        return track.id();
    };
    // The two files share a folder and differ only in the database that holds their track, so the
    // job's choice cannot come from the path.
    const long long imported = stored(iTunes, "imported.wav");
    const long long other = stored(files, "other.wav");
    // Reads both tracks anew on each call, the imported one first.
    const auto verdicts = [&] {
        return std::pair<int, int>{iTunes->track(imported)->m_metaDataInteger12.value(),
                                   files->track(other)->m_metaDataInteger12.value()};
    };
    // None of these numbers selects either database: the job still succeeds, and both verdicts
    // stay open for the last run.
    for (const int unknown : {0, 128, 12}) {
        ThreadWeaver::JobPointer job(new CxCompatibilityJob(m_librarian, unknown));
        job->execute(job, nullptr);
        EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success) << unknown;
        EXPECT_EQ(verdicts(), (std::pair<int, int>{2, 2})) << unknown;
    }
    ThreadWeaver::JobPointer job(new CxCompatibilityJob(m_librarian, int(EDatabaseType::ITunes)));
    job->execute(job, nullptr);
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
    // Only the iTunes track goes from 2 to 1.
    EXPECT_EQ(verdicts(), (std::pair<int, int>{1, 2}));
}

} // namespace

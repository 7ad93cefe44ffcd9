/*
 * Checks the analysis queue, the two jobs that look for unanalysed tracks and the controller that
 * publishes the queue's state as properties. A fixture builds a small library in a temporary
 * directory and registers a recording track data for each library track it adds; the queue gets
 * that same object from the factory, so a test reads what was asked of it and plays the analyser
 * by emitting its detection signals. File checks run on the global thread pool, so a start is
 * waited for with settle, which handles events between looks. The controller tests add a property
 * map and mostly drive the controller through properties or queue signals emitted by hand.
 */
#include "library/analysis/AnalysisQueue.h"
#include "library/analysis/AnalysisController.h"
#include "library/analysis/GetUnanalyzedFilesOfDeviceJob.h"
#include "engine/deck/track/ITrackData.h"
#include "network/file/veyFileFactory.h"
#include "library/jobs/AnalyzeUnanalyzedFilesJob.h"
#include "library/jobs/JobController.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"

#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "engine/root/TesselEngine.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "translators/Int64ArrayTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/MappingTranslators.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <ThreadWeaver/Queue>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace {

using librarian::Track;
using qm25test::waitUntil;

// A track data that records what the queue asks of it.
class RecordingTrackData : public ITrackData
{
public:
    RecordingTrackData(QString path, qint64 id) : m_path(std::move(path)), m_id(id) {}

    QString path() const override { return m_path; }
    QString uri() const override { return {}; }
    QString source() const override { return {}; }
    vey::refptr<BeatGrid> beatGrid() const override { return nullptr; }
    void setBeatGrid(const vey::refptr<BeatGrid>&, bool) override {}
    QString artist() const override { return {}; }
    QString title() const override { return {}; }
    QString genre() const override { return {}; }
    QString lightingShowId() const override { return {}; }
    double metadataBpm() const override { return -1.0; }
    bool hasAlbumArt() const override { return false; }
    qint64 albumArtId() const override { return 0; }
    QByteArray albumArt() const override { return {}; }
    int keyIndex() const override { return -1; }
    void setKeyIndex(int) override {}
    QString keyText() const override { return {}; }
    int importedKeyIndex() const override { return -1; }
    double importedBpm() const override { return -1.0; }
    KeyInfo keyInfo(double) override { return {}; }
    int rating() const override { return 0; }
    void setRating(int) override {}
    qint64 fileSize() const override { return 0; }
    // Constant, so when a test sees an analysed track skipped, the answer came from the library's
    // rows and not from here.
    bool isAnalyzed() const override { return false; }
    bool isAnalyzing() const override { return analysing; }
    // The request is recorded before the answer is given, so a refused start shows up in requests
    // too. With accepts false the track stays idle and the caller gets false, which the queue
    // counts as a finished track (c.flac in StopsAndRefusals). No detection signal comes from
    // here; the tests emit them by hand.
    bool startAnalysis(const AnalysisRequest& request) override
    {
        {
            // The lock covers requests alone and ends with the inner block. A test polls that
            // vector while the queue may be adding to it.
            std::lock_guard<std::mutex> lock(requestsMutex);
            requests.push_back(request);
        }
        analysing = accepts;
        return accepts;
    }
    void setLoadedOnDeck(bool loaded) override { loadedOnDeck = loaded; }
    bool isLoadedOnDeck() const override { return loadedOnDeck; }
    void setLastPlayed(qint64) override {}
    void storePendingChanges() override {}
    qint64 universalId() const override { return m_id; }
    int key() const override { return trackKey; }
    // Counts the call and clears the flag but emits no signal. A track stopped this way therefore
    // reports no end unless the test emits detectionStopped itself, and
    // ATrackTheQueueDropsIsNoLongerInAnalysis depends on that.
    void stopAnalysis() override
    {
        ++stops;
        analysing = false;
    }
    void resetAnalysis() override { ++resets; }

    // Made on the queue's thread, read on the test's.
    std::vector<AnalysisRequest> requestsMade() const
    {
        std::lock_guard<std::mutex> lock(requestsMutex);
        // The copy is made while the lock is held, so the caller can index it while startAnalysis
        // adds more.
        return requests;
    }
    // Mutable because requestsMade is const and still has to lock it.
    mutable std::mutex requestsMutex;
    std::vector<AnalysisRequest> requests;
    // Has to be set before the track is added to the queue, since the start may follow soon after.
    bool accepts = true;
    bool analysing = false;
    bool loadedOnDeck = false;
    // With -1 the queue asks for key detection; with a key such as 5 it leaves the detection out.
    int trackKey = -1;
    int stops = 0;
    int resets = 0;

private:
    QString m_path;
    qint64 m_id;
};

// Gives the queue and the controller the very objects the test holds, looked up by full path. A
// path without an entry yields null; no track data is made on demand.
class RecordingFactory : public ITrackDataFactory, public vey::refcounted
{
public:
    vey::refptr<ITrackData> createTrackData(const QString& path) override
    {
        auto found = tracks.find(path);
        // The map keeps its own reference, so the test can go on reading a track data after the
        // queue has let go of it.
        return found == tracks.end() ? nullptr : vey::refptr<ITrackData>(found->second.get());
    }
    std::map<QString, vey::refptr<RecordingTrackData>> tracks;
};

class AnalysisQueueTest : public ::testing::Test
{
protected:
    // Points QM25_SYSROOT at a fresh directory with a media/usb1/Music folder before the Librarian
    // is made, so library paths lie on a pretend drive. A failed ASSERT here makes GoogleTest skip
    // the test body but still run TearDown, which therefore has to cope with members that are
    // still null.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("QM25_SYSROOT", m_dir.path().toLocal8Bit());
        QDir(m_dir.path()).mkpath("media/usb1/Music");
        m_librarian = std::make_shared<librarian::Librarian>(
            [](librarian::LoggingObject::Level, const std::string&, const std::string&) {},
            std::make_shared<veyFileFactory>(false), 42);
        // No file x exists; the path just says which drive's library database is wanted.
        m_database =
            m_librarian->databaseForPathAndType(music("x").toStdString(), librarian::EDatabaseType::Library);
        ASSERT_NE(m_database, nullptr);
        m_factory = vey::makeRefcounted<RecordingFactory>();
    }
    // Takes things down from user to used. The queue goes first so that no new work starts, then
    // the pool is drained, and the database and librarian go last because pool work may still be
    // using them.
    void TearDown() override
    {
        m_queue.reset();
        // Work handed to the pools reports back to nobody.
        QThreadPool::globalInstance()->waitForDone();
        // Delivers what the finished pool work has posted to this thread while the database and
        // librarian still exist.
        QCoreApplication::processEvents();
        m_database.reset();
        m_librarian.reset();
        qunsetenv("QM25_SYSROOT");
    }

    // Nothing creates the audio files behind these paths, which is why the queue is given an
    // availability check that does not look at the disk.
    QString music(const QString& name) const { return m_dir.path() + "/media/usb1/Music/" + name; }

    // Makes a queue on the test's thread that logs its reports in m_events and its overall
    // progress in m_progress. addTrack does not need it, but a test must call it before it touches
    // m_queue.
    void makeQueue(int maxInProgress)
    {
        m_queue = vey::makeRefcounted<AnalysisQueue>(maxInProgress, m_factory, m_librarian);
        // The set is read when a track is checked, not now, so a test can fill m_unavailable after
        // makeQueue. It has to do so before adding the tracks, because the check runs on a pool
        // thread and the set has no lock.
        m_queue->setAvailabilityCheck([this](const Track& track) {
            return !m_unavailable.count(QString::fromStdString(track.absolutePath()));
        });
        connect(m_queue, &AnalysisQueue::trackAnalysisStarted, "started");
        connect(m_queue, &AnalysisQueue::trackAnalysisFinished, "finished");
        connect(m_queue, &AnalysisQueue::trackAnalysisStopped, "stopped");
        QObject::connect(m_queue.get(), &AnalysisQueue::analysisFinished,
                         [this] { m_events.push_back("all finished"); });
        QObject::connect(m_queue.get(), &AnalysisQueue::analysisProgress,
                         [this](double progress) { m_progress.push_back(progress); });
    }
    // Without a context object the lambda runs directly in the emitting thread, so m_events keeps
    // the order of the signals. The path is cut to its file name: a start reported for
    // music("a.flac") is logged as "started a.flac".
    template <class Signal> void connect(const vey::refptr<AnalysisQueue>& queue, Signal signal, QString what)
    {
        QObject::connect(queue.get(), signal, [this, what](QString path) {
            m_events.push_back(what + " " + QFileInfo(path).fileName());
        });
    }

    // A library track with a track data the factory hands out.
    qint64 addTrack(const QString& name, int trackType = 1)
    {
        Track track;
        // The stored path is relative. It has to resolve to the same absolute path as music(name),
        // because the factory's map and m_unavailable are both keyed by that.
        track.m_path.setValue("../Music/" + name.toStdString());
        track.m_trackType.setValue(trackType);
        // An EXPECT and not an ASSERT, since GoogleTest allows ASSERT only in functions that
        // return void.
        EXPECT_EQ(track.store(false, *m_database->connection()), 0);
        // The row's own id is turned into the universal one, which is what the queue and
        // Librarian::track take.
        const qint64 id = m_database->universalTrackId(track.m_id.value());
        m_factory->tracks[music(name)] = vey::makeRefcounted<RecordingTrackData>(music(name), id);
        return id;
    }
    // The map's at() throws for a name that was not added with addTrack, so a typing error ends
    // the test at once and leaves no empty entry behind.
    RecordingTrackData& data(const QString& name) { return *m_factory->tracks.at(music(name)); }
    // Events are handled before each look at the condition, so work posted to this thread by the
    // pool can make it true. The result is false if the wait gives up, so callers have to check
    // it.
    bool settle(const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    }

    // Declared first and so destroyed last: the directory is removed after the members that may
    // hold files in it.
    QTemporaryDir m_dir;
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<librarian::Database> m_database;
    vey::refptr<RecordingFactory> m_factory;
    vey::refptr<AnalysisQueue> m_queue;
    std::set<QString> m_unavailable;
    QStringList m_events;
    std::vector<double> m_progress;
};

TEST_F(AnalysisQueueTest, AddingDedupesAndKeepsTheFirstAction)
{
    makeQueue(1);
    const qint64 a = addTrack("a.flac");
    const qint64 b = addTrack("b.flac");
    QSignalSpy changed(m_queue.get(), &AnalysisQueue::tracksToAnalyzeChanged);
    // The -1 and the second a are dropped, which leaves two tracks: one in progress, as the limit
    // is 1, and one waiting. Queue and test share a thread, so the emit has run the queue's
    // handler by the time it returns and the counts can be read straight away.
    emit m_queue->addTracks({a, -1, a, b}, AnalysisQueue::Analyze);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m_queue->inProgressCount(), 1);
    EXPECT_EQ(m_queue->waitingCount(), 1);
    EXPECT_EQ(m_queue->totalCount(), 2);

    // All known already: nothing to tell.
    emit m_queue->addTracks({a, b}, AnalysisQueue::Reanalyze);
    EXPECT_EQ(changed.count(), 1);

    // Removing ids while a track is in progress: one warning per id not in progress, and the
    // change is told in any case.
    emit m_queue->removeTracks({b});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(m_queue->waitingCount(), 0);

    // A stop with the queue emptied changes only the counts.
    emit m_queue->stopAnalysis();
    EXPECT_EQ(m_queue->inProgressCount(), 0);
    EXPECT_EQ(m_queue->totalCount(), 0);
    // A start is logged on the track data's detectionStarted, which this test does not emit, so
    // stopping the track has no earlier report to match.
    EXPECT_TRUE(m_events.isEmpty());
}

TEST_F(AnalysisQueueTest, TellsWhetherItsTracksLieWhereAsked)
{
    makeQueue(1);
    const qint64 a = addTrack("a.flac");
    const qint64 b = addTrack("b.flac");
    // The inner lambda holds its own copy of the prefix, as it is used after this call has
    // returned.
    const auto below = [](const QString& prefix) {
        return [prefix](const QString& path) { return path.startsWith(prefix); };
    };
    // An empty queue answers false even for a prefix that covers the whole test drive.
    EXPECT_FALSE(m_queue->hasTrackWhere(below(m_dir.path())));
    emit m_queue->addTracks({a, b}, AnalysisQueue::Analyze);
    ASSERT_EQ(m_queue->inProgressCount(), 1);
    ASSERT_EQ(m_queue->waitingCount(), 1);
    EXPECT_TRUE(m_queue->hasTrackWhere(below(music("a.flac")))) << "the track under analysis";
    EXPECT_TRUE(m_queue->hasTrackWhere(below(music("b.flac")))) << "the waiting track";
    EXPECT_FALSE(m_queue->hasTrackWhere(below(m_dir.path() + "/media/usb2")));

    emit m_queue->stopAnalysis();
    EXPECT_FALSE(m_queue->hasTrackWhere(below(m_dir.path())));
}

TEST_F(AnalysisQueueTest, OneTrackAtATimeWithProgressAndOneFinish)
{
    makeQueue(1);
    const qint64 a = addTrack("a.flac");
    const qint64 b = addTrack("b.flac");
    // Set before the tracks are added, because the key decides what the start request asks for.
    data("a.flac").trackKey = 5;
    emit m_queue->addTracks({a, b}, AnalysisQueue::Analyze);
    // The start does not come with the emit: the file check runs on the pool first and its result
    // has to find its way back.
    ASSERT_TRUE(settle([&] { return !data("a.flac").requestsMade().empty(); }));
    // A key from the tags is kept: no key detection for this start.
    EXPECT_FALSE(data("a.flac").requestsMade()[0].detectKey);
    EXPECT_EQ(data("a.flac").requestsMade()[0].minTempo, 58);
    EXPECT_TRUE(data("b.flac").requestsMade().empty()) << "the second track started before the first ended";

    // The analyser's part, played by hand. The queue turns these signals into its own started,
    // progress and finished reports.
    emit data("a.flac").detectionStarted();
    emit data("a.flac").detectionProgress(0.5);
    ASSERT_TRUE(settle([&] { return !m_progress.empty(); }));
    EXPECT_DOUBLE_EQ(m_progress.back(), 0.25); // (2 - 1 waiting - 1 running + 0.5) / 2
    emit data("a.flac").detectionFinished(120.0);
    ASSERT_TRUE(settle([&] { return !data("b.flac").requestsMade().empty(); }));
    EXPECT_TRUE(data("b.flac").requestsMade()[0].detectKey);
    // An error ends a track just as a finish does: b.flac is logged as finished, counts toward
    // finishedCount and lets the queue report that it is done.
    emit data("b.flac").detectionError();
    ASSERT_TRUE(settle([&] { return m_events.contains("all finished"); }));
    // There is no "started b.flac", because detectionStarted was not emitted for it. The end of
    // the whole queue is reported once, after the last track.
    EXPECT_EQ(m_events,
              QStringList({"started a.flac", "finished a.flac", "finished b.flac", "all finished"}));
    EXPECT_EQ(m_queue->finishedCount(), 2);
}

// Entries that cannot be analysed are passed over: the tracks behind them still get theirs.
TEST_F(AnalysisQueueTest, ATrackThatCannotBeAnalysedDoesNotHoldUpTheOnesBehindIt)
{
    makeQueue(1);
    const qint64 notPlain = addTrack("stream.flac", 2);
    const qint64 a = addTrack("a.flac");
    // With room for one track only, a passed-over entry that kept its place would block a.flac for
    // good. One entry has another track type and the other is an id the library does not know.
    emit m_queue->addTracks({notPlain, 987654, a}, AnalysisQueue::Analyze);
    ASSERT_TRUE(settle([&] { return !data("a.flac").requestsMade().empty(); }))
        << "the plain track behind them is never started";
    EXPECT_TRUE(data("stream.flac").requestsMade().empty());
}

TEST_F(AnalysisQueueTest, StopsAndRefusals)
{
    makeQueue(4);
    const qint64 a = addTrack("a.flac");
    const qint64 b = addTrack("b.flac");
    const qint64 c = addTrack("c.flac");
    const qint64 gone = addTrack("gone.flac");
    const qint64 notAudio = addTrack("list.m3u", 2);
    data("c.flac").accepts = false;
    m_unavailable.insert(music("gone.flac"));
    // Six ids meet a limit of 4, so the places of the refused and dropped ones must be freed. In
    // the end a and b are running (2 in progress) and c alone is finished (1).
    emit m_queue->addTracks({a, b, c, gone, notAudio, 999999}, AnalysisQueue::Analyze);
    // The refused start counts as finished; the missing file, the other track type and the
    // unknown id are dropped.
    ASSERT_TRUE(settle([&] { return m_events.contains("finished c.flac"); }));
    // Waited for separately, because the checks run on the pool and c may be done before b has
    // been started.
    ASSERT_TRUE(
        settle([&] { return !data("b.flac").requestsMade().empty() && m_queue->inProgressCount() == 2; }));
    EXPECT_TRUE(data("gone.flac").requestsMade().empty());
    EXPECT_TRUE(data("list.m3u").requestsMade().empty());
    EXPECT_EQ(m_queue->finishedCount(), 1);

    // A stopped track is not counted as finished.
    emit data("a.flac").detectionStopped();
    ASSERT_TRUE(settle([&] { return m_events.contains("stopped a.flac"); }));
    EXPECT_EQ(m_queue->finishedCount(), 1);

    // Stopping everything: the running analyses are told, counts go to 0, and late progress
    // gives no overall value.
    emit m_queue->stopAnalysis();
    EXPECT_EQ(data("b.flac").stops, 1);
    EXPECT_EQ(m_queue->finishedCount(), 0);
    m_progress.clear();
    // After the stop the total is 0, so the usual share of the total cannot be formed; the queue
    // has to stay silent instead of dividing by it.
    emit data("b.flac").detectionProgress(0.7);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_progress.empty());

    // An action the queue does not know is dropped with a warning when its turn comes.
    qm25test::MessageCapture log;
    const qint64 d = addTrack("d.flac");
    // The value is not refused on adding. It is looked at when the track's turn comes, hence the
    // wait for the message.
    emit m_queue->addTracks({d}, AnalysisQueue::Action(7));
    ASSERT_TRUE(settle([&] { return log.contains("Unknown Action field: 7"); }));
    EXPECT_TRUE(data("d.flac").requestsMade().empty());
    // The dropped track must give back its place, or it would count as in progress for ever.
    EXPECT_TRUE(settle([&] { return m_queue->inProgressCount() == 0; }));
}

TEST_F(AnalysisQueueTest, AnalysedTracksAreSkippedUnlessReanalysed)
{
    makeQueue(2);
    const qint64 a = addTrack("a.flac");
    std::shared_ptr<Track> track = m_librarian->track(a);
    // The track counts as analysed through this flag in its own row together with the performance
    // data stored below.
    track->m_metaDataFlag15.setValue(true);
    ASSERT_EQ(m_librarian->saveTrack(*track, m_database), 0);
    librarian::PerformanceData row;
    // Performance data is keyed by the track's id inside its database, while a is the universal
    // id.
    row.m_id.setValue(track->m_id.value());
    row.m_isAnalyzed.setValue(true);
    // Grid, waveform and cues get some bytes each, so that the checks after the re-analysis can
    // tell what was dropped from what was kept.
    row.m_beatData.setValue(librarian::Blob{1, 2, 3});
    row.m_overviewWaveFormData.setValue(librarian::Blob{4, 5});
    row.m_quickCues.setValue(librarian::Blob{7, 7});
    ASSERT_EQ(m_librarian->savePerformanceData(row, m_database), 0);

    emit m_queue->addTracks({a}, AnalysisQueue::Analyze);
    ASSERT_TRUE(settle([&] { return m_events.contains("all finished"); }));
    // The skip is reported as a finish without a start: a.flac is logged as finished although its
    // track data was not asked for anything.
    EXPECT_TRUE(data("a.flac").requestsMade().empty());
    EXPECT_EQ(m_events.first(), "finished a.flac");

    // Re-analysis drops grid and waveforms, keeps the cues, and analyses again.
    emit m_queue->addTracks({a}, AnalysisQueue::Reanalyze);
    ASSERT_TRUE(settle([&] { return !data("a.flac").requestsMade().empty(); }));
    EXPECT_EQ(data("a.flac").resets, 1);
    // The cached object is thrown out so that the next read comes from the database and shows what
    // was really stored.
    m_database->performanceDataCache().erase(a);
    std::shared_ptr<librarian::PerformanceData> stored = m_database->performanceData(a);
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->m_isAnalyzed.value());
    EXPECT_TRUE(stored->m_beatData.isNull());
    EXPECT_TRUE(stored->m_overviewWaveFormData.isNull());
    EXPECT_EQ(stored->m_quickCues.valueRef(), (librarian::Blob{7, 7}));
}

TEST_F(AnalysisQueueTest, UnanalysedTracksOfADrive)
{
    const qint64 a = addTrack("a.flac");
    const qint64 b = addTrack("b.flac");
    std::shared_ptr<Track> analysed = m_librarian->track(b);
    // The flag in the track's row is enough to keep b out of the search; it has no performance
    // data here.
    analysed->m_metaDataFlag15.setValue(true);
    ASSERT_EQ(m_librarian->saveTrack(*analysed, m_database), 0);
    std::shared_ptr<librarian::Device> device = m_librarian->deviceForPath(music("a.flac").toStdString());
    ASSERT_NE(device, nullptr);

    struct Outcome
    {
        QVector<int64_t> ids;
        // Starts at -1 so that a count that was not reported differs from a reported 0.
        int count = -1;
        int finished = 0;
    };
    // Runs one job to its end on this thread, so the handlers may hold references to the local
    // outcome. countOnly chooses between the count and the ids; abortFirst asks for the abort
    // before the job has begun.
    const auto run = [&](bool countOnly, bool abortFirst) {
        Outcome outcome;
        auto* job = new GetUnanalyzedFilesOfDeviceJob(device, countOnly);
        QObject::connect(job, &GetUnanalyzedFilesOfDeviceJob::tracksToAnalyze,
                         [&](QVector<int64_t> ids) { outcome.ids = ids; });
        QObject::connect(job, &GetUnanalyzedFilesOfDeviceJob::numberToAnalyze,
                         [&](std::string, int count) { outcome.count = count; });
        QObject::connect(job, &GetUnanalyzedFilesOfDeviceJob::pathOfDriveFinished, [&](std::string path) {
            EXPECT_EQ(path, device->path());
            ++outcome.finished;
        });
        // The pointer owns the job from here on. The raw pointer stays good until run returns.
        ThreadWeaver::JobPointer pointer(job);
        if (abortFirst)
            job->requestAbort();
        pointer->execute(pointer, nullptr);
        EXPECT_EQ(job->status(), abortFirst ? ThreadWeaver::JobInterface::Status_Aborted
                                            : ThreadWeaver::JobInterface::Status_Success);
        return outcome;
    };
    const Outcome ids = run(false, false);
    EXPECT_EQ(ids.ids, QVector<int64_t>({a}));
    EXPECT_EQ(ids.finished, 1);
    EXPECT_EQ(run(true, false).count, 1);
    // An aborted job reports neither ids nor a count but still says that the drive is finished, so
    // whoever waits for that signal is not left waiting.
    const Outcome aborted = run(false, true);
    EXPECT_TRUE(aborted.ids.isEmpty());
    EXPECT_EQ(aborted.count, -1);
    EXPECT_EQ(aborted.finished, 1);

    // The library-wide search hands the ids to the queue, and does nothing once it is gone.
    makeQueue(0);
    QSignalSpy added(m_queue.get(), &AnalysisQueue::addTracks);
    // Run by hand without a worker thread, so the spy can be read as soon as execute returns.
    ThreadWeaver::JobPointer search(new AnalyzeUnanalyzedFilesJob(m_librarian, m_queue));
    search->execute(search, nullptr);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).value<QVector<int64_t>>(), QVector<int64_t>({a}));
    // The two jobs still exist when the queue is dropped. That the weak reference then fails to
    // lock shows neither of them keeps the queue alive.
    vey::WeakRef<AnalysisQueue> weak(m_queue.get());
    ThreadWeaver::JobPointer late(new AnalyzeUnanalyzedFilesJob(m_librarian, m_queue));
    m_queue.reset();
    EXPECT_FALSE(weak.lock());
    // The job finds its queue gone; getting through the call is the whole test.
    late->execute(late, nullptr);
}

// The queue's owner stops the queue's thread and drops the queue while a track's file check
// still runs on the pool (the analysis controller going at shut-down): once the check ends,
// nothing keeps the track.
TEST_F(AnalysisQueueTest, ATrackCheckedAfterTheQueueWentIsLetGo)
{
    makeQueue(1);
    const qint64 a = addTrack("a.flac");
    std::atomic<bool> checking{false};
    std::atomic<bool> release{false};
    // A weak pointer, because a shared one held by the test would itself keep the track.
    std::weak_ptr<const Track> checked;
    // Holds the check on its pool thread until the test sets release. checked is written before
    // checking, and the test waits for checking first, so the two threads do not touch the weak
    // pointer at the same time. The captured locals must outlive the check, which the waitForDone
    // below sees to.
    m_queue->setAvailabilityCheck([&](const Track& track) {
        checked = track.weak_from_this();
        checking = true;
        waitUntil([&] { return release.load(); });
        return true;
    });
    QThread thread;
    // Moved before the thread starts, while the queue still belongs to the test's thread; Qt lets
    // an object be pushed only from the thread it lives in.
    m_queue->moveToThread(&thread);
    thread.start();
    emit m_queue->addTracks({a}, AnalysisQueue::Analyze);
    ASSERT_TRUE(waitUntil([&] { return checking.load(); }));
    thread.quit();
    // The thread can end although the check is still held, which also shows that the check does
    // not run on the queue's own thread.
    ASSERT_TRUE(thread.wait(qm25test::stageDeadline(std::chrono::seconds(5)).count()));
    // The queue has to go before release is set, or the check could still report back to a living
    // queue and the case would not be tested.
    m_queue.reset();
    release = true;
    QThreadPool::globalInstance()->waitForDone();
    // Polled, since the last reference may be dropped slightly after the pool's work is done.
    EXPECT_TRUE(waitUntil([&] { return checked.expired(); }));
}

// Adds a property map and a controller with its own queue to the library fixture. The base class's
// m_queue stays null here; the tests reach the queue through m_controller->queue().
class AnalysisControllerTest : public AnalysisQueueTest
{
protected:
    // Done once for the whole suite, before the first SetUp creates properties that need these
    // translators.
    static void SetUpTestSuite() { registerMappingTranslators(); }

    // The preference properties are created before the controller, which works out its tempo range
    // from the limits when it is made. With limits of 50 and 220 the defaults of 58 and 195 fit in
    // unchanged.
    void SetUp() override
    {
        AnalysisQueueTest::SetUp();
        m_map = statetreetest::makeMap();
        m_map->createProperty(QByteArray("/Client/Preferences/TempoMinLimit"),
                              StateValue::makeIntegerWithDefault(50, 0, 1000), true);
        m_map->createProperty(QByteArray("/Client/Preferences/TempoMaxLimit"),
                              StateValue::makeIntegerWithDefault(220, 0, 1000), true);
        m_map->createProperty(QByteArray("/Client/Preferences/AutoAnalysis"),
                              StateValue::makeTwoStateValue("Off", "On", false), true);
        m_map->createProperty(QByteArray("/Client/Preferences/Profile/Application/BPMRange"),
                              StateValue::makeString(""), true);
        m_map->createProperty(QByteArray("/Configuration/NumberOfDecks"),
                              StateValue::makeIntegerWithDefault(2, 0, 4), true);
        // The controller follows both deck properties: on an unload it needs to know which track
        // the decks show.
        for (int deck = 1; deck <= 2; ++deck) {
            m_map->createProperty(QStringLiteral("/Engine/Deck%1/Track/Unload").arg(deck).toUtf8(),
                                  StateValue::makeActionTriggerValue("Off", "On"), true);
            m_map->createProperty(QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck).toUtf8(),
                                  StateValue::makeString(""), true);
        }
        m_client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", m_map);
        m_librarianNode = vey::makeRefcounted<RefcountedStateNode>(m_client.get(), "Librarian", m_map);
        m_controller = vey::makeRefcounted<AnalysisController>(m_librarianNode.get(), m_map, m_factory,
                                                               m_librarian, nullptr, 2, nullptr);
    }
    // The controller goes before the nodes it hangs under, the child node before its parent, and
    // the library last.
    void TearDown() override
    {
        m_controller.reset();
        m_librarianNode.reset();
        m_client.reset();
        AnalysisQueueTest::TearDown();
    }

    // The name is looked up below the Analyzer node; a name the controller did not publish gives
    // null, which PropertiesStartFromTheirDefaults checks for.
    vey::refptr<Property> property(const char* name)
    {
        return m_map->findProperty(QByteArray("/Client/Librarian/Analyzer/") + name);
    }
    // Gives the tempo in BPM. The property itself stores a share of the range between the limits:
    // 58 within 50 to 220 is 8 / 170.
    float tempo(const char* name)
    {
        return translatorCast<NormalizedFloatTranslator>(property(name))->unnormalized();
    }
    bool on(const char* name) { return translatorCast<TwoStateTranslator>(property(name))->state(); }
    bool editable(const char* name) { return translatorCast<TwoStateTranslator>(property(name))->editable(); }
    int count(const char* name)
    {
        return translatorCast<IntegerTranslator>(property(name))->getUnnormalized();
    }
    QString text(const char* name) { return translatorCast<StringTranslator>(property(name))->string(); }
    // Only switches on. Going back to off is up to the controller, as the StopAnalysis test
    // checks.
    void press(const vey::refptr<Property>& trigger)
    {
        translatorCast<TwoStateTranslator>(trigger)->toggle(true);
    }
    void setText(const QByteArray& path, const QString& value)
    {
        translatorCast<StringTranslator>(m_map->findProperty(path))->setStringValue(value);
    }

    vey::refptr<TesselStateMap> m_map;
    vey::refptr<RefcountedStateNode> m_client;
    vey::refptr<RefcountedStateNode> m_librarianNode;
    vey::refptr<AnalysisController> m_controller;
};

TEST_F(AnalysisControllerTest, PropertiesStartFromTheirDefaults)
{
    EXPECT_FLOAT_EQ(tempo("AnalysisRangeMinTempo"), 58.0f);
    EXPECT_FLOAT_EQ(tempo("AnalysisRangeMaxTempo"), 195.0f);
    // With nothing to analyse the overall progress reads as complete (1) and the remaining time as
    // still being worked out.
    EXPECT_EQ(text("RemainingTime"), "Calculating...");
    EXPECT_FLOAT_EQ(translatorCast<NormalizedFloatTranslator>(property("OverallAnalysisProgress"))->value(),
                    1.0f);
    EXPECT_FALSE(on("AnalysisIsRunning"));
    for (const char* counter : {"TracksToAnalyze", "AnalyzedTracksCount", "TracksInProgress"})
        EXPECT_EQ(count(counter), 0) << counter;
    for (const char* name :
         {"AnalysisKeyDetection", "ImportKeys", "AnalysisRangeMinTempoIncrease", "AddTrackToAnalysisQueue",
          "RemoveTrackFromAnalysisQueue", "SelectedCollection", "AnalyzeUnanalyzed", "StopAnalysis",
          "AnalyzedTrackName", "TracksInProgress", "AnalyzedTracksCount"})
        EXPECT_TRUE(property(name)) << name;
}

TEST_F(AnalysisControllerTest, SettingsSurviveARestartAndStatusStartsAfresh)
{
    translatorCast<NormalizedFloatTranslator>(property("AnalysisRangeMinTempo"))->setUnnormalized(70.0f);
    translatorCast<StringListTranslator>(property("AnalysisKeyDetection"))->setCurrentIndex(0);
    // Emitted by hand, so the status is on without a track in the queue. The setting changes above
    // should outlive the controller, this one should not.
    emit m_controller->queue()->trackAnalysisStarted(music("a.flac"));
    ASSERT_TRUE(on("AnalysisIsRunning"));

    // The old controller is dropped before the new one is made on the same map, so the two are not
    // attached to the properties together.
    m_controller.reset();
    m_controller = vey::makeRefcounted<AnalysisController>(m_librarianNode.get(), m_map, m_factory,
                                                           m_librarian, nullptr, 2, nullptr);
    EXPECT_FLOAT_EQ(tempo("AnalysisRangeMinTempo"), 70.0f);
    EXPECT_EQ(translatorCast<StringListTranslator>(property("AnalysisKeyDetection"))->currentIndex(), 0);
    EXPECT_FALSE(on("AnalysisIsRunning"));
}

TEST_F(AnalysisControllerTest, TempoRangeTextsAndButtons)
{
    struct Case
    {
        const char* text;
        float min;
        float max;
    };
    // A range is cut to the limits of 50 and 220, so "30-300" becomes 50 to 220. An empty text
    // gives the defaults. Text without a dash gives the full limits, and a missing lower end, as
    // in "-140", gives the lower limit.
    for (const Case& c : {Case{"70-140", 70, 140}, Case{"30-300", 50, 220}, Case{"", 58, 195},
                          Case{"120", 50, 220}, Case{"-140", 50, 140}}) {
        // Written with a space behind it first, so that the second write changes the value
        // whatever the property held before.
        setText("/Client/Preferences/Profile/Application/BPMRange", QString::fromLatin1(c.text) + " ");
        setText("/Client/Preferences/Profile/Application/BPMRange", QString::fromLatin1(c.text));
        EXPECT_FLOAT_EQ(tempo("AnalysisRangeMinTempo"), c.min) << c.text;
        EXPECT_FLOAT_EQ(tempo("AnalysisRangeMaxTempo"), c.max) << c.text;
    }
    // The two ends now lie 1 apart and a button steps by 1, so moving either toward the other
    // would make them meet. Those two buttons are locked, while moving the lower end away stays
    // possible.
    translatorCast<NormalizedFloatTranslator>(property("AnalysisRangeMaxTempo"))->setUnnormalized(101.0f);
    translatorCast<NormalizedFloatTranslator>(property("AnalysisRangeMinTempo"))->setUnnormalized(100.0f);
    EXPECT_FALSE(editable("AnalysisRangeMinTempoIncrease"));
    EXPECT_FALSE(editable("AnalysisRangeMaxTempoDecrease"));
    EXPECT_TRUE(editable("AnalysisRangeMinTempoDecrease"));
}

TEST_F(AnalysisControllerTest, RequestsReachTheQueueOnce)
{
    QSignalSpy added(m_controller->queue().get(), &AnalysisQueue::addTracks);
    QSignalSpy removed(m_controller->queue().get(), &AnalysisQueue::removeTracks);
    auto add = translatorCast<Int64ArrayTranslator>(property("AddTrackToAnalysisQueue"));
    // Ids 7 and 9 need not exist, as the spy looks at the request and not at what the queue does
    // with it.
    add->setArray({7, 9});
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).value<QVector<int64_t>>(), QVector<int64_t>({7, 9}));
    EXPECT_EQ(added.at(0).at(1).value<AnalysisQueue::Action>(), AnalysisQueue::Analyze);
    // The property is already empty again, and the count of 1 above shows that emptying it did not
    // go out as a second request.
    EXPECT_TRUE(add->array().isEmpty());

    auto remove = translatorCast<Int64ArrayTranslator>(property("RemoveTrackFromAnalysisQueue"));
    remove->setArray({7});
    // The same ids written again are no new request, so the count stays at 1.
    remove->setArray({7});
    EXPECT_EQ(removed.count(), 1);
}

TEST_F(AnalysisControllerTest, StatusFollowsTheQueueAndStopResetsIt)
{
    AnalysisQueue& queue = *m_controller->queue();
    emit queue.trackAnalysisStarted(music("a.flac"));
    EXPECT_TRUE(on("AnalysisIsRunning"));
    EXPECT_FLOAT_EQ(translatorCast<NormalizedFloatTranslator>(property("OverallAnalysisProgress"))->value(),
                    0.0f);
    emit queue.analysisProgress(0.5);
    EXPECT_FLOAT_EQ(translatorCast<NormalizedFloatTranslator>(property("OverallAnalysisProgress"))->value(),
                    0.5f);
    emit queue.analysisFinished();
    EXPECT_FALSE(on("AnalysisIsRunning"));

    emit queue.trackAnalysisStarted(music("a.flac"));
    QSignalSpy stop(&queue, &AnalysisQueue::stopAnalysis);
    // The button sends the stop once, springs back to off and clears the published status, without
    // waiting for a report of the running track.
    press(property("StopAnalysis"));
    EXPECT_EQ(stop.count(), 1);
    EXPECT_FALSE(on("StopAnalysis"));
    EXPECT_FALSE(on("AnalysisIsRunning"));
    EXPECT_EQ(text("AnalyzedTrackName"), QString());
    EXPECT_EQ(count("AnalyzedTracksCount"), 0);
}

// The tracks in analysis are those whose start was reported and whose end was not: a finish,
// a stop, a progress of exactly 1 or a stop of everything takes them out.
TEST_F(AnalysisControllerTest, ATrackIsInAnalysisFromItsStartToItsEnd)
{
    AnalysisQueue& queue = *m_controller->queue();
    const QString a = music("a.flac");
    const QString b = music("b.flac");
    emit queue.trackAnalysisStarted(a);
    emit queue.trackAnalysisStarted(b);
    emit queue.trackAnalysisStarted(b);
    // A start reported twice is listed twice. The stop further down takes both entries of b out
    // together.
    EXPECT_EQ(m_controller->tracksInAnalysis(), QStringList({a, b, b}));

    emit queue.trackAnalysisProgress(a, 0.999);
    EXPECT_EQ(m_controller->tracksInAnalysis(), QStringList({a, b, b})) << "a track almost done";
    emit queue.trackAnalysisProgress(a, 1.0);
    EXPECT_EQ(m_controller->tracksInAnalysis(), QStringList({b, b}));
    // Its finish comes after: nothing more to take out, and the published state still follows.
    translatorCast<StringTranslator>(property("AnalyzedTrackName"))->setStringValue("a.flac");
    emit queue.trackAnalysisFinished(a);
    EXPECT_EQ(m_controller->tracksInAnalysis(), QStringList({b, b}));
    EXPECT_EQ(text("AnalyzedTrackName"), QString());

    emit queue.trackAnalysisStopped(b);
    EXPECT_TRUE(m_controller->tracksInAnalysis().isEmpty()) << "every report of the stopped track";

    emit queue.trackAnalysisStarted(a);
    press(property("StopAnalysis"));
    EXPECT_TRUE(m_controller->tracksInAnalysis().isEmpty());
}

// A track the queue lets go of without reporting its end (taken off the queue, or its drive
// gone) is no longer in analysis; the others stay until their end.
TEST_F(AnalysisControllerTest, ATrackTheQueueDropsIsNoLongerInAnalysis)
{
    const qint64 a = addTrack("a.flac");
    const qint64 b = addTrack("b.flac");
    // The files do not exist on disk, so without this the tracks would be dropped before they
    // start.
    m_controller->queue()->setAvailabilityCheck([](const Track&) { return true; });
    translatorCast<Int64ArrayTranslator>(property("AddTrackToAnalysisQueue"))->setArray({a, b});
    ASSERT_TRUE(settle(
        [&] { return !data("a.flac").requestsMade().empty() && !data("b.flac").requestsMade().empty(); }));
    emit data("a.flac").detectionStarted();
    emit data("b.flac").detectionStarted();
    ASSERT_TRUE(settle([&] { return m_controller->tracksInAnalysis().size() == 2; }));

    // a.flac is stopped without a signal, since the recording track data emits none. The
    // controller has to notice from the queue itself that the track is gone.
    translatorCast<Int64ArrayTranslator>(property("RemoveTrackFromAnalysisQueue"))->setArray({a});
    EXPECT_TRUE(settle([&] { return m_controller->tracksInAnalysis() == QStringList({music("b.flac")}); }))
        << m_controller->tracksInAnalysis().join(", ").toStdString();

    emit data("b.flac").detectionFinished(120.0);
    EXPECT_TRUE(settle([&] { return m_controller->tracksInAnalysis().isEmpty(); }));
}

TEST_F(AnalysisControllerTest, HoldingAButtonStepsTheTempoOnTheEngineClock)
{
    // Replaces the fixture's controller, which has no timer, by one that steps on the engine's
    // clock.
    m_controller.reset();
    auto timer = vey::makeRefcounted<TesselTimer>(m_map);
    auto engine = vey::makeRefcounted<TesselEngine>();
    engine->setStateMap(m_map);
    engine->attachTimer(timer);
    engine->setReady(true);
    m_controller = vey::makeRefcounted<AnalysisController>(m_librarianNode.get(), m_map, m_factory,
                                                           m_librarian, timer, 2, nullptr);
    // One step at the press, then one per period once the first delay has passed. The due
    // time carries the clock's small wall-time estimate, so the checks stay off the boundaries.
    press(property("AnalysisRangeMinTempoIncrease"));
    EXPECT_FLOAT_EQ(tempo("AnalysisRangeMinTempo"), 59.0f);
    for (double t : {0.5, 1.01, 1.07}) {
        // advance takes a difference, so the absolute times of the list are turned into steps from
        // the present time. The one step at the press and two repeats by 1.07 take the tempo from
        // 58 to 61.
        timer->advance(t - timer->time());
        engine->idle();
    }
    EXPECT_FLOAT_EQ(tempo("AnalysisRangeMinTempo"), 61.0f);
    translatorCast<TwoStateTranslator>(property("AnalysisRangeMinTempoIncrease"))->toggle(false);
    // A whole second passes after the release; the tempo staying at 61 shows that the repeat ended
    // with the button.
    timer->advance(1.0);
    engine->idle();
    EXPECT_FLOAT_EQ(tempo("AnalysisRangeMinTempo"), 61.0f);
    // Dropped here and not in TearDown, while the local timer and engine are still in place.
    m_controller.reset();
}

TEST_F(AnalysisControllerTest, UnloadingADeckStopsItsTrackUnlessAnotherDeckShowsIt)
{
    addTrack("a.flac");
    data("a.flac").analysing = true;
    setText("/Engine/Deck1/Track/TrackName", music("a.flac"));
    setText("/Engine/Deck2/Track/TrackName", music("a.flac"));
    // Deck 2 still shows the same path, so the analysis goes on. Once its name is empty, the
    // second unload of deck 1 stops the track.
    press(m_map->findProperty("/Engine/Deck1/Track/Unload"));
    EXPECT_EQ(data("a.flac").stops, 0);
    setText("/Engine/Deck2/Track/TrackName", QString());
    press(m_map->findProperty("/Engine/Deck1/Track/Unload"));
    EXPECT_EQ(data("a.flac").stops, 1);
}

} // namespace

// Each row builds its own map and controller, since the stored share depends on the limits present
// at construction. The base fixture does not register the translators, so the test does it itself.
TEST_F(AnalysisQueueTest, TheTempoRangeStartsInsideThePreferencesLimits)
{
    registerMappingTranslators();
    struct Case
    {
        int minLimit;
        int maxLimit;
        bool autoAnalysis;
        float storedMin;
        float storedMax;
    } const cases[] = {
        {30, 250, true, 28.0f / 220.0f, 165.0f / 220.0f},
        {100, 100, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        auto map = statetreetest::makeMap();
        map->createProperty(QByteArray("/Client/Preferences/TempoMinLimit"),
                            StateValue::makeIntegerWithDefault(c.minLimit, 0, 1000), true);
        map->createProperty(QByteArray("/Client/Preferences/TempoMaxLimit"),
                            StateValue::makeIntegerWithDefault(c.maxLimit, 0, 1000), true);
        map->createProperty(QByteArray("/Client/Preferences/AutoAnalysis"),
                            c.autoAnalysis ? StateValue::makeTwoStateValueOn("Off", "On")
                                           : StateValue::makeTwoStateValue("Off", "On", false),
                            true);
        auto client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        auto node = vey::makeRefcounted<RefcountedStateNode>(client.get(), "Librarian", map);
        auto controller = vey::makeRefcounted<AnalysisController>(node.get(), map, m_factory, m_librarian,
                                                                  nullptr, 1, nullptr);
        const auto value = [&](const char* name) {
            return translatorCast<NormalizedFloatTranslator>(
                       map->findProperty(QByteArray("/Client/Librarian/Analyzer/") + name))
                ->value();
        };
        EXPECT_NEAR(value("AnalysisRangeMinTempo"), c.storedMin, 1e-6) << c.minLimit;
        EXPECT_NEAR(value("AnalysisRangeMaxTempo"), c.storedMax, 1e-6) << c.minLimit;
        // The AnalyzeUnanalyzed switch starts in the state of the AutoAnalysis preference.
        EXPECT_EQ(translatorCast<TwoStateTranslator>(
                      map->findProperty("/Client/Librarian/Analyzer/AnalyzeUnanalyzed"))
                      ->state(),
                  c.autoAnalysis);
        controller.reset();
    }
    EXPECT_GE(AnalysisController::defaultMaxTracksInProgress(), 1);
}

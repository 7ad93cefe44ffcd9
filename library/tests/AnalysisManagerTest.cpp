/*
 * Tests analysis jobs and their manager from both ends of the connection. The first two tests hand
 * a job one end of a loopback connection and play the analyser from the other; most fixture tests
 * let the manager start analyser processes, steered by a script file or left to analyse generated
 * click tracks. A job enters the manager through a queued call, so nothing happens to it until the
 * event loop turns, and the manager deletes it once it has ended. Spies are therefore attached
 * before the next wait, and results are read from them, not from the job.
 */
#include "library/analysis/AnalysisManager.h"
#include "engine/audiofile/BeatGrid.h"
#include "engine/audiofile/TrackDataChunk.h"
#include "library/trackdata/WaveformData.h"

#include "core/tests/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace proto = veyOfflineAnalysisProtocol;
using qm25test::waitUntil;

namespace {

// A scripted analyser on the other end of a real loopback connection, driven by the test.
struct FakePeer
{
    // Port 0 lets the system pick a free port, so the number can be read only after listen(). Once
    // the connection is pending, `socket` takes the accepted end, which a test hands to its job,
    // while `client` stays the analyser's end.
    FakePeer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        waitUntil([&] { return server.hasPendingConnections(); });
        socket.reset(server.nextPendingConnection());
    }
    void send(int32_t id, const QByteArray& payload = {}) { proto::sendMessage(&client, 0, id, payload); }
    void sendRaw(const QByteArray& bytes) { client.write(bytes); }
    // Commands the job sent so far.
    QList<int32_t> received()
    {
        // The zero timeout takes in what has already arrived without blocking, and command id 0
        // ends the loop. Commands pile up over calls, so the result is everything sent so far and
        // a wait can poll this method until the size it expects is reached.
        client.waitForReadyRead(0);
        for (;;) {
            const proto::Command c = proto::nextCommand(&client);
            if (c.commandId == 0)
                break;
            commands << c.commandId;
            payloads << c.payload;
        }
        return commands;
    }
    // The order of these members matters: they are destroyed from last to first, and the accepted
    // socket is a child of the server. `socket` must delete it before the server goes, or it would
    // be deleted twice.
    QTcpServer server;
    QTcpSocket client;
    std::unique_ptr<QTcpSocket> socket;
    QList<int32_t> commands;
    QList<QByteArray> payloads;
};

// The payload of a progress message: four bytes, low byte first, so 0.5 becomes 00 00 00 3F.
QByteArray floatBytes(float value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<float>(value, bytes.data());
    return bytes;
}

QByteArray doubleBytes(double value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian<double>(value, bytes.data());
    return bytes;
}

// The predicate never holds, so this waits the full 50 ms. It gives a surplus signal or command
// time to arrive before a test checks that there was none.
void settle()
{
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
}

} // namespace

TEST(AnalysisJob, SpeaksTheProtocolWithAPeer)
{
    FakePeer peer;
    AnalysisParameters parameters;
    parameters.minTempo = 70;
    AnalysisJob job(QStringLiteral("/media/usb/a.flac"), parameters);
    QSignalSpy started(&job, &AnalysisJob::started);
    QSignalSpy progress(&job, &AnalysisJob::progress);
    QSignalSpy beats(&job, &AnalysisJob::beatDataChunkReceived);
    QSignalSpy finished(&job, &AnalysisJob::finished);
    job.setSocket(peer.socket.get());
    job.start();
    // Polling received() also fills `commands` and `payloads`, which the next lines index. ASSERT
    // ends the test here if nothing came, before an empty list is indexed.
    ASSERT_TRUE(waitUntil([&] { return peer.received().size() == 1; }));
    EXPECT_EQ(peer.commands[0], proto::StartAnalysis);
    // The path starts at byte 12 of the start message, after the numeric parameters; the first
    // four bytes are the minimum tempo as a little-endian integer, 46 00 00 00 for 70.
    EXPECT_EQ(peer.payloads[0].mid(12), QByteArray("/media/usb/a.flac"));
    EXPECT_EQ(qFromLittleEndian<qint32>(peer.payloads[0].constData()), 70);

    // Before AnalysisStarted, results are not the job's yet.
    peer.send(proto::AnalysisProgress, floatBytes(0.25f));
    peer.send(proto::AnalysisStarted);
    peer.send(proto::AnalysisProgress, floatBytes(0.5f));
    peer.send(proto::AnalysisProgress, QByteArray(2, '\0')); // short: ignored
    peer.send(proto::BeatDataChunk, "grid");
    peer.send(proto::AnalysisFinished, doubleBytes(174.0));
    peer.send(proto::AnalysisError); // after the end: not the job's any more
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    settle();
    EXPECT_EQ(started.count(), 1);
    // Three progress messages were sent but one counts: 0.25 came before AnalysisStarted and the
    // two-byte payload is too short for a float, which leaves 0.5.
    ASSERT_EQ(progress.count(), 1);
    EXPECT_DOUBLE_EQ(progress[0][0].toDouble(), 0.5);
    ASSERT_EQ(beats.count(), 1);
    EXPECT_EQ(beats[0][0].toByteArray(), QByteArray("grid"));
    EXPECT_DOUBLE_EQ(finished[0][0].toDouble(), 174.0);
    // The job lets go of its socket when the analysis ends, which is why the error sent after the
    // finish no longer reaches it.
    EXPECT_EQ(job.socket(), nullptr);
}

TEST(AnalysisJob, StopIsSentOnceAndDamageEndsTheConnection)
{
    FakePeer peer;
    AnalysisJob job(QStringLiteral("/a.mp3"), AnalysisParameters());
    job.stop(); // no socket yet: nothing to send
    // A stop without a socket must not be remembered as requested, since a second stop sends
    // nothing: the real stop below would then be lost.
    EXPECT_FALSE(job.stopRequested());
    job.setSocket(peer.socket.get());
    job.start();
    job.stop();
    job.stop();
    // Waiting for at least two commands and then settling leaves room for a third to show up, so
    // the comparison below proves that the second stop() sent nothing.
    ASSERT_TRUE(waitUntil([&] { return peer.received().size() >= 2; }));
    settle();
    EXPECT_EQ(peer.received(), (QList<int32_t>{proto::StartAnalysis, proto::StopAnalysis}));

    QSignalSpy errors(&job, &AnalysisJob::error);
    // A header built by hand, as send() takes its size from a real payload: the command id goes at
    // byte 4 and a 64-bit -5 at byte 8. The job must report a lost connection instead of acting on
    // the negative value.
    QByteArray header(24, '\0');
    qToLittleEndian<qint32>(proto::AnalysisProgress, header.data() + 4);
    qToLittleEndian<qint64>(-5, header.data() + 8);
    qm25test::MessageCapture log;
    peer.sendRaw(header);
    ASSERT_TRUE(waitUntil([&] { return errors.count() >= 1; }));
    EXPECT_EQ(errors[0][0].value<AnalysisJob::Error>(), AnalysisJob::ConnectionLost);
    EXPECT_TRUE(log.contains("out of range"));
}

// Gives each test a temporary folder and the options for a manager whose analysers follow a
// script. The folder outlives the managers, which are locals of the test body, so script and
// tracks stay readable while analysers run. TearDown() removes the variable so that the script
// does not carry over into later tests.
class AnalysisManagerTest : public ::testing::Test
{
protected:
    AnalysisManager::Options options(const QString& script)
    {
        // The script reaches the analysers through the environment they inherit, so options() has
        // to run before the manager starts them. Each call overwrites the same file; tests that
        // use several scripts end one manager's scope before preparing the next.
        QFile file(dir.filePath("script"));
        file.open(QIODevice::WriteOnly);
        file.write(script.toUtf8());
        file.close();
        qputenv("QM25_ANALYZER_SCRIPT", dir.filePath("script").toLocal8Bit());
        AnalysisManager::Options o;
        o.analyzerPath = QStringLiteral(QM25_OFFLINE_ANALYZER);
        o.workingDirectory = dir.path();
        return o;
    }
    void TearDown() override { qunsetenv("QM25_ANALYZER_SCRIPT"); }
    QTemporaryDir dir;
};

TEST_F(AnalysisManagerTest, StartsPinnedAnalysersWithThePortAndLogsTheirOutput)
{
    qm25test::MessageCapture log;
    AnalysisManager::Options o = options("started finished:120");
    o.discoPort = QStringLiteral("50001");
    AnalysisManager manager(2, o);
    ASSERT_TRUE(waitUntil([&] { return manager.idleConnectionCount() == 2; }));
    const QString port = QString::number(manager.serverPort());
    ASSERT_TRUE(waitUntil([&] {
        return log.contains("OfflineAnalyzer (0): started with arguments: " + port + " -discoPort 50001") &&
               log.contains("OfflineAnalyzer (1): started with arguments: " + port + " -discoPort 50001");
    }));

    // The test process's own CPU set tells which CPUs can be expected here. A machine or container
    // may lack some of them, and an analyser cannot be pinned to a CPU that is not there.
    cpu_set_t own;
    CPU_ZERO(&own);
    sched_getaffinity(0, sizeof(own), &own);
    const auto processes = manager.processes();
    ASSERT_EQ(processes.size(), 2);
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(processes[k]);
        const pid_t pid = pid_t(processes[k]->processId());
        errno = 0;
        EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(pid)), 5) << k;
        // Analyser k belongs on CPU (k + 2) % 4, so 0 goes to CPU 2 and 1 to CPU 3. Where that CPU
        // is not available only the pinning checks are skipped; the priority has been checked
        // already.
        if (!CPU_ISSET((k + 2) % 4, &own))
            continue;
        cpu_set_t set;
        CPU_ZERO(&set);
        ASSERT_EQ(sched_getaffinity(pid, sizeof(set), &set), 0);
        EXPECT_EQ(CPU_COUNT(&set), 1) << k;
        EXPECT_TRUE(CPU_ISSET((k + 2) % 4, &set)) << k;
    }
}

TEST_F(AnalysisManagerTest, AnalyserCountAndTheOnlyOneOption)
{
    qm25test::MessageCapture log;
    AnalysisManager::Options o = options("started finished:120");
    o.onlyOneAnalyzer = true;
    {
        AnalysisManager manager(3, o);
        EXPECT_EQ(manager.processes().size(), 1);
        ASSERT_TRUE(waitUntil([&] { return manager.idleConnectionCount() == 1; }));
        EXPECT_TRUE(waitUntil([&] {
            return log.contains("OfflineAnalyzer (0): started with arguments: " +
                                QString::number(manager.serverPort()));
        }));
        // No discoPort was set in these options, so the argument must be absent. This means
        // something only after the start message has been logged, hence the wait before it.
        EXPECT_FALSE(log.contains("-discoPort"));
    }
    o.onlyOneAnalyzer = false;
    AnalysisManager none(0, o);
    EXPECT_EQ(none.processes().size(), 0);
    QPointer<AnalysisJob> job = new AnalysisJob("/a.flac", AnalysisParameters());
    none.addJobToQueueMethod().invoke(&none, Qt::QueuedConnection, Q_ARG(QPointer<AnalysisJob>, job));
    // A manager asked for no analysers keeps the job queued and does not fail it. The wait has to
    // run its full 700 ms, both to let the queued call arrive and to give a failure time to show.
    waitUntil([] { return false; }, std::chrono::milliseconds(700));
    EXPECT_EQ(none.queuedJobCount(), 1);
    // The job never ran, so the manager has not deleted it and the test does.
    delete job;
}

// The program's own analysers wait for the first job or the start-up's call, so that its
// first screen does not wait for their processes; either way they start once.
TEST_F(AnalysisManagerTest, AnalysersStartedOnFirstUseStartWithTheFirstJobOrWhenAsked)
{
    AnalysisManager::Options o = options("started finished:120");
    o.startOnFirstUse = true;
    {
        AnalysisManager manager(2, o);
        EXPECT_EQ(manager.processes().size(), 0);
        manager.startAnalyzers();
        // The second call must change nothing: two processes are expected afterwards, not four.
        manager.startAnalyzers();
        EXPECT_EQ(manager.processes().size(), 2);
        EXPECT_TRUE(waitUntil([&] { return manager.idleConnectionCount() == 2; }));
    }
    AnalysisManager manager(1, o);
    QPointer<AnalysisJob> job = new AnalysisJob("/a.flac", AnalysisParameters());
    QSignalSpy errors(job.data(), &AnalysisJob::error);
    manager.addJobToQueueMethod().invoke(&manager, Qt::QueuedConnection, Q_ARG(QPointer<AnalysisJob>, job));
    // Queued before any analyser ran, the job waits for the one it started rather than failing.
    ASSERT_TRUE(waitUntil([&] { return manager.processes().size() == 1; }));
    // The script finishes at once, so the job may have run and been deleted between two polls. A
    // null pointer therefore counts as having run; the spy keeps its count after the job is gone,
    // and the zero errors below rule out a failure.
    EXPECT_TRUE(waitUntil([&] { return manager.runningJobCount() == 1 || !job; }));
    EXPECT_EQ(errors.count(), 0);
    // Covers a job that is still alive here; if the manager has deleted it, the QPointer is null
    // and deleting null does nothing.
    delete job.data();
}

TEST_F(AnalysisManagerTest, ConnectionsBeyondTheStartedAnalysersAreClosed)
{
    qm25test::MessageCapture log;
    // With no analysers started there is no connection to expect, so even the first one is
    // surplus. It must be closed from the manager's side and must not be counted as idle.
    AnalysisManager manager(0, options("started finished:120"));
    QTcpSocket stranger;
    stranger.connectToHost(QHostAddress::LocalHost, manager.serverPort());
    ASSERT_TRUE(waitUntil([&] { return log.contains("refused a connection"); }));
    EXPECT_TRUE(waitUntil([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(manager.idleConnectionCount(), 0);
}

TEST_F(AnalysisManagerTest, JobsShareAConnectionOneAfterTheOther)
{
    // One analyser for two jobs forces them onto the same connection. The 100 ms delay keeps the
    // first job running while the second waits, so an early start of the second would show up in
    // the order of events.
    AnalysisManager manager(1, options("started progress:0.5 overview:100 delay:100 finished:174"));
    QStringList events;
    QList<QPointer<AnalysisJob>> jobs;
    for (const char* path : {"/one.flac", "/two.flac"}) {
        auto* job = new AnalysisJob(QString::fromLatin1(path), AnalysisParameters());
        QObject::connect(job, &AnalysisJob::started,
                         [&events, path] { events << QStringLiteral("start %1").arg(path); });
        QObject::connect(job, &AnalysisJob::overviewWaveChunkReceived, [&events, path](const QByteArray& c) {
            events << QStringLiteral("chunk %1 %2").arg(path).arg(c.size());
        });
        QObject::connect(job, &AnalysisJob::finished, [&events, path](double bpm) {
            events << QStringLiteral("end %1 %2").arg(path).arg(bpm);
        });
        jobs << job;
        manager.addJobToQueueMethod().invoke(&manager, Qt::QueuedConnection,
                                             Q_ARG(QPointer<AnalysisJob>, jobs.last()));
    }
    // Three events per job are recorded, start, chunk and end, so six mean that both are done.
    // Progress is sent by the script too but is not connected, and so adds nothing to the list.
    ASSERT_TRUE(waitUntil([&] { return events.size() == 6; }, std::chrono::seconds(10)));
    EXPECT_EQ(events, QStringList({"start /one.flac", "chunk /one.flac 100", "end /one.flac 174",
                                   "start /two.flac", "chunk /two.flac 100", "end /two.flac 174"}));
    // Finished jobs are the manager's to delete; the connection is idle again.
    EXPECT_TRUE(waitUntil([&] { return !jobs[0] && !jobs[1] && manager.idleConnectionCount() == 1; }));
}

TEST_F(AnalysisManagerTest, StopsOfQueuedAndRunningJobs)
{
    AnalysisManager manager(1, options("started wait"));
    ASSERT_TRUE(waitUntil([&] { return manager.idleConnectionCount() == 1; }));
    QPointer<AnalysisJob> running = new AnalysisJob("/run.flac", AnalysisParameters());
    QPointer<AnalysisJob> queued = new AnalysisJob("/queued.flac", AnalysisParameters());
    QSignalSpy runningStarted(running.data(), &AnalysisJob::started);
    QSignalSpy runningStopped(running.data(), &AnalysisJob::stopped);
    QSignalSpy queuedStopped(queued.data(), &AnalysisJob::stopped);
    manager.addJobToQueueMethod().invoke(&manager, Qt::QueuedConnection,
                                         Q_ARG(QPointer<AnalysisJob>, running));
    // The first job must be running before the second is added. The queue then holds just the
    // second, and the two stops below meet one waiting and one running job.
    ASSERT_TRUE(waitUntil([&] { return runningStarted.count() == 1; }));
    manager.addJobToQueueMethod().invoke(&manager, Qt::QueuedConnection,
                                         Q_ARG(QPointer<AnalysisJob>, queued));
    ASSERT_TRUE(waitUntil([&] { return manager.queuedJobCount() == 1; }));

    emit manager.stopAnalysisDeferred("/queued.flac");
    ASSERT_TRUE(waitUntil([&] { return queuedStopped.count() == 1 && !queued; }));
    emit manager.stopAnalysisDeferred("/run.flac");
    // Stopping the same path twice must still give a single stopped signal. Jobs are picked by
    // path, so the earlier stop of the queued job left this one running.
    emit manager.stopAnalysisDeferred("/run.flac");
    ASSERT_TRUE(waitUntil([&] { return runningStopped.count() == 1 && !running; }));
    // A stopped job gives its connection back for reuse; the analyser is neither lost nor
    // restarted.
    EXPECT_EQ(manager.idleConnectionCount(), 1);
}

TEST_F(AnalysisManagerTest, LostAnalysersFailTheirJobOrAreReplacedWhenIdle)
{
    {
        AnalysisManager manager(1, options("started crash"));
        QPointer<AnalysisJob> job = new AnalysisJob("/crash.flac", AnalysisParameters());
        QSignalSpy errors(job.data(), &AnalysisJob::error);
        manager.addJobToQueueMethod().invoke(&manager, Qt::QueuedConnection,
                                             Q_ARG(QPointer<AnalysisJob>, job));
        ASSERT_TRUE(waitUntil([&] { return errors.count() == 1; }, std::chrono::seconds(10)));
        EXPECT_EQ(errors[0][0].value<AnalysisJob::Error>(), AnalysisJob::ConnectionLost);
        EXPECT_TRUE(waitUntil([&] { return !job; }));
        EXPECT_EQ(manager.idleConnectionCount(), 0);
        EXPECT_EQ(manager.processes().size(), 1); // a busy connection that fails is not replaced
    }
    {
        AnalysisManager manager(1, options("started error\nstarted finished:90"));
        QPointer<AnalysisJob> job = new AnalysisJob("/error.flac", AnalysisParameters());
        QSignalSpy errors(job.data(), &AnalysisJob::error);
        manager.addJobToQueueMethod().invoke(&manager, Qt::QueuedConnection,
                                             Q_ARG(QPointer<AnalysisJob>, job));
        ASSERT_TRUE(waitUntil([&] { return errors.count() == 1; }, std::chrono::seconds(10)));
        EXPECT_EQ(errors[0][0].value<AnalysisJob::Error>(), AnalysisJob::AnalyzerError);
        // An error reported by the analyser ends the job but not the connection, unlike the crash
        // above, which leaves no idle connection.
        EXPECT_TRUE(waitUntil([&] { return manager.idleConnectionCount() == 1; })); // reused
    }
    {
        AnalysisManager manager(1, options("crash-on-connect"));
        // This analyser dies while no job is using it, so the manager starts another. A list that
        // grows to two entries shows the replacement.
        EXPECT_TRUE(waitUntil([&] { return manager.processes().size() >= 2; }, std::chrono::seconds(10)));
    }
}

// Without an analyser that can run, a queued job fails at once instead of waiting for good:
// the program is missing, or the last analyser died on a track.
TEST_F(AnalysisManagerTest, JobsFailWhenNoAnalyserCanRun)
{
    // The call is only posted here, so the job cannot fail before the event loop turns. That is
    // why the callers can attach their spies after this returns and still catch the first error.
    const auto queue = [](AnalysisManager& manager, const char* path) {
        QPointer<AnalysisJob> job = new AnalysisJob(QString::fromLatin1(path), AnalysisParameters());
        manager.addJobToQueueMethod().invoke(&manager, Qt::QueuedConnection,
                                             Q_ARG(QPointer<AnalysisJob>, job));
        return job;
    };
    {
        qm25test::MessageCapture log;
        AnalysisManager::Options o = options("started finished:120");
        o.analyzerPath = dir.filePath(QStringLiteral("NoSuchAnalyzer"));
        AnalysisManager manager(2, o);
        QPointer<AnalysisJob> job = queue(manager, "/missing.flac");
        QSignalSpy errors(job.data(), &AnalysisJob::error);
        ASSERT_TRUE(waitUntil([&] { return errors.count() == 1; }, std::chrono::seconds(5)));
        EXPECT_EQ(errors[0][0].value<AnalysisJob::Error>(), AnalysisJob::AnalyzerMissing);
        // The failed job must leave the queue as well as be deleted, or the queue would hold a
        // pointer to nothing.
        EXPECT_TRUE(waitUntil([&] { return !job && manager.queuedJobCount() == 0; }));
        EXPECT_TRUE(log.contains(QStringLiteral("no analyser runs")));
    }
    {
        AnalysisManager manager(1, options("started crash"));
        QPointer<AnalysisJob> first = queue(manager, "/crash.flac");
        QSignalSpy firstErrors(first.data(), &AnalysisJob::error);
        ASSERT_TRUE(waitUntil([&] { return firstErrors.count() == 1; }, std::chrono::seconds(10)));
        EXPECT_EQ(firstErrors[0][0].value<AnalysisJob::Error>(), AnalysisJob::ConnectionLost);
        QPointer<AnalysisJob> second = queue(manager, "/next.flac");
        QSignalSpy secondErrors(second.data(), &AnalysisJob::error);
        ASSERT_TRUE(waitUntil([&] { return secondErrors.count() == 1; }, std::chrono::seconds(10)));
        // The two errors tell the cases apart: the first job lost its analyser while running, the
        // second never got one. The crashed analyser was busy and so not replaced, which leaves
        // nothing that could take the second job.
        EXPECT_EQ(secondErrors[0][0].value<AnalysisJob::Error>(), AnalysisJob::AnalyzerMissing);
    }
}

namespace {

// A 16-bit mono WAV file with a short 1 kHz click on every beat, the first a quarter beat (or
// `firstClick` beats) in; `tone` puts a steady 440 Hz tone of that amplitude under the clicks.
void writeClickTrack(const QString& path, double bpm, int seconds, int rate = 44100, double tone = 0.0,
                     double firstClick = 0.25)
{
    const int frames = seconds * rate;
    QByteArray pcm(frames * 2, '\0');
    std::vector<double> signal(size_t(frames), 0.0);
    for (int i = 0; i < frames; ++i)
        signal[size_t(i)] = tone * std::sin(2.0 * M_PI * 440.0 * i / rate);
    const double samplesPerBeat = 60.0 * rate / bpm;
    // The beat position is kept as a double and cut to a whole sample only where it is written, so
    // the error stays below one sample and does not grow. At 174 BPM a beat is about 15206.9
    // samples, and the first click starts near 3801.7.
    for (double beat = firstClick * samplesPerBeat; beat < frames; beat += samplesPerBeat) {
        // A click lasts 400 samples, about 9 ms at 44100 Hz, and has decayed to under 1 % by its
        // end. The second condition cuts off a click that would run past the end of the track.
        // Scaling by 1 - tone keeps the sum within full scale: 0.3 of tone leaves 0.7 for the
        // clicks.
        for (int i = 0; i < 400 && int(beat) + i < frames; ++i)
            signal[size_t(int(beat) + i)] +=
                std::sin(2.0 * M_PI * 1000.0 * i / rate) * std::exp(-i / 80.0) * (1.0 - tone);
    }
    // Full scale becomes 30000, which stays inside the 16-bit limit of 32767.
    for (int i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(qint16(std::lround(std::clamp(signal[size_t(i)], -1.0, 1.0) * 30000.0)),
                                pcm.data() + i * 2);
    char header[44] = {};
    memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so it is the remaining 36 header bytes plus
    // the samples: 20 s at 44100 Hz give 1764000 bytes of samples and 1764036 here.
    qToLittleEndian<quint32>(quint32(36 + pcm.size()), header + 4);
    memcpy(header + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, header + 16);
    qToLittleEndian<quint16>(1, header + 20);
    qToLittleEndian<quint16>(1, header + 22);
    qToLittleEndian<quint32>(quint32(rate), header + 24);
    qToLittleEndian<quint32>(quint32(rate * 2), header + 28);
    qToLittleEndian<quint16>(2, header + 32);
    qToLittleEndian<quint16>(16, header + 34);
    memcpy(header + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(pcm.size()), header + 40);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(header, sizeof header);
    file.write(pcm);
}

} // namespace

// The stand-in analyser without a script analyses the file itself.
TEST_F(AnalysisManagerTest, TheStandInAnalyserFindsTempoGridAndWaveforms)
{
    AnalysisManager::Options o = options(QString());
    // options() always sets the variable, so it has to be removed after that call and before the
    // manager starts its analyser, which would otherwise run the script.
    qunsetenv("QM25_ANALYZER_SCRIPT");
    AnalysisManager manager(1, o);
    const QString track = dir.filePath("clicks.wav");
    writeClickTrack(track, 174.0, 20);
    const QString missing = dir.filePath("missing.wav");

    // The tracker may lock onto half the tempo; the range folds it back.
    AnalysisParameters range;
    // Half of 174 is 87, below this minimum, so it must be doubled; 348 would be above the
    // maximum. That leaves 174 as the one octave inside the range.
    range.minTempo = 100;
    range.maxTempo = 195;
    auto* job = new AnalysisJob(track, range);
    QSignalSpy finished(job, &AnalysisJob::finished);
    QSignalSpy progress(job, &AnalysisJob::progress);
    QSignalSpy beats(job, &AnalysisJob::beatDataChunkReceived);
    QSignalSpy trackData(job, &AnalysisJob::trackDataChunkReceived);
    QSignalSpy overview(job, &AnalysisJob::overviewWaveChunkReceived);
    QSignalSpy hires(job, &AnalysisJob::highResolutionWaveChunkReceived);
    auto* bad = new AnalysisJob(missing, AnalysisParameters());
    QSignalSpy badErrors(bad, &AnalysisJob::error);
    // Both jobs go to one analyser, the good one first, and all spies are attached by now. The raw
    // pointers must not be used after the waits, as the manager deletes jobs that have ended.
    for (AnalysisJob* j : {job, bad})
        manager.addJobToQueueMethod().invoke(&manager, Qt::QueuedConnection, Q_ARG(QPointer<AnalysisJob>, j));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, std::chrono::seconds(30)));
    EXPECT_NEAR(finished[0][0].toDouble(), 174.0, 1.0);
    EXPECT_GE(progress.count(), 1);

    ASSERT_EQ(beats.count(), 1);
    const vey::refptr<BeatGrid> grid = BeatGrid::deserialize(beats[0][0].toByteArray());
    ASSERT_TRUE(grid);
    EXPECT_NEAR(grid->bpm(), 174.0, 1.0);
    // Beats fall on the clicks (a quarter beat into the track), within 10 ms.
    const double samplesPerBeat = 60.0 * 44100.0 / 174.0;
    const double phase = std::fmod(grid->anchors.anchors.front().samplePosition, samplesPerBeat);
    // The distance is measured around the beat, taking the shorter way. With a beat of 15206.9
    // samples and the click at 3801.7, a phase of 15200 lies 11398.3 away one way but 3808.6 the
    // other. The limit of 441 samples is 10 ms.
    const double off = std::min(std::fabs(phase - 0.25 * samplesPerBeat),
                                samplesPerBeat - std::fabs(phase - 0.25 * samplesPerBeat));
    EXPECT_LT(off, 441.0);

    ASSERT_EQ(trackData.count(), 1);
    const TrackDataChunk values(trackData[0][0].toByteArray());
    EXPECT_EQ(values.lengthInSamples, 20 * 44100);
    EXPECT_EQ(values.sampleRate, 44100.0);
    EXPECT_EQ(values.key, -1);

    WaveformData overviewWave(WaveformData::OverviewEntrySize);
    ASSERT_EQ(overview.count(), 1);
    readOverviewWaveform(overviewWave, overview[0][0].toByteArray());
    EXPECT_EQ(overviewWave.entryCount(), 1024u);
    WaveformData hiresWave(WaveformData::HighResolutionEntrySize);
    ASSERT_EQ(hires.count(), 1);
    readHighResolutionWaveform(hiresWave, hires[0][0].toByteArray());
    // Rounds up so that the last partial block gets an entry: 882000 samples in blocks of 512 make
    // 1723 entries. Multiplied by the scale of 512 they cover 882176 samples, just past the end of
    // the track.
    EXPECT_EQ(hiresWave.entryCount(), size_t((20 * 44100 + 511) / 512));
    // The player places the entries by their scale: together they must span the track.
    EXPECT_EQ(hiresWave.scale, 512.0);
    EXPECT_GT(*std::max_element(hiresWave.entries.begin(), hiresWave.entries.end()), 200);

    ASSERT_TRUE(waitUntil([&] { return badErrors.count() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(badErrors[0][0].value<AnalysisJob::Error>(), AnalysisJob::AnalyzerError);
}

// Clean click tracks, on silence and over a tone, with the default tempo range: the tempo within
// 0.1 % and every beat of the grid on a click.
TEST_F(AnalysisManagerTest, TheStandInAnalyserMeasuresClickTracksWithinATenthOfAPercent)
{
    AnalysisManager::Options o = options(QString());
    qunsetenv("QM25_ANALYZER_SCRIPT");
    AnalysisManager manager(1, o);
    // One generated track: its tempo, the amplitude of the tone under the clicks and the position
    // of the first click in beats.
    struct Track
    {
        double bpm;
        double tone;
        double firstClick;
    };
    // The last one sits on the top of the range.
    const Track tracks[] = {{90.0, 0.0, 0.25},  {120.0, 0.0, 0.0}, {126.0, 0.0, 0.6}, {174.0, 0.0, 0.4},
                            {120.0, 0.3, 0.25}, {128.0, 0.3, 0.9}, {195.0, 0.2, 0.3}};
    for (const Track& t : tracks) {
        SCOPED_TRACE(QStringLiteral("%1 BPM, tone %2").arg(t.bpm).arg(t.tone).toStdString());
        // Tempo and tone together differ for each entry of the table, so no track overwrites
        // another, such as the two at 120 BPM. The first click is not part of the name.
        const QString path = dir.filePath(QStringLiteral("clicks-%1-%2.wav").arg(t.bpm).arg(t.tone));
        constexpr int Seconds = 30;
        writeClickTrack(path, t.bpm, Seconds, 44100, t.tone, t.firstClick);
        auto* job = new AnalysisJob(path, AnalysisParameters());
        QSignalSpy finished(job, &AnalysisJob::finished);
        QSignalSpy beats(job, &AnalysisJob::beatDataChunkReceived);
        manager.addJobToQueueMethod().invoke(&manager, Qt::QueuedConnection,
                                             Q_ARG(QPointer<AnalysisJob>, job));
        // Each track is waited for before the next is queued, so the 30 seconds cover one analysis
        // and the trace names the track that failed.
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, std::chrono::seconds(30)));
        EXPECT_NEAR(finished[0][0].toDouble(), t.bpm, t.bpm * 0.001);
        ASSERT_EQ(beats.count(), 1);
        const vey::refptr<BeatGrid> grid = BeatGrid::deserialize(beats[0][0].toByteArray());
        ASSERT_TRUE(grid);
        EXPECT_NEAR(grid->bpm(), t.bpm, t.bpm * 0.001);

        // Every beat of the grid within 5 ms of a click, from the first to the last; the grid's
        // first beat (where a new track's cue point goes) on the first click.
        const double period = 60.0 * 44100.0 / t.bpm;
        const double first = t.firstClick * period;
        EXPECT_NEAR(grid->anchors.samplePositionOfBeat(0.0), first, 0.005 * 44100.0);
        double worst = 0.0;
        int count = 0;
        // Starts at the first grid beat at or after sample 0. With the first click a quarter beat
        // in, sample 0 is beat -0.25, which rounds up to beat 0. The loop has no condition of its
        // own and ends at the first beat past the end of the track.
        for (double beat = std::ceil(grid->anchors.beatAtSamplePosition(0.0));; beat += 1.0) {
            const double position = grid->anchors.samplePositionOfBeat(beat);
            if (position >= Seconds * 44100.0)
                break;
            // Finds the nearest click by rounding to whole periods. At 120 BPM, with the first
            // click at 5512.5 and a period of 22050, a grid beat at 27600 belongs to the click at
            // 27562.5 and is 37.5 samples off, well under the limit of 220.5.
            const double click = first + std::round((position - first) / period) * period;
            worst = std::max(worst, std::fabs(position - click));
            ++count;
        }
        // Without this count a grid with no beats in the track would pass, as `worst` would stay
        // 0. At 120 BPM, 30 s hold 60 beats and 59 are enough, which allows for one lost at either
        // end.
        EXPECT_GE(count, int(Seconds * t.bpm / 60.0) - 1);
        EXPECT_LT(worst, 0.005 * 44100.0);
    }

    // A held tone (its clicks would start past its end) has no beat: it is analysed all the
    // same, with its levels and waveforms; its grid says that no beat was found.
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    // The first click would come 1e9 beats in, far past the 441000 samples of the track, so the
    // click loop never runs and the tone alone is written.
    writeClickTrack(tone, 120.0, 10, 44100, 0.5, 1e9);
    auto* job = new AnalysisJob(tone, AnalysisParameters());
    QSignalSpy errors(job, &AnalysisJob::error);
    QSignalSpy finished(job, &AnalysisJob::finished);
    QSignalSpy beats(job, &AnalysisJob::beatDataChunkReceived);
    QSignalSpy trackData(job, &AnalysisJob::trackDataChunkReceived);
    QSignalSpy overview(job, &AnalysisJob::overviewWaveChunkReceived);
    manager.addJobToQueueMethod().invoke(&manager, Qt::QueuedConnection, Q_ARG(QPointer<AnalysisJob>, job));
    // Either outcome ends the wait, so an unexpected error is reported by the next check at once
    // and not as a timeout after 30 seconds.
    ASSERT_TRUE(waitUntil([&] { return errors.count() + finished.count() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(errors.count(), 0);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toDouble(), 0.0);
    ASSERT_EQ(beats.count(), 1);
    const vey::refptr<BeatGrid> grid = BeatGrid::deserialize(beats[0][0].toByteArray());
    ASSERT_TRUE(grid);
    // The grid is still sent when no beat was found: it is marked as not valid, but carries the
    // length of the track, 441000 samples, and goes with a tempo of 0.
    EXPECT_FALSE(grid->valid);
    EXPECT_EQ(grid->length, 10 * 44100.0);
    ASSERT_EQ(trackData.count(), 1);
    EXPECT_EQ(TrackDataChunk(trackData[0][0].toByteArray()).lengthInSamples, 10 * 44100);
    EXPECT_EQ(overview.count(), 1);
}

TEST(AnalysisManagerOptions, AMissingAnalyserIsLoggedAndTheFallbackPathUsed)
{
    ASSERT_NE(qApp, nullptr);
    const QVariant before = qApp->property("OfflineAnalyzer");
    qApp->setProperty("OfflineAnalyzer", QStringLiteral("NoSuchAnalyzer"));
    qm25test::MessageCapture log;
    const AnalysisManager::Options options = AnalysisManager::Options::fromApplication();
    // The property belongs to the application object all tests share, so it is put back right
    // after the call, before any check. If it was not set before, `before` is an invalid QVariant,
    // and setting that removes the property again.
    qApp->setProperty("OfflineAnalyzer", before);
    const QString fallback = QCoreApplication::applicationDirPath() +
                             QStringLiteral("/Libraries/private/Tessel/OfflineAnalyzer/NoSuchAnalyzer");
    // The fallback path is returned although nothing was found there either, which is why both
    // messages are expected: not found, then not available.
    EXPECT_EQ(options.analyzerPath, fallback);
    EXPECT_TRUE(log.contains(QStringLiteral("OfflineAnalyzer not found: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("OfflineAnalyzer not available! ")));
}

TEST(AnalysisManagerOptions, AnAnalyserBesideTheProgramIsTakenFromThere)
{
    ASSERT_NE(qApp, nullptr);
    const QVariant before = qApp->property("OfflineAnalyzer");
    // The test program itself stands in for an analyser found in the application folder.
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    qApp->setProperty("OfflineAnalyzer", name);
    qm25test::MessageCapture log;
    const AnalysisManager::Options options = AnalysisManager::Options::fromApplication();
    qApp->setProperty("OfflineAnalyzer", before);
    EXPECT_EQ(options.analyzerPath, QCoreApplication::applicationDirPath() + "/" + name);
    EXPECT_EQ(options.workingDirectory, QCoreApplication::applicationDirPath());
    // This prefix covers both the "not found" and the "not available" message.
    EXPECT_FALSE(log.contains(QStringLiteral("OfflineAnalyzer not")));
}

TEST_F(AnalysisManagerTest, TheAnalysisPortIsOpenOnLoopbackOnly)
{
    AnalysisManager manager(0, options("started"));
    ASSERT_NE(manager.serverPort(), 0) << "the system chose a free port";
    // Every listening socket of the port, from the kernel's own tables (IPv4 and IPv6).
    const QString port = QStringLiteral("%1").arg(manager.serverPort(), 4, 16, QLatin1Char('0')).toUpper();
    // The tables give ports as four upper-case hex digits, so the port is padded and converted
    // before comparing: 50001 becomes C351.
    std::vector<std::string> listeners;
    bool readable = false;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        readable = true;
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Row 0 holds the column titles. The text after the last line break is empty, has too few
        // fields and is skipped by the size check; state 0A marks a listening socket.
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            if (fields.size() < 4 || fields[3] != "0A")
                continue;
            // Address and port are joined by one colon. IPv6 addresses are written here as plain
            // hex digits without colons, so they split into two parts as well.
            const QList<QByteArray> local = fields[1].split(':');
            if (local.size() == 2 && QString::fromLatin1(local[1]) == port)
                listeners.push_back(local[0].toStdString());
        }
    }
    // Having no table to read must not look like having no listener, so the test is skipped, not
    // failed; one readable table is enough to go on.
    if (!readable)
        GTEST_SKIP() << "no kernel socket tables to read";
    // The loopback bytes 7F 00 00 01 appear as one little-endian word, 0100007F. Comparing the
    // whole list also fails on a second listener, such as one on all interfaces, 00000000, or one
    // from the IPv6 table.
    EXPECT_EQ(listeners, std::vector<std::string>{"0100007F"});
}

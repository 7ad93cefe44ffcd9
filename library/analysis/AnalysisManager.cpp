/*
 * Runs a pool of analyser processes and deals queued jobs out to their connections. Each process
 * gets the server's port as its first argument and connects back; an accepted socket waits in
 * m_idle until the timer's process() pairs it with the oldest queued job and moves both to
 * m_running. When the job ends, its signal brings the socket back to m_idle, unless the connection
 * was lost. An idle connection that breaks causes a new process to be started. If no analyser is
 * left at all, queued jobs are failed rather than kept. The lists have no locks, so they may only
 * be touched in the manager's thread.
 */
#include "library/analysis/AnalysisManager.h"

#include "core/util/CommandLine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <QUuid>
#include <algorithm>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace proto = veyOfflineAnalysisProtocol;

namespace {

// Jobs and connections are paired only on this tick, so a job may wait up to about half a second
// even when a connection is idle.
constexpr int ProcessIntervalMs = 500;
constexpr int AnalyzerNice = 5;
constexpr int QuitWaitMs = 3000;
constexpr int ReplaceBackoffMs = 1000;

// The uid owning the peer end of a loopback connection to our port, from /proc/net/tcp; -1 when
// the table cannot be read or has no such line.
long peerUid(quint16 peerPort, quint16 serverPort)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    table.readLine(); // column titles
    while (!table.atEnd()) {
        // Columns are padded with varying spaces; simplified() makes them single so that the split
        // gives stable positions: 1 the local end, 2 the remote end, 7 the uid.
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 8)
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        const QList<QByteArray> remote = fields[2].split(':');
        if (local.size() != 2 || remote.size() != 2)
            continue;
        bool ok1 = false;
        bool ok2 = false;
        // A loopback connection has a line for each end. The analyser's own line is the one whose
        // local port is the peer's port and whose remote port is ours. Ports are in hexadecimal:
        // "0100007F:1F90" gives 0x1F90, which is 8080.
        if (local[1].toUShort(&ok1, 16) == peerPort && remote[1].toUShort(&ok2, 16) == serverPort && ok1 &&
            ok2)
            return fields[7].toLong();
    }
    return -1;
}

} // namespace

AnalysisManager::Options AnalysisManager::Options::fromApplication()
{
    Options options;
    options.onlyOneAnalyzer = isCommandLineOptionSet(QStringLiteral("onlyOneAnalyzer"));
    options.noAnalyzerOutput = isCommandLineOptionSet(QStringLiteral("noAnalyzerOutput"));
    if (isCommandLineOptionSet(QStringLiteral("discoPort")))
        options.discoPort = commandLineOptionValue(QStringLiteral("discoPort"));
    const QString appDir = QCoreApplication::applicationDirPath();
    options.workingDirectory = appDir;
    const QString name = qApp ? qApp->property("OfflineAnalyzer").toString() : QString();
    QString path = appDir + QDir::separator() + name;
    if (!QFileInfo::exists(path)) {
        qDebug() << "OfflineAnalyzer not found: " << path;
        path = appDir + QStringLiteral("/Libraries/private/Tessel/OfflineAnalyzer/") + name;
        // With neither file present the second path is kept, and the jobs fail later when no
        // process can be started from it.
        if (!QFileInfo::exists(path))
            qWarning() << "OfflineAnalyzer not available! " << path;
    }
    options.analyzerPath = path;
    options.startOnFirstUse = true;
    return options;
}

AnalysisManager::AnalysisManager(int analyzerCount, const Options& options)
    : m_analyzerCount(analyzerCount), m_options(options)
{
    qRegisterMetaType<QPointer<AnalysisJob>>("QPointer<AnalysisJob>");
    qRegisterMetaType<AnalysisJob::Error>("AnalysisJob::Error");
    // indexOfSlot compares signature text exactly, hence the normalised form. The stored method
    // lets other classes invoke this private slot.
    const int index =
        metaObject()->indexOfSlot(QMetaObject::normalizedSignature("addJobToQueue(QPointer<AnalysisJob>)"));
    m_addJobToQueue = metaObject()->method(index);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &AnalysisManager::process);
    m_timer->start(ProcessIntervalMs);

    m_server = new QTcpServer(this);
    m_server->setObjectName(QUuid::createUuid().toString());
    connect(m_server, &QTcpServer::newConnection, this, &AnalysisManager::onNewConnection);
    // Loopback only: the analysers run on this machine, and nothing else may reach the port.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("AnalysisManager failed to bind analysis port");

    m_analyzerPath = m_options.analyzerPath;
    qDebug() << "_analyzerApplicationPath" << m_analyzerPath;

    // The manager is connected to itself so that the signal, emitted from another thread, is
    // queued and its slot runs in the manager's thread.
    connect(this, &AnalysisManager::stopAnalysisDeferred, this, &AnalysisManager::onStopAnalysisDeferred);

    // Overrides the count asked for, and so must come before the processes are started.
    if (m_options.onlyOneAnalyzer)
        m_analyzerCount = 1;
    if (!m_options.startOnFirstUse)
        startAnalyzers();
}

void AnalysisManager::startAnalyzers()
{
    if (m_analyzersStarted)
        return;
    m_analyzersStarted = true;
    for (int i = 0; i < m_analyzerCount; ++i)
        startAnalyzerProcess();
}

AnalysisManager::~AnalysisManager()
{
    // Refuses analysers still queued on the port: they see the connection end and exit,
    // rather than wait for a quit that no one will send.
    m_server->close();
    // The manager is disconnected first: otherwise the closing socket would reach
    // onSocketDisconnectOrError, which changes m_idle during this loop and starts a replacement
    // process.
    for (QTcpSocket* socket : qAsConst(m_idle)) {
        disconnect(socket, nullptr, this, nullptr);
        sendQuit(socket);
        delete socket;
    }
    // Here the job is cut off from its socket as well, so that closing it does not make the job
    // report a lost connection. Running jobs get no final signal.
    for (const Running& entry : qAsConst(m_running)) {
        if (entry.job)
            disconnect(entry.job, nullptr, this, nullptr);
        if (entry.socket != nullptr) {
            disconnect(entry.socket, nullptr, this, nullptr);
            if (entry.job)
                disconnect(entry.socket, nullptr, entry.job, nullptr);
            sendQuit(entry.socket);
            delete entry.socket;
        }
        if (entry.job)
            entry.job->deleteLater();
    }
    // Jobs that never reached an analyser go with the manager.
    for (const QPointer<AnalysisJob>& job : qAsConst(m_queued))
        delete job.data();
    // One shared wait for all of them, so many analysers cannot stretch the shut-down.
    const QDeadlineTimer deadline(QuitWaitMs);
    for (const QPointer<QProcess>& process : qAsConst(m_processes)) {
        // The wait is what is left of the shared time: if the first process takes 2900 of the 3000
        // ms, the next gets 100. Once the time is used up, 1 ms remains for each.
        if (process && process->state() != QProcess::NotRunning)
            process->waitForFinished(std::max<qint64>(1, deadline.remainingTime()));
    }
    for (const QPointer<QProcess>& process : qAsConst(m_processes)) {
        if (process && process->state() != QProcess::NotRunning) {
            // Whatever outlived the shared wait is killed, and waited for once more so that no
            // QProcess is destroyed with its process still running.
            process->kill();
            process->waitForFinished(QuitWaitMs);
        }
    }
}

void AnalysisManager::sendQuit(QTcpSocket* socket)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    proto::sendMessage(socket, m_reserved, proto::Quit, {});
    socket->flush();
    socket->disconnectFromHost();
    // With nothing left to write the socket may already be unconnected after disconnectFromHost(),
    // and then there is nothing to wait for.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->waitForDisconnected(QuitWaitMs);
}

quint16 AnalysisManager::serverPort() const
{
    return m_server->serverPort();
}

void AnalysisManager::startAnalyzerProcess()
{
    auto* process = new QProcess(this);
    process->setWorkingDirectory(m_options.workingDirectory);
    process->setObjectName(QUuid::createUuid().toString());
    // A program that fails to start never emits finished(), so the error has to delete the object
    // too. When both signals come, the second deleteLater() does no harm. The QPointer in
    // m_processes turns null in either case.
    connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
            &QObject::deleteLater);
    if (!m_options.noAnalyzerOutput) {
        connect(process, &QProcess::readyReadStandardError, this, &AnalysisManager::onProcessOutputReadyRead);
        connect(process, &QProcess::readyReadStandardOutput, this,
                &AnalysisManager::onProcessOutputReadyRead);
        process->setProcessChannelMode(QProcess::SeparateChannels);
    }
    QStringList arguments{QString::number(m_server->serverPort())};
    if (!m_options.discoPort.isEmpty())
        arguments << QStringLiteral("-discoPort") << m_options.discoPort;
    // An argument list, never a shell.
    process->start(m_analyzerPath, arguments, QIODevice::ReadWrite);

    // Entries are never taken out of m_processes, not even dead ones, so an index stays the number
    // of the same process in the log.
    const int index = m_processes.size();
    const qint64 pid = process->processId();
    if (pid > 0) {
        if (setpriority(PRIO_PROCESS, id_t(pid), AnalyzerNice) != 0)
            qWarning() << "AnalysisManager: could not lower the priority of analyser" << index;
        // Spreads the processes over cores 0 to 3, beginning at core 2: indexes 0, 1, 2, 3 give
        // cores 2, 3, 0, 1, and index 4 is on core 2 again. If our own process may not use that
        // core, the analyser stays unpinned.
        const int core = (index + 2) % 4;
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_ISSET(core, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            if (sched_setaffinity(pid_t(pid), sizeof(one), &one) != 0)
                qWarning() << "AnalysisManager: could not pin analyser" << index << "to core" << core;
        }
        // Allows one more connection in onNewConnection; a process without a pid adds none.
        ++m_expectedConnections;
    }
    m_processes.append(QPointer<QProcess>(process));
}

void AnalysisManager::onNewConnection()
{
    // One newConnection signal can stand for several waiting connections, so all of them are
    // taken.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // The server is the parent of its sockets by default and would delete them with itself.
        // From here on the lists and deleteLater() decide how long they live.
        socket->setParent(nullptr);
        const long uid = peerUid(socket->peerPort(), m_server->serverPort());
        // Taken only while a started process has yet to connect, and not if the peer's uid is
        // known to differ from ours. When the uid cannot be found (-1), the count alone decides.
        if (m_expectedConnections <= 0 || (uid >= 0 && uid != long(getuid()))) {
            qWarning() << "AnalysisManager: refused a connection that is not one of our analysers";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        --m_expectedConnections;
        // Rearms the warning, so a later loss of every analyser is logged again.
        m_reportedMissing = false;
        // Read in onSocketDisconnectOrError to see how long the connection lasted.
        socket->setProperty("connectedAt", QDateTime::currentMSecsSinceEpoch());
        connect(socket, &QAbstractSocket::disconnected, this, &AnalysisManager::onSocketDisconnectOrError);
        connect(socket, &QAbstractSocket::errorOccurred, this, &AnalysisManager::onSocketDisconnectOrError);
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
        m_idle.append(socket);
    }
}

void AnalysisManager::onSocketDisconnectOrError()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    // Only idle sockets are handled here; for one in use, the job reports the loss. Since
    // removeOne succeeds just once, an error followed by a disconnect starts one replacement, not
    // two.
    if (socket == nullptr || !m_idle.removeOne(socket))
        return;
    // An analyser that dies as soon as it connected would otherwise be restarted in a tight loop.
    const qint64 lived = QDateTime::currentMSecsSinceEpoch() - socket->property("connectedAt").toLongLong();
    // A connection that lasted 200 ms is replaced after a pause of 1000 ms, one that lasted 5000
    // ms at once. m_pendingStarts makes hasAnalyzer() true during the pause, so queued jobs are
    // not failed meanwhile.
    if (lived < ReplaceBackoffMs) {
        ++m_pendingStarts;
        QTimer::singleShot(ReplaceBackoffMs, this, [this] {
            --m_pendingStarts;
            startAnalyzerProcess();
        });
    } else {
        startAnalyzerProcess();
    }
}

int AnalysisManager::runningIndexOf(QObject* job) const
{
    for (int i = 0; i < m_running.size(); ++i) {
        if (m_running[i].job == job)
            return i;
    }
    return -1;
}

void AnalysisManager::onJobError(AnalysisJob::Error error)
{
    QObject* job = sender();
    const int i = runningIndexOf(job);
    if (i >= 0) {
        QTcpSocket* socket = m_running[i].socket;
        // After AnalyzerError the connection still works and can take the next job. After
        // ConnectionLost it must not return to m_idle.
        if (error == AnalysisJob::AnalyzerError && socket != nullptr)
            m_idle.append(socket);
        m_running.removeAt(i);
    }
    if (job != nullptr)
        job->deleteLater();
}

void AnalysisManager::onJobStoppedOrFinished()
{
    QObject* job = sender();
    const int i = runningIndexOf(job);
    if (i >= 0) {
        if (m_running[i].socket != nullptr)
            m_idle.append(m_running[i].socket);
        m_running.removeAt(i);
    }
    // Deferred, because this slot runs inside a signal of that very job.
    if (job != nullptr)
        job->deleteLater();
}

bool AnalysisManager::hasAnalyzer() const
{
    if (!m_idle.isEmpty() || !m_running.isEmpty() || m_pendingStarts > 0)
        return true;
    for (const QPointer<QProcess>& process : m_processes) {
        if (process && process->state() != QProcess::NotRunning)
            return true;
    }
    return false;
}

void AnalysisManager::failJobsWithoutAnalyzer()
{
    // With a count of zero no analyser was asked for, and jobs stay queued instead of failing.
    if (m_analyzerCount <= 0 || m_queued.isEmpty() || hasAnalyzer())
        return;
    if (!m_reportedMissing) {
        qWarning() << "AnalysisManager: no analyser runs (" << m_analyzerPath << "); tracks stay unanalysed";
        m_reportedMissing = true;
    }
    // Works on a copy with m_queued already empty: slots run by error() may queue or stop jobs and
    // so change the list.
    const QList<QPointer<AnalysisJob>> queued = m_queued;
    m_queued.clear();
    for (const QPointer<AnalysisJob>& job : queued) {
        if (!job)
            continue;
        // A queued job is not yet connected to the manager, so onJobError does not run for it and
        // it has to be deleted here.
        emit job->error(AnalysisJob::AnalyzerMissing);
        job->deleteLater();
    }
}

void AnalysisManager::process()
{
    failJobsWithoutAnalyzer();
    while (!m_idle.isEmpty() && !m_queued.isEmpty()) {
        QPointer<AnalysisJob> job = m_queued.takeFirst();
        // A job deleted while it waited is skipped before a connection is taken for it.
        if (!job)
            continue;
        QTcpSocket* socket = m_idle.takeFirst();
        connect(job, &AnalysisJob::error, this, &AnalysisManager::onJobError);
        connect(job, &AnalysisJob::stopped, this, &AnalysisManager::onJobStoppedOrFinished);
        connect(job, &AnalysisJob::finished, this, &AnalysisManager::onJobStoppedOrFinished);
        // Entry and socket are set before start(): the ending slots look the job up in m_running,
        // and start() returns without doing anything when there is no socket.
        m_running.append({job, socket});
        job->setSocket(socket);
        if (!job->isStarted())
            job->start();
    }
}

void AnalysisManager::onProcessOutputReadyRead()
{
    auto* process = qobject_cast<QProcess*>(sender());
    const int index = m_processes.indexOf(QPointer<QProcess>(process));
    if (process == nullptr || index < 0)
        return;
    // Reads both channels whichever of them raised the signal; the other's signal may then find
    // nothing left.
    const QString text =
        QString::fromLocal8Bit(process->readAllStandardOutput() + process->readAllStandardError());
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        qDebug().noquote() << QStringLiteral("OfflineAnalyzer (%1): %2").arg(index).arg(line.trimmed());
}

void AnalysisManager::addJobToQueue(QPointer<AnalysisJob> job)
{
    // The processes are started before the check below, which would otherwise find no analyser and
    // fail the very first job.
    startAnalyzers();
    m_queued.append(job);
    failJobsWithoutAnalyzer();
}

void AnalysisManager::onStopAnalysis()
{
    auto* job = qobject_cast<AnalysisJob*>(sender());
    if (job == nullptr)
        return;
    // Other threads send only the path, not the job, so the job is looked up again in the
    // manager's thread and may be gone by then.
    if (QThread::currentThread() == thread())
        onStopAnalysisDeferred(job->path());
    else
        emit stopAnalysisDeferred(job->path());
}

void AnalysisManager::onStopAnalysisDeferred(QString path)
{
    // A queued job has no analyser that could answer, so stopped() is emitted for it here, after
    // it has left the list.
    for (int i = 0; i < m_queued.size(); ++i) {
        QPointer<AnalysisJob> job = m_queued[i];
        if (job && job->path() == path) {
            m_queued.removeAt(i);
            emit job->stopped();
            job->deleteLater();
            return;
        }
    }
    for (const Running& entry : qAsConst(m_running)) {
        // A running job is only asked to stop and keeps its place in m_running until its own
        // signal arrives. Jobs already asked are passed over, so a second request for the same
        // path reaches the next job with it.
        if (entry.job && entry.job->path() == path && !entry.job->stopRequested()) {
            entry.job->stop();
            return;
        }
    }
}

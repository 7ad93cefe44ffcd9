#pragma once

#include "library/analysis/AnalysisJob.h"

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>

class QProcess;
class QTcpServer;
class QTcpSocket;
class QTimer;

// Starts the analyser processes, accepts their connections on a loopback port and hands each
// queued analysis job an idle connection. Lives in one thread; others reach it queued.
class AnalysisManager : public QObject
{
    Q_OBJECT

public:
    // What the application's command line and its directory decide.
    struct Options
    {
        bool onlyOneAnalyzer = false;
        bool noAnalyzerOutput = false;
        // Passed on as "-discoPort" <value> when not empty.
        QString discoPort;
        QString analyzerPath;
        QString workingDirectory;
        // The analysers start with the first job queued or at startAnalyzers(), not in the
        // constructor: the program's first screen does not wait for their processes.
        bool startOnFirstUse = false;

        static Options fromApplication();
    };

    explicit AnalysisManager(int analyzerCount, const Options& options = Options::fromApplication());
    ~AnalysisManager() override;

    // The stored method of addJobToQueue(QPointer<AnalysisJob>), for queued invocation.
    QMetaMethod addJobToQueueMethod() const { return m_addJobToQueue; }
    quint16 serverPort() const;
    QString analyzerPath() const { return m_analyzerPath; }
    QList<QPointer<QProcess>> processes() const { return m_processes; }
    int idleConnectionCount() const { return m_idle.size(); }
    int queuedJobCount() const { return m_queued.size(); }
    int runningJobCount() const { return m_running.size(); }

    // Starts the analysers asked for, once; later calls do nothing.
    void startAnalyzers();
    void startAnalyzerProcess();
    // Some analyser runs, starts or is about to be started again. Without one, queued jobs fail
    // with AnalyzerMissing instead of waiting for good (unless no analyser was asked for).
    bool hasAnalyzer() const;

signals:
    void stopAnalysisDeferred(QString path);

private slots:
    void onNewConnection();
    void onSocketDisconnectOrError();
    void onJobError(AnalysisJob::Error error);
    void onJobStoppedOrFinished();
    void process();
    void onProcessOutputReadyRead();
    void addJobToQueue(QPointer<AnalysisJob> job);
    void onStopAnalysis();
    void onStopAnalysisDeferred(QString path);

private:
    struct Running
    {
        QPointer<AnalysisJob> job;
        QTcpSocket* socket;
    };
    int runningIndexOf(QObject* job) const;
    void sendQuit(QTcpSocket* socket);
    void failJobsWithoutAnalyzer();

    QMetaMethod m_addJobToQueue;
    QTimer* m_timer = nullptr;
    int m_analyzerCount = 0;
    bool m_analyzersStarted = false;
    QTcpServer* m_server = nullptr;
    QString m_analyzerPath;
    Options m_options;
    QList<QTcpSocket*> m_idle;
    QList<QPointer<AnalysisJob>> m_queued;
    QList<Running> m_running;
    QList<QPointer<QProcess>> m_processes;
    // Connections accepted beyond the analysers still expected are closed at once.
    int m_expectedConnections = 0;
    int m_reserved = 0;
    // Replacements waiting out their back-off.
    int m_pendingStarts = 0;
    bool m_reportedMissing = false;
};

#pragma once

#include "library/analysis/OfflineAnalysisProtocol.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QTcpSocket>

// The analysis of one track over one analyser connection. The manager gives it the connection;
// the job speaks the protocol on it and turns the analyser's messages into signals.
class AnalysisJob : public QObject
{
    Q_OBJECT

public:
    enum Error : int32_t
    {
        ConnectionLost = 0,
        AnalyzerError = 1,
        // No analyser program can run (missing, not startable, or every one has died): the
        // job never reached one.
        AnalyzerMissing = 2,
    };
    Q_ENUM(Error)

    AnalysisJob(const QString& path, const AnalysisParameters& parameters);

    QString path() const { return m_path; }
    bool isStarted() const { return m_started; }
    bool stopRequested() const { return m_stopRequested; }
    AnalysisParameters parameters() const { return m_parameters; }
    QTcpSocket* socket() const { return m_socket; }
    void setSocket(QTcpSocket* socket) { m_socket = socket; }

signals:
    void started();
    void stopped();
    void finished(double bpm);
    void error(AnalysisJob::Error error);
    void progress(double progress);
    void beatDataChunkReceived(QByteArray beatDataChunk);
    void trackDataChunkReceived(QByteArray trackDataChunk);
    void overviewWaveChunkReceived(QByteArray overviewWaveChunk);
    void highResolutionWaveChunkReceived(QByteArray highResolutionWaveChunk);

public slots:
    void start();
    void stop();

private slots:
    void onReadyRead();
    void onSocketErrorOrDisconnect();

private:
    void detachFromSocket();

    QString m_path;
    bool m_started = false;
    bool m_stopRequested = false;
    // Sent StartAnalysis on its connection.
    bool m_assigned = false;
    AnalysisParameters m_parameters;
    QPointer<QTcpSocket> m_socket;
};

Q_DECLARE_METATYPE(QPointer<AnalysisJob>)
Q_DECLARE_METATYPE(AnalysisJob::Error)

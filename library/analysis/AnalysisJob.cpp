/*
 * Speaks the analyser's protocol for one track on a socket it borrows. The socket must be set
 * before start(), which subscribes to it and sends StartAnalysis; replies are then cut into
 * commands by onReadyRead and leave as signals. Results and endings count only after
 * AnalysisStarted has come in. On a regular ending the job lets go of the socket before it
 * signals, so that the connection can serve another job.
 */
#include "library/analysis/AnalysisJob.h"

#include <QDebug>
#include <QTcpSocket>
#include <QtEndian>

namespace proto = veyOfflineAnalysisProtocol;

AnalysisJob::AnalysisJob(const QString& path, const AnalysisParameters& parameters)
    : m_path(path), m_parameters(parameters)
{
}

void AnalysisJob::start()
{
    if (m_assigned || m_socket == nullptr)
        return;
    m_assigned = true;
    connect(m_socket, &QTcpSocket::readyRead, this, &AnalysisJob::onReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &AnalysisJob::onSocketErrorOrDisconnect);
    connect(m_socket, &QAbstractSocket::disconnected, this, &AnalysisJob::onSocketErrorOrDisconnect);
    proto::sendMessage(m_socket, 0, proto::StartAnalysis, proto::startAnalysisPayload(m_parameters, m_path));
    // Bytes that came in while the connection was idle belong to no job: an analyser answers
    // only after StartAnalysis, so whatever waits now is read with the replies.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &AnalysisJob::onReadyRead, Qt::QueuedConnection);
}

void AnalysisJob::stop()
{
    // Only the first call sends the message. The job is not over yet: it ends when the analyser's
    // reply arrives, and stopped() is emitted then.
    if (m_stopRequested || m_socket == nullptr)
        return;
    m_stopRequested = true;
    proto::sendMessage(m_socket, 0, proto::StopAnalysis, {});
}

void AnalysisJob::detachFromSocket()
{
    // Cuts just the connections that lead to this job; the manager's own connections on the same
    // socket stay.
    if (m_socket != nullptr)
        disconnect(m_socket, nullptr, this, nullptr);
}

void AnalysisJob::onReadyRead()
{
    QTcpSocket* socket = m_socket;
    // An ending clears m_socket, which ends the loop here. Bytes still waiting then are left for
    // the connection's next user.
    while (socket != nullptr && m_socket == socket) {
        const qint64 before = socket->bytesAvailable();
        bool framingLost = false;
        const proto::Command command = proto::nextCommand(socket, &framingLost);
        if (framingLost) {
            // No later message can be found on this stream any more.
            detachFromSocket();
            socket->abort();
            emit error(ConnectionLost);
            return;
        }
        if (command.commandId == 0) {
            // A damaged message was dropped: complete ones behind it need not wait for more data.
            if (socket->bytesAvailable() < before)
                continue;
            return;
        }
        switch (command.commandId) {
        case proto::AnalysisStarted:
            m_started = true;
            emit started();
            break;
        case proto::AnalysisProgress:
            // Short payloads are damage: nothing is read past their end.
            if (m_started && command.payload.size() >= 4)
                emit progress(double(qFromLittleEndian<float>(command.payload.constData())));
            break;
        case proto::BeatDataChunk:
            if (m_started)
                emit beatDataChunkReceived(command.payload);
            break;
        case proto::TrackDataChunk:
            if (m_started)
                emit trackDataChunkReceived(command.payload);
            break;
        case proto::OverviewWaveChunk:
            if (m_started)
                emit overviewWaveChunkReceived(command.payload);
            break;
        case proto::HighResolutionWaveChunk:
            if (m_started)
                emit highResolutionWaveChunkReceived(command.payload);
            break;
        case proto::AnalysisStopped:
            if (m_started) {
                // Detach and clear first, signal last: the manager's slot puts the connection back
                // among the idle ones, and this job must no longer listen when the next one starts
                // on it.
                detachFromSocket();
                m_socket = nullptr;
                emit stopped();
            }
            break;
        case proto::AnalysisFinished:
            if (m_started && command.payload.size() >= 8) {
                detachFromSocket();
                m_socket = nullptr;
                // The payload's first 8 bytes are the tempo as a little-endian double.
                emit finished(qFromLittleEndian<double>(command.payload.constData()));
            }
            break;
        case proto::AnalysisError:
            if (m_started) {
                detachFromSocket();
                m_socket = nullptr;
                emit error(AnalyzerError);
            }
            break;
        default:
            break;
        }
    }
}

void AnalysisJob::onSocketErrorOrDisconnect()
{
    // A broken connection usually reports an error and then a disconnect. Detaching before the
    // signal keeps the second from emitting error() again.
    detachFromSocket();
    emit error(ConnectionLost);
}

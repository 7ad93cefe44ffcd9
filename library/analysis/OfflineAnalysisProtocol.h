#pragma once

#include <QByteArray>

#include <cstdint>

class QIODevice;
class QString;

// What an analysis should look for; 12 bytes little-endian at the head of StartAnalysis.
struct AnalysisParameters
{
    int32_t minTempo = 58;
    int32_t maxTempo = 195;
    bool keyDetectionIsActivated = true;
    bool importKeysFromSongs = true;
    bool forceAnalysis = false;

    static constexpr int Size = 12;
    QByteArray toBytes() const;
    // Null-safe: fewer than 12 bytes give false and leave the record alone.
    bool fromBytes(const QByteArray& bytes);
};

// Framing of the analyser connection: a 24-byte little-endian header (reserved, command id,
// payload length, CRC-32 of the payload, padding) and the payload.
namespace veyOfflineAnalysisProtocol {

// Message types between the application and its analyser processes.
enum OfflineAnalysisCommand : int32_t
{
    StartAnalysis = 1,
    StopAnalysis = 2,
    AnalysisProgress = 3,
    BeatDataChunk = 4,
    TrackDataChunk = 5,
    OverviewWaveChunk = 6,
    HighResolutionWaveChunk = 7,
    AnalysisStarted = 8,
    AnalysisStopped = 9,
    AnalysisFinished = 10,
    AnalysisError = 11,
    Quit = 12,
};

constexpr int HeaderSize = 24;
// Lengths beyond this are damage or hostility: no chunk comes near it.
constexpr qint64 MaxPayloadLength = qint64(512) * 1024 * 1024;

struct Command
{
    int32_t commandId = 0;
    QByteArray payload;
};

// The common reflected CRC-32 (zlib's crc32 gives the same values).
uint32_t crc32(const char* data, qint64 length, uint32_t crc = 0);

void sendMessage(QIODevice* device, int32_t reserved, int32_t commandId, const QByteArray& payload);

// The next complete, CRC-valid message, or the empty command (id 0) when there is none yet.
// A message whose length is negative or above MaxPayloadLength cannot be framed any more:
// `*framingLost` is set then (the caller drops the connection) and nothing is consumed.
Command nextCommand(QIODevice* device, bool* framingLost = nullptr);

// A message's payload as the application sends StartAnalysis.
QByteArray startAnalysisPayload(const AnalysisParameters& parameters, const QString& path);

} // namespace veyOfflineAnalysisProtocol

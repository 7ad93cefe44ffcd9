#pragma once

#include <QByteArray>

#include <cstdint>

// Per-track analysis values as the analyser delivers them and the performance data stores them:
// 28 bytes, big-endian, the gain written as a double.
class TrackDataChunk
{
public:
    TrackDataChunk() = default;
    // Fields a short blob does not hold keep their defaults.
    explicit TrackDataChunk(const QByteArray& bytes);
    virtual ~TrackDataChunk() = default;

    virtual QByteArray serialize() const;

    double sampleRate = 44100.0;
    int64_t lengthInSamples = 0;
    float autoGain = 1.0f;
    int32_t key = -1;
};

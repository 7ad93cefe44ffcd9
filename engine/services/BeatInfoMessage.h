#pragma once

#include "engine/services/BeatInfoInterface.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace networkService {

// One "BeatInfo" message: a subscription (0), its withdrawal (1) or the beat records of every
// deck (2).
struct BeatInfoMessage
{
    enum Type : int32_t
    {
        Subscribe = 0,
        Unsubscribe = 1,
        BeatInfo = 2,
    };
    // More entries than this make a message malformed.
    static constexpr uint32_t MaxEntries = 134217727;
    // Block time stamps are nanoseconds of a monotonic clock: never negative, and far below
    // this (146 years of uptime) so that offsets can be added without overflow.
    static constexpr int64_t MaxTime = int64_t(1) << 62;

    int32_t type = BeatInfo;
    int64_t time = 0;
    std::vector<BeatRecord> entries;

    // Big-endian: the type; for beat information the time, the count, each entry's beat, beat
    // length and tempo, then each entry's position. Empty on a stream error.
    QByteArray write() const;
    // A malformed or truncated message, or one carrying a value that is not finite or a time
    // out of range, reads as empty beat information; `ok` tells which.
    static BeatInfoMessage read(const QByteArray& packet, bool* ok = nullptr);
};

} // namespace networkService

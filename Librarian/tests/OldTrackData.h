/*
 * Builds track blobs in their old byte layouts with QDataStream, so that migration code can be
 * given input that current writers no longer make. Beat data is compressed with qCompress and cue
 * data is left plain, while a loop region stays a struct for the caller to write.
 */
#pragma once

// Track data as the oldest schemas (1.0.0 and 1.1.0) stored it, for the migration tests.

#include "Librarian/migration/DatabaseMigration1_0_0_to_1_1_0.h"
#include "Librarian/sqlite/BlobBytes.h"

#include <QDataStream>

#include <string>
#include <utility>
#include <vector>

namespace oldtrackdata {

using Loops = librarian::DatabaseMigration1_0_0_to_1_1_0::LoopDataHelper;

inline librarian::Blob beatData(qint32 sampleRate, qint64 length, double bpm, qint64 firstBeat,
                                bool hasFirstBeats = true)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_12);
    out << hasFirstBeats << sampleRate << length;
    // With the flag off, both positions are left out and the tempos follow the length directly.
    if (hasFirstBeats)
        out << firstBeat << firstBeat;
    out << bpm << bpm;
    return librarian::blobOf(qCompress(data));
}

inline Loops::LoopRegionHelper loopRegion(double in, double out, bool inSet, bool outSet,
                                          std::string name = "L")
{
    Loops::LoopRegionHelper loop;
    loop.name = std::move(name);
    loop.loopIn = in;
    loop.loopOut = out;
    loop.loopInSet = inSet;
    loop.loopOutSet = outSet;
    loop.color = {1, 2, 3, 4};
    return loop;
}

inline librarian::Blob cues(const std::vector<std::pair<std::string, qint64>>& cues, qint64 mainCue)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_12);
    out << qint64(cues.size());
    for (const auto& [name, position] : cues) {
        // One byte holds the name's length, so a name may have at most 255 bytes.
        out << qint8(quint8(name.size()));
        out.writeRawData(name.data(), int(name.size()));
        out << position;
        // Four fixed bytes close the cue, which makes 13 bytes with an empty name: 1 + 8 + 4.
        out.writeRawData("\x10\x20\x30\x40", 4);
    }
    out << mainCue << true << qint64(0);
    return librarian::blobOf(data);
}

} // namespace oldtrackdata

// A controller's recorded MIDI file ("midi.rec" on the internal storage), as its playback reads
// it record by record: time, length, bytes. No record is longer than the file holds or than
// the longest one allowed, and the reading always comes to its end.

#include "core/tests/fuzz/FuzzSupport.h"

#include "assignments/RecordAndPlayback.h"

#include <QBuffer>
#include <QDataStream>

#include <vector>

namespace {

QByteArray records(const std::vector<std::pair<qint64, QByteArray>>& messages)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const auto& [time, message] : messages) {
        out << time << quint32(message.size());
        out.writeRawData(message.constData(), message.size());
    }
    return bytes;
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    seeds.add(records({{0, QByteArray("\x90\x3c\x7f", 3)},
                       {250, QByteArray("\x80\x3c\x00", 3)},
                       {260, QByteArray("\xb0\x01\x40", 3)}}));
    seeds.add(records({{5, QByteArray("\xf0\x00\x20\x29\x02\xf7", 6)}, {10, QByteArray()}}));
    QByteArray corrupt = records({{1, QByteArray("\x90\x3c\x7f", 3)}});
    corrupt += records({{2, QByteArray(3, '\x01')}}).left(14);
    seeds.add(corrupt);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    QDataStream in(&file);
    qint64 due = 0;
    std::vector<unsigned char> message;
    size_t read = 0;
    while (veyAssignments::Midi::RecordAndPlayback::readRecord(in, &due, &message)) {
        qm25fuzz::check(message.size() <= veyAssignments::Midi::RecordAndPlayback::MaxRecordLength,
                        "a record is no longer than allowed");
        read += 12 + message.size();
        qm25fuzz::check(read <= size, "every record lies in the file");
    }
    return 0;
}

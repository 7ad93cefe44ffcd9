// Bytes an analyser process (or any local program that reached the port) may send.

#include "core/tests/fuzz/FuzzSupport.h"

#include "library/tests/PipeDevice.h"
#include "library/analysis/OfflineAnalysisProtocol.h"

namespace proto = veyOfflineAnalysisProtocol;

namespace {

// The protocol's own sender writes into an in-memory device, so a seed has the same framing as a
// real message.
QByteArray framed(int32_t id, const QByteArray& payload)
{
    PipeDevice device;
    proto::sendMessage(&device, 0, id, payload);
    return device.written;
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    QByteArray progress(4, '\0');
    // The progress payload is the four raw bytes of a float in the host's byte order.
    const float half = 0.5f;
    memcpy(progress.data(), &half, 4);
    seeds.add(framed(proto::AnalysisStarted, {}) + framed(proto::AnalysisProgress, progress));
    seeds.add(framed(proto::BeatDataChunk, QByteArray(300, 'b')) +
              framed(proto::AnalysisFinished, QByteArray(8, '\x40')));
    QByteArray damaged = framed(proto::OverviewWaveChunk, "abc");
    damaged[25] = 'x';
    seeds.add(damaged + framed(proto::AnalysisError, {}));
    seeds.add(framed(proto::HighResolutionWaveChunk, QByteArray(40, 'h')).left(50));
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
    // The bytes arrive in two reads, split where the first byte says.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    // The modulus is size + 1, so the split runs from 0 to size and either part may be empty: with
    // 10 bytes and a first byte of 25, 25 % 11 gives 3 bytes, then 7. The first byte also stays in
    // the stream.
    const int split = size > 0 ? int(data[0]) % (int(size) + 1) : 0;
    PipeDevice device;
    for (const QByteArray& part : {bytes.left(split), bytes.mid(split)}) {
        device.feed(part);
        for (;;) {
            const qint64 before = device.bytesAvailable();
            bool lost = false;
            const proto::Command command = proto::nextCommand(&device, &lost);
            // A lost stream ends the run, even if the second part has not been fed yet.
            if (lost)
                return 0;
            // Id 0 with nothing consumed means no further progress until more bytes come; what is
            // left waits in the device for the second part.
            if (command.commandId == 0 && device.bytesAvailable() == before)
                break;
            qm25fuzz::check(device.bytesAvailable() < before || command.commandId == 0,
                            "a message taken consumes its bytes");
            // The count was taken before the call, so it must cover the header as well as the
            // payload.
            qm25fuzz::check(command.payload.size() <= before - proto::HeaderSize || command.commandId == 0,
                            "a payload fits in what was buffered");
        }
    }
    return 0;
}

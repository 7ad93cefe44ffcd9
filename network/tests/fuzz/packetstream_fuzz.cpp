// The framing of an exchange connection as a stream: whatever bytes a peer sends, in whatever
// pieces they arrive, the packet reader hands on only whole packets that frame back to exactly
// the bytes it took, and stops for good at a length no side accepts.

#include "core/tests/fuzz/FuzzSupport.h"

#include "network/exchange/PacketStream.h"

#include <QBuffer>

namespace {

QByteArray framed(const QByteArray& payload)
{
    return PacketStream::frameHeader(payload.size()) + payload;
}

// An input: a byte that cuts the stream into pieces of at most that many bytes (0: whole),
// then the stream.
void writeSeeds(qm25fuzz::Seeds& seeds)
{
    const QByteArray two = framed("hello") + framed(QByteArray(300, 'x'));
    seeds.add(QByteArray(1, '\0') + two);
    seeds.add(QByteArray(1, '\x03') + two + framed(QByteArray()) + framed("z"));
    seeds.add(QByteArray(1, '\x07') + framed(QByteArray(PacketStream::MaxPayloadSize, 'm')));
    seeds.add(QByteArray(1, '\x02') + framed("ok") +
              PacketStream::frameHeader(PacketStream::MaxPayloadSize + 1) + "rest");
    seeds.add(QByteArray(1, '\x01') + framed("ok") + QByteArray::fromHex("ffffffff") + framed("never"));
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
    if (size == 0)
        return 0;
    const int piece = data[0];
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QByteArray arrived;
    QBuffer device(&arrived);
    device.open(QIODevice::ReadOnly);
    PacketReader reader;
    QByteArray reframed;
    bool ended = false;
    for (int at = 0; at < stream.size() && !ended;) {
        const int n = piece == 0 ? stream.size() - at : std::min(piece, stream.size() - at);
        arrived.append(stream.mid(at, n));
        at += n;
        for (;;) {
            QByteArray packet;
            const PacketReader::Step step = reader.next(&device, packet);
            if (step == PacketReader::NeedMore)
                break;
            if (step == PacketReader::BadLength) {
                const qint32 length = reader.refusedLength();
                qm25fuzz::check(length < 0 || length > PacketStream::MaxPayloadSize,
                                "only bad lengths are refused");
                ended = true;
                break;
            }
            qm25fuzz::check(packet.size() <= PacketStream::MaxPayloadSize,
                            "packets are at most the largest payload");
            reframed += framed(packet);
        }
    }
    qm25fuzz::check(stream.startsWith(reframed), "packets frame back to the bytes they came from");
    if (!ended)
        qm25fuzz::check(stream.size() - reframed.size() < 4 + PacketStream::MaxPayloadSize,
                        "what is held back is at most one packet");
    return 0;
}

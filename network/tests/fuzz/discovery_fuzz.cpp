// Discovery datagrams as anyone on the network may send them.

#include "core/tests/fuzz/FuzzSupport.h"

#include "network/discovery/Receiver.h"
#include "network/discovery/Sender.h"

namespace {

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    const QUuid uuid("{4a1f3c55-0000-4000-8000-000000000001}");
    using veyDiscoverer::Sender;
    // Port 41234 does not fit a signed 16-bit number and travels as -24302, which is 41234 less
    // 65536. The seed covers ports above 32767.
    const QByteArray greeting =
        Sender::datagram(uuid, "player-2", Sender::Greeting, "QM25", "1.4.0", qint16(quint16(41234)));
    seeds.add(greeting);
    seeds.add(Sender::datagram(uuid, "player-2", Sender::Farewell, "QM25", "1.4.0", -1));
    seeds.add(greeting.left(60));
    // Null uuid, empty texts and port 0 give the smallest field values a sender can pass.
    seeds.add(Sender::datagram(QUuid(), QString(), QString(), QString(), QString(), 0));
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
    using veyDiscoverer::Receiver;
    // Only a view of the fuzzer's memory, so nothing decoded from it may be kept beyond this call.
    const QByteArray payload = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const Receiver::Datagram fields = Receiver::decode(payload);
    // An empty tag is taken to mean that there is nothing to compare, so such input ends here.
    if (fields.tag.isEmpty())
        return 0;
    // What was read writes back to a datagram that reads the same.
    const Receiver::Datagram again = Receiver::decode(veyDiscoverer::Sender::datagram(
        fields.uuid, fields.name, fields.tag, fields.appId, fields.appVersion, qint16(fields.port)));
    // The port is narrowed to 16 bits on its way back, so a decoded port that needs more would
    // fail here.
    qm25fuzz::check(again.uuid == fields.uuid && again.name == fields.name && again.tag == fields.tag &&
                        again.appId == fields.appId && again.appVersion == fields.appVersion &&
                        again.port == fields.port,
                    "a decoded datagram round-trips");
    return 0;
}

// Directory messages and service greetings as any peer may send them, back to back.

#include "core/tests/fuzz/FuzzSupport.h"

#include "network/exchange/DirectoryServerMessage.h"

#include <QBuffer>

using veyNetworkExchange::DirectoryServerMessage;
using veyNetworkExchange::MessageRead;

namespace {

// The fixed uuid keeps the seeds the same from run to run. Fields not set here keep their
// defaults.
DirectoryServerMessage message(qint32 type)
{
    DirectoryServerMessage m;
    m.type = type;
    m.uuid = QUuid("{4a1f3c55-0000-4000-8000-000000000001}");
    return m;
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    DirectoryServerMessage info = message(DirectoryServerMessage::kServiceInfo);
    info.serviceId = QStringLiteral("FileTransfer");
    info.port = 40000;
    DirectoryServerMessage ping = message(DirectoryServerMessage::kPing);
    ping.timestamp = 123456789;
    const QByteArray whois = encodeDirectoryServerMessage(message(DirectoryServerMessage::kWhois));
    seeds.add(whois);
    seeds.add(encodeDirectoryServerMessage(info));
    // Three messages in one input take the read loop round more than once.
    seeds.add(encodeDirectoryServerMessage(ping) + whois + encodeDirectoryServerMessage(message(7)));
    // A message cut short leads to a read that does not complete, which is how the loop ends.
    seeds.add(encodeDirectoryServerMessage(info).left(30));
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
    // QBuffer needs a QByteArray it can point to, so the input is copied, and the copy has to
    // outlive the buffer.
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    DirectoryServerMessage m;
    // The same m is filled again on each pass, while back is new. A value left over from the
    // message before, and not written by the encoder, would therefore show up as a difference.
    while (readDirectoryServerMessage(&buffer, m) == MessageRead::Complete) {
        // What was read writes back to a message that reads the same.
        QByteArray again = encodeDirectoryServerMessage(m);
        QBuffer copy(&again);
        copy.open(QIODevice::ReadOnly);
        DirectoryServerMessage back;
        // The atEnd check also makes sure that the encoder writes no bytes that the reader leaves
        // behind.
        qm25fuzz::check(readDirectoryServerMessage(&copy, back) == MessageRead::Complete &&
                            back.type == m.type && back.uuid == m.uuid && back.serviceId == m.serviceId &&
                            back.port == m.port && back.responderUuid == m.responderUuid &&
                            back.timestamp == m.timestamp && copy.atEnd(),
                        "a decoded message round-trips");
    }
    return 0;
}

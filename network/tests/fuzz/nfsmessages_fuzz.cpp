// File-sharing packets as any peer may send them: several messages back to back.

#include "core/tests/fuzz/FuzzSupport.h"

#include "network/nfs/veyNfsMessages.h"

#include <QBuffer>
#include <QDebug>

using veyNfsMessages::Message;

namespace {

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    Message info = Message::make(veyNfsMessages::eInfo, 3);
    info.exists = true;
    info.mtime = QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
    Message contents = Message::make(veyNfsMessages::eDirectoryContents, 4);
    contents.entries = QStringList{"Music", "a b.mp3"};
    // A listing that fits into one message is both its first and its last part.
    contents.isFirst = contents.isLast = true;
    Message request = Message::make(veyNfsMessages::eFileDataRequest, 5);
    // Two ranges with a gap between them, so the encoder has to carry more than one.
    request.requestedPages.assignRanges({{0, 3}, {7, 7}});
    Message data = Message::make(veyNfsMessages::eFileData, 5);
    data.data = QByteArray(100, 'd');
    Message invalid = Message::make(veyNfsMessages::eFileDataInvalid, 5);
    invalid.invalidPages.assignRanges({{1, 2}});
    Message directory = Message::make(veyNfsMessages::eDirectoryInfo, 6);
    directory.fileSizeLimit = 1000;
    seeds.add(veyNfsMessages::encode(info));
    // Joined messages have no separator, so the decoder must find where the second begins from the
    // first.
    seeds.add(veyNfsMessages::encode(contents) + veyNfsMessages::encode(request));
    seeds.add(veyNfsMessages::encode(data) + veyNfsMessages::encode(invalid));
    // Keeps at most 21 bytes, to start the fuzzer off with a message that breaks off early.
    seeds.add(veyNfsMessages::encode(directory).left(21));
    seeds.add(veyNfsMessages::encode(Message::make(veyNfsMessages::eFileLockRequest, 9)));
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
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // The list lives until the loop ends, so the references into it stay valid. Input that yields
    // no message gives no passes.
    for (const Message& m : veyNfsMessages::decodePacket(bytes)) {
        // What was read writes back to a message that reads the same.
        const QList<Message> again = veyNfsMessages::decodePacket(veyNfsMessages::encode(m));
        // The size is tested first because first() must not be called on an empty list. Exactly
        // one message may come back, so an encoding that splits or runs on also fails.
        qm25fuzz::check(again.size() == 1 && again.first().type == m.type &&
                            again.first().objectId == m.objectId && again.first().entries == m.entries &&
                            again.first().data == m.data &&
                            again.first().requestedPages.ranges() == m.requestedPages.ranges() &&
                            again.first().invalidPages.ranges() == m.invalidPages.ranges(),
                        "a decoded message round-trips");
        QString text;
        // Printing runs on whatever a peer managed to get decoded. The text itself is not checked;
        // the operator only has to cope with the values.
        QDebug(&text) << m;
    }
    return 0;
}

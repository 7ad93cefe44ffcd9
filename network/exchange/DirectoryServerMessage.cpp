/*
 * Reads and writes the directory messages, where the type in the first four bytes decides which
 * fields follow. Reading works in two steps: messageLength peeks at the waiting bytes to work out
 * how long the message is, and only when that many are there does readDirectoryServerMessage let a
 * QDataStream consume them. The writer must therefore put out the same fields in the same order as
 * the reader takes them.
 */
#include "network/exchange/DirectoryServerMessage.h"

#include <QBuffer>
#include <QDataStream>
#include <QtEndian>

namespace veyNetworkExchange {

namespace {

// Four bytes of type plus sixteen of UUID.
constexpr int HeaderSize = 20;

// The full length of the message that starts the device's unread bytes; 0 while that is
// not known yet, -1 for a length no message can have.
qint64 messageLength(QIODevice* device)
{
    const QByteArray head = device->peek(HeaderSize + 4);
    if (head.size() < HeaderSize)
        return 0;
    const qint32 type = qFromBigEndian<qint32>(reinterpret_cast<const uchar*>(head.constData()));
    switch (type) {
    // Header 20, responder UUID 16 and timestamp 8 make 44.
    case DirectoryServerMessage::kPing:
        return 44;
    case DirectoryServerMessage::kServiceInfo: {
        if (head.size() < HeaderSize + 4)
            return 0;
        const quint32 bytes =
            qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(head.constData() + HeaderSize));
        // QDataStream writes a null QString as this length with no characters after it, so only
        // the port follows.
        if (bytes == 0xFFFFFFFFu)
            return HeaderSize + 4 + 2;
        // The prefix counts bytes, two per UTF-16 unit, so an odd value is impossible and 512 is
        // the most. The name "abc" gives 6, and 20 + 4 + 6 + 2 = 32 in all.
        if (bytes % 2 != 0 || bytes > quint32(2 * MaxServiceIdLength))
            return -1;
        return HeaderSize + 4 + qint64(bytes) + 2;
    }
    default:
        return HeaderSize;
    }
}

} // namespace

MessageRead readDirectoryServerMessage(QIODevice* device, DirectoryServerMessage& message)
{
    const qint64 length = messageLength(device);
    if (length < 0)
        return MessageRead::Invalid;
    if (length == 0 || device->bytesAvailable() < length)
        return MessageRead::Incomplete;
    QDataStream in(device);
    in.setVersion(16);
    // A reused message would otherwise keep fields of its former type.
    message = DirectoryServerMessage();
    in >> message.type >> message.uuid;
    if (message.type == DirectoryServerMessage::kServiceInfo) {
        qint16 port = 0;
        in >> message.serviceId >> port;
        // The port travels as a signed 16-bit number: 40000 arrives as -25536 and the cast brings
        // it back.
        message.port = quint16(port);
    } else if (message.type == DirectoryServerMessage::kPing) {
        in >> message.responderUuid >> message.timestamp;
    }
    return in.status() == QDataStream::Ok ? MessageRead::Complete : MessageRead::Invalid;
}

void writeDirectoryServerMessage(QIODevice* device, const DirectoryServerMessage& message)
{
    QDataStream out(device);
    out.setVersion(16);
    out << message.type << message.uuid;
    if (message.type == DirectoryServerMessage::kServiceInfo)
        out << message.serviceId << qint16(message.port);
    else if (message.type == DirectoryServerMessage::kPing)
        out << message.responderUuid << message.timestamp;
}

QByteArray encodeDirectoryServerMessage(const DirectoryServerMessage& message)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeDirectoryServerMessage(&buffer, message);
    return bytes;
}

QDebug operator<<(QDebug debug, const DirectoryServerMessage& message)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "DirectoryServerMessage(" << message.uuid << ",";
    switch (message.type) {
    case DirectoryServerMessage::kServiceInfo:
        debug << "kServiceInfo," << message.port << "," << message.serviceId;
        break;
    case DirectoryServerMessage::kPing:
        debug << "kPing," << message.responderUuid << "," << message.timestamp;
        break;
    case DirectoryServerMessage::kWhois:
        debug << "kWhois";
        break;
    default:
        debug << "unknown type";
    }
    debug << ")";
    return debug;
}

} // namespace veyNetworkExchange

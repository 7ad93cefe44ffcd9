#pragma once

#include <QDebug>
#include <QString>
#include <QUuid>

class QIODevice;

namespace veyNetworkExchange {

// The control messages of directory connections, also the unframed greeting that opens a
// service connection. Written back to back with QDataStream version 16, no length prefix.
struct DirectoryServerMessage
{
    enum Type : qint32
    {
        kServiceInfo = 0,
        kPing = 1,
        kWhois = 2,
    };

    qint32 type = kWhois;
    QUuid uuid;
    QString serviceId;    // kServiceInfo
    quint16 port = 0;     // kServiceInfo
    QUuid responderUuid;  // kPing
    qint64 timestamp = 0; // kPing
};

// Longest service name a peer may announce, in UTF-16 code units.
constexpr int MaxServiceIdLength = 256;

enum class MessageRead
{
    Complete,   // one message taken from the device
    Incomplete, // not all of its bytes are there yet; nothing was consumed
    Invalid,    // a length no message can have; the connection cannot be trusted further
};

// Reads one message when all of its bytes have arrived.
MessageRead readDirectoryServerMessage(QIODevice* device, DirectoryServerMessage& message);
// Writes exactly the fields of the message's type; the caller flushes.
void writeDirectoryServerMessage(QIODevice* device, const DirectoryServerMessage& message);
QByteArray encodeDirectoryServerMessage(const DirectoryServerMessage& message);

QDebug operator<<(QDebug debug, const DirectoryServerMessage& message);

} // namespace veyNetworkExchange

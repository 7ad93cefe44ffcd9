#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

class QByteArray;
class QDebug;
class QIODevice;

// The messages of the "StateMap" service through which players mirror each other's properties.
//
// One message is the QDataStream (version 16, big-endian) encoding of: magic, type, path, then
// the value text for eStateChanged and eSetState or the interval for eRegister. There is no length
// field; every message travels in a packet of its own, but a packet may hold several.
namespace AdapterMessage {

constexpr qint32 Magic = 0x736d6161;

enum Type : qint32
{
    eInvalid = -1,
    eStateChanged = 0,
    eSetState = 2001,
    eRegister = 2002,
    eUnregister = 2003,
};

struct Message
{
    qint32 type = eInvalid;
    // Absolute state path on the player that owns the property.
    QString path;
    // Compact JSON object of the property's value (eStateChanged, eSetState).
    QString value;
    // Milliseconds between two sends (eRegister); -1 or 0: every change.
    qint32 interval = 0;

    static Message stateChanged(const QString& path, const QString& value);
    static Message setState(const QString& path, const QString& value);
    static Message registerPath(const QString& path, qint32 interval);
    static Message unregisterPath(const QString& path);
};

// The name of a type for log lines ("eInvalid" for anything unknown).
const char* typeName(qint32 type);

// Appends one message at the device's position; false when the device refused the bytes.
bool writeAdapterMessage(QIODevice* device, const Message& message);
QByteArray encode(const Message& message);

// Reads one message at the device's position. A wrong magic, an unknown type or a field that
// cannot be read gives eInvalid; the position has then moved past what was read.
Message readAdapterMessage(QIODevice* device);
// Every message of a received packet, in order, unreadable ones as eInvalid.
QVector<Message> decodePacket(const QByteArray& packet);

} // namespace AdapterMessage

QDebug operator<<(QDebug debug, const AdapterMessage::Message& message);

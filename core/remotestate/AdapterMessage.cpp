#include "core/remotestate/AdapterMessage.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDebug>
#include <QtEndian>

namespace AdapterMessage {

namespace {

// Peers read and write stream version 16; it must not follow the Qt we are built with.
constexpr int StreamVersion = 16;

bool hasValue(qint32 type)
{
    return type == eStateChanged || type == eSetState;
}

// QDataStream's own QString reader sizes its buffer from the length field before it knows the
// bytes are there, so a peer could make every message allocate megabytes. The length is checked
// against what the packet still holds first; the outcome is the one QDataStream would report.
bool readString(QDataStream& in, QString& out)
{
    quint32 bytes = 0;
    in >> bytes;
    if (in.status() != QDataStream::Ok)
        return false;
    if (bytes == 0xffffffffu) {
        out = QString();
        return true;
    }
    if (bytes & 1u) {
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    QIODevice* device = in.device();
    if (qint64(bytes) > device->bytesAvailable()) {
        // The packet ends inside the field: the rest is consumed, as a short read would.
        device->skip(device->bytesAvailable());
        in.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    const int units = int(bytes / 2);
    out = QString(units, Qt::Uninitialized);
    if (units == 0)
        return true;
    if (in.readRawData(reinterpret_cast<char*>(out.data()), int(bytes)) != int(bytes)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    qFromBigEndian<quint16>(out.constData(), units, out.data());
    return true;
}

Message make(qint32 type, const QString& path)
{
    Message m;
    m.type = type;
    m.path = path;
    return m;
}

} // namespace

Message Message::stateChanged(const QString& path, const QString& value)
{
    Message m = make(eStateChanged, path);
    m.value = value;
    return m;
}

Message Message::setState(const QString& path, const QString& value)
{
    Message m = make(eSetState, path);
    m.value = value;
    return m;
}

Message Message::registerPath(const QString& path, qint32 interval)
{
    Message m = make(eRegister, path);
    m.interval = interval;
    return m;
}

Message Message::unregisterPath(const QString& path)
{
    return make(eUnregister, path);
}

const char* typeName(qint32 type)
{
    switch (type) {
    case eStateChanged:
        return "eStateChanged";
    case eSetState:
        return "eSetState";
    case eRegister:
        return "eRegister";
    case eUnregister:
        return "eUnregister";
    default:
        return "eInvalid";
    }
}

bool writeAdapterMessage(QIODevice* device, const Message& message)
{
    QDataStream out(device);
    out.setVersion(StreamVersion);
    out << Magic << message.type << message.path;
    if (hasValue(message.type))
        out << message.value;
    else if (message.type == eRegister)
        out << message.interval;
    return out.status() == QDataStream::Ok;
}

QByteArray encode(const Message& message)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeAdapterMessage(&buffer, message);
    return bytes;
}

Message readAdapterMessage(QIODevice* device)
{
    QDataStream in(device);
    in.setVersion(StreamVersion);
    Message m;
    qint32 magic = 0;
    in >> magic;
    if (in.status() != QDataStream::Ok || magic != Magic)
        return Message();

    qint32 type = eInvalid;
    in >> type;
    if (!readString(in, m.path))
        return Message();
    if (hasValue(type)) {
        if (!readString(in, m.value))
            return Message();
    } else if (type == eRegister) {
        in >> m.interval;
    } else if (type != eUnregister) {
        return Message();
    }
    if (in.status() != QDataStream::Ok)
        return Message();
    m.type = type;
    return m;
}

QVector<Message> decodePacket(const QByteArray& packet)
{
    QVector<Message> messages;
    QBuffer buffer;
    buffer.setData(packet);
    buffer.open(QIODevice::ReadOnly);
    while (!buffer.atEnd()) {
        const qint64 before = buffer.pos();
        messages.append(readAdapterMessage(&buffer));
        if (buffer.pos() == before)
            break; // nothing consumed: a device error, not data
    }
    return messages;
}

} // namespace AdapterMessage

QDebug operator<<(QDebug debug, const AdapterMessage::Message& message)
{
    using namespace AdapterMessage;
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "AdapterMessage::Message(" << typeName(message.type) << ", " << message.path;
    if (hasValue(message.type))
        debug << ", " << message.value;
    else if (message.type == eRegister)
        debug << ", " << message.interval << "ms";
    debug << ')';
    return debug;
}

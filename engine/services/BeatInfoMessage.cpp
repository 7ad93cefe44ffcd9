#include "engine/services/BeatInfoMessage.h"

#include <QBuffer>
#include <QDataStream>

#include <cmath>

namespace networkService {

namespace {

constexpr int StreamVersion = QDataStream::Qt_5_15; // 16 doubles as 64-bit, big-endian
constexpr int EntryBytes = 32;

// A peer's numbers reach the deck properties and the position arithmetic of the copy: a
// NaN or an infinity there, or a time stamp no clock gives, is refused whole.
bool isPlausible(const BeatInfoMessage& message)
{
    if (message.time < 0 || message.time > BeatInfoMessage::MaxTime)
        return false;
    for (const BeatRecord& entry : message.entries) {
        for (double value : entry) {
            if (!std::isfinite(value))
                return false;
        }
    }
    return true;
}

} // namespace

QByteArray BeatInfoMessage::write() const
{
    QByteArray data;
    if (type == BeatInfo)
        data.reserve(int(entries.size()) * EntryBytes + 16);
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    stream << qint32(type);
    if (type == BeatInfo) {
        stream << qint64(time) << qint32(entries.size());
        for (const BeatRecord& entry : entries)
            stream << entry[0] << entry[1] << entry[2];
        for (const BeatRecord& entry : entries)
            stream << entry[3];
    }
    return stream.status() == QDataStream::Ok ? data : QByteArray();
}

BeatInfoMessage BeatInfoMessage::read(const QByteArray& packet, bool* ok)
{
    BeatInfoMessage message;
    if (ok)
        *ok = !packet.isEmpty();
    if (packet.isEmpty())
        return message;
    QByteArray copy(packet);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    stream.setVersion(StreamVersion);
    qint32 type = 0;
    stream >> type;
    message.type = type;
    bool good = stream.status() == QDataStream::Ok;
    if (good && type == BeatInfo) {
        qint64 time = 0;
        qint32 count = 0;
        stream >> time >> count;
        const qint64 room = (packet.size() - 16) / EntryBytes;
        // The count is checked against the limit and against what the packet can hold before
        // anything is stored.
        good = stream.status() == QDataStream::Ok && uint32_t(count) <= MaxEntries && qint64(count) <= room;
        if (good) {
            message.time = time;
            message.entries.resize(size_t(count));
            for (BeatRecord& entry : message.entries)
                stream >> entry[0] >> entry[1] >> entry[2];
            for (BeatRecord& entry : message.entries)
                stream >> entry[3];
            good = stream.status() == QDataStream::Ok && isPlausible(message);
        }
    }
    if (!good) {
        message = BeatInfoMessage();
        if (ok)
            *ok = false;
    }
    return message;
}

} // namespace networkService

/*
 * Turns messages into bytes and back, and describes them for the log. writeMessage puts down a
 * 12-byte header (magic, object id, type) and then the fields the type uses; readMessage takes
 * them in the same order, so a field changed in one switch must change in the other. Counts, page
 * ranges and time zones are checked while reading, and a failure shows only as the type kInvalid.
 * encode wraps the writer for one message, decodePacket the reader for a packet that may hold
 * several.
 */
#include "network/nfs/veyNfsMessages.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QTimeZone>

namespace veyNfsMessages {

// The ranges are wider than the types in use: 500 counts as an answer, though readMessage rejects
// it as unknown, and 1000 is neither answer nor request.
bool isAnswer(qint32 type)
{
    return type >= 1 && type <= 999;
}

bool isRequest(qint32 type)
{
    return type >= 2001 && type <= 2999;
}

namespace {

// A 64-bit count, then two 64-bit page indices for each range, both ends inclusive: two ranges
// take 8 + 32 = 40 bytes.
void writePages(QDataStream& out, const veySparseBitArray& pages)
{
    const veySparseBitArray::Ranges ranges = pages.ranges();
    out << qint64(ranges.size());
    for (const veySparseBitArray::Range& r : ranges)
        out << qint64(r.first) << qint64(r.last);
}

void corrupt(QDataStream& in)
{
    // QDataStream ignores setStatus while an error is already set, so the old status has to be
    // cleared first.
    in.resetStatus();
    in.setStatus(QDataStream::ReadCorruptData);
}

qint64 bytesLeft(const QDataStream& in)
{
    return in.device() ? in.device()->bytesAvailable() : 0;
}

// A peer's count never sizes an allocation: a count the remaining bytes cannot hold (a
// range takes 16) fails the message, and so do ranges out of order, overlapping, reversed
// or past 32-bit page indices.
void readPages(QDataStream& in, veySparseBitArray& pages)
{
    qint64 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return;
    // A zero or negative count gives an empty set and does not fail the message.
    if (count <= 0) {
        pages.assignRanges({});
        return;
    }
    // Dividing the bytes left avoids the overflow that count * 16 could have. With 40 bytes left,
    // 2 ranges pass and 3 fail. Bytes of later fields are counted too, so this is only an upper
    // bound and each read is still checked.
    if (count > bytesLeft(in) / 16) {
        corrupt(in);
        return;
    }
    veySparseBitArray::Ranges ranges;
    ranges.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        qint64 first = 0;
        qint64 last = 0;
        in >> first >> last;
        if (in.status() != QDataStream::Ok)
            return;
        // Both ends are inclusive, so a range must start past the end of the one before: 0-3 then
        // 4-7 passes, 0-3 then 3-7 fails. A negative first turns huge in the cast and looks
        // ordered; the first < 0 test catches it.
        const bool ordered = ranges.empty() || quint64(first) > ranges.back().last;
        if (first < 0 || first > last || last > qint64(0xFFFFFFFF) || !ordered) {
            corrupt(in);
            return;
        }
        ranges.push_back({quint64(first), quint64(last)});
    }
    pages.assignRanges(ranges);
}

// Qt's own list reading reserves the announced count; each string takes at least 4 bytes.
void readStringList(QDataStream& in, QStringList& list)
{
    list.clear();
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return;
    // A string begins with a 4-byte length, so 10 bytes left can hold 2 strings at most.
    if (qint64(count) > bytesLeft(in) / 4) {
        corrupt(in);
        return;
    }
    for (quint32 i = 0; i < count; ++i) {
        QString s;
        in >> s;
        if (in.status() != QDataStream::Ok) {
            list.clear();
            return;
        }
        list.append(s);
    }
}

// A time in a zone this machine does not know cannot be used or written again: Qt keeps
// no zone for it.
bool knownZone(const QDateTime& time)
{
    // Only times that name a time zone can fail; local, UTC and fixed-offset times pass.
    return time.timeSpec() != Qt::TimeZone || time.timeZone().isValid();
}

} // namespace

void writeMessage(QIODevice* device, const Message& m)
{
    QDataStream out(device);
    // readMessage must set the same version, as the layout of types such as QDateTime depends on
    // it.
    out.setVersion(16);
    out << Magic << m.objectId << m.type;
    switch (m.type) {
    case eInfo:
        out << m.exists << m.isDir << m.flags << m.ctime << m.mtime << m.atime << m.size;
        break;
    case eDirectoryInfo:
        out << m.directoryExists << m.flags << m.fileSizeLimit;
        break;
    case eDirectoryContents:
        out << m.entries << m.isFirst << m.isLast << m.containsDirectories;
        break;
    case eFileInfo:
        out << m.fileSize << m.fileFlags;
        break;
    case eFileData:
    case eFileWriteRequest:
        out << m.offset << m.data;
        break;
    case eFileDataInvalid:
        writePages(out, m.invalidPages);
        out << m.currentSize;
        break;
    case eFileLockResponse:
        out << m.lockResult << m.lockLevel;
        break;
    case eDeviceInfo:
        out << m.deviceName;
        break;
    case eFileTruncateResponse:
        out << m.truncateResult << m.truncatedSize;
        break;
    case eFileDeleteResponse:
        out << m.deleteResult;
        break;
    case eInfoRequest:
        out << m.infoPath;
        break;
    case eDirectoryRequest:
        out << m.directoryPath;
        break;
    case eFileRequest:
        out << m.filePath << m.openFlags;
        break;
    case eFileDataRequest:
        writePages(out, m.requestedPages);
        break;
    case eFileLockRequest:
        out << m.lockLevel;
        break;
    case eFileTruncateRequest:
        out << m.truncateSize;
        break;
    // Types without a payload end after the header; an unknown type does too, and the reader then
    // rejects it.
    default:
        break;
    }
}

void readMessage(QIODevice* device, Message& m)
{
    QDataStream in(device);
    in.setVersion(16);
    qint32 magic = 0;
    in >> magic;
    // A wrong magic uses up only its 4 bytes, so decodePacket tries again 4 bytes further on.
    if (in.status() != QDataStream::Ok || magic != Magic) {
        m.type = kInvalid;
        return;
    }
    qint32 type = kInvalid;
    in >> m.objectId >> type;
    m.type = type;
    switch (type) {
    case eInfo:
        in >> m.exists >> m.isDir >> m.flags >> m.ctime >> m.mtime >> m.atime >> m.size;
        if (in.status() == QDataStream::Ok &&
            !(knownZone(m.ctime) && knownZone(m.mtime) && knownZone(m.atime)))
            corrupt(in);
        break;
    // The short form is recognised by the device being at its end, so it can only be the last
    // message of a packet. Flags that were cut short leave the device at its end too; the status
    // test keeps that case from passing as the short form.
    case eDirectoryInfo:
        in >> m.directoryExists >> m.flags;
        // Older senders stop after the flags.
        if (in.status() == QDataStream::Ok && device->atEnd())
            m.fileSizeLimit = -1;
        else
            in >> m.fileSizeLimit;
        break;
    case eDirectoryContents:
        readStringList(in, m.entries);
        in >> m.isFirst >> m.isLast >> m.containsDirectories;
        break;
    case eFileInfo:
        in >> m.fileSize >> m.fileFlags;
        break;
    case eFileData:
    case eFileWriteRequest:
        in >> m.offset >> m.data;
        break;
    case eFileDataInvalid:
        readPages(in, m.invalidPages);
        in >> m.currentSize;
        break;
    case eFileLockResponse:
        in >> m.lockResult >> m.lockLevel;
        break;
    case eDeviceInfo:
        in >> m.deviceName;
        break;
    // These carry no payload but must be listed, or default would reject them.
    case eObjectUnavailable:
    case eDirectoryRelease:
    case eFileRelease:
    case eFileSyncRequest:
    case eFileDeleteRequest:
        break;
    case eFileTruncateResponse:
        in >> m.truncateResult >> m.truncatedSize;
        break;
    case eFileDeleteResponse:
        in >> m.deleteResult;
        break;
    case eInfoRequest:
        in >> m.infoPath;
        break;
    case eDirectoryRequest:
        in >> m.directoryPath;
        break;
    case eFileRequest:
        in >> m.filePath >> m.openFlags;
        break;
    case eFileDataRequest:
        readPages(in, m.requestedPages);
        break;
    case eFileLockRequest:
        in >> m.lockLevel;
        break;
    case eFileTruncateRequest:
        in >> m.truncateSize;
        break;
    default:
        corrupt(in);
        break;
    }
    // Failures after the magic all become kInvalid here. Fields read before the failure keep their
    // values, so isValid() must be asked before using them.
    if (in.status() != QDataStream::Ok)
        m.type = kInvalid;
}

QByteArray encode(const Message& message)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeMessage(&buffer, message);
    return bytes;
}

QList<Message> decodePacket(const QByteArray& packet)
{
    QList<Message> messages;
    QBuffer buffer;
    buffer.setData(packet);
    buffer.open(QIODevice::ReadOnly);
    // Ends even on garbage, since each pass consumes something: 3 stray bytes are used up by the
    // failed read of the magic. A message of unknown type loses its header, and its payload is
    // then searched for a magic in 4-byte steps.
    while (!buffer.atEnd()) {
        Message m;
        readMessage(&buffer, m);
        if (m.isValid())
            messages.append(m);
    }
    return messages;
}

void registerMessageMetaType()
{
    // The static initialiser runs once, however often this is called. The registered name lets Qt
    // carry a Message through queued connections.
    static const int id = qRegisterMetaType<Message>("veyNfsMessages::Message");
    Q_UNUSED(id);
}

} // namespace veyNfsMessages

QDebug operator<<(QDebug debug, const veyNfsMessages::Message& m)
{
    using namespace veyNfsMessages;
    // Without the saver, nospace() would stay in effect for whatever the caller logs next on this
    // stream.
    QDebugStateSaver saver(debug);
    debug.nospace() << "veyNfsMessages::Message(" << m.objectId << ",";
    switch (m.type) {
    case eInfo:
        debug << "eInfo exists:" << m.exists << ", isDir:" << m.isDir << ", flags:" << m.flags
              << ", ctime:" << m.ctime << ", mtime:" << m.mtime << ", atime:" << m.atime
              << ", size:" << m.size;
        break;
    case eDirectoryInfo:
        debug << "eDirectoryInfo:" << m.directoryExists << ", flags:" << m.flags;
        break;
    case eDirectoryContents:
        debug << "eDirectoryContents: " << m.entries << ", is first: " << m.isFirst
              << ", is last: " << m.isLast << ", contains directories " << m.containsDirectories;
        break;
    case eFileInfo:
        debug << "eFileInfo: " << m.fileSize << " bytes, flags:" << m.fileFlags;
        break;
    case eFileData:
        debug << "eFileData: " << m.offset << ", " << m.data.size();
        break;
    case eFileDataInvalid:
        debug << "eFileDataInvalid: " << m.invalidPages << ", " << m.currentSize;
        break;
    case eFileLockResponse:
        debug << "eFileLockResponse: ";
        // The value is not range-checked on reading, so one such as 5 gets no text and only the
        // level is printed.
        if (m.lockResult == 0)
            debug << "veyFileLock::LockResult::BUSY";
        else if (m.lockResult == 1)
            debug << "veyFileLock::LockResult::SUCCESS";
        else if (m.lockResult == -1)
            debug << "veyFileLock::LockResult::FAILED";
        debug << ", " << m.lockLevel;
        break;
    case eDeviceInfo:
        debug << "eDeviceInfo: " << m.deviceName;
        break;
    case eObjectUnavailable:
        debug << "eObjectUnavailable";
        break;
    case eFileTruncateResponse:
        debug << "eFileTruncateResponse: " << m.truncateResult << m.truncatedSize;
        break;
    case eFileDeleteResponse:
        debug << "eFileDeleteResponse" << m.deleteResult;
        break;
    case eInfoRequest:
        debug << "eInfoRequest: " << m.infoPath;
        break;
    case eDirectoryRequest:
        debug << "eDirectoryRequest:" << m.directoryPath;
        break;
    case eDirectoryRelease:
        debug << "eDirectoryRelease";
        break;
    case eFileRequest:
        debug << "eFileRequest: " << m.filePath << ", flags:" << m.openFlags;
        break;
    case eFileDataRequest:
        debug << "eFileDataRequest: " << m.requestedPages;
        break;
    case eFileRelease:
        debug << "eFileRelease";
        break;
    case eFileWriteRequest:
        debug << "eFileWriteRequest";
        break;
    case eFileSyncRequest:
        debug << "eFileSyncRequest";
        break;
    case eFileLockRequest:
        debug << "eFileLockRequest";
        break;
    case eFileTruncateRequest:
        debug << "eFileTruncateRequest";
        break;
    case eFileDeleteRequest:
        debug << "eFileDeleteRequest";
        break;
    default:
        debug << "kInvalid";
        break;
    }
    debug << ")";
    return debug;
}

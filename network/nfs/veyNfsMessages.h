#pragma once

#include "network/nfs/veySparseBitArray.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

class QDebug;
class QIODevice;

// What two players say to each other about shared files, as packets of the "FileTransfer"
// service. Requests (2001 and up) go from the player that reads to the one that serves;
// answers (1 to 11) come back with the object id of their request.
namespace veyNfsMessages {

constexpr qint32 Magic = 0x666C7478;
constexpr int PageSize = 4096;

enum MessageType : qint32
{
    kInvalid = -1,
    eInfo = 1,
    eDirectoryInfo = 2,
    eDirectoryContents = 3,
    eFileInfo = 4,
    eFileData = 5,
    eFileDataInvalid = 6,
    eFileLockResponse = 7,
    eDeviceInfo = 8,
    eObjectUnavailable = 9,
    eFileTruncateResponse = 10,
    eFileDeleteResponse = 11,
    eInfoRequest = 2001,
    eDirectoryRequest = 2002,
    eDirectoryRelease = 2003,
    eFileRequest = 2004,
    eFileDataRequest = 2005,
    eFileRelease = 2006,
    eFileWriteRequest = 2007,
    eFileSyncRequest = 2008,
    eFileLockRequest = 2009,
    eFileTruncateRequest = 2010,
    eFileDeleteRequest = 2011,
};

// Every type's fields side by side; the type says which ones count.
struct Message
{
    quint32 objectId = 0;
    qint32 type = kInvalid;
    bool exists = false;
    bool isDir = false;
    qint32 flags = 0;
    QDateTime ctime;
    QDateTime mtime;
    QDateTime atime;
    qint64 size = 0;
    QString infoPath;
    QString directoryPath;
    bool directoryExists = false;
    qint64 fileSizeLimit = -1; // -1 when the sender left it out
    QStringList entries;
    bool isFirst = false;
    bool isLast = false;
    bool containsDirectories = false;
    QString filePath;
    qint32 openFlags = 0;
    qint64 fileSize = 0;
    qint32 fileFlags = 0;
    qint64 offset = 0;
    QByteArray data;
    veySparseBitArray invalidPages;
    qint64 currentSize = 0;
    qint8 lockResult = 0;
    bool truncateResult = false;
    qint64 truncatedSize = 0;
    veySparseBitArray requestedPages;
    qint32 lockLevel = 0;
    qint64 truncateSize = 0;
    bool deleteResult = false;
    QString deviceName;

    bool isValid() const { return type != kInvalid; }
    static Message make(qint32 type, quint32 objectId)
    {
        Message m;
        m.type = type;
        m.objectId = objectId;
        return m;
    }
};

bool isAnswer(qint32 type);
bool isRequest(qint32 type);

// One message, header and the payload of its type, at the device's position.
void writeMessage(QIODevice* device, const Message& message);
// One message from the device's position; the type is kInvalid when it failed (wrong magic,
// unknown type, a field cut short, a count the remaining bytes cannot hold, page ranges that
// are unordered, overlapping or beyond 32-bit page indices). The position is left after
// what was read.
void readMessage(QIODevice* device, Message& message);

QByteArray encode(const Message& message);
// The valid messages of one packet, in order; failed ones are skipped.
QList<Message> decodePacket(const QByteArray& packet);

void registerMessageMetaType();

} // namespace veyNfsMessages

// "veyNfsMessages::Message(" id "," the type's text ")", for the receive log.
QDebug operator<<(QDebug debug, const veyNfsMessages::Message& message);

Q_DECLARE_METATYPE(veyNfsMessages::Message)

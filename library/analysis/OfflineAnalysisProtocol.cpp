/*
 * Packs messages as a fixed header plus payload for a QIODevice and takes them out of its read
 * buffer again, with a checksum over the payload to detect damage. Sending computes the checksum,
 * then writes header and payload in that order. Receiving only peeks at the header until the whole
 * message has arrived, so a caller can ask again when more bytes come in. The analysis parameters
 * have a fixed layout of their own, which startAnalysisPayload puts in front of the path.
 */
#include "library/analysis/OfflineAnalysisProtocol.h"

#include <QDebug>
#include <QIODevice>
#include <QString>
#include <QtEndian>

#include <array>

namespace veyOfflineAnalysisProtocol {

namespace {

// Eight tables: the second to eighth advance a byte's contribution by one to seven more bytes,
// so that eight bytes are folded per step (still one look-up per byte).
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

const CrcTables& crcTables()
{
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static const CrcTables tables = [] {
        CrcTables t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // One step per bit of the byte. For n = 128, seven shifts bring c to 1 and the eighth
            // gives 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        // Needs table 0 complete, because each entry looks up an arbitrary index in it.
        for (uint32_t n = 0; n < 256; ++n) {
            for (size_t k = 1; k < 8; ++k)
                t[k][n] = t[0][t[k - 1][n] & 0xffu] ^ (t[k - 1][n] >> 8);
        }
        return t;
    }();
    return tables;
}

constexpr int WriteTimeoutMs = 15000;

} // namespace

uint32_t crc32(const char* data, qint64 length, uint32_t crc)
{
    // An empty payload leaves the checksum at its start value, 0 by default, and data is not
    // touched.
    if (length <= 0)
        return crc;
    const CrcTables& t = crcTables();
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    // The inversion here and the one at the end cancel between calls, so a long block can be
    // checked in pieces by passing in the previous result.
    crc = ~crc;
    qint64 i = 0;
    for (; i + 8 <= length; i += 8) {
        // Shifts put the bytes together, so the host's byte order does not matter. The running
        // value mixes into the first four bytes only.
        const uint32_t low = crc ^ (uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 |
                                    uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 3]) << 24);
        // The first byte has seven more behind it and so takes table 7; the last takes table 0.
        crc = t[7][low & 0xffu] ^ t[6][(low >> 8) & 0xffu] ^ t[5][(low >> 16) & 0xffu] ^ t[4][low >> 24] ^
              t[3][bytes[i + 4]] ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]];
    }
    // Takes the remainder: with length 19 the loop above stops at i = 16 and three bytes are left.
    for (; i < length; ++i)
        crc = t[0][(crc ^ bytes[i]) & 0xffu] ^ (crc >> 8);
    return ~crc;
}

void sendMessage(QIODevice* device, int32_t reserved, int32_t commandId, const QByteArray& payload)
{
    if (device == nullptr)
        return;
    const uint32_t crc = crc32(payload.constData(), payload.size());
    // Lets data pending from earlier sends move on first. A timeout is only logged, and the
    // message is still written.
    if (device->bytesToWrite() > 0 && !device->waitForBytesWritten(WriteTimeoutMs))
        qWarning() << "veyOfflineAnalysisProtocol::sendMessage: buffer is full after" << WriteTimeoutMs
                   << "timeout!";
    // Zeroed so that the padding, bytes 20 to 23, goes out as zeros.
    char header[HeaderSize] = {};
    qToLittleEndian<qint32>(reserved, header);
    qToLittleEndian<qint32>(commandId, header + 4);
    qToLittleEndian<qint64>(payload.size(), header + 8);
    qToLittleEndian<quint32>(crc, header + 16);
    device->write(header, HeaderSize);
    if (!payload.isEmpty())
        device->write(payload);
}

Command nextCommand(QIODevice* device, bool* framingLost)
{
    if (framingLost != nullptr)
        *framingLost = false;
    if (device == nullptr || device->bytesAvailable() < HeaderSize)
        return {};
    char header[HeaderSize];
    if (device->peek(header, HeaderSize) != HeaderSize)
        return {};
    // Checked before waiting for the payload, since a damaged length could otherwise hold up the
    // stream for data that never comes.
    const qint64 length = qFromLittleEndian<qint64>(header + 8);
    if (length < 0 || length > MaxPayloadLength) {
        qWarning() << "veyOfflineAnalysisProtocol::nextCommand: message length" << length
                   << "out of range, connection dropped";
        if (framingLost != nullptr)
            *framingLost = true;
        return {};
    }
    // A payload of 100 bytes needs 124 in the buffer. The header was only peeked at, so the next
    // call starts from it again.
    if (device->bytesAvailable() < HeaderSize + length)
        return {};

    // From here on the message is consumed whatever the checksum says, which leaves the device at
    // the next header.
    device->read(header, HeaderSize);
    Command command;
    command.commandId = qFromLittleEndian<qint32>(header + 4);
    command.payload = device->read(length);
    const uint32_t expected = qFromLittleEndian<quint32>(header + 16);
    if (command.payload.size() == length && crc32(command.payload.constData(), length) == expected)
        return command;
    qWarning().nospace() << "veyOfflineAnalysisProtocol::nextCommand: CRC check failed, data read from the "
                            "socket but ignored (commandId: "
                         << command.commandId << ")";
    return {};
}

QByteArray startAnalysisPayload(const AnalysisParameters& parameters, const QString& path)
{
    // The path carries neither length nor terminator: it is whatever follows the 12 parameter
    // bytes.
    return parameters.toBytes() + path.toUtf8();
}

} // namespace veyOfflineAnalysisProtocol

QByteArray AnalysisParameters::toBytes() const
{
    // Byte 11 is not assigned below and stays zero.
    QByteArray bytes(Size, '\0');
    qToLittleEndian<qint32>(minTempo, bytes.data());
    qToLittleEndian<qint32>(maxTempo, bytes.data() + 4);
    bytes[8] = keyDetectionIsActivated ? 1 : 0;
    bytes[9] = importKeysFromSongs ? 1 : 0;
    bytes[10] = forceAnalysis ? 1 : 0;
    return bytes;
}

bool AnalysisParameters::fromBytes(const QByteArray& bytes)
{
    // Longer input is accepted, so a whole StartAnalysis payload with its path can be passed in.
    if (bytes.size() < Size)
        return false;
    minTempo = qFromLittleEndian<qint32>(bytes.constData());
    maxTempo = qFromLittleEndian<qint32>(bytes.constData() + 4);
    keyDetectionIsActivated = bytes[8] != 0;
    importKeysFromSongs = bytes[9] != 0;
    forceAnalysis = bytes[10] != 0;
    return true;
}

/*
 * Turns the bytes of a tag object into cues, loops or a beat grid, and writes the same layouts
 * back. parseForeignMarkersTag picks the unpacking for the kind, such as Base64 decoding or
 * removing the wrapper, and hands the bare bytes to parseMarkers2Entries or parseForeignBeatGrid.
 * The entry parser walks one cursor: markers2EntryKind moves it past a name, then
 * readMarkers2Entry past that entry's data, so the two must run in that order. Numbers are
 * big-endian in both directions, and the field offsets of readers and writers must be changed
 * together.
 */
#include "library/import/ForeignMarkers.h"

#include "core/util/LoggingCategories.h"

#include <QDebug>

#include <cstring>
#include <tuple>

namespace {

const char* const kEntryNames[] = {"CUE", "LOOP", "COLOR", "BPMLOCK", "FLIP"};
const char kMimeType[] = "application/octet-stream";

uint32_t be32(const char* p)
{
    // Plain char may be signed, and a byte such as 0xF4 would then widen to 0xFFFFFFF4 and spoil
    // the higher bits. Read as unsigned, 00 00 01 F4 gives 500.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

uint32_t be16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(b[0]) << 8) | uint32_t(b[1]);
}

void appendBe32(QByteArray& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

void appendBe16(QByteArray& out, uint32_t value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

bool knownNameAt(const char* at, const char* end)
{
    for (const char* name : kEntryNames) {
        // Comparing the NUL too keeps "CUES" from passing as "CUE". The length test comes first so
        // that memcmp stays before end.
        const std::size_t length = std::strlen(name) + 1; // with its NUL
        if (std::size_t(end - at) >= length && std::memcmp(at, name, length) == 0)
            return true;
    }
    return false;
}

// 0 unknown, 1 cue, 2 loop, 3 an entry that is passed over. The cursor moves past the name.
int markers2EntryKind(const char*& cursor, const char* end)
{
    // Without a NUL the rest of the data counts as the name and the cursor lands on end.
    const char* nul = static_cast<const char*>(std::memchr(cursor, 0, std::size_t(end - cursor)));
    const QByteArray name(cursor, int((nul ? nul : end) - cursor));
    cursor = nul ? nul + 1 : end;
    if (name == "CUE")
        return 1;
    if (name == "LOOP")
        return 2;
    if (name == "COLOR" || name == "BPMLOCK" || name == "FLIP")
        return 3;
    return 0;
}

// The entry's data. A size that does not end at the next entry's name is not trusted: the
// entry then runs to the next known name (or the end).
std::pair<const char*, int> readMarkers2Entry(const char*& cursor, const char* end)
{
    const char* p = cursor;
    if (end - p < 4) {
        qCWarning(lcDatabase) << "Tag is corrupted - wrong size";
        cursor = end;
        return {end, 0};
    }
    const uint64_t length = be32(p);
    // Compared in 64 bits against what is left, before length is added to a pointer: a stored size
    // of 0xFFFFFFFF never forms an address past the data.
    const bool beyond = length > uint64_t(end - (p + 4));
    cursor = beyond ? p : p + 4 + length;
    if (cursor < end && !knownNameAt(cursor, end)) {
        // Example: the stored size is 5, but the next "LOOP" starts 20 bytes into the data. p + 9
        // holds no known name, so the search runs on to p + 24 and the entry gets 24 - 4 = 20
        // bytes.
        const char* search = beyond ? p + 1 : p;
        while (search < end && !knownNameAt(search, end))
            ++search;
        cursor = search;
        qCWarning(lcDatabase) << "Tag size ignored";
    }
    const std::ptrdiff_t available = end - (p + 4);
    std::ptrdiff_t size = cursor - p - 4;
    // The search can stop at a name that begins within the four size bytes, which would give a
    // negative size.
    if (size < 0)
        size = 0;
    if (size > available)
        size = available;
    return {p + 4, int(size)};
}

QString nameFrom(const char* begin, const char* end)
{
    // A cue of exactly 12 bytes, or a loop of exactly 20, has no room for a name and gets an empty
    // one.
    if (begin >= end)
        return {};
    const char* nul = static_cast<const char*>(std::memchr(begin, 0, std::size_t(end - begin)));
    return QString::fromUtf8(begin, int((nul ? nul : end) - begin));
}

// The body of a wrapped object whose description's last word is the kind; empty on a mismatch.
QByteArray unwrap(const QByteArray& decoded, const QByteArray& kindWord)
{
    // Three NUL-terminated fields precede the body: the MIME type, one that is not checked, and
    // the description. The space before the kind word is required and case is ignored, so "My
    // markers2" matches "Markers2" but a bare "Markers2" does not.
    int at = 0;
    QByteArray fields[3];
    for (QByteArray& field : fields) {
        const int nul = decoded.indexOf('\0', at);
        if (nul < 0)
            return {};
        field = decoded.mid(at, nul - at);
        at = nul + 1;
    }
    if (fields[0] != kMimeType || !fields[2].toLower().endsWith(" " + kindWord.toLower()))
        return {};
    return decoded.mid(at);
}

void parseMarkers2Body(ForeignMarkers& result, const QByteArray& body)
{
    result.cues.clear();
    result.loops.clear();
    if (body.size() <= 2)
        return;
    // The Base64 text starts after two leading bytes and stops at the first NUL, or runs to the
    // end if there is none.
    const int nul = body.indexOf('\0', 2);
    const QByteArray payload = QByteArray::fromBase64(body.mid(2, nul < 0 ? -1 : nul - 2));
    if (payload.size() <= 2)
        return;
    std::tie(result.cues, result.loops) =
        parseMarkers2Entries(payload.constData() + 2, payload.constData() + payload.size());
}

} // namespace

float ForeignBeatGrid::asFloat(uint32_t word)
{
    // Copies the bits instead of converting the number: 0x42F00000 becomes 120.0, not 1123024896.
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

std::pair<QVector<ForeignCue>, QVector<ForeignLoop>> parseMarkers2Entries(const char* begin, const char* end)
{
    QVector<ForeignCue> cues;
    QVector<ForeignLoop> loops;
    const char* cursor = begin;
    while (cursor < end) {
        const char* start = cursor;
        const int kind = markers2EntryKind(cursor, end);
        if (kind == 0) {
            qCWarning(lcDatabase) << "Tag is corrupted - unknown type";
            // Retries one byte further on, so the parser finds the next known name after damage.
            // An empty name is unknown too, so NUL padding is stepped over byte by byte.
            cursor = start + 1;
            continue;
        }
        const auto [data, size] = readMarkers2Entry(cursor, end);
        if (kind == 1) {
            if (size < 12) {
                qCWarning(lcDatabase) << "Cue tag is corrupted - wrong size";
                continue;
            }
            cues.append({be16(data), be32(data + 2), be32(data + 6), nameFrom(data + 12, data + size)});
        } else if (kind == 2) {
            if (size < 20) {
                qCWarning(lcDatabase) << "Loop tag is corrupted - wrong size";
                continue;
            }
            // The values follow the member order of ForeignLoop, where end comes first, not the
            // byte order. Bytes 10 to 13 and 18 to 19 are not read.
            loops.append({be32(data + 6), be16(data), be32(data + 2), be32(data + 14),
                          nameFrom(data + 20, data + size)});
        }
    }
    return {cues, loops};
}

std::optional<ForeignBeatGrid> parseForeignBeatGrid(const char* data, int size)
{
    if (size <= 5)
        return std::nullopt;
    const uint32_t count = be32(data + 2);
    // The product is taken in 64 bits so that a huge count cannot wrap and pass. This also bounds
    // the reserve below, and ruling out 0 keeps count - 1 from wrapping.
    if (count == 0 || uint64_t(size - 6) < 8 * uint64_t(count))
        return std::nullopt;
    ForeignBeatGrid grid;
    const char* at = data + 6;
    grid.markers.reserve(int(count - 1));
    // The count includes the terminal marker. With a count of 3, two markers are read at offsets 6
    // and 14, and the terminal one at 22.
    for (uint32_t i = 0; i + 1 < count; ++i, at += 8)
        grid.markers.append({be32(at), be32(at + 4)});
    grid.terminalPosition = be32(at);
    grid.terminalTempo = be32(at + 4);
    return grid;
}

void parseForeignMarkersTag(ForeignMarkers& result, ForeignMarkersKind kind, const char* data, int size)
{
    // A view of the caller's bytes without a copy, valid only during this call. A negative size is
    // taken as empty.
    const QByteArray input = QByteArray::fromRawData(data, size < 0 ? 0 : size);
    switch (kind) {
    case ForeignMarkersKind::Markers2Frame:
        parseMarkers2Body(result, input);
        break;
    case ForeignMarkersKind::Markers2Wrapped:
        parseMarkers2Body(result, unwrap(QByteArray::fromBase64(input), "Markers2"));
        break;
    case ForeignMarkersKind::Markers2Base64: {
        const QByteArray payload = QByteArray::fromBase64(input);
        result.cues.clear();
        result.loops.clear();
        if (payload.size() > 2)
            std::tie(result.cues, result.loops) =
                parseMarkers2Entries(payload.constData() + 2, payload.constData() + payload.size());
        break;
    }
    case ForeignMarkersKind::BeatGridFrame:
        result.beatGrid = parseForeignBeatGrid(input.constData(), input.size());
        break;
    case ForeignMarkersKind::BeatGridWrapped: {
        const QByteArray body = unwrap(QByteArray::fromBase64(input), "BeatGrid");
        result.beatGrid = parseForeignBeatGrid(body.constData(), body.size());
        break;
    }
    }
}

void parseForeignMarkersTag(ForeignMarkers& result, ForeignMarkersKind kind, const QByteArray& data)
{
    parseForeignMarkersTag(result, kind, data.constData(), data.size());
}

QByteArray foreignMarkers2Payload(const QVector<ForeignCue>& cues, const QVector<ForeignLoop>& loops)
{
    QByteArray out("\x01\x01", 2);
    const auto entry = [&out](const char* name, const QByteArray& data) {
        out.append(name, int(std::strlen(name)) + 1);
        appendBe32(out, uint32_t(data.size()));
        out.append(data);
    };
    for (const ForeignCue& cue : cues) {
        QByteArray data;
        appendBe16(data, cue.index);
        appendBe32(data, cue.position);
        appendBe32(data, cue.colour);
        // These two bytes bring the fixed part to the 12 that the parser expects before the name.
        // With an empty name and its NUL the entry is 13 bytes long.
        data.append(QByteArray(2, '\0'));
        data.append(cue.name.toUtf8());
        data.append('\0');
        entry("CUE", data);
    }
    for (const ForeignLoop& loop : loops) {
        QByteArray data;
        appendBe16(data, loop.index);
        appendBe32(data, loop.start);
        appendBe32(data, loop.end);
        appendBe32(data, 0xFFFFFFFF);
        appendBe32(data, loop.colour);
        data.append(QByteArray(2, '\0'));
        data.append(loop.name.toUtf8());
        data.append('\0');
        entry("LOOP", data);
    }
    return out;
}

QByteArray foreignMarkers2Frame(const QByteArray& payload)
{
    return QByteArray("\x01\x01", 2) + payload.toBase64() + QByteArray(1, '\0');
}

QByteArray foreignBeatGridBody(const ForeignBeatGrid& grid)
{
    QByteArray out("\x01\x00", 2);
    appendBe32(out, uint32_t(grid.markers.size() + 1));
    for (const auto& marker : grid.markers) {
        appendBe32(out, marker.first);
        appendBe32(out, marker.second);
    }
    appendBe32(out, grid.terminalPosition);
    appendBe32(out, grid.terminalTempo);
    // The parser accepts this extra byte because it only rejects data that is too short for the
    // count.
    out.append('\0');
    return out;
}

QByteArray foreignWrapped(const QByteArray& description, const QByteArray& body)
{
    // sizeof counts the literal's own NUL, which ends the first field. The NUL appended next is an
    // empty second field, so the description is the third, where unwrap looks for it.
    QByteArray object(kMimeType, int(sizeof kMimeType));
    object.append('\0');
    object.append(description);
    object.append('\0');
    object.append(body);
    return object.toBase64();
}

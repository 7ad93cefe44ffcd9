/*
 * Reads a DJ export database and the cue data of its tracks from a drive into plain structs. The
 * constructor maps the database and checks its header; on failure the reader stays usable, with no
 * rows and a sequence number of -1. Row readers clamp the range asked for, take row positions from
 * rowsOf, which walks a table's page chain once and keeps the result, and decode fields at fixed
 * offsets from each position. Texts go through readString, and rows, texts and repeated analysis
 * reads draw on one budget through spend. Cue reading opens separate analysis files, parses their
 * tagged sections and merges the basic and extended entries.
 */
#include "library/import/RekordboxExportFile.h"

#include "library/import/DrivePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

namespace {

// Bounded big-endian reads of an analysis file held in memory.
struct BigEndianBytes
{
    // Held by reference, so the array must outlive this view.
    const QByteArray& bytes;
    uint8_t u8(qint64 at) const { return at >= 0 && at < bytes.size() ? uint8_t(bytes[int(at)]) : 0; }
    uint32_t u32(qint64 at) const
    {
        // Each byte is checked on its own, so a word that straddles the end keeps its leading
        // bytes and reads the rest as zero.
        return uint32_t(u8(at)) << 24 | uint32_t(u8(at + 1)) << 16 | uint32_t(u8(at + 2)) << 8 | u8(at + 3);
    }
    bool tagIs(qint64 at, const char* tag) const
    {
        for (int i = 0; i < 4; ++i)
            if (u8(at + i) != uint8_t(tag[i]))
                return false;
        return true;
    }
};

// The colours a memory cue stands for, by the colour id the file gives.
const std::array<uint8_t, 4>& memoryCueColour(uint8_t id)
{
    static const std::array<std::array<uint8_t, 4>, 9> table{{
        {0x00, 0x00, 0x00, 0x00},
        {0x01, 0xF8, 0x70, 0xF8},
        {0x01, 0xF8, 0x00, 0x00},
        {0x01, 0xF8, 0xA0, 0x30},
        {0x01, 0xF8, 0xE3, 0x30},
        {0x01, 0x00, 0xE0, 0x00},
        {0x01, 0x00, 0xC0, 0xF8},
        {0x01, 0x00, 0x50, 0xF8},
        {0x01, 0x98, 0x08, 0xF8},
    }};
    static const std::array<uint8_t, 4> none{};
    // An id above 8 gets the same four zeros as id 0.
    return id < table.size() ? table[id] : none;
}

} // namespace

RekordboxExportFile::RekordboxExportFile(const QString& drivePath) : m_drivePath(drivePath)
{
    const QFileInfo drive(drivePath);
    if (!drive.isDir())
        return;
    // Only the drive's own export counts: "/PIONEER/..." is not looked up on the system root.
    const QString candidate =
        QDir(drive.absoluteFilePath()).absoluteFilePath(QStringLiteral("PIONEER/rekordbox/export.pdb"));
    if (!QFileInfo(candidate).isFile())
        return;
    // The file object is kept for the reader's whole life, because a mapping lasts only while its
    // QFile does.
    m_file = std::make_unique<QFile>(candidate);
    if (!m_file->open(QIODevice::ReadOnly)) {
        m_file.reset();
        return;
    }
    m_size = m_file->size();
    m_data = m_file->map(0, m_size);
    // Mapping can fail, on some file systems for instance. The bytes are then read into m_copy and
    // m_data points into it, so m_copy must not change while the reader is valid. The size is
    // taken again because a read may come back short.
    if (!m_data) {
        m_copy = m_file->readAll();
        m_data = reinterpret_cast<const uchar*>(m_copy.constData());
        m_size = m_copy.size();
    }
    // u32 checks its bounds against m_size, so m_data and m_size have to be set before this test.
    // The length test comes first because missing bytes would read as zero.
    m_valid = m_size >= 8 && u32(0) == 0 && u32(4) == uint32_t(pageSize);
    if (m_valid) {
        m_exportPath = candidate;
        // A file of 10 MB may cost 160 MB; one below 65536 bytes gets the floor of 1 MiB.
        m_budget = std::max(smallestBudget, m_size * budgetPerFileByte);
    } else {
        // With the size at 0 every later bounded read gives zero, so nothing touches the mapping
        // that goes away with m_file.
        m_data = nullptr;
        m_size = 0;
        m_copy.clear();
        m_file.reset();
    }
}

// Defined here because the header only forward-declares QFile, and unique_ptr needs the complete
// type to delete it.
RekordboxExportFile::~RekordboxExportFile() = default;

uint8_t RekordboxExportFile::u8(qint64 position) const
{
    return position >= 0 && position < m_size ? m_data[position] : 0;
}

uint16_t RekordboxExportFile::u16(qint64 position) const
{
    // The export is little-endian, unlike the analysis files: bytes 34 12 read as 0x1234.
    return uint16_t(u8(position) | u8(position + 1) << 8);
}

uint32_t RekordboxExportFile::u32(qint64 position) const
{
    return uint32_t(u16(position)) | uint32_t(u16(position + 2)) << 16;
}

int RekordboxExportFile::sequenceNumber() const
{
    if (!m_valid || m_size < stampOffset + 4)
        return -1;
    return int(u32(stampOffset));
}

// Collects the file positions of a table's rows. Table t starts its chain at page 2t + 1, so
// Tracks (0) starts at page 1 and PlaylistTree (7) at page 15.
void RekordboxExportFile::walkTable(int table, std::vector<qint64>& rows)
{
    // Rows are read from the page a header names as its own: a chain that comes back to a page
    // already read, by its link or by that name, ends there, so no page's rows count twice.
    qint64 page = 2 * qint64(table) + 1;
    while (m_size >= page * pageSize + 4) {
        const qint64 start = page * pageSize;
        const qint64 index = u32(start + 4);
        const qint64 next = u32(start + 12);
        // m_pagesRead is shared by all tables, so a page filed under one table is not filed again
        // under another. It also bounds the walk, since a page met twice names the same index
        // twice.
        if (!m_pagesRead.insert(index).second)
            break;
        const qint64 own = index * pageSize;
        if (u8(start + 24) != 0) {
            // The row directory's size is what remains of the page after the header and the two
            // sizes at 28 and 30. If those add up to 3956, 100 bytes remain; 100 / 36 rounds up to
            // 3 groups, or 48 slots. Sizes too large for the page make this negative and give no
            // slots.
            const int used = int(pageSize) - rowBase - u16(start + 28) - u16(start + 30);
            const float groups = std::ceil(float(used) / 36.0f);
            const uint16_t slotCount = groups > 0 ? uint16_t(int(groups) * 16) : 0;
            // The directory grows down from the page's end. Each group takes 36 bytes: 4 that hold
            // the 16-bit presence mask, then 16 row offsets of 2 bytes. Slot 0's offset is thus 6
            // bytes before the end and slot 16's 42 bytes before it.
            qint64 at = own + pageSize;
            uint16_t mask = 0;
            for (uint16_t slot = 0; slot < slotCount; ++slot) {
                if (slot % 16 == 0) {
                    at -= 4;
                    mask = u16(at);
                }
                // Step down for absent rows too, since they still occupy their offset; only rows
                // whose mask bit is set are charged and kept.
                at -= 2;
                if ((mask & (1u << (slot % 16))) && spend(qint64(sizeof(qint64))))
                    rows.push_back(own + rowBase + u16(at));
            }
        }
        // A link to the page itself or to page 0 ends the chain.
        if (next == index || next <= 0)
            break;
        page = next;
    }
}

// Walks the table on first use and keeps the result, even an empty one. The reference stays good
// while other tables are added, because std::map does not move its elements.
const std::vector<qint64>& RekordboxExportFile::rowsOf(int table)
{
    auto found = m_rows.find(table);
    if (found != m_rows.end())
        return found->second;
    std::vector<qint64>& rows = m_rows[table];
    if (m_valid)
        walkTable(table, rows);
    return rows;
}

int RekordboxExportFile::tableRowCount(int table)
{
    return int(std::min<size_t>(rowsOf(table).size(), INT_MAX));
}

int RekordboxExportFile::availableRowCount(int table)
{
    return m_valid ? tableRowCount(table) : 0;
}

// With 25 rows, first 20 and count 10 become 20 and 5; first 30 becomes 25 with count 0. A
// negative count becomes 0. The sum is taken in 64 bits so that a large count cannot overflow.
int RekordboxExportFile::clampRowRange(int& first, int& count, int table)
{
    const int rows = availableRowCount(table);
    first = std::max(0, std::min(first, rows));
    const long long end = count == INT_MAX ? rows : std::min<long long>((long long)first + count, rows);
    count = int(std::max<long long>(0, end - first));
    return rows;
}

// The charge that crosses the budget is recorded and already returns false. Later ones add
// nothing, so m_spent stops growing and the reader stays over budget for good.
bool RekordboxExportFile::spend(qint64 bytes) const
{
    if (isOverBudget())
        return false;
    m_spent += bytes;
    return !isOverBudget();
}

QString RekordboxExportFile::readString(qint64 position) const
{
    if (isOverBudget())
        return QString();
    uint8_t kind = u8(position);
    if (kind != 0x90 && kind != 0x40 && !(kind & 1)) {
        // A short string may sit two bytes further on.
        position += 2;
        // At the shifted place only the two long kinds, 0x90 and 0x40, are accepted.
        kind = u8(position);
        if (kind != 0x90 && kind != 0x40)
            return QString();
    }
    qint64 from = position + 1;
    qint64 length = 0;
    if (kind == 0x90 || kind == 0x40) {
        // The stored length counts the 4 bytes before the text: a value of 24 means 20 bytes,
        // which is 10 units of UTF-16 for kind 0x90.
        length = qint64(u16(position + 1)) - 4;
        from = position + 4;
    } else {
        // An odd kind byte carries the length itself: 0x0B shifts to 5, less 1 for the kind byte
        // leaves 4 bytes of text.
        length = (kind >> 1) - 1;
    }
    if (length <= 0 || from >= m_size)
        return QString();
    // Cuts a text that runs past the end of the file, which keeps the raw pointer reads below
    // inside the data.
    length = std::min(length, m_size - from);
    const bool shareable = length >= sharedTextLength;
    // A text found here returns before the charge below, so reading it again costs nothing: the
    // QString copies share one buffer.
    if (shareable)
        if (const auto known = m_sharedTexts.find(position); known != m_sharedTexts.end())
            return known->second;
    const char* bytes = reinterpret_cast<const char*>(m_data + from);
    QString text;
    if (kind == 0x90) {
        text.reserve(int(length / 2));
        // Stops at the first zero unit and leaves out an odd last byte.
        for (qint64 i = 0; i + 1 < length; i += 2) {
            const ushort unit = ushort(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
            if (!unit)
                break;
            text += QChar(unit);
        }
        text.squeeze();
    } else {
        const qint64 nul = qint64(qstrnlen(bytes, uint(std::min<qint64>(length, INT_MAX))));
        text = QString::fromUtf8(bytes, int(nul));
    }
    // The text's characters and its share of the string and map bookkeeping.
    if (!spend(2 * qint64(text.size()) + 64))
        return QString();
    if (shareable)
        m_sharedTexts.emplace(position, text);
    return text;
}

std::pair<uint32_t, QString> RekordboxExportFile::readIdAndName(qint64 rowPosition) const
{
    return {u32(rowPosition), readString(rowPosition + 4)};
}

// Appends the names of a row range, with read turning a row position into an id and a name.
// Running out of budget keeps what was added so far, while passing nameBudget takes back
// everything this call added and leaves earlier entries alone.
template <class Read>
void RekordboxExportFile::readNames(RekordboxNameTable& names, int first, int count, int table, Read read)
{
    if (!m_valid || tableRowCount(table) == 0)
        return;
    clampRowRange(first, count, table);
    const std::vector<qint64>& rows = rowsOf(table);
    const size_t before = names.size();
    long long characters = 0;
    for (int row = first; row < first + count; ++row) {
        if (!spend(qint64(sizeof(std::pair<uint32_t, QString>))))
            return;
        names.push_back(read(rows[size_t(row)]));
        names.back().second.squeeze();
        characters += names.back().second.size();
        if (characters > nameBudget) {
            names.resize(before);
            names.shrink_to_fit();
            return;
        }
    }
}

void RekordboxExportFile::readGenres(RekordboxNameTable& names, int first, int count)
{
    readNames(names, first, count, Genres, [this](qint64 row) { return readIdAndName(row); });
}

void RekordboxExportFile::readLabels(RekordboxNameTable& names, int first, int count)
{
    readNames(names, first, count, Labels, [this](qint64 row) { return readIdAndName(row); });
}

void RekordboxExportFile::readArtworks(RekordboxNameTable& names, int first, int count)
{
    readNames(names, first, count, Artwork, [this](qint64 row) { return readIdAndName(row); });
}

void RekordboxExportFile::readArtists(RekordboxNameTable& names, int first, int count)
{
    readNames(names, first, count, Artists,
              [this](qint64 row) { return std::make_pair(u32(row + 4), readString(row + 10)); });
}

void RekordboxExportFile::readAlbums(RekordboxNameTable& names, int first, int count)
{
    readNames(names, first, count, Albums,
              [this](qint64 row) { return std::make_pair(u32(row + 12), readString(row + 22)); });
}

// Appends one struct per row of the clamped range. When the budget runs out the list ends early
// without an error, so callers have to ask isOverBudget to tell.
void RekordboxExportFile::readTrackRows(std::vector<RekordboxTrackRow>& out, int first, int count)
{
    if (!m_valid)
        return;
    clampRowRange(first, count, Tracks);
    const std::vector<qint64>& rows = rowsOf(Tracks);
    for (int index = first; index < first + count; ++index) {
        if (!spend(qint64(sizeof(RekordboxTrackRow))))
            return;
        const qint64 row = rows[size_t(index)];
        const auto text = [this, row](int k) {
            // From byte 94 a row holds a list of 16-bit offsets to its texts, counted from the
            // row's start. Entry 17, the title, is at byte 128. A negative offset stands for no
            // text.
            const int16_t offset = int16_t(u16(row + 94 + 2 * k));
            return offset < 0 ? QString() : readString(row + offset);
        };
        RekordboxTrackRow track;
        track.sampleRate = u32(row + 8);
        track.composerId = u32(row + 12);
        track.artworkId = u32(row + 28);
        track.labelId = u32(row + 40);
        track.tempo = u32(row + 56);
        track.genreId = u32(row + 60);
        track.albumId = u32(row + 64);
        track.artistId = u32(row + 68);
        track.id = u32(row + 72);
        track.year = int16_t(u16(row + 80));
        track.rating = u8(row + 89);
        track.analysisPath = text(14);
        track.comment = text(16);
        track.title = text(17);
        track.fileName = text(19);
        track.filePath = text(20);
        out.push_back(std::move(track));
    }
}

void RekordboxExportFile::readPlaylistTree(std::vector<RekordboxPlaylistNode>& nodes)
{
    const int rows = availableRowCount(PlaylistTree);
    for (int index = 0; index < rows; ++index) {
        if (!spend(qint64(sizeof(RekordboxPlaylistNode))))
            return;
        const qint64 row = rowsOf(PlaylistTree)[size_t(index)];
        RekordboxPlaylistNode node;
        node.parentId = u32(row);
        node.sortOrder = u32(row + 8);
        node.id = u32(row + 12);
        // The field is read as signed, so a value with its top bit set does not make a folder.
        node.folder = int32_t(u32(row + 16)) > 0;
        node.name = readString(row + 20);
        nodes.push_back(std::move(node));
    }
}

void RekordboxExportFile::readPlaylistEntries(std::vector<RekordboxPlaylistEntry>& entries, int first,
                                              int count)
{
    if (!m_valid)
        return;
    clampRowRange(first, count, PlaylistEntries);
    const std::vector<qint64>& rows = rowsOf(PlaylistEntries);
    for (int index = first; index < first + count; ++index) {
        if (!spend(qint64(sizeof(RekordboxPlaylistEntry))))
            return;
        const qint64 row = rows[size_t(index)];
        // The order must match the field order of RekordboxPlaylistEntry: entry index, track id,
        // playlist id.
        entries.push_back({u32(row), u32(row + 4), u32(row + 8)});
    }
}

QString RekordboxExportFile::pathOnDrive(const QString& fromRoot) const
{
    if (fromRoot.isEmpty())
        return QString();
    // Every path is from the drive's root, one with a leading "/" too.
    int from = 0;
    while (from < fromRoot.size() && fromRoot[from] == QLatin1Char('/'))
        ++from;
    // The slashes are stripped so that the path is joined to the drive rather than taken as
    // absolute. A path of slashes alone gives an empty result.
    return from < fromRoot.size() ? pathInsideDrive(m_drivePath, fromRoot.mid(from)) : QString();
}

// Entries found before a section of length 0 stay in the vectors although the result is false, so
// a caller that needs all or nothing must pass its own vectors.
bool RekordboxExportFile::readCueSections(const QString& analysisPath, std::vector<RekordboxCueEntry>& basic,
                                          std::vector<RekordboxCueEntry>& extended) const
{
    const QString path = pathOnDrive(analysisPath);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxAnalysisFileBytes)
        return false;
    // Each track has analysis files of its own: rows that all name one large file would have
    // it read once per row.
    if (!m_analysisFilesRead.contains(path))
        m_analysisFilesRead.insert(path);
    else if (!spend(file.size()))
        return false;
    const QByteArray bytes = file.readAll();
    const BigEndianBytes in{bytes};
    const qint64 size = bytes.size();
    // The word at 4 gives the offset of the first section. If it lies past the end, the loop does
    // not run and the file counts as read, with no cues.
    qint64 at = in.u32(4);
    while (at < size) {
        const uint32_t total = in.u32(at + 8);
        // A section of length 0 would leave the walk at the same place forever.
        if (total == 0)
            return false;
        const qint64 next = at + total;
        if (in.tagIs(at, "PCOB")) {
            // A list section with entries is entered just past its 24-byte header, and its entries
            // are then walked like sections of their own. One without entries is skipped whole.
            at = int32_t(in.u32(at + 16)) > 0 ? at + 24 : next;
        } else if (in.tagIs(at, "PCO2")) {
            at = in.tagIs(at + 20, "PCP2") ? at + 20 : next;
        } else if (in.tagIs(at, "PCPT") || in.tagIs(at, "PCP2")) {
            const bool ext = in.tagIs(at, "PCP2");
            RekordboxCueEntry entry;
            entry.hotCue = in.u32(at + 12);
            entry.isMemoryCue = entry.hotCue == 0;
            entry.isLoop = in.u8(at + 16) == 2;
            entry.position = in.u32(at + 20);
            // Kept at 0 for anything but a loop, so that the basic and extended records of a plain
            // memory cue give the same key in readCuePoints.
            entry.loopEnd = entry.isLoop ? in.u32(at + 24) : 0;
            if (ext) {
                const int length = in.u8(at + 43);
                // UTF-16 big-endian up to its first zero unit; an odd last byte is a unit's high half.
                QString comment;
                for (int i = 0; i < length; i += 2) {
                    const ushort unit =
                        ushort(in.u8(at + 44 + i) << 8 | (i + 1 < length ? in.u8(at + 45 + i) : 0));
                    if (!unit)
                        break;
                    comment += QChar(unit);
                }
                entry.comment = comment;
                // The colour follows the comment, whose length is in bytes: with a length of 10 it
                // starts at byte 54 of the entry.
                const qint64 colour = at + 44 + length;
                entry.colour = {in.u8(colour), in.u8(colour + 1), in.u8(colour + 2), in.u8(colour + 3)};
                // A memory cue takes its colour from the table by the id at byte 28; a hot cue
                // keeps the four bytes just read.
                if (entry.isMemoryCue)
                    entry.colour = memoryCueColour(in.u8(at + 28));
                extended.push_back(std::move(entry));
            } else {
                basic.push_back(std::move(entry));
            }
            at = next;
        } else {
            at = next;
        }
    }
    return true;
}

bool RekordboxExportFile::readCuePoints(const QString& analysisPath,
                                        std::vector<RekordboxCueEntry>& out) const
{
    // Collected apart from out, so that a damaged basic file adds nothing to it.
    std::vector<RekordboxCueEntry> basic;
    std::vector<RekordboxCueEntry> extended;
    if (!readCueSections(analysisPath, basic, extended))
        return false;
    QString extendedPath = analysisPath;
    extendedPath.replace(QLatin1String(".DAT"), QLatin1String(".EXT"));
    std::vector<RekordboxCueEntry> ignored;
    // The result is not checked, because the extended file is optional: whatever it yields is
    // used, and its basic entries are discarded.
    readCueSections(extendedPath, ignored, extended);
    if (extended.empty()) {
        out.insert(out.end(), basic.begin(), basic.end());
        return true;
    }
    // Each basic entry's twin is the first extended entry of its kind with its hot cue, or, for
    // a memory cue, its position and end: looked up, since an analysis file may hold millions.
    std::unordered_map<uint32_t, const RekordboxCueEntry*> hotCueTwins;
    std::unordered_map<uint64_t, const RekordboxCueEntry*> memoryCueTwins;
    // Position in the upper 32 bits and loop end in the lower, so two loops from the same position
    // with different ends stay distinct.
    const auto memoryKey = [](const RekordboxCueEntry& e) { return uint64_t(e.position) << 32 | e.loopEnd; };
    // emplace keeps the first entry of each key. The maps point into extended, which must not grow
    // from here on.
    for (const RekordboxCueEntry& e : extended) {
        if (e.isMemoryCue)
            memoryCueTwins.emplace(memoryKey(e), &e);
        else
            hotCueTwins.emplace(e.hotCue, &e);
    }
    bool matched = false;
    for (const RekordboxCueEntry& entry : basic) {
        const RekordboxCueEntry* twin = nullptr;
        if (entry.isMemoryCue) {
            if (const auto found = memoryCueTwins.find(memoryKey(entry)); found != memoryCueTwins.end())
                twin = found->second;
        } else if (const auto found = hotCueTwins.find(entry.hotCue); found != hotCueTwins.end()) {
            twin = found->second;
        }
        // The extended twin replaces the basic entry. A basic entry without a twin is kept only
        // until the first match: of A without, B with and C without, the output is A and B's twin.
        // Extended entries that no basic entry matches are not output.
        if (twin) {
            out.push_back(*twin);
            matched = true;
        } else if (!matched) {
            out.push_back(entry);
        }
    }
    return true;
}

int readRekordboxExportStamp(const QString& drivePath)
{
    // The temporary reader only opens the export and checks its header; no table is walked, and
    // the file is closed on return.
    return RekordboxExportFile(drivePath).sequenceNumber();
}

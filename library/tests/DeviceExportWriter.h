#pragma once

// Writes another DJ program's device export and analysis files below a test drive, laid out
// as the import reads them: little-endian 4096-byte pages for "PIONEER/rekordbox/export.pdb",
// big-endian tagged sections for the ".DAT"/".EXT" analysis files.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <map>
#include <vector>

namespace exporttest {

inline void putU16(QByteArray& bytes, int at, quint16 value)
{
    if (bytes.size() < at + 2)
        bytes.resize(at + 2);
    qToLittleEndian<quint16>(value, bytes.data() + at);
}

inline void putU32(QByteArray& bytes, int at, quint32 value)
{
    if (bytes.size() < at + 4)
        bytes.resize(at + 4);
    qToLittleEndian<quint32>(value, bytes.data() + at);
}

// A short string (odd kind byte) up to 126 bytes, else a long one (kind 0x40).
inline QByteArray exportString(const QByteArray& text)
{
    QByteArray out;
    if (text.size() <= 126) {
        out.append(char(((text.size() + 1) << 1) | 1));
    } else {
        out.append(char(0x40));
        out.append(char((text.size() + 4) & 0xff)).append(char((text.size() + 4) >> 8)).append('\0');
    }
    return out + text;
}

struct ExportTrack
{
    quint32 id = 1;
    quint32 sampleRate = 44100;
    quint32 tempo = 12899;
    quint32 artistId = 0, albumId = 0, genreId = 0, labelId = 0, composerId = 0, artworkId = 0;
    quint16 year = 0;
    quint8 rating = 0;
    QByteArray path, title, comment, analysisPath;
};

inline QByteArray trackRow(const ExportTrack& t)
{
    QByteArray row(136, '\0');
    putU32(row, 8, t.sampleRate);
    putU32(row, 12, t.composerId);
    putU32(row, 28, t.artworkId);
    putU32(row, 40, t.labelId);
    putU32(row, 56, t.tempo);
    putU32(row, 60, t.genreId);
    putU32(row, 64, t.albumId);
    putU32(row, 68, t.artistId);
    putU32(row, 72, t.id);
    putU16(row, 80, t.year);
    row[89] = char(t.rating);
    const std::map<int, QByteArray> strings{
        {14, t.analysisPath}, {16, t.comment}, {17, t.title}, {20, t.path}};
    for (int k = 0; k <= 20; ++k) {
        const auto found = strings.find(k);
        putU16(row, 94 + 2 * k, quint16(row.size()));
        row += exportString(found != strings.end() ? found->second : QByteArray());
    }
    return row;
}

inline QByteArray idNameRow(quint32 id, const QByteArray& name, int idAt = 0, int nameAt = 4)
{
    QByteArray row(nameAt, '\0');
    putU32(row, idAt, id);
    return row + exportString(name);
}

inline QByteArray playlistRow(quint32 parent, quint32 sort, quint32 id, bool folder, const QByteArray& name)
{
    QByteArray row(20, '\0');
    putU32(row, 0, parent);
    putU32(row, 8, sort);
    putU32(row, 12, id);
    putU32(row, 16, folder ? 1 : 0);
    return row + exportString(name);
}

inline QByteArray entryRow(quint32 index, quint32 track, quint32 playlist)
{
    QByteArray row(12, '\0');
    putU32(row, 0, index);
    putU32(row, 4, track);
    putU32(row, 8, playlist);
    return row;
}

class ExportWriter
{
public:
    static constexpr int kPage = 4096;

    // The rows of a table on its first page (2 x type + 1), which ends its chain.
    void table(int type, const std::vector<QByteArray>& rows)
    {
        page(2 * type + 1, type, rows, 2 * type + 1);
    }

    // Rows of small size spread 16 to a page, the chain going on at the pages from `extra`.
    void chain(int type, const std::vector<QByteArray>& rows, int extra)
    {
        int index = 2 * type + 1;
        for (size_t from = 0; from < rows.size(); from += 16) {
            const bool last = from + 16 >= rows.size();
            const int next = last ? index : extra + int(from / 16);
            page(index, type,
                 std::vector<QByteArray>(rows.begin() + long(from),
                                         rows.begin() + long(std::min(rows.size(), from + 16))),
                 next);
            index = next;
        }
    }

    // A page of rows with its own next-page link.
    void page(int index, int type, const std::vector<QByteArray>& rows, int next)
    {
        QByteArray bytes(kPage, '\0');
        putU32(bytes, 4, quint32(index));
        putU32(bytes, 8, quint32(type));
        putU32(bytes, 12, quint32(next));
        bytes[24] = char(rows.size());
        int heap = 40;
        const int groups = (int(rows.size()) + 15) / 16;
        for (size_t i = 0; i < rows.size(); ++i) {
            bytes.replace(heap, rows[i].size(), rows[i]);
            const int group = int(i) / 16, slot = int(i) % 16;
            const int end = kPage - 36 * group;
            const quint16 mask = qFromLittleEndian<quint16>(bytes.constData() + end - 4);
            putU16(bytes, end - 4, quint16(mask | (1u << slot)));
            putU16(bytes, end - 6 - 2 * slot, quint16(heap - 40));
            heap += rows[i].size();
        }
        const int used = heap - 40;
        putU16(bytes, 30, quint16(used));
        putU16(bytes, 28, quint16(kPage - 40 - 36 * groups - used));
        m_pages[index] = bytes;
    }

    QByteArray build(quint32 stamp) const
    {
        const int last = m_pages.empty() ? 0 : m_pages.rbegin()->first;
        QByteArray file(kPage * (last + 1), '\0');
        putU32(file, 4, kPage);
        putU32(file, 20, stamp);
        for (const auto& [index, bytes] : m_pages)
            file.replace(index * kPage, kPage, bytes);
        return file;
    }

    void write(const QString& drive, quint32 stamp, int cutAt = -1) const
    {
        QDir(drive).mkpath(QStringLiteral("PIONEER/rekordbox"));
        QFile file(drive + QStringLiteral("/PIONEER/rekordbox/export.pdb"));
        file.open(QIODevice::WriteOnly);
        const QByteArray bytes = build(stamp);
        file.write(cutAt < 0 ? bytes : bytes.left(cutAt));
    }

private:
    std::map<int, QByteArray> m_pages;
};

// A drive's export: a track under "/Contents/" with artwork, cues and memory loops (its
// analysis file "/PIONEER/USBANLZ/P000/0001/ANLZ0000.DAT"), one under "/Music/" with an album
// the album table lacks, one whose path leaves the drive, and a folder with a playlist listed
// before it.
inline ExportWriter exampleExportWriter()
{
    ExportTrack a;
    a.id = 11;
    a.path = "/Contents/a.wav";
    a.title = "Alpha";
    a.comment = "warm up";
    a.tempo = 12899;
    a.rating = 7;
    a.year = 1999;
    a.artistId = 7;
    a.composerId = 7;
    a.albumId = 3;
    a.genreId = 1;
    a.labelId = 4;
    a.artworkId = 5;
    a.analysisPath = "/PIONEER/USBANLZ/P000/0001/ANLZ0000.DAT";
    ExportTrack b;
    b.id = 12;
    b.path = "/Music/b.wav";
    b.title = "Beta";
    b.rating = 3;
    b.albumId = 99;
    b.tempo = 9000;
    ExportTrack outside;
    outside.id = 13;
    outside.path = "/../outside.wav";
    outside.title = "Outside";
    ExportWriter writer;
    writer.table(0, {trackRow(a), trackRow(b), trackRow(outside)});
    writer.table(1, {idNameRow(1, "House")});
    writer.table(2, {idNameRow(7, "Someone", 4, 10)});
    writer.table(3, {idNameRow(3, "Record", 12, 22)});
    writer.table(4, {idNameRow(4, "Label")});
    writer.table(13, {idNameRow(5, "/PIONEER/Artwork/a.png")});
    writer.table(7, {playlistRow(1, 1, 2, false, "Warm;up"), playlistRow(0, 2, 1, true, "Sets")});
    writer.table(8, {entryRow(2, 11, 2), entryRow(1, 12, 2), entryRow(3, 404, 2), entryRow(1, 11, 77)});

    return writer;
}

// An export no writer makes, of one table (the tracks, 0, or the playlist tree, 7): the 1 792
// row slots of its first page point at one row, or with `spread` each 2 bytes further on, and
// `chainPages` more pages of its chain all name that first page as their own. From the row on
// the file holds UTF-16 text that reads, from any row, as one string of 18 557 characters (the
// tree's names, the tracks' five texts); the track rows' text offsets come first.
inline QByteArray sharedRowsExport(int table, int chainPages, bool spread)
{
    constexpr int kPage = ExportWriter::kPage;
    const int first = 2 * table + 1;
    const int rowPage = first + 1;
    const int chainFrom = rowPage + 12;
    QByteArray file(kPage * (chainFrom + chainPages), '\0');
    putU32(file, 4, kPage);
    putU32(file, 20, 1);
    const auto header = [&](int page, int next) {
        const int at = page * kPage;
        putU32(file, at + 4, quint32(first));
        putU32(file, at + 8, quint32(table));
        putU32(file, at + 12, quint32(next));
        file[at + 24] = 1;
        putU16(file, at + 28, 24); // 4 032 bytes of row index: 112 groups of 16 slots
    };
    header(first, chainPages > 0 ? chainFrom : 0);
    for (int i = 0; i < chainPages; ++i)
        header(chainFrom + i, i + 1 < chainPages ? chainFrom + i + 1 : 0);
    const int own = first * kPage;
    for (int group = 0; group < 112; ++group) {
        const int end = own + kPage - 36 * group;
        putU16(file, end - 4, 0xFFFF);
        for (int slot = 0; slot < 16; ++slot)
            putU16(file, end - 6 - 2 * slot, quint16(kPage - 40 + (spread ? 2 * (16 * group + slot) : 0)));
    }
    const int row = rowPage * kPage;
    int text = row + 20;
    if (table == 0) {
        for (int at = row; at < row + kPage; at += 2)
            putU16(file, at, kPage);
        text = row + kPage;
    }
    for (int at = text; at < chainFrom * kPage; at += 2) {
        file[at] = char(0x90);
        file[at + 1] = char(0xFF);
    }
    return file;
}

inline void writeExportBytes(const QString& drive, const QByteArray& bytes)
{
    QDir(drive).mkpath(QStringLiteral("PIONEER/rekordbox"));
    QFile file(drive + QStringLiteral("/PIONEER/rekordbox/export.pdb"));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Analysis files: big-endian sections after a 28-byte header.
inline void putBe32(QByteArray& bytes, int at, quint32 value)
{
    if (bytes.size() < at + 4)
        bytes.resize(at + 4);
    qToBigEndian<quint32>(value, bytes.data() + at);
}

struct AnalysisCue
{
    quint32 hotCue = 0;
    bool loop = false;
    quint32 position = 0, loopEnd = 0;
    QString comment;                         // extended file only
    quint8 colourId = 0;                     // extended memory cues
    QByteArray colour = QByteArray(4, '\0'); // extended hot cues: code, red, green, blue
    int commentBytes = -1;                   // the stored length byte, when it is to differ
};

inline QByteArray section(const char* tag, QByteArray body, int totalLength = -1)
{
    body.replace(0, 4, QByteArray(tag, 4));
    putBe32(body, 4, 12);
    putBe32(body, 8, quint32(totalLength < 0 ? body.size() : totalLength));
    return body;
}

inline QByteArray basicCue(const AnalysisCue& cue)
{
    QByteArray body(28, '\0');
    putBe32(body, 12, cue.hotCue);
    body[16] = char(cue.loop ? 2 : 1);
    putBe32(body, 20, cue.position);
    putBe32(body, 24, cue.loop ? cue.loopEnd : 0);
    return section("PCPT", body);
}

inline QByteArray extendedCue(const AnalysisCue& cue)
{
    QByteArray body(44, '\0');
    putBe32(body, 12, cue.hotCue);
    body[16] = char(cue.loop ? 2 : 1);
    putBe32(body, 20, cue.position);
    putBe32(body, 24, cue.loop ? cue.loopEnd : 0);
    body[28] = char(cue.colourId);
    QByteArray text;
    for (QChar c : cue.comment)
        text.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    body[43] = char((cue.commentBytes < 0 ? text.size() : cue.commentBytes) & 0xff);
    return section("PCP2", body + text + cue.colour);
}

inline QByteArray analysisFile(const std::vector<QByteArray>& sections)
{
    QByteArray file(28, '\0');
    file.replace(0, 4, "PMAI");
    putBe32(file, 4, 28);
    for (const QByteArray& s : sections)
        file += s;
    return file;
}

inline QByteArray cueList(const std::vector<AnalysisCue>& cues, bool extended)
{
    QByteArray entries;
    for (const AnalysisCue& cue : cues)
        entries += extended ? extendedCue(cue) : basicCue(cue);
    QByteArray head(extended ? 20 : 24, '\0');
    putBe32(head, 16, quint32(cues.size()));
    return section(extended ? "PCO2" : "PCOB", head + entries);
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

} // namespace exporttest

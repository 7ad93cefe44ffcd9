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

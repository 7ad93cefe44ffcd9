#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QFile;

// One track row of the export's track table, the fields the import uses.
struct RekordboxTrackRow
{
    uint32_t sampleRate = 0;
    uint32_t composerId = 0;
    uint32_t artworkId = 0;
    uint32_t labelId = 0;
    uint32_t tempo = 0; // hundredths of a BPM
    uint32_t genreId = 0;
    uint32_t albumId = 0;
    uint32_t artistId = 0;
    long long id = 0;
    int16_t year = 0;
    uint8_t rating = 0;
    QString analysisPath; // string 14
    QString comment;      // string 16
    QString title;        // string 17
    QString fileName;     // string 19
    QString filePath;     // string 20, from the drive root
};

// The (id, name) pairs of one table, in row order.
using RekordboxNameTable = std::vector<std::pair<uint32_t, QString>>;

struct RekordboxPlaylistNode
{
    QString name;
    uint32_t parentId = 0; // 0 on the top level
    uint32_t sortOrder = 0;
    uint32_t id = 0;
    bool folder = false;
};

struct RekordboxPlaylistEntry
{
    uint32_t entryIndex = 0;
    uint32_t trackId = 0;
    uint32_t playlistId = 0;
};

// A cue or loop of a track's analysis files.
struct RekordboxCueEntry
{
    uint32_t hotCue = 0; // 0 for a memory cue
    bool isLoop = false;
    bool isMemoryCue = false;
    uint32_t position = 0; // milliseconds
    uint32_t loopEnd = 0;  // milliseconds, 0 unless a loop
    QString comment;
    std::array<uint8_t, 4> colour{}; // code, red, green, blue
};

// The device export another DJ program may keep on a drive, "PIONEER/rekordbox/export.pdb",
// and the analysis files beside it. Anyone can write a drive: every count, offset and length
// read from the files is bounded by the file's size, and what lies outside reads as zero or
// empty text. Offsets may point many rows at one place and pages at one page, so that a small
// file would stand for gigabytes: a page is read once, a long text read again is the same
// shared text, and what the reader and its import build from the file is charged to one budget
// in proportion to the file's size. Past it every read gives nothing and the import fails.
class RekordboxExportFile
{
public:
    static constexpr int stampOffset = 20;
    static constexpr int pageSize = 4096;
    // Rows start this far after their page start plus their offset.
    static constexpr int rowBase = 40;
    // A preloaded name list whose names together are longer is dropped whole.
    static constexpr long long nameBudget = 67108864;
    // Bytes of memory that an export may cost per byte of its file, and the least it may cost:
    // an export's rows and texts as read cost two to four times the file.
    static constexpr qint64 budgetPerFileByte = 16;
    static constexpr qint64 smallestBudget = 1 << 20;
    // Texts at least this long are kept by position and handed out shared when read again.
    static constexpr qint64 sharedTextLength = 256;

    enum Table
    {
        Tracks = 0,
        Genres = 1,
        Artists = 2,
        Albums = 3,
        Labels = 4,
        PlaylistTree = 7,
        PlaylistEntries = 8,
        Artwork = 13,
    };

    explicit RekordboxExportFile(const QString& drivePath);
    ~RekordboxExportFile();

    RekordboxExportFile(const RekordboxExportFile&) = delete;
    RekordboxExportFile& operator=(const RekordboxExportFile&) = delete;

    // Empty when the drive has no export, or one whose header is not an export's: such a file
    // is treated as missing throughout.
    const QString& exportPath() const { return m_exportPath; }
    const QString& drivePath() const { return m_drivePath; }
    bool isValid() const { return m_valid; }

    // The export's change counter at stampOffset; -1 for a missing export.
    int sequenceNumber() const;
    // The rows of a table, its page chain walked on first use.
    int tableRowCount(int table);
    // The row count when the export exists, else 0.
    int availableRowCount(int table);
    // Clamps [first, first + count) to the table's rows (count INT_MAX: all); the row count.
    int clampRowRange(int& first, int& count, int table);

    // The text at a file position, by its kind byte.
    QString readString(qint64 position) const;

    // Charges what is built from the file to its budget; false, from then on, once it is spent.
    bool spend(qint64 bytes) const;
    bool isOverBudget() const { return m_spent > m_budget; }

    void readTrackRows(std::vector<RekordboxTrackRow>& rows, int first, int count);
    void readGenres(RekordboxNameTable& names, int first, int count);
    void readArtists(RekordboxNameTable& names, int first, int count);
    void readAlbums(RekordboxNameTable& names, int first, int count);
    void readLabels(RekordboxNameTable& names, int first, int count);
    void readArtworks(RekordboxNameTable& names, int first, int count);
    void readPlaylistTree(std::vector<RekordboxPlaylistNode>& nodes);
    void readPlaylistEntries(std::vector<RekordboxPlaylistEntry>& entries, int first, int count);
    // The id at the row and the string right after it.
    std::pair<uint32_t, QString> readIdAndName(qint64 rowPosition) const;

    // A path the export gives from the drive root, joined to the root and cleaned; empty when
    // it leaves the drive.
    QString pathOnDrive(const QString& fromRoot) const;

    // The cues and loops of a track's analysis files (".DAT" and its ".EXT" twin), merged.
    // False, adding nothing, when the basic file cannot be read or is damaged. A file read
    // again in the reader's life costs its size from the budget.
    bool readCuePoints(const QString& analysisPath, std::vector<RekordboxCueEntry>& out) const;
    // One analysis file's cue entries; false when it is missing, unreadable, or a section has
    // the length 0.
    bool readCueSections(const QString& analysisPath, std::vector<RekordboxCueEntry>& basic,
                         std::vector<RekordboxCueEntry>& extended) const;

    // Analysis files are a few hundred kilobytes; a larger one is not read.
    static constexpr qint64 maxAnalysisFileBytes = 64 * 1024 * 1024;

private:
    uint8_t u8(qint64 position) const;
    uint16_t u16(qint64 position) const;
    uint32_t u32(qint64 position) const;
    const std::vector<qint64>& rowsOf(int table);
    void walkTable(int table, std::vector<qint64>& rows);
    template <class Read>
    void readNames(RekordboxNameTable& names, int first, int count, int table, Read read);

    QString m_exportPath;
    QString m_drivePath;
    std::unique_ptr<QFile> m_file;
    const uchar* m_data = nullptr;
    qint64 m_size = 0;
    QByteArray m_copy; // when the file cannot be mapped
    bool m_valid = false;
    std::map<int, std::vector<qint64>> m_rows;
    // Pages whose rows were filed, under any table.
    std::unordered_set<qint64> m_pagesRead;
    qint64 m_budget = smallestBudget;
    mutable qint64 m_spent = 0;
    mutable std::unordered_map<qint64, QString> m_sharedTexts;
    mutable QSet<QString> m_analysisFilesRead;
};

// The name of the id in a table scanned 10 rows at a time; (0, empty) when it is not there.
template <class RowCount, class Read>
std::pair<uint32_t, QString> findRowNameById(uint32_t id, RowCount rowCount, Read read)
{
    const int rows = rowCount();
    for (int first = 0; first < rows; first += 10) {
        RekordboxNameTable chunk;
        read(chunk, first, 10);
        for (auto& entry : chunk)
            if (entry.first == id)
                return std::move(entry);
    }
    return {0, QString()};
}

// The export's change counter; -1 when the drive has no export, its header is not an
// export's, or it ends before the counter.
int readRekordboxExportStamp(const QString& drivePath);

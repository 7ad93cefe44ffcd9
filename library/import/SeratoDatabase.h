#pragma once

#include <QDir>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

class QFile;

// A header of the tagged-field stream of another DJ program's collection and crate files: four
// lower-case letters and a big-endian length. All zero stands for no header.
struct SeratoFieldHeader
{
    char tag[4] = {0, 0, 0, 0};
    uint32_t length = 0;

    bool is(const char* name) const { return std::equal(tag, tag + 4, name); }
    bool hasLetterTag() const;
};

// Reads such a stream forward. The files come from a drive anyone can write: every header is
// checked for plausibility and a field that does not fit is resynchronised on the next
// plausible header instead of ending the read. Values are never longer than 65 535 bytes.
class SeratoStreamReader
{
public:
    SeratoStreamReader(std::unique_ptr<QFile> file, QDir root);
    ~SeratoStreamReader();

    static bool isValidHeader(const SeratoFieldHeader& header);

    bool atEnd() const { return m_position >= m_size; }
    qint64 position() const { return m_position; }
    bool readHeader(SeratoFieldHeader& header);
    bool readNextHeader(SeratoFieldHeader& header);
    // The text (or, as a path, resolved against the root, and empty when it leaves the root) of
    // the field just headed, then the next header; true while the stream goes on.
    bool readStringField(QString& target, SeratoFieldHeader& header, bool isPath = false);
    bool skipField(SeratoFieldHeader& header);
    bool recover(SeratoFieldHeader& header);
    // Reads a 4-byte big-endian value and the next header; the value counts only when it was
    // followed by a plausible header or the recovery scanned past it.
    bool readUInt32Field(uint32_t& value, bool& valueRead, SeratoFieldHeader& header);
    // Passes over the fields before the first "otrk" header, that header included.
    void skipToFirstTrack();
    // Puts the header just read back.
    void unreadHeader() { m_position = std::max<qint64>(0, m_position - 8); }

private:
    qint64 remaining() const { return m_size - m_position; }
    bool checkAvailable(qint64 count) const;
    QString text(qint64 at, qint64 length, bool isPath) const;

    std::unique_ptr<QFile> m_file;
    QDir m_root;
    const uchar* m_data = nullptr;
    qint64 m_size = 0;
    qint64 m_position = 0;
};

// One track of a collection file.
struct SeratoTrackRecord
{
    bool hasFileSize = false;
    uint32_t fileSize = 0;
    QString path, title, artist, album, genre, comment, label, composer, remixer, key, bpm, bitrate, length;
};

namespace librarian {
class Track;
}
// A new, unstored track of a collection record.
std::shared_ptr<librarian::Track> trackFromSeratoRecord(const SeratoTrackRecord& record);

// The collection file "database V2" of a "_Serato_" folder, one track at a time.
class SeratoDatabaseReader
{
public:
    SeratoDatabaseReader(const QDir& seratoFolder, const QDir& root);
    ~SeratoDatabaseReader();
    bool isValid() const { return bool(m_stream); }
    const SeratoTrackRecord& current() const { return m_current; }
    bool next();

private:
    std::unique_ptr<SeratoStreamReader> m_stream;
    SeratoTrackRecord m_current;
};

// The track paths of one crate file.
class SeratoCrateReader
{
public:
    explicit SeratoCrateReader(std::unique_ptr<SeratoStreamReader> stream);
    ~SeratoCrateReader();
    bool isValid() const { return bool(m_stream); }
    const QString& current() const { return m_current; }
    bool next();

private:
    std::unique_ptr<SeratoStreamReader> m_stream;
    QString m_current;
};

namespace SeratoDB {

struct CrateNode
{
    QString name;
    std::function<std::unique_ptr<SeratoCrateReader>()> reader;
    CrateNode* parent = nullptr;
    // A list: the children's parent links stay valid while siblings are added.
    std::list<CrateNode> children;

    QString fullPath() const;
};

// Places a crate below the node by its "%%"-separated name.
void insertCrate(CrateNode& node, const QString& path,
                 std::function<std::unique_ptr<SeratoCrateReader>()> factory);

// The collection and crates of one drive.
struct Database
{
    QDir seratoFolder;
    QDir root;
    CrateNode crates;

    // The crate tree from "neworder.pref" and the "Subcrates" folder.
    void readCrates();
};

} // namespace SeratoDB

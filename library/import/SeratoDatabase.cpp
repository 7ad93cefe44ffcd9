/*
 * Turns the tagged-field files of a Serato folder into track records and a tree of crates. A
 * stream reader maps a file and moves one position through it; each field call takes the header
 * already read, consumes its value and hands back the header that follows, so the calls depend on
 * that order. Where the bytes do not fit, recover() looks for the next believable header. The two
 * track readers run these calls up to the next "otrk" header and load their first track on
 * construction. A crate file is opened only when its tree node's factory is called.
 */
#include "library/import/SeratoDatabase.h"

#include "core/util/LoggingCategories.h"
#include "library/import/DrivePaths.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace {

// In bytes. The field methods send a longer claimed length to recover(), even where
// isValidHeader() lets it pass, as it does for "o" tags.
constexpr uint32_t kLongestValue = 65535;

// A plain ASCII range, so the locale has no say and bytes above 127 fail whether char is signed or
// not.
bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}

QString dump(const SeratoFieldHeader& header)
{
    // The tag has no terminating null, so its length of 4 must be given.
    return QStringLiteral("Id %1 Size %2").arg(QString::fromLatin1(header.tag, 4)).arg(header.length);
}

} // namespace

bool SeratoFieldHeader::hasLetterTag() const
{
    return std::all_of(tag, tag + 4, isLower);
}

// The first letter decides which lengths are believable. recover() tests every byte offset with
// this, so a looser rule would make it stop at chance matches inside values.
bool SeratoStreamReader::isValidHeader(const SeratoFieldHeader& header)
{
    if (!header.hasLetterTag())
        return false;
    // Accepted with any length, so this must come before the "t" rule, which demands an even one.
    if (header.is("tvfx"))
        return true;
    const uint32_t n = header.length;
    switch (header.tag[0]) {
    case 'b':
        return n == 1;
    case 'o':
        // Either empty or large enough for one nested 8-byte header.
        return n == 0 || n >= 8;
    case 'p':
    case 't':
    case 'v':
        // These lengths must be whole two-byte units: 10 passes, 0 and 11 fail, and 65534 is the
        // largest that can pass.
        return n != 0 && n % 2 == 0 && n <= kLongestValue;
    case 's':
        return n == 2;
    case 'u':
        return n == 4;
    default:
        return n != 0 && n <= kLongestValue;
    }
}

SeratoStreamReader::SeratoStreamReader(std::unique_ptr<QFile> file, QDir root)
    : m_file(std::move(file)), m_root(std::move(root))
{
    if (!m_file || !m_file->open(QIODevice::ReadOnly)) {
        qCCritical(lcSeratoDB) << "Can't open" << (m_file ? m_file->fileName() : QString());
        return;
    }
    m_size = m_file->size();
    // The mapping lives no longer than the file object, which is why m_file is kept as a member.
    // An empty file is not mapped and logs no error.
    m_data = m_size > 0 ? m_file->map(0, m_size) : nullptr;
    if (!m_data) {
        if (m_size > 0)
            qCCritical(lcSeratoDB) << "Can't read" << m_file->fileName();
        // With a size of 0, atEnd() holds from the start and no method reaches the null m_data.
        m_size = 0;
    }
}

SeratoStreamReader::~SeratoStreamReader()
{
    if (!atEnd())
        qCWarning(lcSeratoDB) << "Not all data of a stream was used";
}

bool SeratoStreamReader::checkAvailable(qint64 count) const
{
    // Callers have compared the sizes before coming here; the constant false lets readNextHeader()
    // return this result directly.
    qCWarning(lcSeratoDB) << "Stream is corrupted. Avaialble" << remaining() << "Requested" << count;
    return false;
}

QString SeratoStreamReader::text(qint64 at, qint64 length, bool isPath) const
{
    QString value;
    value.reserve(int(length / 2));
    // Decodes big-endian UTF-16, high byte first: 0x00 0x41 gives "A". An odd last byte is
    // ignored, and a null unit ends the text before the field does.
    for (qint64 i = 0; i + 1 < length; i += 2) {
        const ushort unit = ushort(m_data[at + i] << 8 | m_data[at + i + 1]);
        if (!unit)
            break;
        value += QChar(unit);
    }
    if (isPath && !value.isEmpty()) {
        // The composed form makes a name written with separate accents equal to the same name
        // written without; readCrates() does the same for crate names.
        const QString named = value.normalized(QString::NormalizationForm_C);
        value = pathInsideDrive(m_root.absolutePath(), named);
        if (value.isEmpty())
            qCWarning(lcSeratoDB) << "Path leaves the drive, not read:" << named;
    }
    return value;
}

// The strict entry point, used at the start of a track: tag and length must both be plausible.
// Given an empty header and a tail under 8 bytes, recover() consumes that tail, so the callers'
// loops end.
bool SeratoStreamReader::readHeader(SeratoFieldHeader& header)
{
    if (!atEnd()) {
        if (remaining() < 8) {
            checkAvailable(8);
        } else {
            std::copy(m_data + m_position, m_data + m_position + 4, header.tag);
            // Big-endian: the bytes 00 00 01 02 give 258.
            header.length = uint32_t(m_data[m_position + 4]) << 24 | uint32_t(m_data[m_position + 5]) << 16 |
                            uint32_t(m_data[m_position + 6]) << 8 | m_data[m_position + 7];
            m_position += 8;
            if (isValidHeader(header))
                return true;
        }
    }
    return recover(header);
}

// Stops just behind the "otrk" header, which is where next() expects to start. That header's
// length is not used, because the track's fields are read one by one.
void SeratoStreamReader::skipToFirstTrack()
{
    SeratoFieldHeader header;
    bool going = readHeader(header);
    while (going && !header.is("otrk"))
        going = skipField(header);
}

// Checks only the letters of the tag, not the length. A wrong length shows up when that field is
// read, and recover() can then measure the true one.
bool SeratoStreamReader::readNextHeader(SeratoFieldHeader& header)
{
    header = SeratoFieldHeader();
    // A clean end counts as success with an all-zero header; callers tell it apart by atEnd().
    if (atEnd())
        return true;
    if (remaining() < 8)
        return checkAvailable(8);
    std::copy(m_data + m_position, m_data + m_position + 4, header.tag);
    header.length = uint32_t(m_data[m_position + 4]) << 24 | uint32_t(m_data[m_position + 5]) << 16 |
                    uint32_t(m_data[m_position + 6]) << 8 | m_data[m_position + 7];
    m_position += 8;
    return header.hasLetterTag();
}

bool SeratoStreamReader::readStringField(QString& target, SeratoFieldHeader& header, bool isPath)
{
    // A second value for the same field means a new track has begun without its "otrk". The header
    // is put back so that the next track starts with it.
    if (!target.isEmpty()) {
        qCWarning(lcSeratoDB).noquote() << "Data was already read" << dump(header);
        unreadHeader();
        return false;
    }
    const qint64 saved = m_position;
    if (!atEnd() && header.length <= kLongestValue) {
        if (remaining() >= header.length) {
            const QString value = text(m_position, header.length, isPath);
            m_position += header.length;
            // The value is accepted only if a header or the end of the file follows it. Until then
            // header stays untouched, since recover() needs the original.
            SeratoFieldHeader next;
            if (readNextHeader(next)) {
                header = next;
                target = value;
                return !atEnd();
            }
        } else {
            checkAvailable(header.length);
        }
    }
    m_position = saved;
    // An unmoved position means that recover() kept this field and corrected its length, so the
    // value can be read again. Otherwise header is already the next field's and this value is
    // dropped.
    if (recover(header) && m_position == saved && remaining() >= header.length) {
        const QString value = text(m_position, header.length, isPath);
        m_position += header.length;
        if (readNextHeader(header))
            target = value;
    }
    return !atEnd();
}

bool SeratoStreamReader::skipField(SeratoFieldHeader& header)
{
    const qint64 saved = m_position;
    if (!atEnd() && header.length <= kLongestValue) {
        if (remaining() >= header.length) {
            m_position += header.length;
            SeratoFieldHeader next;
            if (readNextHeader(next)) {
                header = next;
                return !atEnd();
            }
        } else {
            checkAvailable(header.length);
        }
    }
    m_position = saved;
    const char kind = header.tag[0];
    // These kinds have a fixed size, so there is no measured value to pass over here. If recover()
    // returns the same field with a corrected length, the caller's next turn skips it.
    if (kind == 'b' || kind == 's' || kind == 'u') {
        recover(header);
    } else if (recover(header) && m_position == saved && remaining() >= header.length) {
        m_position += header.length;
        readNextHeader(header);
    }
    return !atEnd();
}

bool SeratoStreamReader::readUInt32Field(uint32_t& value, bool& valueRead, SeratoFieldHeader& header)
{
    valueRead = false;
    const qint64 saved = m_position;
    // Takes four bytes whatever length the header claims.
    if (remaining() >= 4) {
        const uint32_t read = uint32_t(m_data[m_position]) << 24 | uint32_t(m_data[m_position + 1]) << 16 |
                              uint32_t(m_data[m_position + 2]) << 8 | m_data[m_position + 3];
        m_position += 4;
        SeratoFieldHeader next;
        if (readNextHeader(next)) {
            header = next;
            value = read;
            valueRead = true;
            return !atEnd();
        }
        m_position = saved;
        const bool recovered = recover(header);
        // The value counts when the header found lies beyond it.
        if (recovered && m_position - saved - (header.length || header.hasLetterTag() ? 8 : 0) > 4) {
            // With a header found 6 bytes after the value's start, the position has moved 14, and
            // 14 - 8 = 6 exceeds 4, so the value stands. A header starting 2 bytes in would have
            // used up part of it.
            value = read;
            valueRead = true;
        }
        return recovered && !atEnd();
    }
    checkAvailable(4);
    return recover(header) && !atEnd();
}

// Returns either the same field with a measured length and the position unchanged, or the next
// plausible header with the position behind it. It fails only when the given header is invalid too
// and nothing plausible follows; then the rest of the file is consumed.
bool SeratoStreamReader::recover(SeratoFieldHeader& header)
{
    qCDebug(lcSeratoDB).noquote() << "Try recovery" << (isValidHeader(header) ? "valid" : "invalid")
                                  << dump(header);
    const qint64 saved = m_position;
    uchar window[8];
    // The search starts with the 8 bytes of the current header, so a true header that overlaps a
    // misread one is still found.
    std::copy(header.tag, header.tag + 4, window);
    for (int i = 0; i < 4; ++i)
        window[4 + i] = uchar(header.length >> (24 - 8 * i));
    SeratoFieldHeader found;
    bool plausible = false;
    while (m_position < m_size) {
        std::copy(window + 1, window + 8, window);
        window[7] = m_data[m_position++];
        std::copy(window, window + 4, found.tag);
        found.length =
            uint32_t(window[4]) << 24 | uint32_t(window[5]) << 16 | uint32_t(window[6]) << 8 | window[7];
        if (isValidHeader(found)) {
            plausible = true;
            break;
        }
    }
    if (!plausible) {
        if (!isValidHeader(header)) {
            qCDebug(lcSeratoDB) << "Recovery fail";
            header = SeratoFieldHeader();
            return false;
        }
        // Nothing follows, but the current header is valid: its value may be all that is left of
        // the file.
        found = SeratoFieldHeader();
    }
    const char kind = header.tag[0];
    // The gap up to the header found becomes the field's new length if its kind allows it. For a
    // "tsng" field whose next header ends 18 bytes on, 18 - 8 = 10 is even and accepted; a gap of
    // 11 is not, and the field is given up.
    if (header.hasLetterTag() && !(isValidHeader(header) && (kind == 's' || kind == 'u' || kind == 'b'))) {
        const qint64 distance = m_position - saved - (plausible ? 8 : 0);
        if (distance >= 1 && distance <= kLongestValue) {
            SeratoFieldHeader candidate = header;
            candidate.length = uint32_t(distance);
            if (isValidHeader(candidate)) {
                m_position = saved;
                header = candidate;
                qCDebug(lcSeratoDB).noquote() << "Recovered" << dump(candidate);
                return true;
            }
        }
    }
    header = found;
    qCDebug(lcSeratoDB) << "Stream recovered";
    return true;
}

SeratoDatabaseReader::SeratoDatabaseReader(const QDir& seratoFolder, const QDir& root)
{
    const QString path = seratoFolder.filePath(QStringLiteral("database V2"));
    if (!QFileInfo(path).isFile()) {
        qCCritical(lcSeratoDB) << "Main tracks collection doesn't exist" << seratoFolder.path();
        return;
    }
    m_stream = std::make_unique<SeratoStreamReader>(std::make_unique<QFile>(path), root);
    m_stream->skipToFirstTrack();
    // The first track is loaded here, so a valid reader has a current() before any call to next().
    // Callers therefore loop with do and while.
    if (!next()) {
        qCCritical(lcSeratoDB) << "Database has no valid tracks";
        m_stream.reset();
    }
}

SeratoDatabaseReader::~SeratoDatabaseReader() = default;

// Between calls the position stands behind an "otrk" header, or at a field that was put back.
// Tracks without a path are dropped and the search goes on, so false means the end of the stream.
bool SeratoDatabaseReader::next()
{
    struct Member
    {
        const char* tag;
        QString SeratoTrackRecord::*member;
    };
    static const Member members[] = {
        {"pfil", &SeratoTrackRecord::path},     {"tsng", &SeratoTrackRecord::title},
        {"tart", &SeratoTrackRecord::artist},   {"talb", &SeratoTrackRecord::album},
        {"tgen", &SeratoTrackRecord::genre},    {"tcom", &SeratoTrackRecord::comment},
        {"tcmp", &SeratoTrackRecord::composer}, {"tlbl", &SeratoTrackRecord::label},
        {"trmx", &SeratoTrackRecord::remixer},  {"tkey", &SeratoTrackRecord::key},
        {"tbpm", &SeratoTrackRecord::bpm},      {"tbit", &SeratoTrackRecord::bitrate},
        {"tlen", &SeratoTrackRecord::length},
    };
    while (m_stream && !m_stream->atEnd()) {
        m_current = SeratoTrackRecord();
        SeratoFieldHeader header;
        if (m_stream->readHeader(header)) {
            while (!header.is("otrk")) {
                const Member* member = std::find_if(std::begin(members), std::end(members),
                                                    [&header](const Member& m) { return header.is(m.tag); });
                if (member != std::end(members)) {
                    if (!m_stream->readStringField(m_current.*(member->member), header,
                                                   member->member == &SeratoTrackRecord::path))
                        break;
                } else if (header.is("ufsb")) {
                    // The same rule as for repeated texts, with a flag because a size of 0 is a
                    // legal value.
                    if (m_current.hasFileSize) {
                        qCWarning(lcSeratoDB).noquote() << "Data was already read" << dump(header);
                        m_stream->unreadHeader();
                        break;
                    }
                    bool read = false;
                    uint32_t size = 0;
                    const bool going = m_stream->readUInt32Field(size, read, header);
                    if (read) {
                        m_current.fileSize = size;
                        m_current.hasFileSize = true;
                    }
                    if (!going)
                        break;
                } else if (!m_stream->skipField(header)) {
                    break;
                }
            }
        }
        if (m_current.path.isEmpty()) {
            qCWarning(lcSeratoDB) << "Track is corrupted: no track path";
            continue;
        }
        return true;
    }
    return false;
}

SeratoCrateReader::SeratoCrateReader(std::unique_ptr<SeratoStreamReader> stream) : m_stream(std::move(stream))
{
    if (!m_stream)
        return;
    m_stream->skipToFirstTrack();
    if (!next()) {
        qCCritical(lcSeratoDB) << "Database has no valid tracks";
        m_stream.reset();
    }
}

SeratoCrateReader::~SeratoCrateReader() = default;

// Works like the collection's next(), but m_current changes only on success, so it keeps the last
// path after the end.
bool SeratoCrateReader::next()
{
    while (m_stream && !m_stream->atEnd()) {
        QString path;
        SeratoFieldHeader header;
        if (m_stream->readHeader(header)) {
            while (!header.is("otrk")) {
                const bool going = header.is("ptrk") ? m_stream->readStringField(path, header, true)
                                                     : m_stream->skipField(header);
                if (!going)
                    break;
            }
        }
        if (path.isEmpty()) {
            qCWarning(lcSeratoDB) << "TrackRef is corrupted: no track path";
            continue;
        }
        m_current = path;
        return true;
    }
    return false;
}

namespace SeratoDB {

// The root adds nothing, so a nested crate reads "%%House%%Deep".
QString CrateNode::fullPath() const
{
    return parent ? parent->fullPath() + QStringLiteral("%%") + name : QString();
}

// Goes down one level per call: "House%%Deep" finds the child "House" and passes "Deep" on to it.
// A missing parent is not created, so parents must be inserted before their children.
void insertCrate(CrateNode& node, const QString& path,
                 std::function<std::unique_ptr<SeratoCrateReader>()> factory)
{
    QString text = path;
    while (text.startsWith(QLatin1String("%%")))
        text.remove(0, 2);
    const int separator = text.indexOf(QLatin1String("%%"));
    const int n = text.size();
    // A separator at the very end does not open a level: "House%%" is placed as "House".
    if (separator >= 0 && separator + 2 != n) {
        const QString head = text.left(separator);
        for (CrateNode& child : node.children)
            if (child.name == head) {
                insertCrate(child, text.mid(separator + 2), std::move(factory));
                return;
            }
        qCWarning(lcSeratoDB).noquote()
            << "Did't find parent crate for a crate: " + node.fullPath() + "%%" + path;
        return;
    }
    if (n > 0) {
        node.children.emplace_back();
        CrateNode& child = node.children.back();
        child.name = separator >= 0 ? text.left(separator) : text;
        child.reader = std::move(factory);
        // Nodes point at their parent's address, so a node must not be moved once it has children.
        child.parent = &node;
        return;
    }
    qCWarning(lcSeratoDB).noquote() << "Unexpected crate path: " + node.fullPath() + "%%" + path;
}

void Database::readCrates()
{
    const QDir subcrates(seratoFolder.filePath(QStringLiteral("Subcrates")));
    if (!subcrates.exists()) {
        qCCritical(lcSeratoDB) << "Subcrates directory doesn't exist" << subcrates.path();
        return;
    }
    QFile order(seratoFolder.filePath(QStringLiteral("neworder.pref")));
    if (!order.open(QIODevice::ReadOnly)) {
        qCCritical(lcSeratoDB) << "No crates info found at" << order.fileName();
        return;
    }
    std::vector<std::pair<QString, QString>> found;
    QTextStream stream(&order);
    stream.setCodec("UTF-16BE");
    QString line;
    while (stream.readLineInto(&line)) {
        if (!line.startsWith(QLatin1String("[crate]")))
            continue;
        const QString name =
            QDir::cleanPath(subcrates.relativeFilePath(line.mid(7).normalized(QString::NormalizationForm_C)));
        const QString file = QDir::cleanPath(subcrates.absoluteFilePath(name + QStringLiteral(".crate")));
        // A name that climbs out of "Subcrates", or a link, would have any file read as a crate.
        if (pathInsideDrive(subcrates.absolutePath(), file).isEmpty()) {
            qCWarning(lcSeratoDB) << "Referenced crate" << name << "lies outside" << subcrates.path();
            continue;
        }
        if (QFileInfo(file).isFile())
            found.emplace_back(name, file.normalized(QString::NormalizationForm_C));
        else
            qCWarning(lcSeratoDB) << "Referenced crate" << name << "does not exist" << QFileInfo(file).path();
    }
    // Inserted in the order of "neworder.pref", on which insertCrate() depends for finding
    // parents.
    for (const auto& [name, file] : found) {
        // The factory runs long after this loop, so it owns copies of the path and the root
        // instead of referring to this object.
        const QDir driveRoot = root;
        const QString path = file;
        insertCrate(crates, name, [path, driveRoot] {
            return std::make_unique<SeratoCrateReader>(
                std::make_unique<SeratoStreamReader>(std::make_unique<QFile>(path), driveRoot));
        });
    }
}

} // namespace SeratoDB

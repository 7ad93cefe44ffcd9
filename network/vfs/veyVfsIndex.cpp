/*
 * Parses the folder tree of a package and merges such trees into one that is searched without
 * regard to case. The reader follows positions given by the package itself, so it checks each
 * count and range against the file size before using it and limits both depth and total records.
 * merge then joins folders of the same name and appends file entries that point into the parsed
 * records, which therefore must outlive the index and stay in place. The index takes no lock of
 * its own; callers have to guard it.
 */
#include "network/vfs/veyVfsIndex.h"

#include <QIODevice>

namespace {

// A folder header is at least a length and four numbers, a file record a length and two.
constexpr int64_t MinNodeSize = 20;
constexpr int64_t MinRecordSize = 12;

} // namespace

// The budget covers all folders read through this reader: a 1200-byte package may use 100 records
// in total.
veyVfsIndexReader::veyVfsIndexReader(QIODevice* device, int64_t fileSize)
    : m_device(device), m_fileSize(fileSize), m_budget(fileSize / MinRecordSize)
{
}

bool veyVfsIndexReader::readInt32(int32_t& value)
{
    unsigned char bytes[4];
    if (m_device->read(reinterpret_cast<char*>(bytes), 4) != 4)
        return false;
    // Lowest byte first: 01 02 00 00 gives 513. The shifts are done unsigned, so a high top byte
    // cannot overflow.
    value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                    uint32_t(bytes[3]) << 24);
    return true;
}

// The length is checked against the bytes left before anything is read. The text ends at the first
// zero byte, but the device still moves past the full length, so the next field is read from the
// right place.
bool veyVfsIndexReader::readIndexString(QString& text)
{
    int32_t length = 0;
    if (!readInt32(length) || length < 0 || length > m_fileSize - m_device->pos())
        return false;
    const QByteArray bytes = m_device->read(length);
    if (bytes.size() != length)
        return false;
    const int zero = bytes.indexOf('\0');
    text = QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
    return true;
}

bool veyVfsIndexReader::fits(int64_t position, uint32_t count, int64_t minSize) const
{
    // Dividing the space left avoids a product that could overflow. From position 40 in a 100-byte
    // file, 3 folders of 20 bytes fit.
    return position >= 0 && position <= m_fileSize && int64_t(count) <= (m_fileSize - position) / minSize;
}

bool veyVfsIndexReader::spend(uint32_t records)
{
    // Tables may be shared between folders; the budget stops a package from
    // multiplying them beyond what its size could hold.
    if (int64_t(records) > m_budget)
        return false;
    m_budget -= records;
    return true;
}

// On failure the node may be partly filled; readPackage then throws the whole tree away. The depth
// limit also ends a child table that leads back to its own parent.
bool veyVfsIndexReader::readIndexNode(veyVfsDirectoryRecord& node, int depth)
{
    if (depth >= MaxDepth)
        return false;
    int32_t childPos = 0, childCount = 0, recordPos = 0, recordCount = 0;
    if (!readIndexString(node.name) || !readInt32(childPos) || !readInt32(childCount) ||
        !readInt32(recordPos) || !readInt32(recordCount))
        return false;
    // The tables lie elsewhere in the package, so the place behind this header is kept and
    // restored at the end for the next sibling.
    const int64_t after = m_device->pos();
    const uint32_t children = uint32_t(childCount);
    const uint32_t records = uint32_t(recordCount);
    if (childPos != -1 && !fits(childPos, children, MinNodeSize))
        return false;
    // Without a table the count still sizes the children, which stay unnamed and empty, so it
    // needs a bound too. A record count without a table is ignored.
    if (childPos == -1 && !fits(0, children, MinNodeSize))
        return false;
    if (recordPos != -1 && !fits(recordPos, records, MinRecordSize))
        return false;
    if (!spend(children))
        return false;
    node.children.resize(children);
    if (childPos != -1) {
        if (!m_device->seek(childPos))
            return false;
        for (veyVfsDirectoryRecord& child : node.children) {
            if (!readIndexNode(child, depth + 1))
                return false;
        }
    }
    if (recordPos != -1) {
        if (!spend(records) || !m_device->seek(recordPos))
            return false;
        node.files.resize(records);
        for (veyVfsFileRecord& file : node.files) {
            if (!readIndexString(file.name) || !readInt32(file.offset) || !readInt32(file.size))
                return false;
            // An offset or size of -1 stands for zero; other negative values are refused.
            if (file.offset == -1)
                file.offset = 0;
            if (file.size == -1)
                file.size = 0;
            if (file.offset < 0 || file.size < 0 || int64_t(file.offset) + file.size > m_fileSize)
                return false;
        }
    }
    return m_device->seek(after);
}

namespace {
// Compared in place: lookups run per open and per file query, and must not allocate.
bool sameName(const QString& a, const QString& b)
{
    // Names of different length cannot match, so the text is compared only when the sizes agree.
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

const veyVfsIndex::Node* veyVfsIndex::Node::childByName(const QString& name) const
{
    for (const Node& child : children) {
        if (sameName(child.name, name))
            return &child;
    }
    return nullptr;
}

const veyVfsIndex::FileEntry* veyVfsIndex::Node::fileByName(const QString& name) const
{
    // The first match wins, and merge appends, so the package added earliest supplies a file that
    // several hold.
    for (const FileEntry& file : files) {
        if (sameName(file.record->name, name))
            return &file;
    }
    return nullptr;
}

// A folder keeps the spelling under which it was first added. The parent path ends in a slash, so
// "Sub" inside "Sounds" gets "Sounds/", and the top level gets an empty one.
void veyVfsIndex::merge(Node& target, const veyVfsDirectoryRecord& source, veyVfsFile* package,
                        const QString& parentPath)
{
    for (const veyVfsDirectoryRecord& child : source.children) {
        Node* into = nullptr;
        for (Node& existing : target.children) {
            if (sameName(existing.name, child.name)) {
                into = &existing;
                break;
            }
        }
        if (!into) {
            target.children.push_back(Node{child.name, parentPath, {}, {}});
            into = &target.children.back();
        }
        // The recursion adds only below the chosen folder, so the pointer to it stays valid.
        merge(*into, child, package, parentPath + child.name + QLatin1Char('/'));
    }
    for (const veyVfsFileRecord& file : source.files)
        target.files.push_back(FileEntry{package, &file});
}

void veyVfsIndex::addPackage(const veyVfsDirectoryRecord& packageRoot, veyVfsFile* package)
{
    merge(m_root, packageRoot, package, QString());
}

// Takes one part per call: "sounds/sub" finds "sounds", then looks for "sub" inside it. An empty
// path gives the root whatever node was passed, one closing slash makes no difference, and a
// missing part gives null.
const veyVfsIndex::Node* veyVfsIndex::findDirectory(const Node& node, const QString& path) const
{
    const int slash = path.indexOf(QLatin1Char('/'));
    const QString head = slash < 0 ? path : path.left(slash);
    const QString rest = slash < 0 ? QString() : path.mid(slash + 1);
    if (head.isEmpty() && rest.isEmpty())
        return &m_root;
    const Node* child = node.childByName(head);
    if (!child || rest.isEmpty())
        return child;
    return findDirectory(*child, rest);
}

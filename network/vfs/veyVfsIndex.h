#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;
class veyVfsFile;

// One file of a package: where its bytes lie inside the package.
struct veyVfsFileRecord
{
    QString name;
    int32_t offset = 0;
    int32_t size = 0;
};

// One folder of a package as its index describes it.
struct veyVfsDirectoryRecord
{
    QString name;
    std::vector<veyVfsDirectoryRecord> children;
    std::vector<veyVfsFileRecord> files;
};

// Reading a package's tree, bounded by the package: every length, count and position
// must fit in the file, folders nest at most MaxDepth deep, and the records read in
// all stay within what the file can hold, so a damaged or hostile package is refused
// instead of allocating, looping or recursing without end.
class veyVfsIndexReader
{
public:
    static constexpr int MaxDepth = 64;

    veyVfsIndexReader(QIODevice* device, int64_t fileSize);

    bool readIndexString(QString& text);
    bool readInt32(int32_t& value);
    // A folder header at the current position and its whole subtree; the device is
    // left right after the header.
    bool readIndexNode(veyVfsDirectoryRecord& node, int depth = 0);

private:
    // Room for count records of at least minSize bytes each from the position on.
    bool fits(int64_t position, uint32_t count, int64_t minSize) const;
    bool spend(uint32_t records);

    QIODevice* m_device;
    const int64_t m_fileSize;
    int64_t m_budget;
};

// The merged, case-insensitive tree of every loaded package.
class veyVfsIndex
{
public:
    struct FileEntry
    {
        veyVfsFile* package = nullptr;
        const veyVfsFileRecord* record = nullptr;
    };
    struct Node
    {
        QString name;
        QString parentPath;
        std::vector<Node> children;
        std::vector<FileEntry> files;

        const Node* childByName(const QString& name) const;
        const FileEntry* fileByName(const QString& name) const;
    };

    virtual ~veyVfsIndex() = default;

    const Node& root() const { return m_root; }

    // Folders whose names differ only in case become one, named as first met; files
    // are appended after those already there.
    static void merge(Node& target, const veyVfsDirectoryRecord& source, veyVfsFile* package,
                      const QString& parentPath);
    void addPackage(const veyVfsDirectoryRecord& packageRoot, veyVfsFile* package);

    // The folder of a "/"-separated path below the node; the empty path is the root.
    const Node* findDirectory(const Node& node, const QString& path) const;

private:
    Node m_root;
};

// Content packages as a drive may hold them: the header and the folder tree are read
// from the bytes, and what is accepted is merged into an index and looked up.

#include "core/tests/fuzz/FuzzSupport.h"
#include "network/tests/VfsFixture.h"

#include "network/vfs/veyVfs.h"
#include "network/vfs/veyVfsIndex.h"

#include <QBuffer>

namespace {

// The second package has nested folders, two at the top level and a file of no bytes, so that the
// search starts with recursion and zero sizes already reached.
void writeSeeds(qm25fuzz::Seeds& seeds)
{
    const QByteArray key = veyVfs::defaultKey();
    using vfsfixture::Dir;
    seeds.add(vfsfixture::Writer().build({Dir{"a", {}, {{"b.wav", "wave"}}}}, false, key));
    seeds.add(vfsfixture::Writer().build({Dir{"Sounds",
                                              {Dir{"Sub", {Dir{"Deep", {}, {{"x", "x"}}}}, {}}},
                                              {{"Kick.wav", "kick"}, {"Snare.wav", ""}}},
                                          Dir{"Devices", {}, {{"KnownDevices.xml", "<devices/>"}}}},
                                         true, key));
    const QByteArray two =
        vfsfixture::Writer().build({Dir{"one", {}, {}}, Dir{"two", {}, {{"f", "ff"}}}}, false, key);
    seeds.add(two);
    // The first half alone: a package whose bytes end early.
    seeds.add(two.left(two.size() / 2));
}

// Paths are built from the stored names. An unnamed folder, or one with a slash in its name, is
// passed over with everything below it, because findDirectory splits at slashes and could not
// reach it by path.
void lookUpEverything(const veyVfsIndex& index, const veyVfsIndex::Node& node, const QString& path, int depth)
{
    qm25fuzz::check(depth <= veyVfsIndexReader::MaxDepth + 1,
                    "the merged tree is no deeper than its packages");
    qm25fuzz::check(index.findDirectory(index.root(), path) != nullptr,
                    "every merged folder is found by its path");
    // Only presence is checked: with the package added twice a name has two entries, and
    // fileByName gives the first.
    for (const veyVfsIndex::FileEntry& file : node.files)
        qm25fuzz::check(node.fileByName(file.record->name) != nullptr, "every file is found in its folder");
    for (const veyVfsIndex::Node& child : node.children) {
        if (!child.name.isEmpty() && !child.name.contains(QLatin1Char('/')))
            lookUpEverything(index, child, path.isEmpty() ? child.name : path + QLatin1Char('/') + child.name,
                             depth + 1);
    }
}

void checkRecords(const veyVfsDirectoryRecord& node, int64_t size)
{
    // Summed in 64 bits: an offset of 2147483647 plus a size of 1 would overflow 32.
    for (const veyVfsFileRecord& file : node.files)
        qm25fuzz::check(file.offset >= 0 && file.size >= 0 && int64_t(file.offset) + file.size <= size,
                        "accepted file bytes lie inside the package");
    for (const veyVfsDirectoryRecord& child : node.children)
        checkRecords(child, size);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Wraps the input without copying it; the buffer is opened read-only, so the bytes stay
    // unchanged.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    veyVfsDirectoryRecord root;
    bool scrambled = false;
    if (!veyVfsFile::readPackage(&device, root, scrambled)) {
        qm25fuzz::check(root.children.empty() && root.files.empty(), "a refused package adds nothing");
        return 0;
    }
    checkRecords(root, int64_t(size));
    veyVfsIndex index;
    // The second pass merges into folders that exist already. The index keeps pointers to the file
    // records in root, so root is declared first and outlives it. The null package is not
    // followed, as the lookups here use only the records.
    index.addPackage(root, nullptr);
    index.addPackage(root, nullptr);
    lookUpEverything(index, index.root(), QString(), 0);
    return 0;
}

/*
 * Finds content packages in watched folders, parses their folder trees and merges them into one
 * index that the file engines search. watchPath starts the watching and scans at once; later
 * folder changes come in through scanPath, and both end in loadVfsFile, which skips paths it
 * already holds. A package that is turned down is watched as a single file and tried again when it
 * changes. The index points into the records of the loaded packages, so a package that gave it
 * folders has to stay in the packages map.
 */
#include "network/vfs/veyVfs.h"

#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QDir>
#include <QSettings>

namespace {

constexpr char BuiltInKey[] = "QM25/content-packages:scramble~2026#ok";
static_assert(sizeof(BuiltInKey) - 1 == veyVfsFile::KeyLength, "the package key has 38 characters");

constexpr char LoadSignature[] = "bool veyVfsPrivate::loadVfsFile(const char*)";

} // namespace

veyVfsFile::veyVfsFile(const QString& path, const QByteArray& key) : m_file(path), m_key(key) {}

// The header takes 28 bytes: the magic, 16 bytes passed over, "vfsi" and the folder count, with
// the first folder right behind it. Here any magic but "vfsx" counts as unscrambled; loadVfsFile
// is the one that insists on a known magic.
bool veyVfsFile::readPackage(QIODevice* device, veyVfsDirectoryRecord& root, bool& scrambled)
{
    root = veyVfsDirectoryRecord();
    const QByteArray magic = device->read(4);
    scrambled = magic == "vfsx";
    if (device->read(16).size() != 16 || device->read(4) != "vfsi")
        return false;
    veyVfsIndexReader reader(device, device->size());
    int32_t count = 0;
    // A folder takes at least 20 bytes, so a 100-byte package may claim 5 at most. The bound comes
    // before the resize, so a false count cannot ask for huge memory.
    if (!reader.readInt32(count) || count < 0 || int64_t(count) > device->size() / 20)
        return false;
    root.children.resize(size_t(count));
    // After each folder the reader stands just behind that folder's header, where the next one
    // starts.
    for (veyVfsDirectoryRecord& node : root.children) {
        if (!reader.readIndexNode(node)) {
            root = veyVfsDirectoryRecord();
            return false;
        }
    }
    return true;
}

bool veyVfsFile::buildIndex()
{
    if (m_file.open(QIODevice::ReadOnly) && readPackage(&m_file, m_root, m_scrambled))
        return true;
    qWarning() << "void veyVfsFile::buildIndex()"
               << "Found corrupt vfsb, index hdr was not vfsi! File" << m_file.fileName()
               << "will not be used";
    m_root = veyVfsDirectoryRecord();
    return false;
}

veyVfsPrivate::veyVfsPrivate(const QByteArray& key) : key(key) {}

bool veyVfsPrivate::loadVfsFile(const char* path)
{
    const QString name = QString::fromUtf8(path);
    {
        QReadLocker reading(&lock);
        if (packages.contains(name))
            return false;
    }
    QFile probe(name);
    const QByteArray magic = probe.open(QIODevice::ReadOnly) ? probe.read(4) : QByteArray();
    if (magic != "vfsb" && magic != "vfsx") {
        qCWarning(lcVfs) << LoadSignature << "Path" << name << "is not a vfsb files";
        watchRefused(name);
        return false;
    }
    // Read outside the lock: engines go on meanwhile.
    vey::refptr<veyVfsFile> package = vey::makeRefcounted<veyVfsFile>(name, key);
    const bool valid = package->buildIndex();
    {
        QWriteLocker writing(&lock);
        // A package that failed to parse is kept too, with an empty root, so that later scans skip
        // it until its own file changes. One with the wrong magic is not kept, and each scan
        // probes it again.
        packages.insert(name, package);
        if (valid)
            index.addPackage(package->root(), package.get());
    }
    if (!valid)
        watchRefused(name);
    else if (watcher.files().contains(name))
        watcher.removePath(name);
    qCInfo(lcVfs) << LoadSignature << "Path" << name << "has been added to the index";
    return valid;
}

void veyVfsPrivate::watchRefused(const QString& path)
{
    // A package still being copied in is refused when its folder changes; only the file
    // itself tells when it is complete.
    if (!watcher.files().contains(path))
        watcher.addPath(path);
}

void veyVfsPrivate::onRefusedFileChanged(QString path)
{
    {
        // Only a package without folders is dropped, as the index holds nothing of it. The entry
        // has to go, or loadVfsFile would return early, and the lock is released before that call
        // because it takes the same lock.
        QWriteLocker writing(&lock);
        auto found = packages.find(path);
        // A package that was taken stays as it is; only a refused one is read again.
        if (found != packages.end() && !found.value()->root().children.empty())
            return;
        if (found != packages.end())
            packages.erase(found);
    }
    if (QFileInfo::exists(path))
        loadVfsFile(path.toUtf8().constData());
    else
        watcher.removePath(path);
}

void veyVfsPrivate::scanPath(QString path)
{
    const QFileInfoList found =
        QDir(path).entryInfoList(QStringList{QStringLiteral("*.vfsb")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo& info : found)
        loadVfsFile(info.absoluteFilePath().toUtf8().constData());
}

QByteArray veyVfs::defaultKey()
{
    return QByteArray(BuiltInKey);
}

QByteArray veyVfs::configuredKey()
{
    const QByteArray key = QSettings().value(QStringLiteral("VfsPackageKey")).toByteArray();
    // A setting of the wrong length is ignored in favour of the default.
    return key.size() == veyVfsFile::KeyLength ? key : defaultKey();
}

veyVfs::veyVfs(const QByteArray& key) : m_d(new veyVfsPrivate(key))
{
    QObject::connect(&m_d->watcher, &QFileSystemWatcher::directoryChanged, m_d, &veyVfsPrivate::scanPath);
    QObject::connect(&m_d->watcher, &QFileSystemWatcher::fileChanged, m_d,
                     &veyVfsPrivate::onRefusedFileChanged);
}

veyVfs::~veyVfs()
{
    delete m_d;
}

bool veyVfs::watchPath(const char* path)
{
    const QString folder = QString::fromUtf8(path);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        qCInfo(lcVfs) << "watchPath: Path" << folder << "does not exist";
        return false;
    }
    m_d->watcher.addPath(folder);
    m_d->scanPath(folder);
    qCInfo(lcVfs) << "watchPath: Watching" << folder;
    return true;
}

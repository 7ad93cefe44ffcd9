/*
 * Lets Qt's file classes read packaged files and list packaged folders under "vfs:" names. The
 * handler makes one engine per name; the engine looks its path up in the shared index under the
 * read lock and, on open, keeps the package, offset and size in a proxy. From then on reads go to
 * the proxy's own QFile without the lock, shifted by the offset and unscrambled where the package
 * needs it. Size, position and seeking depend on that proxy, so open has to come first. Calls that
 * would change something are refused.
 */
#include "network/vfs/veyVfsFileEngine.h"

#include "core/util/LoggingCategories.h"
#include "network/vfs/veyVfs.h"

#include <QDebug>
#include <QDir>

class veyVfsFileEngineHandlerPrivate
{
public:
    // Handed on to every engine that create makes.
    vey::refptr<veyVfs> vfs;
};

// Offset and size are copied and the package is referenced, so an open file no longer depends on
// the index.
veyVfsFileProxy::veyVfsFileProxy(const vey::refptr<veyVfsFile>& package, int64_t offset, int64_t size)
    : offset(offset), size(size), package(package)
{
}

// Five characters are dropped, then one leading slash if there is one: "vfs:/Sounds" and
// "/vfs:/Sounds" both give "Sounds". With clean set, "Sounds/../Devices" becomes "Devices".
QString veyVfsFileEngine::pathOf(const QString& fileName, bool clean)
{
    QString path = fileName.mid(5);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return clean ? QDir::cleanPath(path) : path;
}

veyVfsFileEngine::veyVfsFileEngine(const vey::refptr<veyVfs>& vfs, const QString& fileName)
    : m_vfs(vfs), m_path(pathOf(fileName, true))
{
    // Empty parts are kept: the name queries count components.
    m_components = m_path.split(QLatin1Char('/'));
}

veyVfsFileEngine::~veyVfsFileEngine() = default;

// Unlike the constructor, this keeps dots and doubled slashes in the path as given.
void veyVfsFileEngine::setFileName(const QString& file)
{
    m_path = pathOf(file, false);
    m_components = m_path.split(QLatin1Char('/'));
}

bool veyVfsFileEngine::open(QIODevice::OpenMode openMode)
{
    // ReadWrite contains the WriteOnly bit, so it is refused here as well.
    if (openMode & (QIODevice::WriteOnly | QIODevice::Append | QIODevice::Truncate))
        return false;
    // The lookup runs once; opening again after close uses the same proxy. "Sounds/Kick.wav" is
    // split into folder "sounds" and name "kick.wav", and a path without a slash is looked for in
    // the root.
    if (!m_proxy) {
        const QString lower = m_path.toLower();
        const int slash = lower.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : lower.left(slash);
        const QString name = slash < 0 ? lower : lower.mid(slash + 1);
        veyVfsPrivate* d = m_vfs->d();
        // Held while the entry is in use, since a scan may change the index. The reference to the
        // package is taken before the lock goes, and the disk is touched only afterwards.
        QReadLocker reading(&d->lock);
        const veyVfsIndex::Node* node = d->index.findDirectory(d->index.root(), folder);
        const veyVfsIndex::FileEntry* entry = node ? node->fileByName(name) : nullptr;
        if (!entry) {
            qDebug() << "Couldn't find file!" << lower;
            return false;
        }
        m_proxy = std::make_unique<veyVfsFileProxy>(vey::refptr<veyVfsFile>(entry->package),
                                                    entry->record->offset, entry->record->size);
    }
    m_proxy->file.setFileName(m_proxy->package->fileName());
    if (!m_proxy->file.open(QIODevice::ReadOnly))
        return false;
    if (m_proxy->size < 0)
        return false;
    // Placed at the entry's first byte, which pos() reports as 0.
    return m_proxy->file.seek(m_proxy->offset);
}

bool veyVfsFileEngine::close()
{
    if (!m_proxy)
        return false;
    m_proxy->file.close();
    return true;
}

qint64 veyVfsFileEngine::size() const
{
    // Zero until open has found the entry; close keeps the proxy, so the size stays known after
    // it.
    return m_proxy ? m_proxy->size : 0;
}

qint64 veyVfsFileEngine::pos() const
{
    return m_proxy ? m_proxy->file.pos() - m_proxy->offset : 0;
}

bool veyVfsFileEngine::seek(qint64 pos)
{
    // The end itself is a valid position; a read from there gives 0 bytes.
    if (!m_proxy || pos < 0 || pos > m_proxy->size)
        return false;
    return m_proxy->file.seek(m_proxy->offset + pos);
}

qint64 veyVfsFileEngine::read(char* data, qint64 maxlen)
{
    if (!m_proxy)
        return 0;
    const int64_t at = pos();
    // Cut to what is left of the entry, or the read would run on into whatever follows it in the
    // package. With size 100, position 90 and maxlen 50, 10 bytes are read.
    const int64_t wanted = std::min<int64_t>(maxlen, m_proxy->size - at);
    if (wanted <= 0)
        return 0;
    const qint64 got = m_proxy->file.read(data, wanted);
    if (got > 0 && m_proxy->package->isScrambled()) {
        // The key runs with the byte's place in the entry, so reads may start anywhere.
        const QByteArray& key = m_proxy->package->key();
        const int length = key.size();
        // With a 38-byte key, a read from position 40 starts at key byte 2. Only the bytes really
        // read are changed.
        int k = int(at % length);
        for (qint64 i = 0; i < got; ++i) {
            data[i] = char(data[i] ^ key[k]);
            if (++k == length)
                k = 0;
        }
    }
    return got;
}

// The parent folder is looked up first and the last part then tried as a subfolder before a file,
// so a folder hides a file of the same name. A path without a slash is looked up as a folder only,
// and the empty path is the root. The kind found is returned whichever kind was asked for; the
// exists flag is added only on request.
QAbstractFileEngine::FileFlags veyVfsFileEngine::fileFlags(FileFlags type) const
{
    if (!(type & (ExistsFlag | DirectoryType | FileType)))
        return FileFlags();
    const QString lower = m_path.toLower();
    const int slash = lower.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? lower : lower.left(slash);
    const QString name = slash < 0 ? QString() : lower.mid(slash + 1);
    veyVfsPrivate* d = m_vfs->d();
    QReadLocker reading(&d->lock);
    const veyVfsIndex::Node* node = d->index.findDirectory(d->index.root(), folder);
    if (!node)
        return FileFlags();
    FileFlags found;
    if (name.isEmpty() || node->childByName(name))
        found = DirectoryType;
    else if (node->fileByName(name))
        found = FileType;
    else
        return FileFlags();
    if (type & ExistsFlag)
        found |= ExistsFlag;
    return found;
}

QString veyVfsFileEngine::fileName(FileName file) const
{
    const QString prefix = QStringLiteral("vfs:/");
    switch (file) {
    case DefaultName:
    case AbsoluteName:
    case CanonicalName:
        return prefix + m_path;
    case BaseName:
        return m_components.isEmpty() ? QString() : m_components.last();
    case PathName:
    case AbsolutePathName:
    // All parts but the last, with a closing slash: "Sounds/Sub/x" gives "vfs:/Sounds/Sub/", and a
    // top-level name gives the bare prefix.
    case CanonicalPathName: {
        QString path = prefix;
        for (int i = 0; i + 1 < m_components.size(); ++i)
            path += m_components.at(i) + QLatin1Char('/');
        return path;
    }
    default:
        return QString();
    }
}

QAbstractFileEngine::Iterator* veyVfsFileEngine::beginEntryList(QDir::Filters filters,
                                                                const QStringList& filterNames)
{
    veyVfsPrivate* d = m_vfs->d();
    QReadLocker reading(&d->lock);
    const veyVfsIndex::Node* node = d->index.findDirectory(d->index.root(), m_path.toLower());
    if (!node)
        return nullptr;
    // Copied under the lock, so the iterator needs neither the lock nor the index. A file name
    // that several packages hold is listed once for each of them.
    QStringList names;
    for (const veyVfsIndex::Node& child : node->children)
        names << child.name;
    for (const veyVfsIndex::FileEntry& entry : node->files)
        names << entry.record->name;
    return new veyVfsFileDirIterator(filters, filterNames, names, node->parentPath + node->name);
}

// This and the other changing calls below only log and report failure, as packages are read-only.
bool veyVfsFileEngine::remove()
{
    qCDebug(lcVfsFileEngine) << "virtual bool veyVfsFileEngine::remove()";
    return false;
}

bool veyVfsFileEngine::rename(const QString& newName)
{
    qCDebug(lcVfsFileEngine) << "virtual bool veyVfsFileEngine::rename(const QString&)" << newName;
    return false;
}

bool veyVfsFileEngine::link(const QString& newName)
{
    qCDebug(lcVfsFileEngine) << "virtual bool veyVfsFileEngine::link(const QString&)" << newName;
    return false;
}

bool veyVfsFileEngine::mkdir(const QString& dirName, bool createParentDirectories) const
{
    qCDebug(lcVfsFileEngine) << "virtual bool veyVfsFileEngine::mkdir(const QString&, bool) const" << dirName
                             << createParentDirectories;
    return false;
}

bool veyVfsFileEngine::rmdir(const QString& dirName, bool recurseParentDirectories) const
{
    qCDebug(lcVfsFileEngine) << "virtual bool veyVfsFileEngine::rmdir(const QString&, bool) const" << dirName
                             << recurseParentDirectories;
    return false;
}

bool veyVfsFileEngine::setSize(qint64 size)
{
    qCDebug(lcVfsFileEngine) << "virtual bool veyVfsFileEngine::setSize(qint64)" << size;
    return false;
}

bool veyVfsFileEngine::setPermissions(uint perms)
{
    qCDebug(lcVfsFileEngine) << "virtual bool veyVfsFileEngine::setPermissions(uint)" << perms;
    return false;
}

uint veyVfsFileEngine::ownerId(FileOwner owner) const
{
    qCDebug(lcVfsFileEngine) << "virtual uint veyVfsFileEngine::ownerId(QAbstractFileEngine::FileOwner) const"
                             << int(owner);
    return 0;
}

QString veyVfsFileEngine::owner(FileOwner owner) const
{
    qCDebug(lcVfsFileEngine)
        << "virtual QString veyVfsFileEngine::owner(QAbstractFileEngine::FileOwner) const" << int(owner);
    return QString();
}

int veyVfsFileEngine::handle() const
{
    qCDebug(lcVfsFileEngine) << "virtual int veyVfsFileEngine::handle() const";
    return 0;
}

// Reports that no bytes were taken. The pointer is logged as an address, so the data itself is not
// printed as text.
qint64 veyVfsFileEngine::write(const char* data, qint64 len)
{
    qCDebug(lcVfsFileEngine) << "virtual qint64 veyVfsFileEngine::write(const char*, qint64)"
                             << static_cast<const void*>(data) << len;
    return 0;
}

// Agrees with extension(), which refuses every request, such as mapping a file into memory.
bool veyVfsFileEngine::supportsExtension(Extension extension) const
{
    qCDebug(lcVfsFileEngine)
        << "virtual bool veyVfsFileEngine::supportsExtension(QAbstractFileEngine::Extension) const"
        << int(extension);
    return false;
}

// The filters go to the base class only; next() walks through all the names.
veyVfsFileDirIterator::veyVfsFileDirIterator(QDir::Filters filters, const QStringList& nameFilters,
                                             const QStringList& names, const QString& folderPath)
    : QAbstractFileEngineIterator(filters, nameFilters), m_names(names), m_folderPath(folderPath)
{
}

bool veyVfsFileDirIterator::hasNext() const
{
    // The position is that of the current entry and starts at -1: two names give true at -1 and 0,
    // false at 1. An empty folder is false from the start.
    return m_position + 1 < m_names.size();
}

QString veyVfsFileDirIterator::next()
{
    // Past the end the current name is left as it was.
    if (!hasNext())
        return QString();
    m_current = m_names.at(++m_position);
    return m_folderPath + QLatin1Char('/') + m_current;
}

veyVfsFileEngineHandler::veyVfsFileEngineHandler(const vey::refptr<veyVfs>& vfs)
    : d(std::make_unique<veyVfsFileEngineHandlerPrivate>())
{
    d->vfs = vfs;
}

veyVfsFileEngineHandler::~veyVfsFileEngineHandler() = default;

// Null tells Qt that the name belongs to someone else. A packaged name gets an engine even if
// nothing is there; open and fileFlags find that out later.
QAbstractFileEngine* veyVfsFileEngineHandler::create(const QString& fileName) const
{
    if (!fileName.startsWith(QLatin1String("vfs:")) && !fileName.startsWith(QLatin1String("/vfs:")))
        return nullptr;
    return new veyVfsFileEngine(d->vfs, fileName);
}

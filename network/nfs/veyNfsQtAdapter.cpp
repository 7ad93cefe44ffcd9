/*
 * Serves other players' paths to Qt's file classes: for a name that isNfsPath() accepts, create()
 * makes an engine that turns the name into a cleaned path, its components and an encoded URL. An
 * opened file comes from the factory, facts come from a record that getInfo() keeps, and names
 * come from a folder that directory() keeps and an iterator reads. setFileName() drops all three,
 * so nothing from an earlier path answers for a new one. Record and folder are fetched at first
 * need, each under its own mutex, and neither mutex may be taken twice by one thread.
 */
#include "network/nfs/veyNfsQtAdapter.h"

#include "network/file/veyFile.h"
#include "network/file/veyFileFactory.h"
#include "network/nfs/NfsPath.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsInfo.h"
#include "core/util/LoggingCategories.h"

#include <QDir>
#include <QFileInfo>

// Holds what create() copies into each engine, so an engine keeps the service and the factory
// alive even when it outlasts the handler.
class veyNfsQtAdapter::veyNfsQtAdapterPrivate
{
public:
    virtual ~veyNfsQtAdapterPrivate() = default;
    vey::refptr<veyNfs> service;
    std::shared_ptr<veyFileFactory> factory;
};

veyNfsQtAdapter::veyNfsQtAdapter(const vey::refptr<veyNfs>& service, std::shared_ptr<veyFileFactory> factory)
    : d(new veyNfsQtAdapterPrivate)
{
    d->service = service;
    d->factory = std::move(factory);
}

veyNfsQtAdapter::~veyNfsQtAdapter()
{
    delete d;
}

// Qt takes null as a sign to go on to its other handlers and then to the local file system, so
// ordinary names must leave here with null. A returned engine belongs to Qt, which deletes it.
QAbstractFileEngine* veyNfsQtAdapter::create(const QString& fileName) const
{
    if (!isNfsPath(fileName))
        return nullptr;
    return new veyNfsQtFileEngine(d->service, d->factory, fileName);
}

veyNfsQtFileEngine::veyNfsQtFileEngine(const vey::refptr<veyNfs>& service,
                                       std::shared_ptr<veyFileFactory> factory, const QString& fileName)
    : m_service(service), m_factory(std::move(factory))
{
    setFileName(fileName);
}

veyNfsQtFileEngine::~veyNfsQtFileEngine()
{
    if (m_file)
        m_file->close();
}

void veyNfsQtFileEngine::setFileName(const QString& file)
{
    qCDebug(lcFileTransferQtFileEngine) << "File:" << file;
    QString path = file;
    // Only the leading prefix: a name may hold the text itself.
    if (path.startsWith(QLatin1String("net://")))
        path.replace(0, 6, QStringLiteral("/net:/"));
    path = QDir::cleanPath(path);
    // cleanPath() takes the last slash off the bare prefix, "/net:/" to "/net:", and this puts it
    // back, so that the list of peers has a path of the same form as the rest.
    if (!path.startsWith(QLatin1String("/net:/")))
        path += QLatin1Char('/');
    m_path = path;
    // The prefix is six characters long, so the bare prefix leaves no components, which the
    // methods below read as the list of peers; one component is a peer itself.
    m_pathComponents = path.mid(6).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList encoded;
    // Encoded one by one: a "#", "?" or "%" in a name would otherwise be read as URL syntax, while
    // the slashes between the names must stay as they are.
    for (const QString& component : qAsConst(m_pathComponents))
        encoded << QString::fromUtf8(QUrl::toPercentEncoding(component));
    m_url = QUrl(QStringLiteral("net://") + encoded.join(QLatin1Char('/')), QUrl::TolerantMode);
    qCDebug(lcFileTransferQtFileEngine) << "QtNfs::setFileName url:" << m_url << ", path:" << m_path
                                        << ", pathcomponents:" << m_pathComponents.size();
    {
        std::lock_guard<std::mutex> lock(m_directoryLock);
        m_directory.reset();
    }
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    std::lock_guard<std::mutex> lock(m_infoLock);
    m_info.reset();
}

// The new file goes into m_file only once it has opened, so a failed call leaves the engine as it
// was.
bool veyNfsQtFileEngine::open(QIODevice::OpenMode openMode)
{
    if (!m_factory)
        return false;
    const vey::refptr<veyFile> file = m_factory->createFile(m_path.toUtf8().constData(), 0);
    if (!file)
        return false;
    int flags = 0;
    // ReadWrite is both bits together, so it sets Read and Write through these two tests.
    if (openMode & QIODevice::ReadOnly)
        flags |= veyFile::Read;
    if (openMode & QIODevice::WriteOnly)
        flags |= veyFile::Write;
    if (openMode & QIODevice::Append)
        flags |= veyFile::AtEnd;
    if (openMode & QIODevice::Truncate)
        flags |= veyFile::Truncate;
    // Qt marks text mode while veyFile marks the opposite, hence the negated test.
    if (!(openMode & QIODevice::Text))
        flags |= veyFile::Raw;
    if (!file->open(flags)) {
        qCWarning(lcFileTransferQtFileEngine) << "Failed opening file" << m_path;
        return false;
    }
    m_file = file;
    return true;
}

// The closed file stays in m_file, so size() goes on asking it rather than the path record until
// setFileName() or another open() replaces it.
bool veyNfsQtFileEngine::close()
{
    if (!m_file)
        return false;
    m_file->close();
    return true;
}

bool veyNfsQtFileEngine::flush()
{
    return m_file && m_file->flush() == 0;
}

// An open file knows its size itself; otherwise the peer's record is asked, and -1 tells that
// there is none.
qint64 veyNfsQtFileEngine::size() const
{
    if (m_file)
        return m_file->size();
    const vey::refptr<veyNfsInfo>& info = getInfo();
    return info ? info->info().size : -1;
}

qint64 veyNfsQtFileEngine::pos() const
{
    return m_file ? m_file->pos() : -1;
}

bool veyNfsQtFileEngine::seek(qint64 offset)
{
    return m_file && m_file->seek(offset);
}

// Like the other changing calls down to setPermissions(), this leaves the engine and the peer
// untouched and reports failure; the debug line shows which call was tried.
bool veyNfsQtFileEngine::remove()
{
    qCDebug(lcFileTransferQtFileEngine) << "virtual bool veyNfsQtFileEngine::remove()";
    return false;
}

bool veyNfsQtFileEngine::rename(const QString& newName)
{
    qCDebug(lcFileTransferQtFileEngine)
        << "virtual bool veyNfsQtFileEngine::rename(const QString&)" << newName;
    return false;
}

bool veyNfsQtFileEngine::link(const QString& newName)
{
    qCDebug(lcFileTransferQtFileEngine) << "virtual bool veyNfsQtFileEngine::link(const QString&)" << newName;
    return false;
}

bool veyNfsQtFileEngine::mkdir(const QString& dirName, bool createParentDirectories) const
{
    qCDebug(lcFileTransferQtFileEngine)
        << "virtual bool veyNfsQtFileEngine::mkdir(const QString&, bool) const" << dirName
        << createParentDirectories;
    return false;
}

bool veyNfsQtFileEngine::rmdir(const QString& dirName, bool recurseParentDirectories) const
{
    qCDebug(lcFileTransferQtFileEngine)
        << "virtual bool veyNfsQtFileEngine::rmdir(const QString&, bool) const" << dirName
        << recurseParentDirectories;
    return false;
}

bool veyNfsQtFileEngine::setSize(qint64 size)
{
    qCDebug(lcFileTransferQtFileEngine) << "virtual bool veyNfsQtFileEngine::setSize(qint64)" << size;
    return false;
}

bool veyNfsQtFileEngine::setPermissions(uint perms)
{
    qCDebug(lcFileTransferQtFileEngine) << "virtual bool veyNfsQtFileEngine::setPermissions(uint)" << perms;
    return false;
}

uint veyNfsQtFileEngine::ownerId(FileOwner owner) const
{
    qCDebug(lcFileTransferQtFileEngine)
        << "virtual uint veyNfsQtFileEngine::ownerId(QAbstractFileEngine::FileOwner) const" << owner;
    return 0;
}

QString veyNfsQtFileEngine::owner(FileOwner owner) const
{
    qCDebug(lcFileTransferQtFileEngine)
        << "virtual QString veyNfsQtFileEngine::owner(QAbstractFileEngine::FileOwner) const" << owner;
    return QString();
}

int veyNfsQtFileEngine::handle() const
{
    qCDebug(lcFileTransferQtFileEngine) << "virtual int veyNfsQtFileEngine::handle() const";
    return 0;
}

// With no extension offered, QFile does not use this engine's readLine() or extension(), which are
// empty, and builds its lines from read().
bool veyNfsQtFileEngine::supportsExtension(Extension extension) const
{
    qCDebug(lcFileTransferQtFileEngine)
        << "virtual bool veyNfsQtFileEngine::supportsExtension(QAbstractFileEngine::Extension) const"
        << extension;
    return false;
}

qint64 veyNfsQtFileEngine::read(char* data, qint64 maxlen)
{
    return m_file ? m_file->read(data, maxlen) : 0;
}

qint64 veyNfsQtFileEngine::write(const char* data, qint64 len)
{
    return m_file ? m_file->write(data, len) : 0;
}

// The record is kept between calls but has to pass checkHost() on each one. The lock is held
// throughout, so two threads asking at once do not both fetch a record.
const vey::refptr<veyNfsInfo>& veyNfsQtFileEngine::getInfo() const
{
    const char* signature = "const vey::refptr<veyNfsInfo>& veyNfsQtFileEngine::getInfo() const";
    std::lock_guard<std::mutex> lock(m_infoLock);
    if (m_path.isEmpty() || m_pathComponents.isEmpty()) {
        m_info.reset();
        return m_info;
    }
    // A kept record that fails the check is dropped and this call gives null; the next call finds
    // m_info empty and asks the service for a new one.
    if (m_info) {
        qCDebug(lcFileTransferQtFileEngine) << "Requesting info for:" << m_path;
        if (!m_info->checkHost()) {
            qCDebug(lcFileTransferQtFileEngine)
                << signature << "time out after " << InfoTimeoutSeconds << "s for file info of" << m_path;
            m_info.reset();
        }
        return m_info;
    }
    // A new record must pass the same check before it is kept, so m_info does not hold one that
    // failed on arrival.
    m_info = m_service ? m_service->getInfo(m_url) : vey::refptr<veyNfsInfo>();
    if (!m_info) {
        qCDebug(lcFileTransferQtFileEngine) << signature << "failed to get info for url: " << m_url;
    } else if (!m_info->checkHost()) {
        qCDebug(lcFileTransferQtFileEngine)
            << signature << "time out after " << InfoTimeoutSeconds << "s for file info";
        m_info.reset();
    }
    return m_info;
}

// The same folder object is handed out until setFileName() or beginEntryList() resets it. The
// result can be null, and then the next call tries again.
vey::refptr<veyNfsDirectory> veyNfsQtFileEngine::directory() const
{
    std::lock_guard<std::mutex> lock(m_directoryLock);
    if (!m_directory && m_service)
        m_directory = m_service->getDirectory(m_url);
    return m_directory;
}

// A path of one component is the peer itself, which counts as an existing folder without any
// request being sent.
QAbstractFileEngine::FileFlags veyNfsQtFileEngine::fileFlags(FileFlags) const
{
    if (m_pathComponents.size() == 1)
        return ExistsFlag | DirectoryType;
    // "net://" itself (the list of peers) claims nothing.
    if (m_pathComponents.isEmpty())
        return FileFlags();
    const vey::refptr<veyNfsInfo>& info = getInfo();
    if (!info)
        return FileFlags();
    // Copied once, so that exists and isDir come from the same answer even if the record is
    // refreshed meanwhile.
    const veyNfsMessages::Message facts = info->info();
    FileFlags flags;
    if (facts.exists)
        flags |= ExistsFlag;
    flags |= facts.isDir ? DirectoryType : FileType;
    return flags;
}

// A peer itself has no record to take times from, so it shows the current time. Without a record,
// or for a kind of time not listed, the result is an invalid date.
QDateTime veyNfsQtFileEngine::fileTime(FileTime time) const
{
    if (m_path.isEmpty() || m_pathComponents.size() == 1)
        return QDateTime::currentDateTime();
    const vey::refptr<veyNfsInfo>& info = getInfo();
    if (!info)
        return QDateTime();
    const veyNfsMessages::Message facts = info->info();
    switch (time) {
    case BirthTime:
        return facts.ctime;
    case ModificationTime:
        return facts.mtime;
    case AccessTime:
        return facts.atime;
    default:
        return QDateTime();
    }
}

// The default, absolute and canonical names are one and the same, since a remote path is never
// relative and links are not resolved on this side.
QString veyNfsQtFileEngine::fileName(FileName file) const
{
    switch (file) {
    case DefaultName:
    case AbsoluteName:
    case CanonicalName:
        return m_path;
    case BaseName:
        return m_pathComponents.isEmpty() ? QString() : m_pathComponents.last();
    case PathName:
    case AbsolutePathName:
    case CanonicalPathName: {
        QString path = QStringLiteral("/net:/");
        // Leaves out the last component: "/net:/peer/a/b.txt" gives "/net:/peer/a/", and a peer
        // itself gives "/net:/". With no components the loop does not run.
        for (int i = 0; i + 1 < m_pathComponents.size(); ++i)
            path += m_pathComponents.at(i) + QLatin1Char('/');
        return path;
    }
    default:
        return QString();
    }
}

// An iterator is returned even when there is no folder or its data is late: without a folder it
// ends at once, and with one hasNext() waits again.
QAbstractFileEngine::Iterator* veyNfsQtFileEngine::beginEntryList(QDir::Filters filters,
                                                                  const QStringList& filterNames)
{
    const char* signature = "virtual QAbstractFileEngine::Iterator* "
                            "veyNfsQtFileEngine::beginEntryList(QDir::Filters, const QStringList&)";
    vey::refptr<veyNfsDirectory> dir = directory();
    // A folder object that became unavailable stays so for good, so a new one is requested. The
    // lock is let go before directory() is called, as that takes it too.
    if (dir && dir->isUnavailable() && dir->objectId() != 0) {
        {
            std::lock_guard<std::mutex> lock(m_directoryLock);
            m_directory.reset();
        }
        dir = directory();
    }
    if (!dir)
        qCWarning(lcFileTransferQtFileEngine) << signature << "Couldn't get directory" << m_url;
    else if (!dir->waitForData(10000))
        qCWarning(lcFileTransferQtFileEngine)
            << signature << "Timeout while waiting for directory data for" << m_url;
    return new veyNfsQtFileEngineIterator(filters, filterNames, dir);
}

// The dot entries are kept apart from the folder's names because hasNext() builds the list anew
// and has to put them in front each time.
veyNfsQtFileEngineIterator::veyNfsQtFileEngineIterator(QDir::Filters filters, const QStringList& nameFilters,
                                                       const vey::refptr<veyNfsDirectory>& directory)
    : QAbstractFileEngineIterator(filters, nameFilters), m_directory(directory)
{
    if (!(filters & QDir::NoDot))
        m_prefix << QStringLiteral(".");
    if (!(filters & QDir::NoDotDot))
        m_prefix << QStringLiteral("..");
}

veyNfsQtFileEngineIterator::~veyNfsQtFileEngineIterator() = default;

// When no loaded name is left, the whole list is fetched again, so names that arrived behind the
// current one are still found: at index 2 of three entries, a list grown to four gives true.
bool veyNfsQtFileEngineIterator::hasNext() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_index + 1 < m_entries.size())
        return true;
    if (!m_directory)
        return false;
    if (!m_directory->waitForData(5000)) {
        qCWarning(lcFileTransferQtFileEngine)
            << "virtual bool veyNfsQtFileEngineIterator::hasNext() const"
            << "time out when waiting for directory content of directory: " << m_directory->objectId();
        return false;
    }
    // A folder that is not there has no "." and ".." either, as on a local drive.
    m_entries =
        (m_directory->isMissing() ? QStringList() : m_prefix) + m_directory->entryList(filters(), nullptr);
    return m_index + 1 < m_entries.size();
}

// hasNext() has to come first, since it is what fills m_entries; the index starts at -1, so the
// first call returns entry 0.
QString veyNfsQtFileEngineIterator::next()
{
    if (!hasNext())
        return QString();
    ++m_index;
    return currentFileName();
}

QString veyNfsQtFileEngineIterator::currentFileName() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_index >= 0 && m_index < m_entries.size() ? m_entries.at(m_index) : QString();
}

// The path leads back through the handler, so the QFileInfo gets an engine of its own for the
// entry.
QFileInfo veyNfsQtFileEngineIterator::currentFileInfo() const
{
    const QString base = path();
    QFileInfo info(base + QLatin1Char('/') + currentFileName());
    // The results are not needed here: QFileInfo caches what it has asked, so the caller's copy
    // already holds these facts.
    info.exists();
    info.size();
    return info;
}

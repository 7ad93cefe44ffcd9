#include "network/nfs/veyNfsFileFactory.h"

#include "network/nfs/NfsPath.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsFile.h"
#include "network/nfs/veyNfsFileAdapter.h"
#include "network/nfs/veyNfsInfo.h"
#include "network/nfs/veyStdFileWitNfsNotification.h"

#include <QString>
#include <QUrl>

namespace {

// "/net:/…" is the file system's form of "net://…"; only the leading prefix is replaced,
// so a name that holds the text keeps it.
QString remoteText(const char* path)
{
    QString text = QString::fromUtf8(path);
    if (text.startsWith(QLatin1String("/net:/")))
        text.replace(0, 6, QStringLiteral("net://"));
    return text;
}

// Spaces, "#", "?" and "%" stay part of the path instead of being read as URL syntax.
QUrl remoteUrl(const QString& text)
{
    return QUrl(QString::fromLatin1(QUrl::toPercentEncoding(text, "/:")), QUrl::TolerantMode);
}

} // namespace

veyNfsFileFactory::veyNfsFileFactory(bool caching) : veyFileFactory(caching) {}

veyNfsFileFactory::~veyNfsFileFactory() = default;

void veyNfsFileFactory::setNfs(const vey::refptr<veyNfs>& nfs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nfs = vey::WeakRef<veyNfs>(nfs);
}

vey::refptr<veyNfs> veyNfsFileFactory::nfs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nfs.lock();
}

vey::refptr<veyFile> veyNfsFileFactory::createFile(const char* path, int options)
{
    const vey::refptr<veyNfs> service = nfs();
    if (!service)
        return veyFileFactory::createFile(path, options);
    const QString text = remoteText(path);
    if (text.startsWith(QLatin1String("net://"))) {
        const vey::refptr<veyNfsFile> remote = service->getFile(remoteUrl(text), options != 0);
        if (!remote)
            return {};
        auto adapter = vey::makeRefcounted<veyNfsFileAdapter>(remote);
        // The adapter itself is registered, not the cache that may be put around it below.
        remote->addAdapter(adapter);
        if (options != 0)
            return wrapInCache(adapter, true);
        return adapter;
    }
    const vey::refptr<veyFile> file = veyFileFactory::createFile(path, options);
    if (!file)
        return file;
    return vey::makeRefcounted<veyStdFileWitNfsNotification>(file, service, false);
}

bool veyNfsFileFactory::access(const char* path, int mode)
{
    const vey::refptr<veyNfs> service = nfs();
    const QString text = remoteText(path);
    if (!service || !text.startsWith(QLatin1String("net://")))
        return veyFileFactory::access(path, mode);
    // Mode 0 asks the peer whether the path exists, without opening anything; this can wait as
    // long as checkHost does.
    if (mode == 0) {
        const vey::refptr<veyNfsInfo> info = service->getInfo(QUrl(text, QUrl::TolerantMode));
        return info && info->checkHost() && info->info().exists;
    }
    if (mode != 1 && mode != 2)
        return false;
    // Modes 1 and 2 are answered by really opening the file, for reading or for both, and closing
    // it again. Options 0 keep the cache out of this trial.
    const vey::refptr<veyFile> file = createFile(path, 0);
    if (!file)
        return false;
    const bool opened = file->open(mode == 1 ? veyFile::Read : veyFile::Read | veyFile::Write);
    if (opened)
        file->close();
    return opened;
}

int veyNfsFileFactory::removeFile(const vey::refptr<veyFile>& file)
{
    // The own reference keeps the file alive through remove(), even if the caller's one is dropped
    // meanwhile.
    const vey::refptr<veyFile> held = file;
    return held ? held->remove() : -1;
}

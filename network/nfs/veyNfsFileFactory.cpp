#include "nfs/veyNfsFileFactory.h"

#include "nfs/NfsPath.h"
#include "nfs/veyNfs.h"
#include "nfs/veyStdFileWitNfsNotification.h"

#include <QString>

veyNfsFileFactory::veyNfsFileFactory(bool caching) : veyFileFactory(caching) {}

veyNfsFileFactory::~veyNfsFileFactory() = default;

void veyNfsFileFactory::setNfs(const vey::refptr<veyNfs>& nfs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nfs = nfs;
}

vey::refptr<veyNfs> veyNfsFileFactory::nfs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nfs;
}

vey::refptr<veyFile> veyNfsFileFactory::createFile(const char* path, int options)
{
    const vey::refptr<veyNfs> service = nfs();
    if (!service)
        return veyFileFactory::createFile(path, options);
    // Other players' files are not read through this factory yet.
    if (isNfsPath(QString::fromUtf8(path)))
        return {};
    const vey::refptr<veyFile> file = veyFileFactory::createFile(path, options);
    if (!file)
        return file;
    return vey::makeRefcounted<veyStdFileWitNfsNotification>(file, service, false);
}

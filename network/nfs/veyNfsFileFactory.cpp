#include "nfs/veyNfsFileFactory.h"

#include "nfs/veyNfs.h"

veyNfsFileFactory::veyNfsFileFactory(bool caching) : veyFileFactory(caching) {}

veyNfsFileFactory::~veyNfsFileFactory() = default;

void veyNfsFileFactory::setNfs(const vey::refptr<veyNfs>& nfs)
{
    m_nfs = nfs;
}

vey::refptr<veyNfs> veyNfsFileFactory::nfs() const
{
    return m_nfs;
}

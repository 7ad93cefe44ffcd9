#pragma once

#include "network/file/veyFileFactory.h"
#include "core/refcount/Refcounted.h"

#include <mutex>

class veyNfs;

// The file factory of a player with network file transfer: it also knows the file-sharing
// service, through which paths of other players' drives are opened.
class veyNfsFileFactory : public veyFileFactory
{
public:
    explicit veyNfsFileFactory(bool caching);
    ~veyNfsFileFactory() override;

    // Replaces a previous service. The factory does not keep it alive: the service holds the
    // factory, and its owner holds the service.
    void setNfs(const vey::refptr<veyNfs>& nfs);
    vey::refptr<veyNfs> nfs() const;

    // With a service, local files come wrapped so that peers reading them learn of changes;
    // without one this is the plain factory.
    // Other players' paths ("net://…", "/net:/…") give adapters of their remote files.
    vey::refptr<veyFile> createFile(const char* path, int options) override;
    bool access(const char* path, int mode) override;
    int removeFile(const vey::refptr<veyFile>& file) override;

private:
    mutable std::mutex m_mutex;
    vey::WeakRef<veyNfs> m_nfs;
};

#pragma once

#include "Librarian/base/LoggingObject.h"

#include <memory>
#include <mutex>
#include <string>

struct sqlite3_vfs;
class veyFileFactory;

namespace librarian {

// The SQLite VFS "NetworkVirtualFilesystem": SQLite's file operations mapped onto the
// program's file layer, whose factory resolves every path (local, cached or remote)
// and arbitrates file locks between the connections of this process.
class DatabaseConnectionSqliteVFS : public LoggingObject
{
public:
    static constexpr const char* kName = "NetworkVirtualFilesystem";

    // Registers the VFS with SQLite (not as the default) when a factory is given, and
    // removes stale temporary files.
    DatabaseConnectionSqliteVFS(Logger logger, std::shared_ptr<veyFileFactory> fileFactory);
    ~DatabaseConnectionSqliteVFS() override;

    DatabaseConnectionSqliteVFS(const DatabaseConnectionSqliteVFS&) = delete;
    DatabaseConnectionSqliteVFS& operator=(const DatabaseConnectionSqliteVFS&) = delete;

    veyFileFactory* fileFactory() const { return m_fileFactory.get(); }
    sqlite3_vfs* record() const { return m_record.get(); }
    bool isRegistered() const { return m_registered; }

    // The folder of SQLite's temporary files: "/tmp" below the system root.
    static std::string temporaryFolder();

private:
    // Removes the temporary files ("N.tmp") that no VFS of this process has open: those
    // of a process that was killed before it could close them.
    void removeStaleTemporaryFiles();

    friend struct VfsCallbacks;

    std::mutex m_lock;
    std::shared_ptr<veyFileFactory> m_fileFactory;
    std::unique_ptr<sqlite3_vfs> m_record;
    bool m_registered = false;
};

} // namespace librarian

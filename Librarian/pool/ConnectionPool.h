#pragma once

#include "Librarian/base/LoggingObject.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace librarian {

class Database;
class DatabaseConnectionInterface;
class MultipleDatabaseConnectionInterface;

// Keeps the connections not in use, creates new ones on demand up to a bound, makes a
// taker wait while the bound is reached, and checks each connection that comes back.
// Connections are taken and given back only by the pooled handles.
template <class T> class ConnectionPoolBase : public LoggingObject
{
public:
    ConnectionPoolBase(Logger logger, std::string name, int connectionType);
    ~ConnectionPoolBase() override;

    ConnectionPoolBase(const ConnectionPoolBase&) = delete;
    ConnectionPoolBase& operator=(const ConnectionPoolBase&) = delete;

    // A connection ready for use, or empty when its creation failed in a tolerated
    // way (folder or file cannot be opened). Blocks while the bound is reached.
    virtual std::unique_ptr<T> acquire();
    // The pool takes the connection back unless it is closed; then the argument keeps
    // it and the caller destroys it.
    void putBack(std::unique_ptr<T>& connection);
    // Closes every lent and idle connection, destroys the idle ones and wakes every
    // taker. True when every close succeeded.
    bool closeAll();

    int connectionType() const;
    std::size_t idleCount() const;
    std::size_t lentCount() const;

    static constexpr std::size_t kBound = 100;

protected:
    virtual std::unique_ptr<T> createConnection() = 0;
    // Runs under the pool lock whenever a connection leaves the idle list or comes back.
    virtual void prepareConnection(T& connection) = 0;
    // Called with the pool lock held.
    virtual bool canCreateConnection() = 0;
    static bool closeConnection(T& connection);

    int m_connectionType;
    std::vector<std::unique_ptr<T>> m_idle;
    std::vector<T*> m_lent;
    mutable std::mutex m_lock;
    std::condition_variable m_returned;
};

// Single-file connections to the main file (kind 0) or the performance-data file
// (kind 1) of one database.
class DatabaseConnectionPool final : public ConnectionPoolBase<DatabaseConnectionInterface>
{
public:
    DatabaseConnectionPool(Logger logger, std::string name, int connectionType, Database* database,
                           int fileKind);

    int fileKind() const { return m_fileKind; }
    // The file a connection of this pool opens: the database's folder and the file
    // name of its type. Throws 111 for an unknown type and 112 for another file kind.
    std::string filePath() const;

protected:
    std::unique_ptr<DatabaseConnectionInterface> createConnection() override;
    void prepareConnection(DatabaseConnectionInterface& connection) override;
    bool canCreateConnection() override;

private:
    Database* m_database;
    int m_fileKind;
};

// Connections with several databases attached. Every connection is brought in line
// with the database set whenever it leaves or re-enters the idle list.
class MultipleDatabaseConnectionPool final : public ConnectionPoolBase<MultipleDatabaseConnectionInterface>
{
public:
    MultipleDatabaseConnectionPool(Logger logger, std::string name, int fileKind = 0);

    int fileKind() const { return m_fileKind; }

    // 0, 118 for another connection type, 119 when the database is already in the set,
    // 4 when one connection could not attach one more database.
    int addDatabase(const std::shared_ptr<Database>& database);
    // Forgets the database and destroys the idle connections; lent ones drop it when
    // they come back.
    void removeDatabase(const std::shared_ptr<Database>& database);
    std::vector<std::shared_ptr<Database>> databases() const;
    // How many databases one connection can hold: its main schema and what SQLite lets
    // it attach, read from SQLite at run time.
    std::size_t maxDatabases() const { return m_maxDatabases; }

protected:
    std::unique_ptr<MultipleDatabaseConnectionInterface> createConnection() override;
    void prepareConnection(MultipleDatabaseConnectionInterface& connection) override;
    bool canCreateConnection() override;

private:
    int m_fileKind;
    std::size_t m_maxDatabases;
    std::set<std::weak_ptr<Database>, std::owner_less<std::weak_ptr<Database>>> m_databases;
};

std::string databaseFileName(unsigned databaseType, int fileKind);

} // namespace librarian

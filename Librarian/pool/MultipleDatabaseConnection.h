#pragma once

#include "Librarian/sqlite/DatabaseConnection.h"

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace librarian {

class DatabaseConnectionSqlite;

// One SQLite connection with the files of several databases: the first database's file
// is its main schema, every further one is attached as "db1", "db2", ... so that one
// statement reads all of them.
class MultipleDatabaseConnectionInterface : public DatabaseConnectionBase
{
public:
    using DatabaseConnectionBase::DatabaseConnectionBase;
    ~MultipleDatabaseConnectionInterface() override;

    virtual void attachDatabase(const std::shared_ptr<Database>& database) = 0;
    virtual void attachDatabase(const std::shared_ptr<Database>& database, int fileKind) = 0;
    virtual int detachDatabase(const std::shared_ptr<Database>& database) = 0;
    virtual int attachedDatabaseCount() = 0;
    virtual std::string schemaName(int index) = 0;
    virtual std::shared_ptr<Database> attachedDatabase(int index) = 0;
    // The file of the database at the index: 0 the main file, 1 the performance data.
    virtual int attachedFileKind(int index) = 0;
    virtual std::shared_ptr<DatabaseConnectionInterface> primaryConnection() = 0;
    virtual int connectionType() = 0;
    virtual int fileKind() = 0;
    virtual int createStatement(const std::string& sql, std::shared_ptr<StatementInterface>& out) = 0;
    virtual int checkStatement(const std::string& sql) = 0;
    virtual std::string escapeLikePattern(const std::string& text, char& escape) = 0;
    virtual std::string escapeCharacter() = 0;
    virtual std::vector<std::shared_ptr<DatabaseConnectionInterface>>
    connections(unsigned databaseTypeMask) = 0;
    virtual std::vector<std::shared_ptr<DatabaseConnectionInterface>> connections() = 0;

    // Names other parts of the library use for the same operations.
    void attach(const std::shared_ptr<Database>& database) { attachDatabase(database); }
    void attach(const std::shared_ptr<Database>& database, int fileKind)
    {
        attachDatabase(database, fileKind);
    }
    int detach(const std::shared_ptr<Database>& database) { return detachDatabase(database); }
    int defaultFile() { return fileKind(); }
    std::shared_ptr<DatabaseConnectionInterface> connection() { return primaryConnection(); }
    int validateStatement(const std::string& sql) { return checkStatement(sql); }
    std::string likeEscapeText() { return escapeCharacter(); }
};

class MultipleDatabaseConnectionSqlite final : public MultipleDatabaseConnectionInterface
{
public:
    struct Attachment
    {
        std::weak_ptr<Database> database;
        int fileKind;
    };

    MultipleDatabaseConnectionSqlite(Logger logger, std::string name, int fileKind);
    ~MultipleDatabaseConnectionSqlite() override;

    bool isClosed() override;
    int interrupt() override;
    int clear() override;
    void attachDatabase(const std::shared_ptr<Database>& database) override;
    void attachDatabase(const std::shared_ptr<Database>& database, int fileKind) override;
    int detachDatabase(const std::shared_ptr<Database>& database) override;
    int attachedDatabaseCount() override;
    std::string schemaName(int index) override;
    std::shared_ptr<Database> attachedDatabase(int index) override;
    int attachedFileKind(int index) override;
    std::shared_ptr<DatabaseConnectionInterface> primaryConnection() override;
    int connectionType() override { return 1; }
    int fileKind() override { return m_fileKind; }
    int createStatement(const std::string& sql, std::shared_ptr<StatementInterface>& out) override;
    int checkStatement(const std::string& sql) override;
    std::string escapeLikePattern(const std::string& text, char& escape) override;
    std::string escapeCharacter() override { return "\\"; }
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> connections(unsigned databaseTypeMask) override;
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> connections() override;

    std::shared_ptr<DatabaseConnectionSqlite> sqliteConnection();
    std::vector<Attachment> attachments();

    int recordAttachment(const std::shared_ptr<Database>& database, int fileKind);

private:
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> connectionsMatching(bool useMask,
                                                                                  unsigned mask);

    const int m_fileKind;
    std::shared_ptr<DatabaseConnectionSqlite> m_primary;
    std::vector<Attachment> m_attachments;
    std::vector<std::string> m_schemaNames;
    int m_nextAttachmentNumber = 1;
    mutable std::shared_mutex m_lock;
};

} // namespace librarian

#pragma once

#include "Librarian/pool/MultipleDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnection.h"

#include <memory>

namespace librarian {

class DatabaseConnectionPool;
class MultipleDatabaseConnectionPool;

// A connection borrowed from a pool for the handle's lifetime. It is itself a
// connection: every operation goes to the borrowed one unchanged.
class UniqueDatabaseConnection final : public DatabaseConnectionInterface
{
public:
    // Throws 114 when the pool hands out no connection; exceptions of the pool pass.
    UniqueDatabaseConnection(Logger logger, const std::shared_ptr<DatabaseConnectionPool>& pool);
    ~UniqueDatabaseConnection() override;

    UniqueDatabaseConnection(const UniqueDatabaseConnection&) = delete;
    UniqueDatabaseConnection& operator=(const UniqueDatabaseConnection&) = delete;

    bool isClosed() override { return m_connection->isClosed(); }
    int interrupt() override { return m_connection->interrupt(); }
    int clear() override { return m_connection->clear(); }
    const ValueToStringHelperInterface& valueToStringHelper() override
    {
        return m_connection->valueToStringHelper();
    }
    int createStatement(const std::string& sql, std::shared_ptr<StatementInterface>& out) override
    {
        return m_connection->createStatement(sql, out);
    }
    int checkStatement(const std::string& sql) override { return m_connection->checkStatement(sql); }
    bool tableExists(const std::string& name) override { return m_connection->tableExists(name); }
    bool viewExists(const std::string& name) override { return m_connection->viewExists(name); }
    bool tableOrViewExists(const std::string& name) override { return m_connection->tableOrViewExists(name); }
    bool triggerExists(const std::string& name) override { return m_connection->triggerExists(name); }
    std::string createTableStatement(const std::string& table,
                                     const std::vector<ValueBase*>& columns) override
    {
        return m_connection->createTableStatement(table, columns);
    }
    int createTable(const std::string& table, const std::vector<ValueBase*>& columns) override
    {
        return m_connection->createTable(table, columns);
    }
    int createIndexes(const std::vector<ValueBase*>& columns) override
    {
        return m_connection->createIndexes(columns);
    }
    bool columnExists(const std::string& table, const ValueBase& column) override
    {
        return m_connection->columnExists(table, column);
    }
    int addColumn(const std::string& table, const ValueBase& column) override
    {
        return m_connection->addColumn(table, column);
    }
    int executeWithValues(const std::string& sql, const std::vector<ValueVariant>& values) override
    {
        return m_connection->executeWithValues(sql, values);
    }
    long long lastInsertRowId() override { return m_connection->lastInsertRowId(); }
    int readLastInsertRowId(ValueBase& value) override { return m_connection->readLastInsertRowId(value); }
    std::string path() override { return m_connection->path(); }
    std::shared_ptr<Database> database() override { return m_connection->database(); }
    std::shared_ptr<Librarian> librarian() override { return m_connection->librarian(); }
    int connectionType() override { return m_connection->connectionType(); }
    int fileKind() override { return m_connection->fileKind(); }
    bool isInMemory() override { return m_connection->isInMemory(); }
    std::string quote() override { return m_connection->quote(); }
    std::string openingBracket() override { return m_connection->openingBracket(); }
    std::string closingBracket() override { return m_connection->closingBracket(); }
    std::string escapeLikePattern(const std::string& text, char& escape) override
    {
        return m_connection->escapeLikePattern(text, escape);
    }
    void storeCachedStatement(const std::string& owner, int number,
                              std::shared_ptr<StatementInterface> statement) override
    {
        m_connection->storeCachedStatement(owner, number, std::move(statement));
    }
    std::shared_ptr<StatementInterface> cachedStatement(const std::string& owner, int number) override
    {
        return m_connection->cachedStatement(owner, number);
    }
    int beginTransaction() override { return m_connection->beginTransaction(); }
    int endTransaction() override { return m_connection->endTransaction(); }
    int rollbackTransaction() override { return m_connection->rollbackTransaction(); }
    bool isInTransaction() override { return m_connection->isInTransaction(); }
    std::string dateFormat() override { return m_connection->dateFormat(); }
    std::string compactDateFormat() override { return m_connection->compactDateFormat(); }
    std::string dateTimeFormat() override { return m_connection->dateTimeFormat(); }
    std::string compactDateTimeFormat() override { return m_connection->compactDateTimeFormat(); }
    std::string compactDateExpressionBegin() override { return m_connection->compactDateExpressionBegin(); }
    std::string dateExpressionEnd() override { return m_connection->dateExpressionEnd(); }
    std::string compactDateTimeExpressionBegin() override
    {
        return m_connection->compactDateTimeExpressionBegin();
    }
    std::string dateTimeExpressionEnd() override { return m_connection->dateTimeExpressionEnd(); }
    void setUuid(const std::string& uuid) override { m_connection->setUuid(uuid); }
    std::string uuid() override { return m_connection->uuid(); }
    int setDatabaseVersion(const DatabaseVersion& version) override
    {
        return m_connection->setDatabaseVersion(version);
    }
    DatabaseVersion databaseVersion() override { return m_connection->databaseVersion(); }
    void markModified() override { m_connection->markModified(); }
    int vacuumIfModified() override { return m_connection->vacuumIfModified(); }
    int vacuum() override { return m_connection->vacuum(); }
    int deleteAllContent() override { return m_connection->deleteAllContent(); }
    std::string dateExpression(const std::string& expression) override
    {
        return m_connection->dateExpression(expression);
    }
    std::string dateTimeExpression(const std::string& expression) override
    {
        return m_connection->dateTimeExpression(expression);
    }
    int formatDateTime(unsigned long seconds, std::string& out) override
    {
        return m_connection->formatDateTime(seconds, out);
    }
    int releaseDatabaseConnection() override { return m_connection->releaseDatabaseConnection(); }
    std::string likeWildcard() override { return m_connection->likeWildcard(); }
    std::shared_ptr<DatabaseConnectionInterface> sharedConnection() override
    {
        return m_connection->sharedConnection();
    }
    std::shared_ptr<const DatabaseConnectionInterface> sharedConnection() const override
    {
        return static_cast<const DatabaseConnectionInterface&>(*m_connection).sharedConnection();
    }
    int checkIntegrity() override { return m_connection->checkIntegrity(); }
    int changes(int& out) override { return m_connection->changes(out); }
    std::string concatenationExpression(const std::vector<std::string>& items, bool quoted) override
    {
        return m_connection->concatenationExpression(items, quoted);
    }

    // The borrowed connection itself.
    DatabaseConnectionInterface& pooled() { return *m_connection; }

private:
    std::weak_ptr<DatabaseConnectionPool> m_pool;
    std::unique_ptr<DatabaseConnectionInterface> m_connection;
};

class UniqueMultipleDatabaseConnection final : public MultipleDatabaseConnectionInterface
{
public:
    UniqueMultipleDatabaseConnection(Logger logger,
                                     const std::shared_ptr<MultipleDatabaseConnectionPool>& pool);
    ~UniqueMultipleDatabaseConnection() override;

    UniqueMultipleDatabaseConnection(const UniqueMultipleDatabaseConnection&) = delete;
    UniqueMultipleDatabaseConnection& operator=(const UniqueMultipleDatabaseConnection&) = delete;

    bool isClosed() override { return m_connection->isClosed(); }
    int interrupt() override { return m_connection->interrupt(); }
    int clear() override { return m_connection->clear(); }
    void attachDatabase(const std::shared_ptr<Database>& database) override
    {
        m_connection->attachDatabase(database);
    }
    void attachDatabase(const std::shared_ptr<Database>& database, int fileKind) override
    {
        m_connection->attachDatabase(database, fileKind);
    }
    int detachDatabase(const std::shared_ptr<Database>& database) override
    {
        return m_connection->detachDatabase(database);
    }
    int attachedDatabaseCount() override { return m_connection->attachedDatabaseCount(); }
    std::string schemaName(int index) override { return m_connection->schemaName(index); }
    std::shared_ptr<Database> attachedDatabase(int index) override
    {
        return m_connection->attachedDatabase(index);
    }
    int attachedFileKind(int index) override { return m_connection->attachedFileKind(index); }
    std::shared_ptr<DatabaseConnectionInterface> primaryConnection() override
    {
        return m_connection->primaryConnection();
    }
    int connectionType() override { return m_connection->connectionType(); }
    int fileKind() override { return m_connection->fileKind(); }
    int createStatement(const std::string& sql, std::shared_ptr<StatementInterface>& out) override
    {
        return m_connection->createStatement(sql, out);
    }
    int checkStatement(const std::string& sql) override { return m_connection->checkStatement(sql); }
    std::string escapeLikePattern(const std::string& text, char& escape) override
    {
        return m_connection->escapeLikePattern(text, escape);
    }
    std::string escapeCharacter() override { return m_connection->escapeCharacter(); }
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> connections(unsigned databaseTypeMask) override
    {
        return m_connection->connections(databaseTypeMask);
    }
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> connections() override
    {
        return m_connection->connections();
    }

    MultipleDatabaseConnectionInterface& pooled() { return *m_connection; }

private:
    std::weak_ptr<MultipleDatabaseConnectionPool> m_pool;
    std::unique_ptr<MultipleDatabaseConnectionInterface> m_connection;
};

} // namespace librarian

/*
 * Shared scaffolding for the library's tests: a log sink, a pause recorder, a migration that does
 * no work, a hand-set column and two nested fixtures. LibraryTest points the system root at a
 * temporary folder before it builds a Librarian, and hands it a logger that feeds m_log.
 * DriveDatabaseTest builds on that and takes a database and this thread's connection from the
 * Librarian, ready for scalar() and insertTrackRow(). Teardown runs the other way: connection,
 * scope, database, Librarian, then the schema steps and the environment variable.
 */
#pragma once

#include "Librarian/base/LoggingObject.h"
#include "Librarian/base/Sleep.h"
#include "network/file/veyFileFactory.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/migration/DatabaseMigrationBase.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/SchemaSteps.h"
#include "Librarian/schema/Value.h"
#include "Librarian/tables/Information.h"
#include "Librarian/sqlite/Statement.h"

#include "core/tests/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

using librarian::LoggingObject;

// Collects the lines the library writes.
class LogCapture
{
public:
    struct Line
    {
        int level;
        std::string prefix;
        std::string message;
    };

    // The returned function holds a bare pointer to this object, so the capture must outlive every
    // copy of it. The lock lets lines arrive from several threads.
    LoggingObject::Logger logger()
    {
        return [this](LoggingObject::Level level, const std::string& prefix, const std::string& message) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back({level, prefix, message});
        };
    }

    std::vector<Line> lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

    // Lines that contain the text.
    int count(const std::string& text, int level = -1)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int found = 0;
        for (const Line& line : m_lines) {
            // A negative level matches any level. A line counts once however often it holds the
            // text: "ab" in "abab" adds 1.
            if (line.message.find(text) != std::string::npos && (level < 0 || line.level == level))
                ++found;
        }
        return found;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<Line> m_lines;
};

// Records the library's pauses instead of waiting.
class SleepRecorder
{
public:
    SleepRecorder()
    {
        librarian::setSleepFunction([this](std::chrono::nanoseconds duration) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The cast drops fractions: a pause of 1,900,000 ns is stored as 1, and one under a
            // millisecond as 0.
            m_pauses.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
        });
    }
    // An empty function takes the recorder's place before m_pauses goes away; otherwise a later
    // pause would call into a destroyed object.
    ~SleepRecorder() { librarian::setSleepFunction({}); }

    std::vector<long long> pauses()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pauses;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pauses.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<long long> m_pauses;
};

// Stands for the steps from a version to the current one, for a fixture whose tables are the
// current ones under an older version number: it changes nothing but the version.
class SkipToCurrentMigration : public librarian::DatabaseMigrationBase
{
public:
    // The target is taken from the Information constants, so this one step spans whatever lies
    // between the given version and the current one, and needs no edit when the current one rises.
    explicit SkipToCurrentMigration(librarian::DatabaseVersion from)
        : DatabaseMigrationBase(from, {librarian::Information::kCurrentMajor, librarian::Information::kCurrentMinor,
                                       librarian::Information::kCurrentPatch})
    {
    }
    int migrateSchema(librarian::Database&, const librarian::DatabaseInterruptor&,
                      librarian::DatabaseMigrationManagerSqlite&) override
    {
        return 0;
    }
};

// A private system root with "/media" and "/tmp", a file factory and a Librarian.
class LibraryTest : public ::testing::Test
{
protected:
    // The variable and both folders are in place before the Librarian is built, so even its
    // constructor runs under the temporary root.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("QM25_SYSROOT", m_dir.path().toLocal8Bit());
        QDir(m_dir.path()).mkpath("media");
        QDir(m_dir.path()).mkpath("tmp");
        m_factory = std::make_shared<veyFileFactory>(false);
        m_librarian = std::make_shared<librarian::Librarian>(m_log.logger(), m_factory, 42);
    }

    void TearDown() override
    {
        // The Librarian goes first, while the root and the schema steps it ran with still stand.
        // Emptying the steps afterwards keeps those set by one test from reaching the next in the
        // same process.
        m_librarian.reset();
        librarian::setSchemaSteps(0, {});
        librarian::setSchemaSteps(1, {});
        qunsetenv("QM25_SYSROOT");
    }

    std::string root() const { return m_dir.path().toStdString(); }
    // media() gives the folder without a trailing slash, and media("usb1") gives root() +
    // "/media/usb1". Just the string is built; no folder is made.
    std::string media(const std::string& rest = {}) const
    {
        return root() + "/media" + (rest.empty() ? "" : "/" + rest);
    }
    std::string folder(const std::string& drive) const { return media(drive) + "/Halcyon Library"; }

    std::shared_ptr<librarian::Database> makeDatabase(const std::string& drive, unsigned type = 1)
    {
        return librarian::Database::create(m_log.logger(), folder(drive), m_librarian, true, type);
    }

    // Members are destroyed from last to first, so m_librarian goes before the factory and the log
    // it was given, and the temporary folder goes last.
    QTemporaryDir m_dir;
    LogCapture m_log;
    std::shared_ptr<veyFileFactory> m_factory;
    std::shared_ptr<librarian::Librarian> m_librarian;
};

// A column value with every answer the table builders ask for set by hand.
class TestColumn : public librarian::ValueBase
{
public:
    TestColumn(std::string table, std::string column, std::string type = "INTEGER")
        : m_table(std::move(table)), m_column(std::move(column)), m_type(std::move(type))
    {
    }

    int setFromVariant(const librarian::ValueVariant& value) override
    {
        m_value = value;
        return 0;
    }
    librarian::ValueVariant toVariant() const override { return m_value; }
    const std::string& sqlTypeName(librarian::DatabaseConnectionInterface&) const override { return m_type; }
    bool isPrimaryKey() const override { return primaryKey; }
    bool isKeyPending() const override { return keyPending; }
    bool isForeignKey() const override { return foreignKey; }
    std::vector<std::string> uniqueConstraintNames() const override { return uniqueGroups; }
    bool isReference() const override { return reference; }
    std::string constraintText() const override { return constraint; }
    const std::string& tableName() const override { return m_table; }
    const std::string& columnName() const override { return m_column; }
    int valueKind() const override { return librarian::ValueKind::LongLong; }
    bool isIndexed() const override { return indexed; }
    // Derived from the list, so a test turns the column into a tuple key just by filling tuple.
    // hasDefault() follows defaultText in the same way.
    bool isForeignKeyTuple() const override { return !tuple.empty(); }
    const std::vector<std::pair<std::string, std::string>>& tupleColumns() const override { return tuple; }
    bool hasDefault() const override { return !defaultText.empty(); }
    std::string defaultValueText() const override { return defaultText; }

    bool primaryKey = false;
    bool keyPending = false;
    bool foreignKey = false;
    bool reference = false;
    bool indexed = false;
    std::string constraint;
    std::string defaultText;
    std::vector<std::string> uniqueGroups;
    std::vector<std::pair<std::string, std::string>> tuple;
    librarian::ValueVariant m_value;

private:
    std::string m_table;
    std::string m_column;
    std::string m_type;
};

// A value of the first column of the first row.
template <class T>
T scalar(librarian::DatabaseConnectionInterface& connection, const std::string& sql,
         const std::vector<librarian::ValueVariant>& values = {})
{
    std::shared_ptr<librarian::StatementInterface> statement;
    EXPECT_EQ(connection.createStatement(sql, statement), 0) << sql;
    // EXPECT_EQ carries on after a failure, so a missing statement has to be caught here before it
    // is dereferenced. ASSERT_EQ would not compile in a function that returns a value.
    if (!statement)
        return T();
    EXPECT_EQ(statement->bindValues(values), 0) << sql;
    EXPECT_EQ(statement->executeForNextResult(), 0) << sql;
    librarian::ValueVariant value;
    statement->readColumn(librarian::ValueTraits<T>::kind, 0, value);
    // A value of another kind than T yields T(), so a 0 from count() can be a real zero or a value
    // that did not arrive as a long long.
    return std::holds_alternative<T>(value) ? std::get<T>(value) : T();
}

// A drive's library database ("usb1") with this thread's connection taken from it, as the
// writers under test take theirs.
class DriveDatabaseTest : public LibraryTest
{
protected:
    // The base part runs first because it makes m_librarian. The scope is opened before
    // connection() is asked for this thread's connection.
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_database =
            m_librarian->databaseForPathAndType(media("usb1/Music/a.mp3"), librarian::EDatabaseType::Library);
        ASSERT_NE(m_database, nullptr);
        m_scope = std::make_unique<librarian::Database::ThreadConnectionScope>(m_database);
        m_connection = m_database->connection();
        ASSERT_NE(m_connection, nullptr);
    }

    // Undoes SetUp backwards: the connection goes while its scope is open, the scope while the
    // database is held, and the database before the base class drops the Librarian.
    void TearDown() override
    {
        m_connection.reset();
        m_scope.reset();
        m_database.reset();
        LibraryTest::TearDown();
    }

    long long count(const std::string& sql, const std::vector<librarian::ValueVariant>& values = {})
    {
        return scalar<long long>(*m_connection, sql, values);
    }

    std::shared_ptr<librarian::Database> m_database;
    std::unique_ptr<librarian::Database::ThreadConnectionScope> m_scope;
    std::shared_ptr<librarian::UniqueDatabaseConnection> m_connection;
};

// A "Track" row with the path, and the album-art row it needs; its local id.
inline long long insertTrackRow(librarian::DatabaseConnectionInterface& connection, const std::string& path)
{
    // The Track row below names this fixed id 1 in idAlbumArt. OR IGNORE keeps the row on a second
    // call, so tracks for "a.mp3" and "b.mp3" share it.
    EXPECT_EQ(connection.executeWithValues("INSERT OR IGNORE INTO AlbumArt (id, hash) VALUES (1, '')", {}),
              0);
    EXPECT_EQ(connection.executeWithValues("INSERT INTO Track (path, idAlbumArt, trackType) VALUES (?, 1, 1)",
                                           {path}),
              0);
    // Read straight after the Track insert, because another insert on this connection would change
    // the answer.
    return connection.lastInsertRowId();
}

} // namespace testsupport

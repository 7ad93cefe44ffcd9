#pragma once

#include "Librarian/sqlite/DatabaseConnection.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace librarian {

class Database;
class DatabaseInterruptor;
class DatabaseMigrationBase;

// The runner of one database's migration chain: its steps keyed by source version, run one
// after the other from the main file's version up to the newest target version, each in one
// transaction over both files with its target version written inside it. Progress counts two
// units per step (schema phase, data phase) and is posted as
// DatabaseMigrationNotification::Progress through the owning Librarian's notifier.
class DatabaseMigrationManagerSqlite
{
public:
    using ProgressListener = std::function<void(float done)>;

    struct NeedsMigration
    {
        bool minorBelow = false;
        bool majorBelow = false;
        explicit operator bool() const { return minorBelow || majorBelow; }
    };

    // A manager for the database with every step the library itself knows registered; none
    // for an engine other than SQLite (kind 1).
    static std::shared_ptr<DatabaseMigrationManagerSqlite> create(const std::shared_ptr<Database>& database,
                                                                  int kind = 1);
    // A manager without steps (the database may be null: progress only).
    explicit DatabaseMigrationManagerSqlite(std::shared_ptr<Database> database = nullptr);
    virtual ~DatabaseMigrationManagerSqlite() = default;

    // A step registered later under the same source version replaces the earlier one.
    void registerMigration(std::shared_ptr<DatabaseMigrationBase> step);
    DatabaseVersion newestVersion() const;
    std::size_t stepCount() const;

    NeedsMigration needsMigration(const DatabaseInterruptor& interruptor);
    // 0 when done or nothing to do; 68 when no step starts at the stored version; 123 for a
    // negative version part; a failing step's code (1 for an exception of another kind).
    int migrate(const DatabaseInterruptor& interruptor);

    // Adds to the progress done (in step units) and posts it; a phase keeps what it adds
    // below one unit, as the manager sets the phase's end value after it.
    virtual void addProgress(float amount);
    // The done fraction, 0 to 1.
    float progressDone() const;
    // Called with every posted fraction, beside the notification (tests, tools).
    void setProgressListener(ProgressListener listener);

private:
    int migrateFrom(std::size_t index, const DatabaseInterruptor& interruptor);
    int runStep(DatabaseMigrationBase& step, std::size_t index, const DatabaseInterruptor& interruptor);
    void setDone(float done);
    void notifyProgress();

    std::shared_ptr<Database> m_database;
    std::map<std::tuple<int, int, int>, std::shared_ptr<DatabaseMigrationBase>> m_steps;
    DatabaseVersion m_newest;
    mutable std::mutex m_mutex;
    float m_total = 0.0f;
    float m_done = 0.0f;
    ProgressListener m_listener;
};

} // namespace librarian

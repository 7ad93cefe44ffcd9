/*
 * Carries a database from its stored version to the newest registered target, one step at a time.
 * migrate sets up the progress scale and calls migrateFrom, which looks up the step for the
 * current version, hands it to runStep and reads the version again before the next round. runStep
 * wraps both phases and the version write in one transaction, so a failed step leaves the earlier
 * steps in place. Progress values are shared under m_mutex, which is released before listeners are
 * told. Steps have to be registered before migrate is called.
 */
#include "Librarian/migration/DatabaseMigrationManagerSqlite.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/migration/DatabaseMigrationBase.h"
#include "Librarian/migration/ListMigrations.h"
#include "Librarian/migration/MigrationSteps1_11_2_to_1_16_1.h"
#include "Librarian/migration/MigrationSteps1_16_1_to_1_17_0.h"
#include "Librarian/migration/MigrationSteps1_2_0_to_1_11_2.h"
#include "Librarian/migration/MigrationTransaction.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Information.h"

#include <algorithm>

namespace librarian {

namespace {

// A tuple compares major, then minor, then patch, so m_steps is sorted by source version and is
// searched by exact match: a step from 1.9.0 is not found for a database at 1.9.1.
std::tuple<int, int, int> keyOf(const DatabaseVersion& version)
{
    return {version.major, version.minor, version.patch};
}

std::string versionText(const DatabaseVersion& version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch);
}

} // namespace

// Reports a failed start by throwing, because null already means that a step keeps its own writes.
// runStep makes the call inside its try block, so the code still comes back as the step's result.
std::shared_ptr<MigrationTransaction> DatabaseMigrationBase::beginTransaction(Database& database)
{
    auto transaction = std::make_shared<MigrationTransaction>(database);
    if (const int code = transaction->result())
        throw exception(EErrorCode(code), "Failed starting transaction");
    return transaction;
}

std::shared_ptr<DatabaseMigrationManagerSqlite>
DatabaseMigrationManagerSqlite::create(const std::shared_ptr<Database>& database, int kind)
{
    // Callers have to check for null: another engine kind gets no manager at all, not an empty
    // one.
    if (kind != 1)
        return nullptr;
    // The order of registration does not matter, as steps are found by source version. What
    // matters is that the target of one step is the source of another, up to the newest; a gap
    // stops the chain with NewerDatabaseVersion.
    auto manager = std::make_shared<DatabaseMigrationManagerSqlite>(database);
    // The two oldest steps need the track-data conversions of the library client, which adds
    // them through Librarian::addMigration.
    manager->registerMigration(std::make_shared<DatabaseMigration1_2_0_to_1_3_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_3_0_to_1_4_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_4_0_to_1_5_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_5_0_to_1_6_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_6_0_to_1_7_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_7_0_to_1_7_1>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_7_1_to_1_8_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_8_0_to_1_8_1>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_8_1_to_1_9_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_9_0_to_1_9_1>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_9_1_to_1_9_2>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_9_2_to_1_10_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_10_0_to_1_10_1>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_10_1_to_1_10_2>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_10_2_to_1_10_3>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_10_3_to_1_11_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_11_0_to_1_11_1>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_11_1_to_1_11_2>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_11_2_to_1_12_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_12_0_to_1_13_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_13_0_to_1_13_1>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_13_1_to_1_13_2>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_13_2_to_1_14_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_14_0_to_1_14_1>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_14_1_to_1_15_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_15_0_to_1_16_0>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_16_0_to_1_16_1>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_16_1_to_1_16_2>());
    manager->registerMigration(std::make_shared<DatabaseMigration1_16_2_to_1_17_0>());
    return manager;
}

DatabaseMigrationManagerSqlite::DatabaseMigrationManagerSqlite(std::shared_ptr<Database> database)
    : m_database(std::move(database))
{
}

void DatabaseMigrationManagerSqlite::registerMigration(std::shared_ptr<DatabaseMigrationBase> step)
{
    if (!step)
        return;
    // Read before the step is moved into the map, since the pointer is empty afterwards.
    const DatabaseVersion to = step->to();
    m_steps[keyOf(step->from())] = std::move(step);
    // The newest target only rises, and replacing a step does not lower it. Targets with a
    // negative part are left out, since such steps write their own version.
    if (!to.hasNegativePart() && (m_newest.hasNegativePart() || m_newest < to))
        m_newest = to;
}

DatabaseVersion DatabaseMigrationManagerSqlite::newestVersion() const
{
    return m_newest;
}

std::size_t DatabaseMigrationManagerSqlite::stepCount() const
{
    return m_steps.size();
}

// Compares both files with the newest target, minor and major apart. Patch numbers are not
// compared: with a newest target of 1.17.1, a database at 1.17.0 needs nothing. Without a
// database, a step or either connection the answer is no, so migrate then ends with success.
DatabaseMigrationManagerSqlite::NeedsMigration
DatabaseMigrationManagerSqlite::needsMigration(const DatabaseInterruptor& interruptor)
{
    NeedsMigration needs;
    if (!m_database || m_steps.empty())
        return needs;
    std::shared_ptr<UniqueDatabaseConnection> main = m_database->connection();
    std::shared_ptr<UniqueDatabaseConnection> performanceData = m_database->performanceDataConnection();
    if (!main || !performanceData)
        return needs;
    // Kept in named variables so that both connections stay registered with the interruptor until
    // the versions have been read.
    const auto mainRegistration = interruptor.registerOperation(main);
    const auto performanceRegistration = interruptor.registerOperation(performanceData);
    // Steps given as plain functions name no target: any older version is theirs to judge.
    const DatabaseVersion newest =
        m_newest.hasNegativePart() ? DatabaseVersion{Information::kCurrentMajor, Information::kCurrentMinor,
                                                     Information::kCurrentPatch}
                                   : m_newest;
    const DatabaseVersion mainVersion = main->databaseVersion();
    const DatabaseVersion performanceVersion = performanceData->databaseVersion();
    needs.minorBelow = mainVersion.minor < newest.minor || performanceVersion.minor < newest.minor;
    needs.majorBelow = mainVersion.major < newest.major;
    return needs;
}

// Scales the progress to the steps still ahead, then runs them. Failures inside a step are already
// turned into codes by runStep; the handler here serves what is thrown between steps, such as
// while reading a version.
int DatabaseMigrationManagerSqlite::migrate(const DatabaseInterruptor& interruptor)
{
    try {
        const DatabaseVersion version = m_database ? m_database->databaseVersion() : DatabaseVersion();
        std::size_t remaining = 0;
        for (const auto& entry : m_steps) {
            // Counts the steps that start at or after the stored version. With four of them the
            // total is 8 units, two for each step.
            if (!(entry.second->from() < version))
                ++remaining;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_total = 2.0f * float(remaining);
            m_done = 0.0f;
        }
        const int result = migrateFrom(0, interruptor);
        // A chain that ends early (a step given as a function may jump to the newest version)
        // still ends at 1, which the device's progress counts as this database done.
        if (result == error::Success && m_total > 0.0f && progressDone() < 1.0f)
            setDone(m_total);
        return result;
    } catch (const exception& failure) {
        if (m_database)
            m_database->logCritical("migration")
                << " " << m_database->path() << ": Exception during migration (" << int(failure.code())
                << "): " << failure.what();
        return failure.code();
    }
}

// The index is the number of the round, not a place in m_steps; it serves only to set the
// progress. Interruption is looked at between steps, so a stop seen here leaves the database at
// the version last committed.
int DatabaseMigrationManagerSqlite::migrateFrom(std::size_t index, const DatabaseInterruptor& interruptor)
{
    // One step per round; each round reads the version the last one committed.
    for (;; ++index) {
        // Has to come first: needsMigration also answers no for a null database, which the lines
        // below rely on.
        if (m_steps.empty() || !needsMigration(interruptor))
            return error::Success;
        const DatabaseVersion version = m_database->databaseVersion();
        if (version.hasNegativePart())
            return error::NegativeSchemaVersion;
        const auto found = m_steps.find(keyOf(version));
        if (found == m_steps.end()) {
            m_database->logWarning("migration") << " No migration step starts at version "
                                                << versionText(version) << " of " << m_database->path();
            return error::NewerDatabaseVersion;
        }
        if (interruptor.isInterrupted())
            return error::Interrupted;
        // Holds its own reference, because a step receives the manager and could register a
        // replacement for itself while it runs.
        const std::shared_ptr<DatabaseMigrationBase> step = found->second;
        if (const int result = runStep(*step, index, interruptor))
            return result;
        // Ends the chain at the newest target without opening another round.
        if (step->to() == m_newest)
            return error::Success;
        // A step that reports success without moving the version would run for ever.
        if (m_database->databaseVersion() == version)
            return error::MigrationNotRun;
    }
}

// Returns the code of the first thing that fails. Each of those returns comes before commit, so
// neither the changes nor the new version of the step are kept.
int DatabaseMigrationManagerSqlite::runStep(DatabaseMigrationBase& step, std::size_t index,
                                            const DatabaseInterruptor& interruptor)
{
    try {
        // Declared inside the try block, so that when a phase throws, this reference to the
        // transaction is gone before the handler writes its log line.
        std::shared_ptr<MigrationTransaction> transaction = step.beginTransaction(*m_database);
        const int schema = step.migrateSchema(*m_database, interruptor, *this);
        // Sets the exact end of the phase, whatever the phase added through addProgress, and does
        // so on failure too. In the round with index 3 the schema phase ends at 7 units and the
        // data phase at 8.
        setDone(2.0f * float(index) + 1.0f);
        if (schema)
            return schema;
        const int data = step.migrateData(*m_database, interruptor, *this);
        setDone(2.0f * float(index) + 2.0f);
        if (data)
            return data;
        // A step without a transaction has done its own writes, version included, so there is
        // nothing left to commit.
        if (!transaction)
            return error::Success;
        // The version belongs to the step's transaction: a cut after the commit finds the
        // step done, a cut before finds it not begun.
        if (const int written = transaction->writeVersion(step.to()))
            return written;
        return transaction->commit();
    } catch (const exception& failure) {
        m_database->logCritical("migration") << " " << m_database->path() << ": Exception during migration ("
                                             << int(failure.code()) << "): " << failure.what();
        return failure.code();
    } catch (const std::exception& failure) {
        m_database->logCritical("migration") << " " << m_database->path() << ": Exception during migration ("
                                             << int(error::MigrationStepException) << "): " << failure.what();
        return error::MigrationStepException;
    }
}

// The inner block releases the mutex before notifyProgress, which locks it again through
// progressDone; std::mutex is not recursive, so holding it here would deadlock.
void DatabaseMigrationManagerSqlite::setDone(float done)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = done;
    }
    notifyProgress();
}

// Adds to the current value where setDone replaces it, and releases the mutex before posting for
// the same reason.
void DatabaseMigrationManagerSqlite::addProgress(float amount)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done += amount;
    }
    notifyProgress();
}

float DatabaseMigrationManagerSqlite::progressDone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Outside a migration (a phase run alone) the units themselves are the fraction.
    const float fraction = m_total > 0.0f ? m_done / m_total : m_done;
    // With 3 of 8 units done this gives 0.375. The clamp keeps the result in range when phases add
    // more than their share.
    return std::clamp(fraction, 0.0f, 1.0f);
}

void DatabaseMigrationManagerSqlite::setProgressListener(ProgressListener listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listener = std::move(listener);
}

// Tells the listener first, then the notifier of the owning library.
void DatabaseMigrationManagerSqlite::notifyProgress()
{
    const float done = progressDone();
    // The listener is copied under the lock and called outside it, so it may call progressDone or
    // set another listener. One that is replaced at that moment can still get a last call.
    ProgressListener listener;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        listener = m_listener;
    }
    if (listener)
        listener(done);
    // Without a database only the listener hears of progress. The library object and its notifier
    // may be missing as well, and then nothing is posted.
    if (!m_database)
        return;
    if (const std::shared_ptr<Librarian> librarian = m_database->librarian()) {
        if (const std::shared_ptr<vey::Notifier> notifier = librarian->notifier())
            notifier->notify(DatabaseMigrationNotification::Progress{m_database->path(), done});
    }
}

} // namespace librarian

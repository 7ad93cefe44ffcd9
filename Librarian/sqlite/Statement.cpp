/*
 * Wraps one prepared SQLite statement: it is compiled from SQL text at construction, given values,
 * stepped row by row, read column by column and finalized at destruction. SQLite's result codes
 * become the library's error codes, and a corrupt file is reported on the way. Stepping sets the
 * shared row flag, the column reads refuse to work without it, and execute and reset clear it. A
 * user locks the statement, binds, steps and reads, then unlocks, which wipes bindings and row.
 * Reads come in three forms: by variant, strictly typed, and as cells that accept SQLite's
 * conversions.
 */
#include "Librarian/sqlite/Statement.h"

#include "Librarian/base/Errors.h"
#include "Librarian/base/Sleep.h"
#include "Librarian/library/CorruptionHandling.h"
#include "Librarian/pool/MultipleDatabaseConnection.h"
#include "Librarian/schema/ValueBase.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"

#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>

namespace librarian {

namespace {

// Texts go in and come out by their lengths: a text from outside may hold a NUL, and cut at it
// it would become another text (a name, a path) than the one given.
int bindWholeText(sqlite3_stmt* statement, int index, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the string may die before
    // the statement is stepped. The 64-bit length keeps an oversized text from being wrapped into
    // a smaller int. An empty string binds as empty text, not as NULL, since data() is not a null
    // pointer.
    return sqlite3_bind_text64(statement, index, text.data(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

// The column's text; the caller has checked that the column is not NULL. Read before its
// length, as SQLite asks, since reading it may convert the value.
std::string columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // readColumn catches this and turns it into UnreadableColumnKind.
    if (!text)
        throw std::runtime_error("no text for a non-NULL column");
    return std::string(text, std::size_t(sqlite3_column_bytes(statement, column)));
}

} // namespace

namespace {

// Counts the first call too: a database that stays busy gets 20 prepare calls with 19 pauses of 50
// ms between them, so initialize waits a little under a second before it gives up.
constexpr int kMaxPrepareCalls = 20;
// Counts only the repeats, so reset calls sqlite3_reset at most 17 times.
constexpr int kMaxExtraResets = 16;
// Limit for the query in a status text, with the three dots included.
constexpr std::size_t kShownSqlLength = 100;

} // namespace

// The base class does not own the handle it holds; finalizing it is left to StatementSqlite.
StatementInterface::~StatementInterface() = default;

// The connection must not be null. It is used only during construction: afterwards the statement
// keeps the raw database handle, the file kind and a weak reference to the database.
StatementSqlite::StatementSqlite(Logger logger, const std::string& sql, DatabaseConnectionSqlite* connection)
    : LoggingObject(std::move(logger), std::string())
{
    m_db = connection->handle();
    m_databases.push_back({connection->fileKind(), connection->databaseReference()});
    initialize(*connection, sql);
}

// Prepares on the multi connection's main SQLite connection, while all attached databases are
// recorded. Without a main connection or without attachments it throws before anything is
// prepared, so there is nothing to clean up.
StatementSqlite::StatementSqlite(Logger logger, const std::string& sql,
                                 MultipleDatabaseConnectionSqlite* connection)
    : LoggingObject(std::move(logger), std::string())
{
    // The attachments name every database the statement may touch; their files are
    // what a corruption report has to check.
    for (const auto& attachment : connection->attachments())
        m_databases.push_back({attachment.fileKind, attachment.database});
    // Held as a shared pointer so that the connection stays alive while initialize uses it.
    const std::shared_ptr<DatabaseConnectionSqlite> main = connection->sqliteConnection();
    if (!main || m_databases.empty())
        throw exception(error::NoConnectionsInMultiConnection,
                        "Could not get connections from multi connection");
    m_db = main->handle();
    initialize(*main, sql);
}

// The handle is null when the SQL held no statement. The result of sqlite3_finalize is ignored
// because it repeats the failure of the last step, which was already returned to the caller then.
StatementSqlite::~StatementSqlite()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
}

// Turns the constructors' exceptions into codes: the library's own exception keeps its code,
// anything else, such as a failed allocation, becomes StatementCreationFailed. On failure `out`
// keeps what it held, since it is assigned only after construction has succeeded.
template <class Connection>
int StatementSqlite::create(const Logger& logger, const std::string& sql, Connection* connection,
                            std::shared_ptr<StatementInterface>& out)
{
    try {
        out = std::make_shared<StatementSqlite>(logger, sql, connection);
        return error::Success;
    } catch (const exception& e) {
        return e.code();
    } catch (...) {
        return error::StatementCreationFailed;
    }
}

// The template's body is visible only in this source file, so each connection type needs its
// explicit instantiation here; a further type would otherwise fail to link.
template int StatementSqlite::create(const Logger&, const std::string&, DatabaseConnectionSqlite*,
                                     std::shared_ptr<StatementInterface>&);
template int StatementSqlite::create(const Logger&, const std::string&, MultipleDatabaseConnectionSqlite*,
                                     std::shared_ptr<StatementInterface>&);

// Compiles the SQL, waiting out a busy database, and throws when that fails. It runs inside the
// constructors, where m_db must already be set.
void StatementSqlite::initialize(DatabaseConnectionSqlite& connection, const std::string& sql)
{
    // Stored before the prepare because writeStatus prints both the query and the path when it
    // fails.
    m_sql = sql;
    m_databasePath = connection.path();

    int result = SQLITE_OK;
    for (int call = 1; call <= kMaxPrepareCalls; ++call) {
        m_statement = nullptr;
        result = sqlite3_prepare_v2(m_db, m_sql.c_str(), -1, &m_statement, nullptr);
        // Only BUSY is worth another try. The last call leaves the loop here as well, so that no
        // pause follows it and its BUSY result reaches the error handling below.
        if (result != SQLITE_BUSY || call == kMaxPrepareCalls)
            break;
        logCritical() << "Got BUSY result from prepare, retrying ...";
        sleepFor(std::chrono::milliseconds(50));
    }
    // SQL that is empty or only a comment also ends here: SQLite answers OK but gives no
    // statement. m_statement then stays null, and stepping returns NoStatement.
    if (result == SQLITE_OK || result == SQLITE_DONE)
        return;

    // The throw below leaves a constructor, so the destructor will not run; a handle left by the
    // prepare has to be released here.
    if (m_statement) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
    {
        std::stringstream text;
        switch (result) {
        case SQLITE_BUSY:
            text << "Error in StatementSqlite::initialize (busy)";
            break;
        case SQLITE_MISUSE:
            text << "Error in StatementSqlite::initialize (misuse)";
            break;
        case SQLITE_INTERRUPT:
            text << "Error in StatementSqlite::initialize (interrupt)";
            break;
        default:
            text << "Error in StatementSqlite::initialize (" << result << ")";
            break;
        }
        text << std::endl << m_sql << std::endl;
        writeStatus(text);
        // An interrupt is something the program asks for, so it is logged as information and not
        // as a critical failure. It still makes the construction fail.
        if (result == SQLITE_INTERRUPT)
            logInfo() << text.str();
        else
            logCritical() << text.str();
    }
    // Done before the throw, while the connection is at hand to name its database.
    if (result == SQLITE_NOTADB || result == SQLITE_CORRUPT)
        reportCorruption(connection.database());
    // The message comes from the saved result code and not from the connection's last error, so
    // SQLite calls made since the prepare cannot change it.
    throw exception(error::StatementCreationFailed, sqlite3_errstr(result));
}

// Hands this statement to the corruption handling, together with the database if the caller knows
// it. Failures found after construction pass null, because the statement keeps no connection
// object to ask.
void StatementSqlite::reportCorruption(std::shared_ptr<Database> database)
{
    handleStatementError(*this, std::move(database));
}

// Parameters count from 1, as in SQLite. A missing statement, an index out of range or a statement
// that was stepped and not yet reset makes SQLite refuse the value, which gives BindFailed.
int StatementSqlite::bindValue(const ValueVariant& value, int index)
{
    int result = SQLITE_OK;
    switch (value.index()) {
    case variant_index::Int:
        result = sqlite3_bind_int(m_statement, index, std::get<int>(value));
        break;
    case variant_index::LongLong:
        result = sqlite3_bind_int64(m_statement, index, std::get<long long>(value));
        break;
    case variant_index::String:
        result = bindWholeText(m_statement, index, std::get<std::string>(value));
        break;
    case variant_index::Double:
        result = sqlite3_bind_double(m_statement, index, std::get<double>(value));
        break;
    case variant_index::Float:
        // SQLite has only 8-byte floating point numbers; widening a float to double is exact, so
        // readFloat gets the same value back.
        result = sqlite3_bind_double(m_statement, index, static_cast<double>(std::get<float>(value)));
        break;
    case variant_index::Bool:
        result = sqlite3_bind_int(m_statement, index, std::get<bool>(value) ? 1 : 0);
        break;
    case variant_index::Blob: {
        const Blob& blob = std::get<Blob>(value);
        // An empty blob is stored as NULL. The blob reads keep to the same rule and give NULL for
        // a blob of size 0, so an empty blob and NULL cannot be told apart.
        result = blob.empty() ? sqlite3_bind_null(m_statement, index)
                              : sqlite3_bind_blob(m_statement, index, blob.data(),
                                                  static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        break;
    }
    case variant_index::Null:
        result = sqlite3_bind_null(m_statement, index);
        break;
    default:
        return error::UnknownVariantAlternative;
    }
    return result == SQLITE_OK ? error::Success : error::BindFailed;
}

// Binds values[0] to parameter 1, values[1] to parameter 2 and so on, and stops at the first
// failure with the earlier ones bound. Parameters beyond the list keep their previous binding.
int StatementSqlite::bindValues(const std::vector<ValueVariant>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (const int result = bindValue(values[i], static_cast<int>(i) + 1))
            return result;
    }
    return error::Success;
}

// Steps once, for statements whose rows are not wanted. Both a row and the end count as success.
int StatementSqlite::execute()
{
    const int result = executeForNextResult();
    // A row that the step produced is given up: reads after execute return Done. The SQLite
    // statement itself is not reset here; that happens in reset, at the latest through unlock.
    m_rowAvailable = false;
    return result == error::Done ? error::Success : result;
}

// Moves to the next row: Success means a row can be read, Done that there are no more. The row
// flag is renewed on each step, so a failed step also ends access to the previous row.
int StatementSqlite::executeForNextResult()
{
    if (!m_statement)
        return error::NoStatement;
    const int step = sqlite3_step(m_statement);
    m_rowAvailable = step == SQLITE_ROW;
    switch (step) {
    case SQLITE_ROW:
        return error::Success;
    case SQLITE_DONE:
    case SQLITE_OK:
        return error::Done;
    // Read-only, busy and interrupted are outcomes the caller is expected to handle, so they get
    // their own codes and no log entry. The results that reach the default are logged first.
    case SQLITE_READONLY:
        return error::ReadOnly;
    case SQLITE_BUSY:
        return error::Busy;
    case SQLITE_INTERRUPT:
        return error::Interrupted;
    default:
        break;
    }
    {
        std::stringstream text;
        text << "Error in StatementSqlite::executeForNextResult" << std::endl;
        writeStatus(text);
        logWarning() << text.str();
    }
    // Checked after the logging, so a violated constraint leaves a warning as well as its own
    // code.
    if (step == SQLITE_CONSTRAINT)
        return error::ConstraintViolation;
    const int code = sqlite3_errcode(m_db);
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
        reportCorruption(nullptr);
    return error::StepFailed;
}

// Sets the parameters back to NULL; sqlite3_reset alone would keep them. Without a statement there
// is nothing to clear and the call succeeds.
int StatementSqlite::clearBindings()
{
    if (m_statement && sqlite3_clear_bindings(m_statement) != SQLITE_OK)
        return error::ClearBindingsFailed;
    return error::Success;
}

// Runs the statement from a clean start. The reset must come first, since SQLite refuses to bind
// to a statement that is still running. Clearing keeps old values out: with three parameters and
// two values given, the third is NULL.
int StatementSqlite::executeWithValues(const std::vector<ValueVariant>& values)
{
    reset();
    clearBindings();
    if (const int result = bindValues(values))
        return result;
    return execute();
}

// Reads by the kind asked for, not by how the column is stored, so SQLite converts where they
// differ: the text '12' read as Int gives 12. SQL NULL is a success with NullValue in `out`,
// whatever the kind.
int StatementSqlite::readColumn(int kind, int column, ValueVariant& out)
{
    if (!m_rowAvailable)
        return error::Done;
    if (!m_statement)
        return error::NoStatement;
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL) {
        out = NullValue();
        return error::Success;
    }
    try {
        switch (kind) {
        case ValueKind::Int:
            out = sqlite3_column_int(m_statement, column);
            return error::Success;
        case ValueKind::LongLong:
            out = static_cast<long long>(sqlite3_column_int64(m_statement, column));
            return error::Success;
        case ValueKind::String:
        case ValueKind::Date:
        case ValueKind::Time:
            // A null pointer for a non-NULL column means SQLite ran out of memory;
            // the text constructor refuses it.
            out = columnText(m_statement, column);
            return error::Success;
        case ValueKind::Double:
            out = sqlite3_column_double(m_statement, column);
            return error::Success;
        case ValueKind::Float:
            out = static_cast<float>(sqlite3_column_double(m_statement, column));
            return error::Success;
        case ValueKind::Bool:
            out = sqlite3_column_int(m_statement, column) != 0;
            return error::Success;
        case ValueKind::Blob: {
            const int size = sqlite3_column_bytes(m_statement, column);
            if (size < 1) {
                out = NullValue();
                return error::Success;
            }
            const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(m_statement, column));
            if (!data) {
                out = NullValue();
                throw std::runtime_error("no blob data");
            }
            // Copied, because SQLite's pointer is valid only until the statement is stepped or
            // reset or the column is converted.
            out = Blob(data, data + size);
            return error::Success;
        }
        default:
            return error::UnreadableColumnKind;
        }
    } catch (const std::exception& e) {
        if (kind == ValueKind::Date || kind == ValueKind::Time)
            logWarning() << "failure while reading " << (kind == ValueKind::Date ? "date " : "time ")
                         << "string from database: " << e.what();
        else
            logWarning() << "failure while reading text from database: " << e.what();
        // Nothing was read: say so rather than pass the old value off as the column's.
        return error::UnreadableColumnKind;
    }
}

namespace {

// Whether a column stored as `storage` can be read with `kind` without a conversion
// that loses its meaning (text read as a number, a number read as a blob, ...).
bool storageMatches(int storage, int kind)
{
    switch (kind) {
    case ValueKind::Int:
    case ValueKind::LongLong:
    case ValueKind::Bool:
        return storage == SQLITE_INTEGER;
    // An integer widens to a floating point number, so a stored 3 reads as 3.0. The reverse is
    // refused above, where a stored 3.7 would lose its fraction.
    case ValueKind::Double:
    case ValueKind::Float:
        return storage == SQLITE_INTEGER || storage == SQLITE_FLOAT;
    case ValueKind::String:
        return storage == SQLITE_TEXT;
    case ValueKind::Blob:
        return storage == SQLITE_BLOB;
    default:
        return false;
    }
}

} // namespace

// Reads through readColumn and then insists that the column was stored in a matching class. The
// text '12' asked for as Int is converted to 12 but fails storageMatches, so the caller gets
// WrongValueKind. `Index` has to be the variant alternative that readColumn fills for `kind`.
template <class T, std::size_t Index> int StatementSqlite::readTyped(int kind, int column, T& out)
{
    ValueVariant value;
    if (const int result = readColumn(kind, column, value))
        return result;
    // Unlike readColumn, the typed reads report NULL as a code, and `out` keeps its old value. A
    // blob of size 0 takes this way too.
    if (value.index() == variant_index::Null)
        return error::NullValue;
    if (value.index() != Index || !storageMatches(sqlite3_column_type(m_statement, column), kind)) {
        // A mismatch overwrites the output with an empty value, so the converted one is not
        // mistaken for a result.
        out = T();
        return error::WrongValueKind;
    }
    out = std::move(std::get<Index>(value));
    return error::Success;
}

// The typed reads take a short way for a column stored as the asked kind or NULL, the common
// cases of every row read, and the general one (conversions, failures) otherwise.
namespace {

// The column's value as SQLite holds it for the current row: one call under the connection's
// mutex instead of one for its type and one more for its value. Its type and its numbers are
// then read without the mutex; that touches only this statement's row, which its user holds
// under the statement's own lock, and nothing is converted or allocated. Text still goes
// through sqlite3_column_text, whose conversions use the connection's allocator.
sqlite3_value* rowValue(sqlite3_stmt* statement, bool rowAvailable, int column)
{
    return rowAvailable && statement ? sqlite3_column_value(statement, column) : nullptr;
}

// The column's storage class; -1 without a current row (the general path says why).
int storageOf(sqlite3_value* value)
{
    // -1 equals none of SQLite's storage classes, so the switches of the typed reads fall to their
    // default, and readColumn returns Done or NoStatement.
    return value ? sqlite3_value_type(value) : -1;
}

} // namespace

// An integer too large for 32 bits is cut to its low 32 bits by SQLite: 4294967297 reads as 1.
// Columns that may hold such values need readInt64.
int StatementSqlite::readInt(int column, int& out)
{
    sqlite3_value* value = rowValue(m_statement, m_rowAvailable, column);
    switch (storageOf(value)) {
    case SQLITE_INTEGER:
        out = sqlite3_value_int(value);
        return error::Success;
    case SQLITE_NULL:
        return error::NullValue;
    default:
        return readTyped<int, variant_index::Int>(ValueKind::Int, column, out);
    }
}

int StatementSqlite::readInt64(int column, long long& out)
{
    sqlite3_value* value = rowValue(m_statement, m_rowAvailable, column);
    switch (storageOf(value)) {
    case SQLITE_INTEGER:
        out = sqlite3_value_int64(value);
        return error::Success;
    case SQLITE_NULL:
        return error::NullValue;
    default:
        return readTyped<long long, variant_index::LongLong>(ValueKind::LongLong, column, out);
    }
}

int StatementSqlite::readString(int column, std::string& out)
{
    switch (storageOf(rowValue(m_statement, m_rowAvailable, column))) {
    case SQLITE_TEXT:
        // The length is asked for after the text, since fetching the text may convert it. Without
        // a text pointer the general path below tries again and logs the failure.
        if (const unsigned char* text = sqlite3_column_text(m_statement, column)) {
            out.assign(reinterpret_cast<const char*>(text), std::size_t(sqlite3_column_bytes(m_statement, column)));
            return error::Success;
        }
        break;
    case SQLITE_NULL:
        return error::NullValue;
    default:
        break;
    }
    return readTyped<std::string, variant_index::String>(ValueKind::String, column, out);
}

int StatementSqlite::readDouble(int column, double& out)
{
    sqlite3_value* value = rowValue(m_statement, m_rowAvailable, column);
    switch (storageOf(value)) {
    // Integers are taken here as well, in agreement with storageMatches.
    case SQLITE_FLOAT:
    case SQLITE_INTEGER:
        out = sqlite3_value_double(value);
        return error::Success;
    case SQLITE_NULL:
        return error::NullValue;
    default:
        return readTyped<double, variant_index::Double>(ValueKind::Double, column, out);
    }
}

// This read and the two after it have no short way; each goes through readTyped with its variant
// and storage checks.
int StatementSqlite::readFloat(int column, float& out)
{
    return readTyped<float, variant_index::Float>(ValueKind::Float, column, out);
}

int StatementSqlite::readBool(int column, bool& out)
{
    return readTyped<bool, variant_index::Bool>(ValueKind::Bool, column, out);
}

int StatementSqlite::readBlob(int column, Blob& out)
{
    return readTyped<Blob, variant_index::Blob>(ValueKind::Blob, column, out);
}

// The value object receives NULL as a NullValue variant and decides itself what to do with it; its
// code is returned.
int StatementSqlite::readValue(int kind, int column, ValueBase& value)
{
    ValueVariant variant;
    if (const int result = readColumn(kind, column, variant))
        return result;
    return value.setFromVariant(variant);
}

// The cells: what readColumn reads for the kind, without the variant. A number comes from the
// column's value, fetched with one call under the connection's lock instead of one for its type
// and one for the number; SQLite converts it as sqlite3_column_int and its kin do, which read
// the same value. The row readers hold the row lock meanwhile, so the value is read under the
// connection's lock too; nothing here allocates.
template <class T, class Read> int StatementSqlite::readNumberCell(int column, T& out, bool& null, Read read)
{
    if (!m_rowAvailable)
        return error::Done;
    if (!m_statement)
        return error::NoStatement;
    // One fetched value serves both the NULL test and the number. In contrast to readInt and its
    // kin there is no check of the storage class, so the text '12' gives 12 here and not
    // WrongValueKind.
    sqlite3_value* value = sqlite3_column_value(m_statement, column);
    if (sqlite3_value_type(value) == SQLITE_NULL) {
        null = true;
        return error::Success;
    }
    null = false;
    out = read(value);
    return error::Success;
}

int StatementSqlite::readCell(int column, int& out, bool& null)
{
    return readNumberCell(column, out, null, [](sqlite3_value* value) { return sqlite3_value_int(value); });
}

int StatementSqlite::readCell(int column, long long& out, bool& null)
{
    return readNumberCell(column, out, null, [](sqlite3_value* value) {
        return static_cast<long long>(sqlite3_value_int64(value));
    });
}

int StatementSqlite::readCell(int column, double& out, bool& null)
{
    return readNumberCell(column, out, null,
                          [](sqlite3_value* value) { return sqlite3_value_double(value); });
}

// Goes through int, so a stored 0.5 becomes 0 and reads as false.
int StatementSqlite::readCell(int column, bool& out, bool& null)
{
    return readNumberCell(column, out, null,
                          [](sqlite3_value* value) { return sqlite3_value_int(value) != 0; });
}

int StatementSqlite::readCell(int column, std::string& out, bool& null)
{
    if (!m_rowAvailable)
        return error::Done;
    if (!m_statement)
        return error::NoStatement;
    // Text goes through sqlite3_column_text, whose conversions use the connection's
    // allocator and report its failure. It has no text for NULL; for any other column that
    // means SQLite ran out of memory.
    const unsigned char* text = sqlite3_column_text(m_statement, column);
    if (!text) {
        // The type is asked only when there is no text, which saves that call for every column
        // that has one.
        if (sqlite3_column_type(m_statement, column) == SQLITE_NULL) {
            null = true;
            return error::Success;
        }
        logWarning() << "failure while reading text from database: no text for a non-NULL column";
        return error::UnreadableColumnKind;
    }
    null = false;
    out.assign(reinterpret_cast<const char*>(text), std::size_t(sqlite3_column_bytes(m_statement, column)));
    return error::Success;
}

int StatementSqlite::readCell(int column, Blob& out, bool& null)
{
    if (!m_rowAvailable)
        return error::Done;
    if (!m_statement)
        return error::NoStatement;
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL) {
        null = true;
        return error::Success;
    }
    const int size = sqlite3_column_bytes(m_statement, column);
    // Matches bindValue, which stores an empty blob as NULL.
    if (size < 1) {
        null = true;
        return error::Success;
    }
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(m_statement, column));
    if (!data) {
        logWarning() << "failure while reading text from database: no blob data";
        return error::UnreadableColumnKind;
    }
    // Set only once the bytes are there, so the failure above leaves both outputs as they were.
    null = false;
    out.assign(data, data + size);
    return error::Success;
}

// SQLite's connection lock is recursive: the column calls inside take it again without
// waiting, and without the atomic operations of a first lock.
void StatementSqlite::lockRow()
{
    if (m_db)
        sqlite3_mutex_enter(sqlite3_db_mutex(m_db));
}

void StatementSqlite::unlockRow()
{
    if (m_db)
        sqlite3_mutex_leave(sqlite3_db_mutex(m_db));
}

// Returns the result of clearing the bindings; reset gives none.
int StatementSqlite::clearAndReset()
{
    const int result = clearBindings();
    reset();
    return result;
}

// Together with unlock and try_lock this has the shape the standard lock guards expect. The mutex
// is not recursive: a thread that already holds the statement must not lock it again.
void StatementSqlite::lock()
{
    m_statementMutex.lock();
}

void StatementSqlite::unlock()
{
    // Has to happen before the mutex is released, or it could wipe the bindings of the next user.
    // It also ends a half-read query, which would otherwise keep its read lock on the database.
    // Rows must therefore be read before unlocking.
    clearAndReset();
    m_statementMutex.unlock();
}

bool StatementSqlite::try_lock()
{
    return m_statementMutex.try_lock();
}

void StatementSqlite::reset()
{
    if (!m_statement)
        return;
    // sqlite3_reset returns the failure of the last step, not one of its own, so an error here
    // does not mean the statement was left running. For the same reason a corruption already
    // reported by executeForNextResult can be reported again below.
    int result = sqlite3_reset(m_statement);
    for (int retry = 0; retry < kMaxExtraResets && (result == SQLITE_BUSY || result == SQLITE_INTERRUPT);
         ++retry)
        result = sqlite3_reset(m_statement);
    m_rowAvailable = false;
    if (result == SQLITE_NOTADB || result == SQLITE_CORRUPT)
        reportCorruption(nullptr);
}

void StatementSqlite::writeStatus(std::ostream& stream) const
{
    // This is the state of the whole connection, left by its most recent call, so the status
    // should be written right after the failure it is to describe.
    const int code = sqlite3_errcode(m_db);
    stream << "StatementSqlite (" << static_cast<const void*>(this) << "), Status: "
           << (code == SQLITE_OK          ? "Ok"
               : code == SQLITE_INTERRUPT ? "Interrupted"
                                          : "Error")
           << std::endl;
    stream << "* Main db filename: " << m_databasePath << std::endl;
    // A query of 100 characters is shown whole; one of 150 is cut to its first 97 and three dots,
    // 100 in all.
    stream << "* Query string: "
           << (m_sql.size() > kShownSqlLength ? m_sql.substr(0, kShownSqlLength - 3) + "..." : m_sql)
           << std::endl;
    if (code != SQLITE_OK && code != SQLITE_INTERRUPT)
        stream << "* Error: " << sqliteResultName(code) << " ( " << sqlite3_errmsg(m_db) << ")" << std::endl;
    stream.flush();
}

// Works on the raw handle, so it serves any statement behind the interface; the index counts from
// 1.
int bindNull(StatementInterface& statement, int index)
{
    return sqlite3_bind_null(statement.handle(), index) == SQLITE_OK ? error::Success : error::BindFailed;
}

int bindFirstText(StatementInterface& statement, const ValueVariant& value)
{
    return bindWholeText(statement.handle(), 1, std::get<std::string>(value)) == SQLITE_OK ? error::Success
                                                                                          : error::BindFailed;
}

std::string sqliteResultName(int code)
{
// The macro turns each constant into a case that returns the constant's own spelling, so name and
// number cannot drift apart.
#define QM25_SQLITE_NAME(name)                                                                               \
    case name:                                                                                               \
        return #name;
    // The first round looks for the exact code, the second for its low byte, which holds the
    // primary code. 2067 is found at once as SQLITE_CONSTRAINT_UNIQUE; 2826, an extended code not
    // listed here, falls back to 10 and gives SQLITE_IOERR.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (attempt == 0 ? code : (code & 0xff)) {
            QM25_SQLITE_NAME(SQLITE_OK)
            QM25_SQLITE_NAME(SQLITE_ERROR)
            QM25_SQLITE_NAME(SQLITE_INTERNAL)
            QM25_SQLITE_NAME(SQLITE_PERM)
            QM25_SQLITE_NAME(SQLITE_ABORT)
            QM25_SQLITE_NAME(SQLITE_BUSY)
            QM25_SQLITE_NAME(SQLITE_LOCKED)
            QM25_SQLITE_NAME(SQLITE_NOMEM)
            QM25_SQLITE_NAME(SQLITE_READONLY)
            QM25_SQLITE_NAME(SQLITE_INTERRUPT)
            QM25_SQLITE_NAME(SQLITE_IOERR)
            QM25_SQLITE_NAME(SQLITE_CORRUPT)
            QM25_SQLITE_NAME(SQLITE_NOTFOUND)
            QM25_SQLITE_NAME(SQLITE_FULL)
            QM25_SQLITE_NAME(SQLITE_CANTOPEN)
            QM25_SQLITE_NAME(SQLITE_PROTOCOL)
            QM25_SQLITE_NAME(SQLITE_EMPTY)
            QM25_SQLITE_NAME(SQLITE_SCHEMA)
            QM25_SQLITE_NAME(SQLITE_TOOBIG)
            QM25_SQLITE_NAME(SQLITE_CONSTRAINT)
            QM25_SQLITE_NAME(SQLITE_MISMATCH)
            QM25_SQLITE_NAME(SQLITE_MISUSE)
            QM25_SQLITE_NAME(SQLITE_NOLFS)
            QM25_SQLITE_NAME(SQLITE_AUTH)
            QM25_SQLITE_NAME(SQLITE_FORMAT)
            QM25_SQLITE_NAME(SQLITE_RANGE)
            QM25_SQLITE_NAME(SQLITE_NOTADB)
            QM25_SQLITE_NAME(SQLITE_NOTICE)
            QM25_SQLITE_NAME(SQLITE_WARNING)
            QM25_SQLITE_NAME(SQLITE_ROW)
            QM25_SQLITE_NAME(SQLITE_DONE)
            QM25_SQLITE_NAME(SQLITE_BUSY_RECOVERY)
            QM25_SQLITE_NAME(SQLITE_BUSY_SNAPSHOT)
            QM25_SQLITE_NAME(SQLITE_LOCKED_SHAREDCACHE)
            QM25_SQLITE_NAME(SQLITE_READONLY_RECOVERY)
            QM25_SQLITE_NAME(SQLITE_READONLY_ROLLBACK)
            QM25_SQLITE_NAME(SQLITE_READONLY_DBMOVED)
            QM25_SQLITE_NAME(SQLITE_READONLY_CANTINIT)
            QM25_SQLITE_NAME(SQLITE_READONLY_DIRECTORY)
            QM25_SQLITE_NAME(SQLITE_CORRUPT_VTAB)
            QM25_SQLITE_NAME(SQLITE_CANTOPEN_NOTEMPDIR)
            QM25_SQLITE_NAME(SQLITE_CANTOPEN_ISDIR)
            QM25_SQLITE_NAME(SQLITE_CANTOPEN_FULLPATH)
            QM25_SQLITE_NAME(SQLITE_CANTOPEN_CONVPATH)
            QM25_SQLITE_NAME(SQLITE_CONSTRAINT_CHECK)
            QM25_SQLITE_NAME(SQLITE_CONSTRAINT_COMMITHOOK)
            QM25_SQLITE_NAME(SQLITE_CONSTRAINT_FOREIGNKEY)
            QM25_SQLITE_NAME(SQLITE_CONSTRAINT_FUNCTION)
            QM25_SQLITE_NAME(SQLITE_CONSTRAINT_NOTNULL)
            QM25_SQLITE_NAME(SQLITE_CONSTRAINT_PRIMARYKEY)
            QM25_SQLITE_NAME(SQLITE_CONSTRAINT_TRIGGER)
            QM25_SQLITE_NAME(SQLITE_CONSTRAINT_UNIQUE)
            QM25_SQLITE_NAME(SQLITE_CONSTRAINT_VTAB)
            QM25_SQLITE_NAME(SQLITE_CONSTRAINT_ROWID)
            QM25_SQLITE_NAME(SQLITE_NOTICE_RECOVER_WAL)
            QM25_SQLITE_NAME(SQLITE_NOTICE_RECOVER_ROLLBACK)
            QM25_SQLITE_NAME(SQLITE_WARNING_AUTOINDEX)
            QM25_SQLITE_NAME(SQLITE_ABORT_ROLLBACK)
            QM25_SQLITE_NAME(SQLITE_ERROR_SNAPSHOT)
            QM25_SQLITE_NAME(SQLITE_IOERR_READ)
            QM25_SQLITE_NAME(SQLITE_IOERR_SHORT_READ)
            QM25_SQLITE_NAME(SQLITE_IOERR_WRITE)
            QM25_SQLITE_NAME(SQLITE_IOERR_FSYNC)
            QM25_SQLITE_NAME(SQLITE_IOERR_DIR_FSYNC)
            QM25_SQLITE_NAME(SQLITE_IOERR_TRUNCATE)
            QM25_SQLITE_NAME(SQLITE_IOERR_FSTAT)
            QM25_SQLITE_NAME(SQLITE_IOERR_UNLOCK)
            QM25_SQLITE_NAME(SQLITE_IOERR_RDLOCK)
            QM25_SQLITE_NAME(SQLITE_IOERR_DELETE)
            QM25_SQLITE_NAME(SQLITE_IOERR_NOMEM)
            QM25_SQLITE_NAME(SQLITE_IOERR_ACCESS)
            QM25_SQLITE_NAME(SQLITE_IOERR_CHECKRESERVEDLOCK)
            QM25_SQLITE_NAME(SQLITE_IOERR_LOCK)
            QM25_SQLITE_NAME(SQLITE_IOERR_CLOSE)
            QM25_SQLITE_NAME(SQLITE_IOERR_DIR_CLOSE)
            QM25_SQLITE_NAME(SQLITE_IOERR_SHMOPEN)
            QM25_SQLITE_NAME(SQLITE_IOERR_SHMSIZE)
            QM25_SQLITE_NAME(SQLITE_IOERR_SHMLOCK)
            QM25_SQLITE_NAME(SQLITE_IOERR_SHMMAP)
            QM25_SQLITE_NAME(SQLITE_IOERR_SEEK)
            QM25_SQLITE_NAME(SQLITE_IOERR_DELETE_NOENT)
            QM25_SQLITE_NAME(SQLITE_IOERR_MMAP)
            QM25_SQLITE_NAME(SQLITE_IOERR_GETTEMPPATH)
            QM25_SQLITE_NAME(SQLITE_IOERR_CONVPATH)
        default:
            break;
        }
    }
#undef QM25_SQLITE_NAME
    char name[50];
    // Shows the full code, not its low byte. SQLite's snprintf takes the size before the buffer,
    // the other way round from the standard function.
    sqlite3_snprintf(sizeof name, name, "SQLITE_UNKNOWN(%d)", code);
    return name;
}

} // namespace librarian

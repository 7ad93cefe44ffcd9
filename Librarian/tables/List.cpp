/*
 * Keeps a playlist or crate row in step with its database: it registers the columns, binds the
 * object to a database and librarian, and writes, changes or deletes the row. The bindings are
 * weak references, so a list does not keep its database alive, and operations that need one look
 * it up anew and report when it is gone. Inserting over a given connection also binds the list to
 * that connection's database. Paths are texts in which each component ends with a semicolon, and
 * the two functions at the end convert them to and from component lists.
 */
#include "Librarian/tables/List.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/RowStatements.h"
#include "Librarian/sqlite/Statement.h"

namespace librarian {

const std::string& List::staticTableName()
{
    static const std::string name = "List";
    return name;
}

const std::string& List::triggerInsertPrefix()
{
    static const std::string prefix = "trigger_insert_";
    return prefix;
}

const std::string& List::triggerUpdatePrefix()
{
    static const std::string prefix = "trigger_update_";
    return prefix;
}

const std::string& List::triggerDeletePrefix()
{
    static const std::string prefix = "trigger_delete_";
    return prefix;
}

const std::string& List::triggerAfterInsertPrefix()
{
    static const std::string prefix = "trigger_after_insert_";
    return prefix;
}

const std::vector<std::pair<std::int32_t, std::int32_t>>& List::listOrdering()
{
    static const std::vector<std::pair<std::int32_t, std::int32_t>> ordering = {{24, 0}};
    return ordering;
}

List::List()
    : m_id(true,
           [] {
               SchemaData::registerPrimaryKey(List_id, staticTableName(), "id", true, true, {},
                                              "PRIMARY KEY");
           }),
      m_type(true,
             [] {
                 // The type is part of the key beside the id, which is why reading, updating and
                 // deleting a row match on both.
                 SchemaData::registerPrimaryKey(List_type, staticTableName(), "type", true, true, {},
                                                "PRIMARY KEY");
             }),
      m_isFolder([] {
          SchemaData::registerColumnWithDefault(List_isFolder, staticTableName(), "isFolder",
                                                ValueVariant(false), false, {}, false);
      }),
      m_trackCount([] {
          SchemaData::registerColumnWithDefault(List_trackCount, staticTableName(), "trackCount",
                                                ValueVariant(0), false, {}, false);
      }),
      m_ordering(
          [] { SchemaData::registerIndexedColumn(List_ordering, staticTableName(), "ordering", true); }),
      m_isExplicitlyExported([] {
          SchemaData::registerColumnWithDefault(List_isExplicitlyExported, staticTableName(),
                                                "isExplicitlyExported", ValueVariant(true), false, {}, true);
      }),
      m_title([] { SchemaData::registerColumn(List_title, staticTableName(), "title"); }),
      m_path([] { SchemaData::registerIndexedColumn(List_path, staticTableName(), "path", true); })
{
    // A new list is exported unless told otherwise, as the column's default says.
    m_isExplicitlyExported.setFromVariant(ValueVariant(true));
}

// The observer and shared-ownership bases start afresh: a copy has no subscriptions of the source
// and is not owned by the source's shared pointers. Database and librarian bindings are carried
// over.
List::List(const List& other)
    : MappingClass<List>(other), vey::Notifier::Observer(), std::enable_shared_from_this<List>(),
      m_deviceLimit(other.m_deviceLimit), m_id(other.m_id), m_type(other.m_type),
      m_isFolder(other.m_isFolder), m_trackCount(other.m_trackCount), m_ordering(other.m_ordering),
      m_isExplicitlyExported(other.m_isExplicitlyExported), m_title(other.m_title), m_path(other.m_path),
      m_database(other.m_database), m_databaseType(other.m_databaseType), m_librarian(other.m_librarian)
{
}

// Takes over values and bindings but leaves this object's own subscriptions and shared owners as
// they are. A new field has to be added here and in the copy constructor by hand.
List& List::operator=(const List& other)
{
    if (this == &other)
        return *this;
    m_deviceLimit = other.m_deviceLimit;
    m_id = other.m_id;
    m_type = other.m_type;
    m_isFolder = other.m_isFolder;
    m_trackCount = other.m_trackCount;
    m_ordering = other.m_ordering;
    m_isExplicitlyExported = other.m_isExplicitlyExported;
    m_title = other.m_title;
    m_path = other.m_path;
    m_database = other.m_database;
    m_databaseType = other.m_databaseType;
    m_librarian = other.m_librarian;
    return *this;
}

List::~List()
{
    // Done in the body, while all members still exist, so that no notification can reach a list
    // whose fields are already being destroyed.
    unsubscribeAll();
}

const List::ColumnList& List::columnList()
{
    using R = List;
    static const ColumnList columns = {
        &memberValue<R, &R::m_id>,       &memberValue<R, &R::m_type>,
        &memberValue<R, &R::m_title>,    &memberValue<R, &R::m_path>,
        &memberValue<R, &R::m_isFolder>, &memberValue<R, &R::m_trackCount>,
        &memberValue<R, &R::m_ordering>, &memberValue<R, &R::m_isExplicitlyExported>};
    return columns;
}

bool List::isCrate() const
{
    return m_type.value() == EListType::Crate;
}

// Gives a list without a path a place at the top level: the title House becomes the path House;
// with its closing semicolon. An existing path is kept, so changing the title alone does not
// rename the path.
void List::applyDefaultPath()
{
    if (m_path.valueRef().empty())
        m_path.setValue(m_title.valueRef() + ";");
}

void List::setDatabase(const std::weak_ptr<Database>& database)
{
    m_database = database;
    // An expired reference is still stored, but the type and the librarian then stay as they were.
    std::shared_ptr<Database> bound = database.lock();
    if (!bound)
        return;
    m_databaseType = bound->type();
    // A librarian that is still alive is kept, so one set explicitly wins over the database's own.
    if (!m_librarian.lock())
        m_librarian = bound->librarianReference();
}

void List::setLibrarian(const std::weak_ptr<Librarian>& librarian, unsigned databaseType)
{
    m_librarian = librarian;
    m_databaseType = databaseType;
}

// Copies the column values only, the key included, and leaves the database and librarian bindings
// of this object untouched.
void List::copyValues(const List& other)
{
    for (std::size_t i = 0; i < columnCount(); ++i)
        column(i).setFromVariant(other.column(i).toVariant());
}

long long List::universalId() const
{
    std::shared_ptr<Database> database = m_database.lock();
    // Without a living database there is nothing to map the id with, and -1 stands for that.
    if (!database)
        return -1;
    return database->universalListId(m_id.value(), m_type.value());
}

// Sets path and title together: Club and Peak give the path Club;Peak; and the title Peak. The
// components are checked before anything is assigned, so a rejected path leaves the list
// unchanged, and the exception is turned into its code.
int List::setPath(const std::vector<std::string>& components)
{
    std::string path;
    try {
        path = ListPath::join(components);
    } catch (const exception& failure) {
        return failure.code();
    }
    m_path.setValue(path);
    m_title.setValue(components.empty() ? std::string() : components.back());
    return error::Success;
}

// The caller supplies the codes for a missing database and a missing connection. A null return
// always comes with one of them, so callers test the pointer and pass the code on.
std::shared_ptr<UniqueDatabaseConnection> List::threadConnection(int noDatabase, int noConnection,
                                                                 int& result) const
{
    std::shared_ptr<Database> database = m_database.lock();
    std::shared_ptr<UniqueDatabaseConnection> connection = database ? database->connection() : nullptr;
    result = !database ? noDatabase : !connection ? noConnection : static_cast<int>(error::Success);
    return connection;
}

int List::insert(DatabaseConnectionInterface& connection)
{
    applyDefaultPath();
    std::shared_ptr<Database> database = connection.database();
    if (!database)
        return error::NoDatabaseOfType;
    setDatabase(database);
    // Noted before the row is written, because it records whether the caller gave a place. Only a
    // list without one needs the extra read afterwards.
    const bool placedByTrigger = m_ordering.isNull();
    if (const int result = detail::insertRow(connection, *this))
        return result;
    return placedByTrigger ? readOrdering(connection) : int(error::Success);
}

// Looks the new row up by id and type, so both must already be set in the object. A missing row
// gets its own code, since the caller has just inserted it.
int List::readOrdering(DatabaseConnectionInterface& connection)
{
    // The trigger places a list inserted without a place; an update writes every column, so
    // the object must hold that place or the update takes it away again.
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(staticTableName(), 68);
    if (!statement) {
        if (const int result =
                connection.createStatement("SELECT ordering FROM List WHERE id = ? AND type = ?", statement))
            return result;
        connection.cacheStatement(staticTableName(), 68, statement);
    }
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValues({m_id.toVariant(), m_type.toVariant()}))
        return result;
    if (const int result = statement->executeForNextResult())
        return result == error::Done ? int(error::RowNotFoundOnce) : result;
    ValueVariant ordering;
    if (const int result = statement->readColumn(ValueKind::Int, 0, ordering))
        return result;
    m_ordering.setFromVariant(ordering);
    // The value is already in the table and is not a change waiting to be saved.
    m_ordering.clearDirty();
    return error::Success;
}

// For a list already bound to a database; without that binding it answers NoDatabaseOfType and
// writes nothing.
int List::insert()
{
    int missing = error::Success;
    std::shared_ptr<UniqueDatabaseConnection> connection =
        threadConnection(error::NoDatabaseOfType, error::NoMainConnection, missing);
    if (!connection)
        return missing;
    return insert(*connection);
}

int List::update()
{
    applyDefaultPath();
    int missing = error::Success;
    std::shared_ptr<UniqueDatabaseConnection> connection =
        threadConnection(error::NoDatabaseOfType, error::NoMainConnection, missing);
    if (!connection)
        return missing;

    // Both key fields are passed, since the id alone could also hit a list of another type.
    if (const int result = updateRowByKey(*this, *connection, {&m_id, &m_type}))
        return result;
    // Sent after each successful update, whether or not the title changed, and not after a failed
    // one. The pointer it carries is null when no shared pointer owns this list.
    if (std::shared_ptr<Librarian> librarian = m_librarian.lock())
        librarian->notifier()->notify(ListNotification::TitleChanged{weak_from_this().lock()});
    return error::Success;
}

// Deletes the row only: the object keeps its values, and no notification is sent from here.
int List::remove()
{
    int missing = error::Success;
    std::shared_ptr<UniqueDatabaseConnection> connection =
        threadConnection(error::NoDatabaseOfType, error::NoMainConnection, missing);
    if (!connection)
        return missing;
    // Names go into the text, values are bound. The type comes first in both the condition and the
    // value list, and the two orders have to agree.
    const int result =
        connection->executeWithValues("DELETE FROM " + staticTableName() + " WHERE " + m_type.columnName() +
                                          " = ? AND " + m_id.columnName() + " = ?",
                                      {m_type.toVariant(), m_id.toVariant()});
    if (result == error::Success)
        connection->markModified();
    return result;
}

namespace ListPath {

namespace {
[[noreturn]] void invalid()
{
    throw exception(error::InvalidListPath, "List path is invalid");
}
} // namespace

// Turns Club;Peak; into Club and Peak, and an empty path into no components. A text without the
// closing semicolon, such as Club, is rejected with an exception.
std::vector<std::string> split(const std::string& path)
{
    std::vector<std::string> components;
    if (path.empty())
        return components;
    if (path.back() != ';')
        invalid();
    std::size_t start = 0;
    while (start < path.size()) {
        // Always finds a separator, because the last character was checked to be one. For
        // Club;Peak; the ends are 4 and 9, and the start then reaches the size, 10, which stops
        // the loop.
        const std::size_t end = path.find(';', start);
        components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// The reverse of splitting. Empty names and names holding a semicolon are refused because they
// could not be told apart from the separators; no components give an empty path.
std::string join(const std::vector<std::string>& components)
{
    std::string path;
    // The set of forbidden characters is built with its length, 2; without it the literal would
    // end at its NUL and only the semicolon would be searched for.
    for (const std::string& component : components) {
        // A NUL has no meaning in a list's name.
        if (component.empty() || component.find_first_of(std::string(";\0", 2)) != std::string::npos)
            invalid();
        path += component + ";";
    }
    return path;
}

} // namespace ListPath

} // namespace librarian

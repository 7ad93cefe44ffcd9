/*
 * Maps one row of "List", keyed by id and type, and carries out work on its entries by lending the
 * row's values to a temporary current List. The row holds its database weakly, so insert or
 * setDatabase has to bind it before save, update or an entry call can get anywhere; those methods
 * lock it for the length of the call. Adding tracks outside the crate route runs in a transaction
 * or savepoint opened here, while the other entry calls pass straight to the temporary List.
 */
#include "Librarian/tables/frozen/List_1_9_1.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/RowStatements.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/Track.h"

namespace librarian {

const std::string& List_1_9_1::staticTableName()
{
    // Built on the first call, so the constructor's registration lambdas can use it whatever the
    // order of static initialisation.
    static const std::string name = "List";
    return name;
}

List_1_9_1::List_1_9_1()
    : m_id(true,
           [] {
               SchemaData::registerPrimaryKey(List_1_9_1_id, staticTableName(), "id", true, true, {},
                                              "PRIMARY KEY");
           }),
      m_type(true,
             [] {
                 // The type is registered as a key column like the id, because an id alone does
                 // not name a row; update() matches on the same pair.
                 SchemaData::registerPrimaryKey(List_1_9_1_type, staticTableName(), "type", true, true, {},
                                                "PRIMARY KEY");
             }),
      m_isFolder([] {
          SchemaData::registerColumnWithDefault(List_1_9_1_isFolder, staticTableName(), "isFolder",
                                                ValueVariant(false), false, {}, false);
      }),
      m_title([] { SchemaData::registerColumn(List_1_9_1_title, staticTableName(), "title"); }),
      m_path([] { SchemaData::registerIndexedColumn(List_1_9_1_path, staticTableName(), "path", true); })
{
}

// The copy shares the database binding but not the ownership: enable_shared_from_this starts
// afresh, so the copy needs a shared_ptr of its own before shared_from_this() works on it.
List_1_9_1::List_1_9_1(const List_1_9_1& other)
    : MappingClass<List_1_9_1>(other), std::enable_shared_from_this<List_1_9_1>(), m_id(other.m_id),
      m_type(other.m_type), m_isFolder(other.m_isFolder), m_title(other.m_title), m_path(other.m_path),
      m_database(other.m_database)
{
}

// Unlike assign(), this also takes over the other row's database binding.
List_1_9_1& List_1_9_1::operator=(const List_1_9_1& other) = default;
List_1_9_1::~List_1_9_1() = default;

const List_1_9_1::ColumnList& List_1_9_1::columnList()
{
    using R = List_1_9_1;
    // This order, with isFolder last, differs from the order of the members; code that goes by
    // column index must follow this list.
    static const ColumnList columns = {&memberValue<R, &R::m_id>, &memberValue<R, &R::m_type>,
                                       &memberValue<R, &R::m_title>, &memberValue<R, &R::m_path>,
                                       &memberValue<R, &R::m_isFolder>};
    return columns;
}

void List_1_9_1::defaultPath()
{
    // An empty path with the title "House" becomes "House;". A path that is already set stays,
    // even if it no longer matches the title.
    if (m_path.valueRef().empty())
        m_path.setValue(m_title.valueRef() + ";");
}

int List_1_9_1::insert(DatabaseConnectionInterface& connection)
{
    // Runs before the database check, so the path stays filled in even when the insert is refused.
    defaultPath();
    std::shared_ptr<Database> owner = connection.database();
    if (!owner)
        return error::NoDatabaseOfType;
    // Bound before the statement runs, so the row keeps this database even if the insert fails.
    m_database = owner;
    return detail::insertRow(connection, *this);
}

int List_1_9_1::save()
{
    std::shared_ptr<Database> owner = m_database.lock();
    if (!owner)
        return error::NoDatabaseOfType;
    std::shared_ptr<UniqueDatabaseConnection> connection = owner->connection();
    if (!connection)
        return error::NoMainConnection;
    // This is an insert even for a row that is stored already; update() is the call for changing
    // one. It also binds the row again, to the database the connection reports.
    return insert(*connection);
}

void List_1_9_1::setDatabase(const std::shared_ptr<Database>& database)
{
    // Kept as a weak reference: the row does not keep the database alive, so the caller must hold
    // it for as long as the row is used.
    m_database = database;
}

void List_1_9_1::assign(const List_1_9_1& other)
{
    // Both rows share one column list, so index i means the same column on either side. The values
    // travel as variants, which spares this loop from knowing their types.
    for (std::size_t i = 0; i < columnCount(); ++i)
        column(i).setFromVariant(other.column(i).toVariant());
}

// Builds a new List on each call, so it sees the row's present values, saved or not. Changes the
// List makes to its own fields do not come back to this row. Callers pass a database they have
// locked and checked.
std::shared_ptr<List> List_1_9_1::currentList(const std::shared_ptr<Database>& database) const
{
    auto list = std::make_shared<List>();
    list->m_id.setValue(m_id.value());
    list->m_type.setValue(m_type.value());
    list->m_title.setValue(m_title.valueRef());
    list->m_path.setValue(m_path.valueRef());
    list->m_isFolder.setValue(m_isFolder.value());
    list->setDatabase(database);
    return list;
}

long long List_1_9_1::trackCount()
{
    std::shared_ptr<Database> database = m_database.lock();
    // The result 0 stands for an empty list as well as for a missing database or librarian.
    if (!database || !database->librarian())
        return 0;
    return currentList(database)->countTracks();
}

int List_1_9_1::highestTrackNumber()
{
    std::shared_ptr<Database> database = m_database.lock();
    return database ? currentList(database)->highestTrackNumber() : 0;
}

int List_1_9_1::addTrack(const std::shared_ptr<Track>& track, int position, bool viaCratePath,
                         bool shiftExisting)
{
    return addTracks({track}, position, viaCratePath, shiftExisting);
}

int List_1_9_1::addTracks(const std::vector<std::shared_ptr<Track>>& tracks, int position, bool viaCratePath,
                          bool shiftExisting)
{
    // The local shared_ptr keeps the database alive until the call returns, including the work
    // done by the temporary List.
    std::shared_ptr<Database> database = m_database.lock();
    if (!database)
        return error::NoDatabaseOfType;
    // Both conditions must hold: a list of another type goes on to the numbered route below even
    // with viaCratePath set. On the crate route position is handed on as it came, -1 included, and
    // shiftExisting is not consulted.
    if (viaCratePath && m_type.value() == EListType::Crate) {
        if (!database->librarian())
            return error::NoDatabaseOfType;
        // The callee works on a copy, so the caller's vector stays as it was.
        std::vector<std::shared_ptr<Track>> copy = tracks;
        return currentList(database)->addTracks(copy, position, true, false);
    }
    // Settles the number of the first new entry once, for the shift and the insert alike. With 4
    // entries, position -1 gives 5; position 2 gives 3, and position 0 gives 1.
    const int first = position == -1 ? static_cast<int>(trackCount()) + 1 : position + 1;
    std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
    if (!connection)
        return error::NoDatabaseOfType;
    // Comes after the connection check, so an empty request still reports a missing connection,
    // but it opens no transaction.
    if (tracks.empty())
        return error::Success;

    // Its own savepoint: a failure here must not end the transaction of the step that
    // called it, whose later statements would then run unguarded. Without one it is a
    // transaction of its own, begun as the connection's, so that the writes below join it.
    const bool own = !connection->isInTransaction();
    // If this fails nothing has been opened, so there is nothing to undo.
    if (const int result =
            own ? connection->beginTransaction() : connection->executeWithValues("SAVEPOINT addTracks", {}))
        return result;
    int result = error::Success;
    // The shift comes before the insert, so that it cannot move the new entries. Its width is the
    // full size of tracks: {A, null, B} shifts by 3 although two entries are written.
    if (shiftExisting)
        result = ListTrackList::increaseTrackNumberByWhereTrackNumberLargerThan(
            *connection, static_cast<int>(tracks.size()), m_id.value(), m_type.value(), first);
    std::vector<std::shared_ptr<Track>> present;
    for (const std::shared_ptr<Track>& track : tracks) {
        if (track)
            present.push_back(track);
    }
    // Skipped when the shift failed or no real track is left. Taking 1 off turns the entry number
    // back into a position: first 5 goes out as 4.
    if (result == error::Success && !present.empty())
        result = currentList(database)->addTracks(present, first - 1, false, false);
    if (result != error::Success) {
        if (own) {
            connection->rollbackTransaction();
        } else {
            // Rolling back to a savepoint undoes the writes but leaves the savepoint open, so it
            // must be released as well or it would stay nested in the caller's transaction.
            connection->executeWithValues("ROLLBACK TO SAVEPOINT addTracks", {});
            connection->executeWithValues("RELEASE SAVEPOINT addTracks", {});
        }
        return result;
    }
    if (own) {
        if (const int ended = connection->endTransaction()) {
            // A failed commit can leave the transaction open; rolling back frees the connection
            // for later work. The commit's error is the one returned.
            connection->rollbackTransaction();
            return ended;
        }
        return error::Success;
    }
    // Releasing merges the writes into the caller's transaction, so they last only if that one
    // commits.
    return connection->executeWithValues("RELEASE SAVEPOINT addTracks", {});
}

int List_1_9_1::addTracksById(const std::vector<long long>& trackIds, int position)
{
    std::shared_ptr<Database> database = m_database.lock();
    if (!database)
        return error::NoDatabaseOfType;
    std::shared_ptr<Librarian> librarian = database->librarian();
    if (!librarian)
        return error::NoLibrarianOfDatabase;
    std::vector<std::shared_ptr<Track>> tracks;
    for (long long id : trackIds) {
        // Ids the librarian cannot resolve are dropped here, before addTracks counts the tracks,
        // so they do not widen the shift.
        if (std::shared_ptr<Track> track = librarian->track(id))
            tracks.push_back(std::move(track));
    }
    return addTracks(tracks, position, true, true);
}

int List_1_9_1::writeTracksById(const std::vector<long long>& trackIds)
{
    std::shared_ptr<Database> database = m_database.lock();
    // Without a database this reports success, where the remove methods report NoDatabaseOfType.
    return database ? currentList(database)->writeTracksByUniversalIds(trackIds) : error::Success;
}

int List_1_9_1::removeTracks(const std::vector<long long>& trackIds)
{
    // Checked before the database, so removing nothing succeeds even on an unbound row.
    if (trackIds.empty())
        return error::Success;
    std::shared_ptr<Database> database = m_database.lock();
    return database ? currentList(database)->removeTracksByUniversalIds(trackIds) : error::NoDatabaseOfType;
}

int List_1_9_1::removeTracksAtPositions(const std::vector<int>& trackNumbers)
{
    if (trackNumbers.empty())
        return error::Success;
    std::shared_ptr<Database> database = m_database.lock();
    return database ? currentList(database)->removeTracksByTrackNumbers(trackNumbers)
                    : error::NoDatabaseOfType;
}

int List_1_9_1::removeAllTracks()
{
    std::shared_ptr<Database> database = m_database.lock();
    return database ? currentList(database)->removeAllTracks() : error::NoDatabaseOfType;
}

long long List_1_9_1::librarianId() const
{
    std::shared_ptr<Database> database = m_database.lock();
    return database ? database->universalListId(m_id.value(), m_type.value()) : -1;
}

int List_1_9_1::remove()
{
    std::shared_ptr<Database> database = m_database.lock();
    // The temporary List does the removal; this object keeps its values and its binding.
    return database ? currentList(database)->remove() : error::NoDatabaseOfType;
}

int List_1_9_1::update()
{
    defaultPath();
    std::shared_ptr<Database> database = m_database.lock();
    if (!database)
        return error::NoDatabaseOfType;
    std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
    if (!connection)
        return error::NoMainConnection;
    // The key values are read from the row as it is now, so changing id or type beforehand would
    // aim the update at a different row.
    return updateRowByKey(*this, *connection, {&m_id, &m_type});
}

int List_1_9_1::setTitle(const std::string& title)
{
    try {
        std::vector<std::string> components = ListPath::split(m_path.valueRef());
        // The guard is needed because back() on an empty vector is undefined. Components House and
        // Deep with the title Dub become House and Dub.
        if (!components.empty())
            components.back() = title;
        const std::string path = ListPath::join(components);
        // Path and title are set only after split and join have succeeded, so an exception leaves
        // them in step. The change is in memory until update() or an insert writes it.
        m_path.setValue(path);
        m_title.setValue(title);
        return error::Success;
    } catch (const exception& e) {
        return e.code();
    }
}

} // namespace librarian

// Writing and reading track rows: album art, stores and saves, paths and external tracks.
#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseFiles.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/query/TrackListQuery.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/AlbumArt.h"
#include "Librarian/tables/Pack.h"
#include "Librarian/tables/Track.h"

#include <boost/filesystem/path.hpp>
#include <boost/uuid/detail/sha1.hpp>

#include <cstdio>
#include <iostream>

namespace librarian {

namespace {

// External references are followed this many times at most: references in a damaged or
// foreign database may form a cycle.
constexpr int kMaxExternalHops = 4;

// "net://" and the first 35 characters of the peer's uuid stay as they are.
constexpr std::size_t kNetworkPrefixLength = 41;

// Database types whose track paths are kept as given.
constexpr unsigned kPathsKeptTypes = 0x76;

// The path is cleaned up as text only, so the file need not exist: "/a/./b/../c.mp3" becomes
// "/a/c.mp3". Symbolic links are not followed.
std::string normalised(const std::string& text)
{
    if (text.empty())
        return text;
    return boost::filesystem::path(text).lexically_normal().string();
}

// An empty side gives the other one back unchanged. A slash is added only when neither side brings
// one: "/music" and "a/b.mp3" give "/music/a/b.mp3". When both bring one, the doubled slash stays
// in the result, and absolutePathInDatabase removes it by normalising afterwards.
std::string joinedPath(const std::string& root, const std::string& path)
{
    if (path.empty())
        return root;
    if (root.empty())
        return path;
    if (root.back() == '/' || path.front() == '/')
        return root + path;
    return root + "/" + path;
}

} // namespace

std::string sha1Hex(const unsigned char* data, int length)
{
    if (length <= 0 || !data)
        return std::string();
    boost::uuids::detail::sha1 hash;
    hash.process_bytes(data, static_cast<std::size_t>(length));
    boost::uuids::detail::sha1::digest_type digest;
    hash.get_digest(digest);
    std::string text;
    // Room for the longest text, five words of eight digits each.
    text.reserve(40);
    char word[16];
    for (unsigned part : digest) {
        // The padding stops at two digits, so a word of 0x0000abcd adds just "abcd" and the text
        // can be shorter than 40 characters. Pictures are looked up by this exact text; with
        // another padding a picture would no longer match the row already stored for it.
        std::snprintf(word, sizeof(word), "%02x", part);
        text += word;
    }
    return text;
}

// The hash alone identifies a picture, so tracks that carry the same picture share one AlbumArt
// row. The bytes are used only when a new row has to be written; for a known hash they are not
// compared.
int findOrInsertAlbumArt(DatabaseConnectionInterface& connection, const std::string& hash, const Blob& data,
                         long long& id)
{
    // The id is set again only after a successful lookup or insert, so each failing return leaves
    // -1 with the caller.
    id = -1;
    long long found = -1;
    const int lookup = AlbumArt::findIdByHash(connection, hash, found);
    if (lookup == error::Success) {
        id = found;
        return error::Success;
    }
    // Done means that the lookup ran and found no row, the one case that may go on to insert.
    // Another code is a failed lookup; inserting after it could give the same hash a second row.
    if (lookup != error::Done)
        return lookup;
    AlbumArt row;
    row.m_hash.setValue(hash);
    row.m_albumArt.setValue(data);
    // A picture that cannot be written is a failure: the track would point at no row.
    if (const int inserted = row.insert(connection))
        return inserted;
    id = row.m_id.value();
    return error::Success;
}

int storeCategoryValues(DatabaseConnectionInterface& connection,
                        std::vector<ValueBase*>::const_iterator first,
                        std::vector<ValueBase*>::const_iterator last)
{
    // Only the first value decides whether there is something to write, so a range must hold
    // category values throughout: one that is empty or begins with a plain column returns Success
    // without opening a transaction.
    if (first == last || !(*first)->isReference())
        return error::Success;
    const auto storeAll = [&connection, first, last] {
        for (auto it = first; it != last; ++it) {
            if (const int result = (*it)->saveReference(connection))
                return result;
        }
        // The cast gives both returns of the lambda the type int, which the deduction of its
        // return type needs.
        return static_cast<int>(error::Success);
    };
    return detail::inTransaction(connection, storeAll);
}

// Takes no lock itself; its callers in this class hold the track's lock. The picture id changes
// only once the row is known to exist, so after a failure the track still points at its former
// picture.
int Track::setAlbumArtFrom(DatabaseConnectionInterface& connection, const std::string& hash, const Blob& data)
{
    long long found = -1;
    if (const int result = findOrInsertAlbumArt(connection, hash, data, found))
        return result;
    m_idAlbumArt.setValue(found);
    return error::Success;
}

// Writes only the AlbumArt row and notes its id in this object. The Track row keeps its stored
// picture id until the track is saved.
int Track::storeAlbumArt()
{
    const std::shared_ptr<Database> owner = database();
    if (!owner)
        return error::NoDatabaseForObject;
    const std::shared_ptr<UniqueDatabaseConnection> connection = owner->connection();
    if (!connection)
        return error::NoMainConnection;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return setAlbumArtFrom(*connection, m_albumArtHash, m_albumArtData);
}

void Track::updateFrom(const Track& other)
{
    // Equal row ids mean that both objects stand for the same row, so there is nothing to take
    // over. Two tracks that both still have the initial row id -1 stop here as well.
    if (&other == this || rowId() == other.rowId())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Keys, paths, the external reference, the picture id and the flags the player keeps
    // per database stay this track's own.
    const ValueBase* const excluded[] = {&m_id,
                                         &m_path,
                                         &m_isExternalTrack,
                                         &m_uuidOfExternalDatabase,
                                         &m_idTrackInExternalDatabase,
                                         &m_idAlbumArt,
                                         &m_metaDataText13,
                                         &m_metaDataFlag15,
                                         &m_metaDataIntegerFlag6,
                                         &m_metaDataIntegerFlag8};
    // Both tracks share one column list, so position i names the same field in each. The excluded
    // fields are recognised by address, which is why the array points at this track's own members.
    for (std::size_t i = 0; i < columnCount(); ++i) {
        ValueBase& to = column(i);
        if (std::find(std::begin(excluded), std::end(excluded), &to) != std::end(excluded))
            continue;
        const ValueVariant from = other.column(i).toVariant();
        // Equal values are passed over so that they do not count as edits: updateRows, and
        // saveChangedValues with ownEditsOnly, write only the category values that are marked as
        // changed.
        if (to.toVariant() == from)
            continue;
        to.setFromVariant(from);
        to.setDirty(true);
    }
    const std::string otherHash = other.albumArtHash();
    // The hash stands for the picture, so with equal hashes neither the bytes nor the database are
    // touched.
    if (m_albumArtHash == otherHash)
        return;
    const std::shared_ptr<Database> owner = database();
    const std::shared_ptr<UniqueDatabaseConnection> connection = owner ? owner->connection() : nullptr;
    if (!connection)
        return;
    // A failure is only logged: the values taken over above stay, and the picture id still names
    // the former row.
    if (const int result = setAlbumArtFrom(*connection, otherHash, other.albumArtData()))
        std::cerr << "Failed to update album art. EErrorCode: " << result << std::endl;
}

// The path comes first because the folder text is derived from it. For an external track the
// folder is that of the file it refers to, so this step may read a row from another database.
void Track::applyDatabaseLocation(const Database& database)
{
    m_path.setValue(database.storedTrackPath(m_path.value()));
    m_metaDataText14.setValue(folderInDatabase(*this, database));
}

int Track::insertRow(DatabaseConnectionInterface& connection)
{
    return detail::insertRow(connection, *this);
}

int Track::store(bool notify, DatabaseConnectionInterface& connection, bool refreshReferences)
{
    std::shared_ptr<Database> owner;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!boundFlag())
            return error::TrackNotFound;
        // The picture row must exist before the track row. The lookup statement joins AlbumArt
        // with an inner join, so a track whose picture id names no row would be stored but never
        // found again.
        if (const int result = setAlbumArtFrom(connection, m_albumArtHash, m_albumArtData))
            return result;
        owner = connection.database();
        if (!owner)
            return error::NoDatabase;
        m_database = owner;
        applyDatabaseLocation(*owner);
        setDerivedLength(m_length.value());
        // A self-reference is judged against the track's own database, so m_database is set before
        // this check. The reference is ended before the insert so that it does not reach the new
        // row.
        if (isSelfReference())
            clearSelfReference();
        if (const int result = insertRow(connection))
            return result;
        // The row's key is known only after the insert. The map turns this key, which counts
        // within one database, into the library-wide id that rowId() and id() deal in.
        setRowId(owner->addTrackIdMapping(m_id.value()));
    }
    // Observers merge this track into their copies on this thread: no lock of this track
    // is held while they run.
    if (notify) {
        if (const std::shared_ptr<Database> current = connection.database()) {
            setRowId(current->addTrackIdMapping(m_id.value()));
            setDatabase(current);
            if (const std::shared_ptr<Librarian> librarian = current->librarian())
                librarian->postTrackChanged(*this);
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        clearModifiedFlags();
    }
    if (!refreshReferences)
        return error::Success;
    if (const std::shared_ptr<Database> held = database())
        updateExternalReferences(held);
    return error::Success;
}

int Track::save(bool notify)
{
    // An unbound track is refused here even when it has no edits, while saveChangedValues looks
    // for edits first and would answer Success. The flag is tested again there under the track's
    // lock, because it may change in between.
    if (!boundFlag())
        return error::TrackNotFound;
    const std::shared_ptr<Database> owner = database();
    if (!owner)
        return error::NoDatabaseForObject;
    const std::shared_ptr<UniqueDatabaseConnection> connection = owner->connection();
    if (!connection)
        return error::NoMainConnection;
    return saveChangedValues(notify, *connection);
}

int Track::saveChangedValues(bool notify, DatabaseConnectionInterface& connection, bool ownEditsOnly)
{
    std::shared_ptr<Database> owner;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // An unchanged track returns before anything else happens: no statement runs, no
        // notification is posted and no references are refreshed.
        if (!hasModifiedValue())
            return error::Success;
        if (!boundFlag())
            return error::TrackNotFound;
        if (isSelfReference())
            clearSelfReference();
        owner = connection.database();
        if (!owner)
            return error::NoDatabaseForObject;
        applyDatabaseLocation(*owner);
        // A holder of the stored track whose edits are all category values (the availability
        // check's thousands of saves) leaves the row as it is: rewriting every column updates
        // every index of the table. The change log still gets the entry that the row's update
        // trigger would have written.
        bool columnEdited = !ownEditsOnly;
        // Without ownEditsOnly the flag starts as true and the loop ends at once. With it, one
        // edited plain column is enough to have the whole row written, because the update
        // statement sets all plain columns together.
        for (const ValueBase& value : valueIterator()) {
            if (columnEdited)
                break;
            columnEdited = !value.isReference() && value.isDirty();
        }
        if (columnEdited) {
            const std::vector<const ValueBase*> keys{&m_id};
            std::shared_ptr<StatementInterface> statement;
            if (const int result = buildUpdateStatement(connection, keys, statement))
                return result;
            // The order must match the statement's question marks: with n plain columns,
            // parameters 1 to n are the new values and parameter n+1 is the id in the WHERE
            // clause.
            const std::vector<ValueVariant> values = collectColumnValues(keys);
            // The statement is cached with the connection and may be handed out again, so it stays
            // locked while its values are bound and it runs.
            std::lock_guard<StatementInterface> statementLock(*statement);
            if (const int result = statement->executeWithValues(values))
                return result;
        } else if (const int result = ChangeLog::logRowChange(connection, tableName(), m_id.value())) {
            return result;
        }
        // The flags go only once the category rows are written too: a failure here must
        // leave the edit for the next save.
        for (ValueBase& value : valueIterator()) {
            // Plain values have already gone out with the row. Without ownEditsOnly the category
            // values are written whether edited or not, so rows missing from the side tables are
            // filled in too.
            if (!value.isReference() || (ownEditsOnly && !value.isDirty()))
                continue;
            if (const int result = value.saveReference(connection))
                return result;
        }
        clearListedModifiedFlags();
        const std::shared_ptr<Database> held = m_database.lock();
        // A track that no shared pointer owns, such as a local object, gives no self here and
        // stays out of the cache, which could not keep it alive.
        const std::shared_ptr<Track> self = weak_from_this().lock();
        if (held && self)
            held->trackCache().insert(id(), self);
    }
    // Posted outside the locked block, as in store, because the observers run on this thread and
    // read this track.
    if (notify) {
        if (const std::shared_ptr<Librarian> librarian = owner->librarian())
            librarian->postTrackChanged(*this);
    }
    if (!ownEditsOnly)
        updateExternalReferences(owner);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    clearModifiedFlags();
    return error::Success;
}

void Track::updateExternalReferences(const std::shared_ptr<Database>& database)
{
    // A reference is refreshed from the track it names, never from another reference.
    if (!database || m_isExternalTrack.value())
        return;
    const std::shared_ptr<Librarian> librarian = database->librarian();
    if (!librarian)
        return;
    std::vector<long long> references;
    // A failed lookup is not reported: the track itself is already stored, and the other databases
    // keep the reference as it was.
    if (librarian->findExternalReferences(*this, references) != error::Success)
        return;
    for (const long long reference : references) {
        // A reference whose database the Librarian does not find is passed over, and the others
        // are still refreshed. The id that comes back is not needed.
        if (const std::shared_ptr<Database> holder = librarian->databaseOfTrack(reference)) {
            long long id = -1;
            librarian->createTrackReference(holder, *this, id);
        }
    }
}

int Track::insertRows(DatabaseConnectionInterface& connection, TrackRange first, TrackRange last,
                      bool replace)
{
    // Plain pointers are enough because the range's shared pointers own the tracks for the whole
    // call. Null entries are left out, and a range with nothing else succeeds without running a
    // statement.
    std::vector<MappingClassBase*> rows;
    rows.reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (auto it = first; it != last; ++it) {
        if (*it)
            rows.push_back(it->get());
    }
    if (rows.empty())
        return error::Success;
    // In SQL a plain REPLACE deletes the old row before it inserts the new one, and the category
    // rows would go with it through their cascading keys. The last argument is therefore set for
    // replacements, which have to keep the row in place.
    return detail::insertOrReplaceRows(connection, rows, replace, replace && kReferencedByOtherTables);
}

int Track::buildUpdateStatement(DatabaseConnectionInterface& connection,
                                const std::vector<const ValueBase*>& keys,
                                std::shared_ptr<StatementInterface>& out) const
{
    // The cache key is built from the key columns and not from their values, so one prepared
    // statement serves all tracks. With m_id as the only key it is "TrackTrackid".
    std::string key = tableName();
    for (const ValueBase* value : keys)
        key += value->tableName() + value->columnName();
    if (std::shared_ptr<StatementInterface> cached = connection.cachedStatement(key, 10)) {
        out = std::move(cached);
        return error::Success;
    }
    std::string text = "UPDATE " + tableName() + " SET ";
    bool first = true;
    for (const ValueBase& value : valueIterator()) {
        // Category values live in side tables and have no column to set here; saveReference writes
        // them. Adding a plain column to the list changes this text and the values from
        // collectColumnValues together.
        if (value.isReference())
            continue;
        text += (first ? "" : ", ") + value.columnName() + " = ? ";
        first = false;
    }
    // Several keys must all match, unlike in the lookup statement, where one is enough. For m_id
    // alone the text ends in " WHERE id = ?".
    for (std::size_t i = 0; i < keys.size(); ++i)
        text += (i == 0 ? " WHERE " : " AND ") + keys[i]->columnName() + " = ?";
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(text, statement))
        return result;
    connection.storeCachedStatement(key, 10, statement);
    out = std::move(statement);
    return error::Success;
}

int Track::prepareRowsForStore(DatabaseConnectionInterface& connection, TrackRange first, TrackRange last)
{
    const std::shared_ptr<Database> owner = connection.database();
    if (!owner)
        return error::NoDatabaseForObject;
    // The range must not hold null entries, which insertRows would skip. Each track is locked only
    // for its own turn, and a failure leaves the earlier ones with their new path and picture id.
    for (auto it = first; it != last; ++it) {
        Track& track = **it;
        std::lock_guard<std::recursive_mutex> lock(track.m_mutex);
        track.applyDatabaseLocation(*owner);
        if (const int result = track.setAlbumArtFrom(connection, track.m_albumArtHash, track.m_albumArtData))
            return result;
    }
    return error::Success;
}

int Track::updateRows(DatabaseConnectionInterface& connection,
                      const std::vector<std::shared_ptr<Track>>& tracks)
{
    if (tracks.empty())
        return error::Success;
    if (const int result = prepareRowsForStore(connection, tracks.begin(), tracks.end()))
        return result;
    for (const auto& track : tracks) {
        if (track->isSelfReference())
            track->clearSelfReference();
    }
    // The first track's id serves only to name the column of the WHERE clause. The id that is
    // bound comes from each track in turn, through collectColumnValues.
    const std::vector<const ValueBase*> keys{&tracks.front()->m_id};
    if (const int result = connection.beginTransaction())
        return result;
    // Undoes the transaction and passes on the code that led here, so the result of the rollback
    // cannot hide the first failure.
    const auto fail = [&connection](int code) {
        connection.rollbackTransaction();
        return code;
    };
    std::shared_ptr<StatementInterface> statement;
    if (const int result = tracks.front()->buildUpdateStatement(connection, keys, statement))
        return fail(result);
    {
        std::lock_guard<StatementInterface> statementLock(*statement);
        for (const auto& track : tracks) {
            if (const int result = statement->executeWithValues(track->collectColumnValues(keys)))
                return fail(result);
        }
    }
    for (const auto& track : tracks) {
        for (ValueBase& value : track->valueIterator()) {
            if (!value.isReference() || !value.isDirty())
                continue;
            if (const int result = value.saveReference(connection))
                return fail(result);
        }
    }
    if (const int result = connection.endTransaction())
        return fail(result);
    // The flags go only after the commit. After a rollback the edits are still marked, and a later
    // save writes them.
    for (const auto& track : tracks)
        track->clearListedModifiedFlags();
    return error::Success;
}

std::string Track::absolutePath() const
{
    bool cycle = false;
    return absolutePath(0, cycle);
}

std::string Track::absolutePath(int hops, bool& cycle) const
{
    const std::string& path = m_path.valueRef();
    const std::shared_ptr<Database> owner = database();
    // A path that starts at the root is answered as it stands, even for an external track, so no
    // other database is read for it. An unbound track has no folder to complete a relative path
    // with and answers that path too.
    if (!owner || (!path.empty() && path.front() == '/'))
        return path;
    return absolutePathInDatabase(*this, *owner, hops, cycle);
}

std::string Track::absolutePathInDatabase(const Track& track, const Database& database)
{
    bool cycle = false;
    return absolutePathInDatabase(track, database, 0, cycle);
}

std::string Track::absolutePathInDatabase(const Track& track, const Database& database, int hops, bool& cycle)
{
    if (track.m_isExternalTrack.value()) {
        // Too many hops: the references go round. Every track of the chain gives up, and
        // the first one answers its own path.
        if (hops >= kMaxExternalHops) {
            cycle = true;
            return std::string();
        }
        if (const std::shared_ptr<Librarian> librarian = database.librarian()) {
            if (const std::shared_ptr<Track> resolved = resolveExternalTrack(track, *librarian)) {
                // Suppose A refers to B and B back to A, both with relative paths. A starts at hop
                // 0, then come B at 1, A at 2, B at 3 and A at 4, which sets the flag. Hops 3, 2
                // and 1 hand back empty texts, and hop 0 goes on to A's own path.
                std::string path = resolved->absolutePath(hops + 1, cycle);
                if (!cycle)
                    return path;
                if (hops > 0)
                    return std::string();
            }
        }
    }
    // An external track also arrives here when its target cannot be read, for example because its
    // database is not found. Its own stored path is then the best answer left.
    const std::string& path = track.m_path.valueRef();
    const std::string text = database.pathsAsGiven() || (database.type() & kPathsKeptTypes)
                                 ? path
                                 : joinedPath(database.libraryFolder(), path);
    // A network root keeps its peer's uuid as it is; a text too short to hold one is
    // normalised whole.
    if (isNetworkPath(text) && text.size() > kNetworkPrefixLength)
        return text.substr(0, kNetworkPrefixLength) + normalised(text.substr(kNetworkPrefixLength));
    // With the library folder "/music" and the path "x/../a.mp3", the joined text
    // "/music/x/../a.mp3" becomes "/music/a.mp3".
    return normalised(text);
}

// Cuts at the last slash: "/music/a/b.mp3" gives "/music/a", and "/b.mp3" gives an empty text. A
// path without a slash comes back whole.
std::string Track::folderInDatabase(const Track& track, const Database& database)
{
    const std::string path = absolutePathInDatabase(track, database);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// Each call reads the row anew into a fresh object, so following a chain of references costs one
// row read per hop. The result is bound to the database it was read from, which lets its own
// relative path be completed there.
std::shared_ptr<Track> Track::resolveExternalTrack(const Track& track, Librarian& librarian)
{
    if (!track.m_isExternalTrack.value())
        return nullptr;
    const std::shared_ptr<Database> owner = librarian.databaseByUuid(track.m_uuidOfExternalDatabase.value());
    if (!owner)
        return nullptr;
    auto resolved = std::make_shared<Track>();
    const std::shared_ptr<UniqueDatabaseConnection> connection = owner->connection();
    if (!connection)
        return nullptr;
    if (loadById(track.m_idTrackInExternalDatabase.value(), *connection, *resolved))
        return nullptr;
    resolved->setRowId(owner->addTrackIdMapping(resolved->m_id.value()));
    if (resolved->isSelfReference())
        resolved->clearSelfReference();
    return resolved;
}

int Track::buildLookupStatement(const std::vector<const ValueBase*>& keys, int exact,
                                DatabaseConnectionInterface& connection,
                                std::shared_ptr<StatementInterface>& out)
{
    std::string cacheKey = staticTableName();
    for (const ValueBase* key : keys)
        cacheKey += key->tableName() + key->columnName();
    // Each key adds its column to the cache key, so the number of keys counts too: a lookup of
    // four ids and one of eight are cached apart. The last digit separates exact from case-blind
    // text comparison.
    cacheKey += exact ? "1" : "0";
    if (std::shared_ptr<StatementInterface> cached = connection.cachedStatement(cacheKey, 24)) {
        out = std::move(cached);
        return error::Success;
    }

    const Track prototype;
    std::string select = "SELECT ";
    std::string joins;
    int joined = 0;
    bool first = true;
    for (const ValueBase& value : prototype.valueIterator()) {
        select += first ? "" : ", ";
        first = false;
        if (!value.isReference()) {
            select += "t." + value.columnName();
            continue;
        }
        const std::string alias = "r" + std::to_string(joined);
        const std::string column = alias + "." + value.referenceValueColumn();
        select += column;
        // A date or time takes two columns, the value and its text right after it. lookupPlan
        // counts the same way, so a change here needs the same change there, or the later fields
        // would be read from the wrong columns.
        if (value.isDate())
            select += ", " + connection.dateExpression(column);
        else if (value.isTime())
            select += ", " + connection.timeExpression(column);
        const ValueVariant category = value.referenceCategory();
        std::string number;
        if (category.index() == variant_index::Int)
            number = std::to_string(std::get<int>(category));
        else if (category.index() == variant_index::LongLong)
            number = std::to_string(std::get<long long>(category));
        else {
            // Without its category number the join would match the side table's rows of other
            // categories and return the track several times, so no statement is made.
            std::cerr << "Failed to retrieve category of reference of: " << value.referenceTable() << "."
                      << value.referenceKeyColumn() << std::endl;
            return error::WrongValueKind;
        }
        // A left join keeps a track that has no row for a category; the value is then NULL. The
        // number is written into the text because the parameters, counted from 1, belong to the
        // keys alone.
        joins += " LEFT JOIN " + value.referenceTable() + " AS " + alias + " ON t." + value.columnName() +
                 " = " + alias + "." + value.referenceKeyColumn() + " AND " + alias + "." +
                 value.referenceCategoryColumn() + " = " + number;
        ++joined;
    }
    // readTrackRow reads these columns by position after the listed values, then the device path
    // added below. The order must be the same in both places.
    select += ", aa.hash, aa.albumArt, (ct.trackId IS NOT NULL) AS isPacked";

    const std::shared_ptr<Database> owner = connection.database();
    if (!owner) {
        std::cerr << "Failed to retrieve database of database connection" << std::endl;
        return error::NoDatabase;
    }
    const std::shared_ptr<Librarian> librarian = owner->librarian();
    if (!librarian) {
        std::cerr << "Failed to retrieve Librarian of database" << std::endl;
        return error::NoLibrarianOfDatabase;
    }
    const std::shared_ptr<Device> device = librarian->deviceOfDatabase(*owner);
    if (!device) {
        std::cerr << "Unable to find device of database " << owner->path() << std::endl;
        return error::NoMatchingDatabase;
    }
    select += ", " + quotedText(device->path(), connection.identifierQuote());
    select +=
        " FROM Track AS t INNER JOIN AlbumArt AS aa ON aa.id = t.idAlbumArt LEFT JOIN CopiedTrack AS ct ON "
        "t.id = ct.trackId" +
        joins;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // One matching key is enough. loadByIds relies on this: it passes the id column several
        // times to get "t.id = ? OR t.id = ?" and fetches many rows at once.
        select += i == 0 ? " WHERE " : " OR ";
        if (exact || keys[i]->valueKind() != ValueKind::String)
            select += "t." + keys[i]->columnName() + " = ?";
        else
            select += "UPPER( t." + keys[i]->columnName() + " ) = UPPER( ? )";
    }
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(select, statement))
        return result;
    connection.storeCachedStatement(cacheKey, 24, statement);
    out = std::move(statement);
    return error::Success;
}

namespace {

// The lookup statement's columns: every listed value in list order, a date or time with its
// text in the column after it. The picture's hash and bytes, the copy flag and the drive root
// follow.
const ColumnPlan<Track>& lookupPlan()
{
    // Built once on first use and shared afterwards; the language makes this first initialisation
    // wait for other threads.
    static const ColumnPlan<Track> plan = [] {
        ColumnPlan<Track> made;
        Track prototype;
        int column = 0;
        for (const Track::Accessor accessor : Track::columnList()) {
            const ValueBase& value = accessor(prototype);
            if (value.isDate() || value.isTime()) {
                // A date at column 16 takes 16 and 17, and the next value starts at 18.
                made.add(accessor, column, column + 1);
                column += 2;
            } else {
                made.add(accessor, column++);
            }
        }
        made.locate(prototype);
        return made;
    }();
    return plan;
}

} // namespace

int Track::readTrackRow(Track& track, int& index, StatementInterface& statement)
{
    // A NULL in a column whose value has no NULL state keeps the held value (rows written by
    // other programs, the id placeholder); only failed reads count.
    const ColumnPlan<Track>& plan = lookupPlan();
    StatementRowLock lock(statement);
    if (const int result = plan.read(statement, track, index))
        return result;
    // The plan reads relative to index, which now moves past all listed values to the picture's
    // hash.
    index += plan.columnCount();
    bool null = false;
    std::string hash;
    if (const int result = statement.readCell(index++, hash, null))
        return result;
    track.m_albumArtHash = null ? std::string() : std::move(hash);
    // A picture that cannot be read is none.
    Blob bytes;
    // The position moves on even when the read fails, so the copy flag and the drive are still
    // taken from their own columns.
    if (statement.readCell(index++, bytes, null) != error::Success || null)
        bytes.clear();
    track.m_albumArtData = std::move(bytes);
    if (const int result = track.m_isInCopiedTrack.readFromColumn(statement, index++))
        return result;
    if (const int result = track.m_drive.readFromColumn(statement, index++))
        return result;
    // Values just read equal the stored ones. Flags left on them would make the next save write
    // the track without an edit.
    track.clearListedModifiedFlags();
    return error::Success;
}

int Track::findTrack(const std::vector<const ValueBase*>& keys, int exact,
                     DatabaseConnectionInterface& connection, Track& track)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int result = buildLookupStatement(keys, exact, connection, statement))
        return result;
    // The statement is shared through the connection's cache, so the lock is held from the binding
    // until the row has been read. The database reference and row id are left to the caller, as
    // loadById shows.
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = bindValueList(keys, *statement))
        return result;
    const int step = statement->executeForNextResult();
    if (step == error::Done)
        return error::TrackRowNotFound;
    if (step != error::Success)
        return step;
    std::lock_guard<std::recursive_mutex> trackLock(track.m_mutex);
    int index = 0;
    return readTrackRow(track, index, *statement);
}

int Track::findTracksByFilename(const std::string& filename, DatabaseConnectionInterface& connection,
                                std::vector<std::shared_ptr<Track>>& out)
{
    Track key;
    key.m_filename.setValue(filename);
    const std::vector<const ValueBase*> keys{&key.m_filename};
    std::shared_ptr<StatementInterface> statement;
    if (const int result = buildLookupStatement(keys, 1, connection, statement))
        return result;
    // Entries the caller already had in the list are not touched; only those from this position on
    // are bound below.
    const std::size_t first = out.size();
    int result = error::Success;
    {
        std::lock_guard<StatementInterface> lock(*statement);
        result = bindValueList(keys, *statement);
        while (result == error::Success) {
            const int step = statement->executeForNextResult();
            if (step == error::Done)
                break;
            if (step != error::Success) {
                result = step;
                break;
            }
            auto track = std::make_shared<Track>();
            int index = 0;
            result = readTrackRow(*track, index, *statement);
            if (result == error::Success)
                out.push_back(std::move(track));
        }
    }
    // On a failure the tracks read so far stay in the list, but they are not bound to the
    // database.
    if (result != error::Success)
        return result;
    if (const std::shared_ptr<Database> owner = connection.database()) {
        for (std::size_t i = first; i < out.size(); ++i)
            out[i]->bindToDatabase(owner);
    }
    return error::Success;
}

int Track::loadById(long long id, DatabaseConnectionInterface& connection, Track& track)
{
    // The lock is recursive because findTrack takes it again on the same track.
    std::lock_guard<std::recursive_mutex> lock(track.m_mutex);
    // The track's own id is the search key, so it is set before the lookup and keeps the asked-for
    // value when no row is found.
    track.m_id.setValue(id);
    if (const int result = findTrack({&track.m_id}, 1, connection, track))
        return result;
    const std::shared_ptr<Database> owner = connection.database();
    if (owner)
        track.bindReadRow(owner);
    return error::Success;
}

int Track::loadByIds(const std::vector<long long>& ids, DatabaseConnectionInterface& connection,
                     std::vector<std::shared_ptr<Track>>& out)
{
    const std::shared_ptr<Database> owner = connection.database();
    // Chunks of power-of-two sizes: few distinct statements are prepared and kept.
    constexpr std::size_t kMaxRows = 256;
    std::size_t begin = 0;
    while (begin < ids.size()) {
        std::size_t rows = 1;
        // Takes the largest power of two that still fits: 300 ids are read as 256, 32, 8 and 4. At
        // most nine different sizes occur, from 1 to 256.
        while (rows * 2 <= std::min(ids.size() - begin, kMaxRows))
            rows *= 2;
        // The key names the column the statement compares; the ids are bound one by one.
        const Track key;
        const std::vector<const ValueBase*> keyValues(rows, &key.m_id);
        std::shared_ptr<StatementInterface> statement;
        if (const int result = buildLookupStatement(keyValues, 1, connection, statement))
            return result;
        // Held until this chunk's rows are all read, then released before the next chunk is
        // prepared.
        std::lock_guard<StatementInterface> lock(*statement);
        for (std::size_t i = 0; i < rows; ++i) {
            if (const int result = statement->bindValue(ValueVariant(ids[begin + i]), int(i) + 1))
                return result;
        }
        // An id given twice within one chunk yields one track, since a row matches the condition
        // once; in two different chunks it yields two. Ids without a row yield nothing and are no
        // error.
        while (true) {
            const int step = statement->executeForNextResult();
            if (step == error::Done)
                break;
            if (step != error::Success)
                return step;
            auto track = std::make_shared<Track>();
            std::lock_guard<std::recursive_mutex> trackLock(track->m_mutex);
            int index = 0;
            if (const int result = readTrackRow(*track, index, *statement))
                return result;
            if (owner)
                track->bindReadRow(owner);
            // The list now owns the track, so the lock guard above still has a living mutex to
            // release at the end of the pass.
            out.push_back(std::move(track));
        }
        begin += rows;
    }
    return error::Success;
}

void Track::bindReadRow(const std::shared_ptr<Database>& owner)
{
    Track& track = *this;
    // Set first because absolutePath below needs the database to complete a relative path, and the
    // self-reference check needs it to compare with.
    track.m_database = owner;
    // File-system and imported libraries know no drive of their own: the drive is the one
    // that holds the file.
    constexpr unsigned kDriveFromPathTypes = 0x56;
    if (owner->type() & kDriveFromPathTypes) {
        if (const std::shared_ptr<Librarian> librarian = owner->librarian()) {
            track.m_drive.setValue(librarian->driveOfPath(track.absolutePath()));
            track.clearListedModifiedFlags();
        }
    }
    // The self-reference is looked for last, once the database and row id that it could name are
    // both in place.
    track.setRowId(owner->addTrackIdMapping(track.m_id.value()));
    if (track.isSelfReference())
        track.clearSelfReference();
}

} // namespace librarian

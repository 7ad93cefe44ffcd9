/*
 * Represents one row of the Track table together with values that other tables hold for it, and
 * keeps copies of that row in step. The first construction registers the columns with the schema,
 * and after that a shared column list drives copying, change tracking and search. A track knows
 * its database through a weak pointer and its row through an atomic row id, while a separate bound
 * flag says whether that id still counts. Subscribed tracks receive notifications that merge in
 * changed values, move them to a new row id or unbind them. The recursive mutex guards the
 * database pointer and the album art, and it is also held around merges.
 */
#include "Librarian/tables/Track.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/AlbumArt.h"
#include "core/util/Utils.h"

#include <algorithm>

namespace librarian {

namespace {

const std::string& table()
{
    return Track::staticTableName();
}

template <class Id> void registerPlain(Id id, const char* column)
{
    SchemaData::registerColumn(id, table(), column);
}

template <class Id> void registerIndexed(Id id, const char* column)
{
    SchemaData::registerIndexedColumn(id, table(), column, true);
}

// The value lives in a metadata table, found through the track's id, so it has no column of its
// own in Track.
template <class Id> void registerText(Id id, const ColumnDefinition& key)
{
    SchemaData::registerMetaDataReference(id, key.tableName, key.columnName);
}

// Points at the MetaDataInteger row whose id is the track and whose type is the category; the
// number itself is in its value column.
template <class Id> void registerInteger(Id id, const ColumnDefinition& key, bool referenceFlag = false)
{
    SchemaData::registerCategoryReference(id, key.tableName, key.columnName, "MetaDataInteger", "id", "type",
                                          "value", referenceFlag);
}

// Here the category is a list id, so one track can have a different trackNumber in each list that
// holds it.
template <class Id> void registerListPosition(Id id, const ColumnDefinition& key)
{
    SchemaData::registerCategoryReference(id, key.tableName, key.columnName, "ListTrackList", "trackId",
                                          "listId", "trackNumber", false);
}

} // namespace

const std::string& Track::staticTableName()
{
    static const std::string name = "Track";
    return name;
}

Track::Track() : Track(WithoutDefaults{})
{
    // The initial state of a new track; loading a row overwrites it, and none of it is
    // a change.
    m_trackType.setFromVariant(ValueVariant(1));
    m_idAlbumArt.setFromVariant(ValueVariant(-1LL));
    m_key.setFromVariant(ValueVariant(-1));
    m_metaDataFlag16.setFromVariant(ValueVariant(true));
    m_metaDataInteger12.setFromVariant(ValueVariant(2));
    m_pdbImportKey.setFromVariant(ValueVariant(0));
}

void Track::registerColumns()
{
    // Once per process, on the first construction, on whichever thread builds it; every
    // registration still leaves a column that is registered already as it is.
    static const bool registered = [] {
        // Has to come before the references: they take their table and column names from the
        // Track_id definition looked up further down.
        SchemaData::registerPrimaryKey(Track_id, table(), "id", true, true, {}, "PRIMARY KEY");
        registerPlain(Track_playOrder, "playOrder");
        registerPlain(Track_length, "length");
        registerPlain(Track_bpm, "bpm");
        registerPlain(Track_year, "year");
        SchemaData::registerIndexedColumn(Track_path, table(), "path", true, {"C_path"});
        registerIndexed(Track_filename, "filename");
        registerPlain(Track_bitrate, "bitrate");
        registerPlain(Track_bpmAnalyzed, "bpmAnalyzed");
        registerPlain(Track_trackType, "trackType");
        SchemaData::registerColumnWithDefault(Track_isExternalTrack, table(), "isExternalTrack",
                                              ValueVariant(false), true, {}, false);
        registerIndexed(Track_uuidOfExternalDatabase, "uuidOfExternalDatabase");
        registerIndexed(Track_idTrackInExternalDatabase, "idTrackInExternalDatabase");
        SchemaData::registerForeignKey(Track_idAlbumArt, table(), "idAlbumArt", "AlbumArt", "id",
                                       ForeignKeyAction::Restrict, ForeignKeyAction::None);
        registerPlain(Track_fileBytes, "fileBytes");
        registerIndexed(Track_uri, "uri");
        // The category values are keyed by the track's id column.
        const ColumnDefinition& key = SchemaData::column(Track_id);
        registerText(Track_title, key);
        registerText(Track_artist, key);
        registerText(Track_album, key);
        registerText(Track_genre, key);
        registerText(Track_comment, key);
        registerText(Track_label, key);
        registerText(Track_composer, key);
        registerText(Track_remixer, key);
        registerInteger(Track_key, key, true);
        registerInteger(Track_rating, key);
        registerText(Track_metaDataText9, key);
        registerInteger(Track_timeLastPlayed, key);
        registerText(Track_metaDataFlag12, key);
        registerText(Track_metaDataText13, key);
        registerText(Track_metaDataText17, key);
        registerText(Track_metaDataFlag15, key);
        registerInteger(Track_dateCreated, key);
        registerInteger(Track_dateImported, key);
        registerText(Track_metaDataFlag16, key);
        registerInteger(Track_metaDataIntegerFlag6, key);
        registerInteger(Track_metaDataIntegerFlag8, key);
        registerInteger(Track_metaDataIntegerTime7, key);
        registerInteger(Track_metaDataIntegerTime9, key);
        registerInteger(Track_metaDataInteger10, key);
        registerInteger(Track_metaDataIntegerFlag11, key);
        registerListPosition(Track_listTrackNumber1, key);
        registerListPosition(Track_listTrackNumber2, key);
        // Key, category and value are all the trackId column, so what is read through this
        // reference is a track id and not a flag.
        SchemaData::registerCategoryReference(Track_isInCopiedTrack, key.tableName, key.columnName,
                                              "CopiedTrack", "trackId", "trackId", "trackId", false);
        registerInteger(Track_metaDataInteger12, key);
        registerPlain(Track_drive, "drive");
        SchemaData::registerColumnWithDefault(Track_pdbImportKey, table(), "pdbImportKey", ValueVariant(0),
                                              false, {}, false);
        registerText(Track_metaDataText14, key);
        registerText(Track_lengthText, key);
        registerPlain(Track_lengthCalculated, "lengthCalculated");
        return true;
    }();
    (void)registered;
}

// The comma expression runs the registration before m_id is constructed. The category members take
// m_id as their key, so m_id must stay declared ahead of them: members are initialised in
// declaration order, whatever the order written here.
Track::Track(WithoutDefaults)
    : m_id((registerColumns(), true)), m_title(m_id, MetaDataType::Title),
      m_artist(m_id, MetaDataType::Artist), m_album(m_id, MetaDataType::Album),
      m_genre(m_id, MetaDataType::Genre), m_comment(m_id, MetaDataType::Comment),
      m_label(m_id, MetaDataType::Label), m_composer(m_id, MetaDataType::Composer),
      m_remixer(m_id, MetaDataType::Remixer), m_key(m_id, MetaDataIntegerType::Key),
      m_rating(m_id, MetaDataIntegerType::Rating), m_metaDataText9(m_id, MetaDataType::Text9),
      m_timeLastPlayed(m_id, MetaDataIntegerType::TimeLastPlayed),
      m_metaDataFlag12(m_id, MetaDataType::Flag12), m_metaDataText13(m_id, MetaDataType::Text13),
      m_metaDataText17(m_id, MetaDataType::Text17), m_metaDataFlag15(m_id, MetaDataType::Flag15),
      m_dateCreated(m_id, MetaDataIntegerType::DateCreated),
      m_dateImported(m_id, MetaDataIntegerType::DateImported), m_metaDataFlag16(m_id, MetaDataType::Flag16),
      m_metaDataIntegerFlag6(m_id, MetaDataIntegerType::Flag6),
      m_metaDataIntegerFlag8(m_id, MetaDataIntegerType::Flag8),
      m_metaDataIntegerTime7(m_id, MetaDataIntegerType::Time7),
      m_metaDataIntegerTime9(m_id, MetaDataIntegerType::Time9),
      m_metaDataInteger10(m_id, MetaDataIntegerType::Integer10),
      m_metaDataIntegerFlag11(m_id, MetaDataIntegerType::Flag11), m_listTrackNumber1(m_id, 0),
      m_listTrackNumber2(m_id, 0), m_isInCopiedTrack(m_id, 0),
      m_metaDataInteger12(m_id, MetaDataIntegerType::Integer12), m_metaDataText14(m_id, MetaDataType::Text14),
      m_lengthText(m_id, MetaDataType::LengthText)
{
}

// Starts from a track without defaults and takes over everything, including row id, database and
// bound flag. Only the source is locked, as no other thread can know the new object yet.
// Subscriptions are not copied; clone() adds them.
Track::Track(const Track& other) : Track(WithoutDefaults{})
{
    std::lock_guard<std::recursive_mutex> lock(other.m_mutex);
    other.mergeInto(*this, false);
}

// Flattened: the members' text destructors would otherwise stay two dozen calls into the
// standard library per track, and rows are freed by the thousand.
[[gnu::flatten]] Track::~Track()
{
    // No handler may start on a track whose members are going.
    unsubscribeAll();
}

// These numbers are unrelated to positions in columnList(): 0 is the title here, while the list
// starts with the id. A number without a case, such as 26 or 33, yields the id value, so a caller
// cannot tell an unknown column from a request for the id.
ValueBase& Track::valueForColumn(int column)
{
    switch (column) {
    case 0:
        return m_title;
    case 1:
        return m_artist;
    case 2:
        return m_album;
    case 3:
        return m_length;
    case 4:
        return m_key;
    case 5:
        return m_rating;
    case 6:
        return m_comment;
    case 7:
        return m_bpm;
    case 8:
        return m_bpmAnalyzed;
    case 9:
        return m_metaDataFlag15;
    case 10:
        return m_metaDataFlag16;
    case 11:
        return m_playOrder;
    case 12:
        return m_genre;
    case 13:
        return m_year;
    case 14:
        return m_label;
    case 15:
        return m_composer;
    case 16:
        return m_remixer;
    case 17:
        return m_filename;
    case 18:
        return m_timeLastPlayed;
    case 19:
        return m_metaDataText14;
    case 20:
        return m_metaDataFlag12;
    case 21:
        return m_metaDataText13;
    case 22:
        return m_dateCreated;
    case 23:
        return m_dateImported;
    case 24:
        return m_listTrackNumber1;
    case 25:
        return m_listTrackNumber2;
    case 27:
        return m_isInCopiedTrack;
    case 28:
        return m_metaDataIntegerFlag6;
    case 29:
        return m_metaDataIntegerFlag8;
    case 30:
        return m_drive;
    case 31:
        return m_metaDataInteger12;
    case 32:
        return m_fileBytes;
    default:
        return m_id;
    }
}

// The order here fixes the order of the values in collectColumnValues and of the search results.
// Members left out, such as m_drive, the two list track numbers and m_isInCopiedTrack, are not
// reached by loops over the columns, so mergeInto copies them by hand. A new column that should be
// merged and tracked for changes has to be added here.
const Track::ColumnList& Track::columnList()
{
    using R = Track;
    // Holds accessors instead of addresses, so a single list serves all tracks.
    static const ColumnList columns = {
        &memberValue<R, &R::m_id>,
        &memberValue<R, &R::m_playOrder>,
        &memberValue<R, &R::m_length>,
        &memberValue<R, &R::m_lengthCalculated>,
        &memberValue<R, &R::m_bpm>,
        &memberValue<R, &R::m_year>,
        &memberValue<R, &R::m_path>,
        &memberValue<R, &R::m_filename>,
        &memberValue<R, &R::m_bitrate>,
        &memberValue<R, &R::m_bpmAnalyzed>,
        &memberValue<R, &R::m_trackType>,
        &memberValue<R, &R::m_isExternalTrack>,
        &memberValue<R, &R::m_uuidOfExternalDatabase>,
        &memberValue<R, &R::m_idTrackInExternalDatabase>,
        &memberValue<R, &R::m_idAlbumArt>,
        &memberValue<R, &R::m_fileBytes>,
        &memberValue<R, &R::m_title>,
        &memberValue<R, &R::m_artist>,
        &memberValue<R, &R::m_album>,
        &memberValue<R, &R::m_genre>,
        &memberValue<R, &R::m_comment>,
        &memberValue<R, &R::m_label>,
        &memberValue<R, &R::m_composer>,
        &memberValue<R, &R::m_remixer>,
        &memberValue<R, &R::m_key>,
        &memberValue<R, &R::m_rating>,
        &memberValue<R, &R::m_metaDataText9>,
        &memberValue<R, &R::m_lengthText>,
        &memberValue<R, &R::m_timeLastPlayed>,
        &memberValue<R, &R::m_metaDataFlag12>,
        &memberValue<R, &R::m_metaDataText13>,
        &memberValue<R, &R::m_metaDataFlag15>,
        &memberValue<R, &R::m_dateCreated>,
        &memberValue<R, &R::m_dateImported>,
        &memberValue<R, &R::m_metaDataFlag16>,
        &memberValue<R, &R::m_metaDataIntegerFlag6>,
        &memberValue<R, &R::m_metaDataIntegerFlag8>,
        &memberValue<R, &R::m_metaDataIntegerTime7>,
        &memberValue<R, &R::m_metaDataIntegerTime9>,
        &memberValue<R, &R::m_metaDataInteger10>,
        &memberValue<R, &R::m_metaDataIntegerFlag11>,
        &memberValue<R, &R::m_pdbImportKey>,
        &memberValue<R, &R::m_metaDataInteger12>,
        &memberValue<R, &R::m_metaDataText17>,
        &memberValue<R, &R::m_uri>,
    };
    return columns;
}

// Unlike a plain copy, the clone goes on following changes to its row. When the database or its
// librarian is gone, it is returned without subscriptions and keeps the values it has now.
std::shared_ptr<Track> Track::clone() const
{
    auto copy = std::make_shared<Track>(*this);
    if (std::shared_ptr<Database> owner = database()) {
        if (std::shared_ptr<Librarian> librarian = owner->librarian())
            subscribeToTrackNotifications(*copy, *librarian);
    }
    return copy;
}

// Gives -1 once the track is unbound, even though rowId() may still hold a number. Code that
// matches notifications uses rowId() instead.
long long Track::id() const
{
    return boundFlag() ? rowId() : -1;
}

// Stricter than id(): the flag may still be set after the database object has been destroyed, and
// then this is false while id() still gives the row id.
bool Track::isBound() const
{
    return boundFlag() && database() != nullptr;
}

// Without a live database the answer is false, even for a track marked as external.
bool Track::isExternalOrInMainDatabase() const
{
    const std::shared_ptr<Database> owner = database();
    if (!owner)
        return false;
    return m_isExternalTrack.value() || owner->type() == EDatabaseType::Library;
}

// A null value counts as not played, the same as 0.
bool Track::isPlayed() const
{
    return !m_metaDataInteger10.isNull() && m_metaDataInteger10.value() != 0;
}

void Track::clearPlayed()
{
    m_metaDataInteger10.setValue(0);
    // Marks the zero as a pending change without relying on setValue to do so.
    m_metaDataInteger10.setDirty(true);
}

// Returns null once the database has been destroyed, since the track holds only a weak pointer and
// does not keep it alive. Keep the returned pointer for as long as the database is used.
std::shared_ptr<Database> Track::database() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_database.lock();
}

// Replaces the pointer alone; unlike bindToDatabase it leaves the row id and the external
// reference as they are.
void Track::setDatabase(const std::weak_ptr<Database>& database)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_database = database;
}

// Takes the row id from the database's mapping of the track's own id and then attaches the track.
// A null database only drops the pointer, and the row id stays as it was. The mutex must be
// recursive, because isSelfReference() locks it again through database().
void Track::bindToDatabase(const std::shared_ptr<Database>& database)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (database)
        setRowId(database->addTrackIdMapping(m_id.value()));
    m_database = database;
    // Has to follow the assignment of m_database, because the check compares against the uuid of
    // the database just attached.
    if (isSelfReference())
        clearSelfReference();
}

void Track::setLength(int seconds)
{
    m_length.setValue(seconds);
    setDerivedLength(seconds);
}

// Recomputes the two derived values after m_length was set by another route. A null length is
// taken as 0, and m_length itself is not changed.
void Track::refreshDerivedLength()
{
    setDerivedLength(m_length.isNull() ? 0 : m_length.value());
}

// The derived values never go below one second. After setLength(0), m_length is 0 but the
// calculated length is 1, and the text is formatted from that 1.
void Track::setDerivedLength(int seconds)
{
    const int calculated = std::max(seconds, 1);
    m_lengthCalculated.setValue(calculated);
    m_lengthText.setValue(veyUtils::formatDurationClockUtf8(calculated));
}

void Track::setAlbumArtData(Blob&& data)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Blob taken(std::move(data));
    // Leaves the caller's blob empty, whatever state the move left it in.
    data.clear();
    // The old art ends up in the local blob and is freed on return, still under the lock, since
    // locals are destroyed in reverse order.
    m_albumArtData.swap(taken);
}

// Hands out a copy made under the lock, so a later setAlbumArtData on another thread cannot change
// what the caller holds.
Blob Track::albumArtData() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_albumArtData;
}

std::string Track::albumArtHash() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_albumArtHash;
}

void Track::setAlbumArtHash(const std::string& hash)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_albumArtHash = hash;
}

// m_drive is not in the column list, so its mark has to be cleared separately.
void Track::clearModifiedFlags()
{
    clearListedModifiedFlags();
    m_drive.clearDirty();
}

// Leaves the mark on m_drive standing, for callers that still have that change to handle.
void Track::clearListedModifiedFlags()
{
    for (ValueBase& value : valueIterator())
        value.clearDirty();
}

// Looks at the listed columns only; a change to m_drive alone gives false.
bool Track::hasModifiedValue() const
{
    for (const ValueBase& value : valueIterator()) {
        if (value.isDirty())
            return true;
    }
    return false;
}

// Gives the key only when it is unique: null comes back both when no column is a primary key and
// when a second one turns up.
ValueBase* Track::findPrimaryKeyValue()
{
    ValueBase* found = nullptr;
    for (ValueBase& value : valueIterator()) {
        if (!value.isPrimaryKey())
            continue;
        if (found)
            return nullptr;
        found = &value;
    }
    return found;
}

// Builds the values in the order a statement would bind them: first the columns stored in Track
// itself, then the extras. With m_id as an extra, the id appears among the first values and again
// at the end, as a closing WHERE clause would need.
std::vector<ValueVariant> Track::collectColumnValues(const std::vector<const ValueBase*>& extra) const
{
    std::vector<ValueVariant> values;
    values.reserve(columnCount() + extra.size());
    for (const ValueBase& value : valueIterator()) {
        if (!value.isReference())
            values.push_back(value.toVariant());
    }
    // The extras only name columns; the values come from this track. An extra whose name matches
    // no listed column adds nothing, so the result can be shorter than the reserved size.
    for (const ValueBase* wanted : extra) {
        for (const ValueBase& value : valueIterator()) {
            if (value.columnName() == wanted->columnName()) {
                values.push_back(value.toVariant());
                break;
            }
        }
    }
    return values;
}

// Copies values from this track into the target and takes no lock itself, so callers do the
// locking. With keepModified set it is a refresh: a title edited in the target but not yet saved
// survives, while an untouched artist takes the new value. Without it the target becomes a full
// copy, identity included.
void Track::mergeInto(Track& target, bool keepModified) const
{
    // A refresh brings a held track (a cached one among them) the values of a change to its
    // row; the row it stands for stays its own, whichever track carried the change.
    const bool keepIdentity = keepModified;
    for (std::size_t i = 0; i < columnCount(); ++i) {
        ValueBase& to = target.column(i);
        if (keepModified && to.isDirty())
            continue;
        const ValueBase& from = column(i);
        if (keepIdentity && from.isPrimaryKey())
            continue;
        // A key the database has yet to give stays unassigned in the copy; its number
        // would otherwise be written as the row's id.
        if (from.isPrimaryKey() && from.isNull()) {
            to.setFromVariant(ValueVariant(NullValue()));
            continue;
        }
        to.setFromVariant(from.toVariant());
    }
    if (!(keepModified && target.m_drive.isDirty()))
        target.m_drive.setFromVariant(m_drive.toVariant());
    // On a refresh the target keeps its row id and database, and so stays subscribed to its own
    // row.
    if (!keepIdentity) {
        target.setRowId(rowId());
        target.m_database = m_database;
    }
    target.m_albumArtData = m_albumArtData;
    target.m_albumArtHash = m_albumArtHash;
    // These values are outside the column list, so the loop above has not carried them.
    target.m_listTrackNumber1.setValue(m_listTrackNumber1.value());
    target.m_listTrackNumber2.setValue(m_listTrackNumber2.value());
    target.m_isInCopiedTrack.setValue(m_isInCopiedTrack.value());
    target.m_drive.setValue(m_drive.value());
    if (!keepIdentity)
        target.m_boundFlag.store(boundFlag(), std::memory_order_release);
}

// Returns the prototype's own values, not the ones passed in, in column list order. A column asked
// for twice is found once. The pointers are valid only as long as the prototype lives.
std::vector<const ValueBase*> Track::searchablePlainValues(const Track& prototype,
                                                           const std::vector<const ValueBase*>& values)
{
    std::vector<const ValueBase*> found;
    for (const ValueBase& listed : prototype.valueIterator()) {
        if (listed.isReference())
            continue;
        for (const ValueBase* wanted : values) {
            if (!wanted->isReference() && wanted->tableName() == listed.tableName() &&
                wanted->columnName() == listed.columnName()) {
                found.push_back(&listed);
                break;
            }
        }
    }
    return found;
}

// Groups the wanted category values by the table and key column they are read through, so values
// reachable the same way come together: rating and date created both land under MetaDataInteger
// and id. The pointers belong to the prototype, which must outlive the result.
Track::CategoryGroups Track::searchableCategoryGroups(const Track& prototype,
                                                      const std::vector<const ValueBase*>& values)
{
    CategoryGroups groups;
    for (const ValueBase& listed : prototype.valueIterator()) {
        if (!listed.isReference())
            continue;
        for (const ValueBase* wanted : values) {
            // Category values are all registered under the track's id column, so table and column
            // names alone could not tell the rating from the key; the reference category does.
            if (wanted->isReference() && wanted->tableName() == listed.tableName() &&
                wanted->columnName() == listed.columnName() &&
                wanted->referenceTable() == listed.referenceTable() &&
                wanted->referenceCategory() == listed.referenceCategory()) {
                groups[{listed.referenceTable(), listed.referenceKeyColumn()}].push_back(&listed);
                break;
            }
        }
    }
    return groups;
}

// True when the external reference leads back to this very row: the external id equals the track's
// own id, and the external uuid is that of the database it is attached to. Without a database or
// connection there is nothing to compare, and the answer is false.
bool Track::isSelfReference() const
{
    if (!m_isExternalTrack.value() || m_id.value() != m_idTrackInExternalDatabase.value())
        return false;
    const std::shared_ptr<Database> owner = database();
    if (!owner)
        return false;
    const std::shared_ptr<UniqueDatabaseConnection> connection = owner->connection();
    return connection && connection->uuid() == m_uuidOfExternalDatabase.value();
}

// Turns the track back into an ordinary one of its own database. All three values go together, as
// a leftover uuid or id would still name an external source.
void Track::clearSelfReference()
{
    m_isExternalTrack.setValue(false);
    m_uuidOfExternalDatabase.setFromVariant(ValueVariant(NullValue()));
    m_idTrackInExternalDatabase.setFromVariant(ValueVariant(NullValue()));
}

// Installs triggers that keep track ids from being reused or changed. IF NOT EXISTS lets it run
// again on a database that has them. Failures leave as exceptions, so the returned value is only
// ever Success.
int Track::createTriggers(DatabaseConnectionInterface& connection)
{
    // With a sequence value of 10, inserting id 7 aborts while 11 passes. Deleting row 10 when 9
    // is the highest left removes the rows without a path and inserts one empty row, which takes a
    // number above 10, so the table's highest id does not fall back. Code reading Track can
    // therefore meet a row with a null path that is only a placeholder.
    static const char* const triggers[] = {
        "CREATE TRIGGER IF NOT EXISTS trigger_after_insert_Track\n"
        "AFTER INSERT ON Track\n"
        "WHEN NEW.id <= (SELECT seq FROM sqlite_sequence WHERE name = 'Track')\n"
        "BEGIN\n"
        "\tSELECT RAISE(ABORT, 'Recycling deleted track id''s are not allowed');\n"
        "END",
        "CREATE TRIGGER IF NOT EXISTS trigger_before_update_Track\n"
        "BEFORE UPDATE ON Track\n"
        "WHEN NEW.id <> OLD.id\n"
        "BEGIN\n"
        "\tSELECT RAISE(ABORT, 'Changing track id''s are not allowed');\n"
        "END",
        "CREATE TRIGGER IF NOT EXISTS trigger_after_delete_Track\n"
        "AFTER DELETE ON Track\n"
        "WHEN OLD.id > COALESCE((SELECT MAX(id) FROM Track), 0)\n"
        "BEGIN\n"
        "\tDELETE FROM Track WHERE path IS NULL;\n"
        "\tINSERT INTO Track(id) VALUES(NULL);\n"
        "END",
    };
    for (const char* text : triggers) {
        std::shared_ptr<StatementInterface> statement;
        if (const int result = connection.createStatement(text, statement))
            throw exception(result, std::string("Failed to prepare trigger: ") + text);
        std::lock_guard<StatementInterface> lock(*statement);
        const int result = statement->executeForNextResult();
        // Creating a trigger yields no rows, so Done is as good an outcome as Success.
        if (result != error::Success && result != error::Done)
            throw exception(result, std::string("Failed to create trigger: ") + text);
    }
    return error::Success;
}

// Throws std::bad_weak_ptr when the librarian has no notifier. The subscriptions hold the track's
// bare address, which is why the destructor ends them before the members go.
void Track::subscribeToTrackNotifications(Track& track, Librarian& librarian)
{
    const std::shared_ptr<vey::Notifier> notifier = librarian.notifier();
    if (!notifier)
        throw std::bad_weak_ptr();
    // Stored before subscribing, so that a later change of row id can find the notifier and move
    // the subscription.
    track.m_routingNotifier = notifier;
    // Only Changed is routed by row id. The other two reach the track for any row, so their
    // handlers compare ids themselves.
    notifier->subscribe(&track, &Track::onChanged, track.rowId());
    notifier->subscribe(&track, &Track::onUniversalIdChanged);
    notifier->subscribe(&track, &Track::onRemoved);
}

// Refreshes the track in one of two ways: from the track carried by the notification, or, when
// there is none, from the one the librarian returns for the id. Either way the merge keeps unsaved
// edits and the track's identity.
void Track::onChanged(const TrackNotification::Changed& notification)
{
    // Checked again although delivery is routed by id, because the row id is atomic and can change
    // on another thread while a notification is under way.
    if (notification.id != rowId())
        return;
    if (notification.track) {
        // The track that posts its own store or save is never merged into itself, and
        // never locked twice.
        if (notification.track == this)
            return;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        notification.track->mergeInto(*this, true);
        return;
    }
    const std::shared_ptr<Database> owner = database();
    const std::shared_ptr<Librarian> librarian = owner ? owner->librarian() : nullptr;
    if (!librarian)
        return;
    const std::shared_ptr<Track> changed = librarian->track(notification.id);
    // The librarian may return this very object, which has nothing to merge from itself.
    if (!changed || changed.get() == this)
        return;
    // A snapshot first: never two tracks' locks at once, so two copies of a row merging
    // into each other on two threads cannot wait on each other.
    const Track snapshot(*changed);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    snapshot.mergeInto(*this, true);
}

// Changes the row id and moves the Changed subscription along with it; without the move, the track
// would go on listening for its old row. An unchanged id returns early and costs no rerouting.
void Track::setRowId(long long rowId)
{
    if (m_rowId.exchange(rowId, std::memory_order_acq_rel) == rowId)
        return;
    // Empty for a track that was never subscribed, such as a plain copy. The callback reads the
    // row id when it is called instead of capturing a number, so it gives the current value even
    // if the id has changed again.
    if (const std::shared_ptr<vey::Notifier> notifier = m_routingNotifier.lock())
        notifier->reroute<TrackNotification::Changed>(this, [this] { return this->rowId(); });
}

// The compare-and-exchange is both the filter and the update: for a change from 5 to 9, a track on
// row 5 moves to 9 in one atomic step, and a track on row 7 returns untouched.
void Track::onUniversalIdChanged(const TrackNotification::UniversalIdChanged& notification)
{
    long long expected = notification.oldId;
    if (!m_rowId.compare_exchange_strong(expected, notification.newId, std::memory_order_acq_rel))
        return;
    // The track now follows the new row but counts as unbound, so id() gives -1 while rowId()
    // gives the new number.
    m_boundFlag.store(false, std::memory_order_release);
    if (const std::shared_ptr<vey::Notifier> notifier = m_routingNotifier.lock())
        notifier->reroute<TrackNotification::Changed>(this, [this] { return this->rowId(); });
}

// Only the flag changes. The row id and the values stay readable, while id() gives -1 and
// isBound() false from here on.
void Track::onRemoved(const TrackNotification::Removed& notification)
{
    const long long own = rowId();
    if (std::find(notification.ids.begin(), notification.ids.end(), own) != notification.ids.end())
        m_boundFlag.store(false, std::memory_order_release);
}

// The order of the list is the order of the statement's parameters, and null values must stay in
// it to keep the later ones in place. Returns the result of the binding.
int bindValueList(const std::vector<const ValueBase*>& values, StatementInterface& statement)
{
    std::vector<ValueVariant> variants;
    variants.reserve(values.size());
    for (const ValueBase* value : values)
        variants.push_back(value->toVariant());
    return statement.bindValues(variants);
}

// Compares by object identity, so two Database objects opened on the same data count as different.
// Null connections are skipped.
bool isDatabaseOfAnyConnection(const std::shared_ptr<Database>& database,
                               const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections)
{
    for (const auto& connection : connections) {
        if (connection && connection->database() == database)
            return true;
    }
    return false;
}

} // namespace librarian

#pragma once

#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"
#include "Librarian/schema/ValueReference.h"
#include "Librarian/tables/TrackColumn.h"
#include "core/notifier/Notifier.h"

#include <atomic>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>

namespace librarian {

class AlbumArt;
class Database;
class DatabaseInterruptor;
class Librarian;
class MultipleDatabaseConnectionInterface;
class TrackCollection;

// One track of a library database: its "Track" columns and the fields kept in the
// category tables, each keyed by the track's id. Declaration order is construction
// order; the column list gives the 45 values that are stored and read with the track.
//
// Many objects may stand for one row at once (the database's track cache, clones, copies
// held by jobs); subscribed ones follow the row's changes through the Librarian's track
// notifications. Handlers run on the posting thread, so the database reference is atomic
// and merges, stores, saves and copies take the track's own lock.
class Track final : public MappingClass<Track>,
                    public vey::Notifier::Observer,
                    public std::enable_shared_from_this<Track>
{
    template <class T, SchemaDataColumnID C>
    using MetaDataCategory = ValueReferenceWithCategory<long long, MetaDataType, T, SchemaData, Track_id, C>;
    template <class T, SchemaDataColumnID C>
    using IntegerCategory =
        ValueReferenceWithCategory<long long, MetaDataIntegerType, T, SchemaData, Track_id, C>;
    template <class T, SchemaDataColumnID C>
    using ListedCategory = ValueReferenceWithCategory<long long, long long, T, SchemaData, Track_id, C>;
    template <SchemaDataColumnID C>
    using DateCategory = ValueDateReferenceWithCategory<MetaDataIntegerType, SchemaData, Track_id, C>;
    template <SchemaDataColumnID C>
    using TimeCategory = ValueTimeReferenceWithCategory<MetaDataIntegerType, SchemaData, Track_id, C>;

public:
    static constexpr bool kCopiesColumnByColumn = true;
    static constexpr bool kTakesCombination = true;
    static constexpr bool kReferencedByOtherTables = true;

    Track();
    // Equal in values, database reference and album-art payload; a copy's category values
    // are keyed by its own id, it has no subscriptions and holds no folder text.
    Track(const Track& other);
    Track& operator=(const Track& other) = delete;
    ~Track() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    // A copy owned by a shared pointer, subscribed to the track notifications of the
    // source's Librarian while its database and Librarian live.
    std::shared_ptr<Track> clone() const;
    // A private copy owned by a shared pointer, bound to the same database, without
    // subscriptions: the holder's edits stay its own until saved.
    std::shared_ptr<Track> boundCopy() const { return std::make_shared<Track>(*this); }

    // Changes values of a track that a save may be reading on another thread meanwhile (a
    // deck's track saved in the background): under the track's lock, which the save holds.
    template <class Edit> void edit(Edit&& change)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        change(*this);
    }

    // The database reference. id() is the library-wide id while the track is bound, else
    // -1; the row's own key is m_id.
    long long id() const;
    bool isBound() const;
    bool isExternalOrInMainDatabase() const;
    // The played mark is the database's played indicator at the last play; 0 or none is
    // unplayed. Clearing marks the value changed so a save writes it.
    bool isPlayed() const;
    void clearPlayed();
    long long rowId() const { return m_rowId.load(std::memory_order_acquire); }
    // A subscribed track's change handler follows its row id.
    void setRowId(long long rowId);
    bool boundFlag() const { return m_boundFlag.load(std::memory_order_acquire); }
    std::shared_ptr<Database> database() const;
    void setDatabase(const std::weak_ptr<Database>& database);
    // Maps the row id into the database's id map and takes the database; a reference to
    // the own row is cleared.
    void bindToDatabase(const std::shared_ptr<Database>& database);

    // Length in seconds with the derived calculated length and clock text.
    void setLength(int seconds);
    // Recomputes the calculated length and its text from the length column (null reads 0).
    void refreshDerivedLength();
    void setAlbumArtData(Blob&& data);
    Blob albumArtData() const;
    std::string albumArtHash() const;
    void setAlbumArtHash(const std::string& hash);

    // Modified flags: of the listed values and drive, or of the listed values only.
    void clearModifiedFlags();
    void clearListedModifiedFlags();
    bool hasModifiedValue() const;
    // The one listed primary key (m_id); null for none or several.
    ValueBase* findPrimaryKeyValue();
    // The row columns in list order, then for each extra value the listed value of the same
    // column name.
    std::vector<ValueVariant> collectColumnValues(const std::vector<const ValueBase*>& extra) const;

    // Copies this track into the target: listed values (those the target changed are kept
    // when keepModified), drive, album-art payload and the list-query values, and without
    // keepModified (a copy or a move) the row key and database reference too; a refresh with
    // keepModified leaves the target on its own row. The caller holds the target.
    void mergeInto(Track& target, bool keepModified) const;

    // The searched fields among the prototype's listed values, in list order: the stored
    // columns named like one of the values, and the category values equal to one of them
    // grouped by (side table, owner column).
    using CategoryGroups = std::map<std::pair<std::string, std::string>, std::vector<const ValueBase*>>;
    static std::vector<const ValueBase*> searchablePlainValues(const Track& prototype,
                                                               const std::vector<const ValueBase*>& values);
    static CategoryGroups searchableCategoryGroups(const Track& prototype,
                                                   const std::vector<const ValueBase*>& values);

    // An external track whose uuid and id name its own database and row.
    bool isSelfReference() const;
    // Ends an external reference to the own row before a write.
    void clearSelfReference();

    // Writing rows. store inserts the track as a new row of the connection's database;
    // save writes a changed track through the calling thread's connection to its own
    // database. Both refuse an unbound track (38) and post Changed when notify is set.
    // A caller that stores many tracks may look up once which of them other databases
    // refer to, and store with refreshReferences false.
    int insert(DatabaseConnectionInterface& connection) override { return store(true, connection); }
    int store(bool notify, DatabaseConnectionInterface& connection, bool refreshReferences = true);
    int insertRow(DatabaseConnectionInterface& connection);
    int save(bool notify = true);
    // With ownEditsOnly the save writes only the category rows of the values edited since the
    // track was read, the row itself only when one of its columns was edited, and leaves the
    // references other databases hold alone: for a caller that holds the stored track and
    // knows there are none.
    int saveChangedValues(bool notify, DatabaseConnectionInterface& connection, bool ownEditsOnly = false);
    using TrackRange = std::vector<std::shared_ptr<Track>>::const_iterator;
    // One statement for all tracks (REPLACE updates rows in place); ids come back to the
    // tracks that had none.
    static int insertRows(DatabaseConnectionInterface& connection, TrackRange first, TrackRange last,
                          bool replace);
    // Every track in one transaction; nothing stays written when one fails.
    static int updateRows(DatabaseConnectionInterface& connection,
                          const std::vector<std::shared_ptr<Track>>& tracks);
    int buildUpdateStatement(DatabaseConnectionInterface& connection,
                             const std::vector<const ValueBase*>& keys,
                             std::shared_ptr<StatementInterface>& out) const;
    static int prepareRowsForStore(DatabaseConnectionInterface& connection, TrackRange first,
                                   TrackRange last);
    void applyDatabaseLocation(const Database& database);
    // Writes this track anew into every other database that keeps a reference to it.
    void updateExternalReferences(const std::shared_ptr<Database>& database);

    // Album art: the row of the carried picture in the track's own database.
    int storeAlbumArt();
    // Takes the other track's values, except keys, paths, external reference and a few
    // flags the player keeps per database, and the row of its picture.
    void updateFrom(const Track& other);

    // Paths: the file the track refers to, completed against its database.
    std::string absolutePath() const;
    static std::string absolutePathInDatabase(const Track& track, const Database& database);
    static std::string folderInDatabase(const Track& track, const Database& database);
    // The track an external track stands for, read from its database; none when it is
    // not external or cannot be read.
    static std::shared_ptr<Track> resolveExternalTrack(const Track& track, Librarian& librarian);
    // Lookups: one statement reads the row with its category values, album art, copy flag
    // and the drive root. findTrack reads the first match (59 for none); keys are ORed, text
    // keys compared without regard to case unless exact.
    static int buildLookupStatement(const std::vector<const ValueBase*>& keys, int exact,
                                    DatabaseConnectionInterface& connection,
                                    std::shared_ptr<StatementInterface>& out);
    static int findTrack(const std::vector<const ValueBase*>& keys, int exact,
                         DatabaseConnectionInterface& connection, Track& track);
    static int findTracksByFilename(const std::string& filename, DatabaseConnectionInterface& connection,
                                    std::vector<std::shared_ptr<Track>>& out);
    static int readTrackRow(Track& track, int& index, StatementInterface& statement);
    // Reads the row of the id through the connection and binds the track to the
    // connection's database; 59 when there is no such row.
    static int loadById(long long id, DatabaseConnectionInterface& connection, Track& track);
    // The rows of the ids (row ids of the connection's database) that exist, in no particular
    // order, each read and bound as loadById does: one statement per chunk of ids instead of
    // one per row.
    static int loadByIds(const std::vector<long long>& ids, DatabaseConnectionInterface& connection,
                         std::vector<std::shared_ptr<Track>>& out);

    // Removes the rows of the ids and every picture no remaining track shows; with no ids
    // only the pictures.
    static int deleteTracks(DatabaseConnectionInterface& connection, const std::vector<long long>& ids);
    // Tracks without an analysed tempo take their tag tempo.
    static int fillMissingBpmAnalyzed(DatabaseConnectionInterface& connection);
    // The collection takes the tracks marked as changed by number category 6 or 8.
    static int findModifiedTracks(DatabaseConnectionInterface& connection, TrackCollection& collection);

    // List queries: the tracks of the included databases (one UNION over the multiple
    // connection) that contain every search text, pass the target's filters and, restricted,
    // belong to the source; appended to the target in batches, in the order of the keys
    // (track column number, 0 ascending or descending). 86 without a target.
    // The search of a query over list entries (alias tl): the joins that reach every
    // searchable column, once per statement, and the condition that all texts (or one)
    // occur in some column. 23 for a plain column outside "Track".
    static int searchConditions(bool allTexts, DatabaseConnectionInterface& connection, std::ostream& joins,
                                std::ostream& conditions, const std::vector<std::string>& texts,
                                const std::vector<const ValueBase*>& excluded,
                                std::map<std::string, std::string>& aliases, int& joinCounter,
                                std::vector<ValueVariant>& conditionValues,
                                std::vector<ValueVariant>& joinValues, int tempoDigits);
    static int findAllContainingTextWithOrderGetUniversalIds(
        MultipleDatabaseConnectionInterface& connection, Librarian& librarian,
        const std::vector<std::string>& texts, const std::vector<const ValueBase*>& columns,
        const std::vector<std::pair<int, int>>& keys,
        const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& included,
        const TrackCollection& source, bool restrict, std::shared_ptr<TrackCollection> target,
        DatabaseInterruptor interruptor);
    static int findAllContainingTextWithOrderGetUniversalIds(
        MultipleDatabaseConnectionInterface& connection, Librarian& librarian,
        const std::vector<std::string>& texts, const std::vector<const ValueBase*>& columns,
        const std::vector<std::pair<int, int>>& keys, unsigned mask, const TrackCollection& source,
        bool restrict, std::shared_ptr<TrackCollection>& target, DatabaseInterruptor& interruptor);
    // Re-sorts a collection into the target.
    static int findAllOfCollectionWithOrderGetUniversalIds(MultipleDatabaseConnectionInterface& connection,
                                                           Librarian& librarian,
                                                           const TrackCollection& source,
                                                           const std::vector<std::pair<int, int>>& keys,
                                                           unsigned mask,
                                                           std::shared_ptr<TrackCollection>& target);
    static int
    findAllWithOrderGetUniversalIds(MultipleDatabaseConnectionInterface& connection,
                                    const std::vector<std::pair<int, int>>& keys,
                                    const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& included,
                                    std::shared_ptr<TrackCollection>& target);

    // The three triggers that guard the id numbering of the Track table. Throws
    // librarian::exception with the failing code.
    static int createTriggers(DatabaseConnectionInterface& connection);
    // Throws std::bad_weak_ptr when the Librarian's notifier is gone.
    static void subscribeToTrackNotifications(Track& track, Librarian& librarian);
    void onChanged(const TrackNotification::Changed& notification);
    void onUniversalIdChanged(const TrackNotification::UniversalIdChanged& notification);
    void onRemoved(const TrackNotification::Removed& notification);

    // The value of a track field by its number in sort orders, filters and search
    // columns (0 title ... 32 fileBytes); other numbers name the id.
    ValueBase& valueForColumn(int column);
    ValueBase& valueForCategory(int category) { return valueForColumn(category); }

    ValuePrimaryKey<long long, SchemaData, Track_id> m_id;
    SearchableValue<ValueNullable<int, SchemaData, Track_playOrder>> m_playOrder;
    SearchableValue<ValueNullable<int, SchemaData, Track_length>> m_length;
    SearchableValue<ValueNullable<int, SchemaData, Track_bpm>> m_bpm;
    SearchableValue<ValueNullable<int, SchemaData, Track_year>> m_year;
    Value<std::string, SchemaData, Track_path> m_path;
    SearchableValue<Value<std::string, SchemaData, Track_filename>> m_filename;
    ValueNullable<int, SchemaData, Track_bitrate> m_bitrate;
    SearchableValue<ValueNullable<double, SchemaData, Track_bpmAnalyzed>> m_bpmAnalyzed;
    Value<int, SchemaData, Track_trackType> m_trackType;
    Value<bool, SchemaData, Track_isExternalTrack> m_isExternalTrack;
    ValueNullable<std::string, SchemaData, Track_uuidOfExternalDatabase> m_uuidOfExternalDatabase;
    ValueNullable<long long, SchemaData, Track_idTrackInExternalDatabase> m_idTrackInExternalDatabase;
    ValueForeignKey<long long, AlbumArt, SchemaData, Track_idAlbumArt> m_idAlbumArt;
    ValueNullable<long long, SchemaData, Track_fileBytes> m_fileBytes;
    SearchableValue<ValueNullable<std::string, SchemaData, Track_uri>> m_uri;
    SearchableValue<MetaDataCategory<std::string, Track_title>> m_title;
    SearchableValue<MetaDataCategory<std::string, Track_artist>> m_artist;
    SearchableValue<MetaDataCategory<std::string, Track_album>> m_album;
    SearchableValue<MetaDataCategory<std::string, Track_genre>> m_genre;
    SearchableValue<MetaDataCategory<std::string, Track_comment>> m_comment;
    SearchableValue<MetaDataCategory<std::string, Track_label>> m_label;
    SearchableValue<MetaDataCategory<std::string, Track_composer>> m_composer;
    SearchableValue<MetaDataCategory<std::string, Track_remixer>> m_remixer;
    SearchableValue<IntegerCategory<int, Track_key>> m_key;
    SearchableValue<IntegerCategory<int, Track_rating>> m_rating;
    MetaDataCategory<std::string, Track_metaDataText9> m_metaDataText9;
    SearchableValue<TimeCategory<Track_timeLastPlayed>> m_timeLastPlayed;
    SearchableValue<MetaDataCategory<bool, Track_metaDataFlag12>> m_metaDataFlag12;
    SearchableValue<MetaDataCategory<std::string, Track_metaDataText13>> m_metaDataText13;
    SearchableValue<MetaDataCategory<std::string, Track_metaDataText17>> m_metaDataText17;
    SearchableValue<MetaDataCategory<bool, Track_metaDataFlag15>> m_metaDataFlag15;
    SearchableValue<DateCategory<Track_dateCreated>> m_dateCreated;
    SearchableValue<DateCategory<Track_dateImported>> m_dateImported;
    SearchableValue<MetaDataCategory<bool, Track_metaDataFlag16>> m_metaDataFlag16;
    SearchableValue<IntegerCategory<bool, Track_metaDataIntegerFlag6>> m_metaDataIntegerFlag6;
    SearchableValue<IntegerCategory<bool, Track_metaDataIntegerFlag8>> m_metaDataIntegerFlag8;
    TimeCategory<Track_metaDataIntegerTime7> m_metaDataIntegerTime7;
    TimeCategory<Track_metaDataIntegerTime9> m_metaDataIntegerTime9;
    IntegerCategory<long long, Track_metaDataInteger10> m_metaDataInteger10;
    IntegerCategory<bool, Track_metaDataIntegerFlag11> m_metaDataIntegerFlag11;
    SearchableValue<ListedCategory<int, Track_listTrackNumber1>> m_listTrackNumber1;
    SearchableValue<ListedCategory<int, Track_listTrackNumber2>> m_listTrackNumber2;
    SearchableValue<ListedCategory<bool, Track_isInCopiedTrack>> m_isInCopiedTrack;
    SearchableValue<IntegerCategory<int, Track_metaDataInteger12>> m_metaDataInteger12;
    SearchableValue<Value<std::string, SchemaData, Track_drive>> m_drive;
    ValueNullable<int, SchemaData, Track_pdbImportKey> m_pdbImportKey;
    SearchableValue<MetaDataCategory<std::string, Track_metaDataText14>> m_metaDataText14;
    MetaDataCategory<std::string, Track_lengthText> m_lengthText;
    ValueNullable<int, SchemaData, Track_lengthCalculated> m_lengthCalculated;

private:
    struct WithoutDefaults
    {
    };
    explicit Track(WithoutDefaults);
    static void registerColumns();
    void setDerivedLength(int seconds);
    std::string absolutePath(int hops, bool& cycle) const;
    static std::string absolutePathInDatabase(const Track& track, const Database& database, int hops,
                                              bool& cycle);
    int setAlbumArtFrom(DatabaseConnectionInterface& connection, const std::string& hash, const Blob& data);
    // A row just read: its database, drive, library-wide id and no reference to itself.
    void bindReadRow(const std::shared_ptr<Database>& owner);

    mutable std::recursive_mutex m_mutex;
    std::atomic<long long> m_rowId{-1};
    // The notifier whose change deliveries are routed by m_rowId; set once, at subscription,
    // before the track is shared, and never copied.
    std::weak_ptr<vey::Notifier> m_routingNotifier;
    std::weak_ptr<Database> m_database;
    std::atomic<bool> m_boundFlag{true};
    Blob m_albumArtData;
    std::string m_albumArtHash;
};

// The album-art hash: the SHA-1 words in lower-case hexadecimal, each at least two
// digits; empty for no bytes.
std::string sha1Hex(const unsigned char* data, int length);
// The id of the AlbumArt row of the hash (-1 on failure), inserting one when none exists.
int findOrInsertAlbumArt(DatabaseConnectionInterface& connection, const std::string& hash, const Blob& data,
                         long long& id);
// Stores each category value in order, inside one transaction unless one is open.
int storeCategoryValues(DatabaseConnectionInterface& connection,
                        std::vector<ValueBase*>::const_iterator first,
                        std::vector<ValueBase*>::const_iterator last);

// Binds the values' variants to parameters 1..n; the first failing bind's code.
int bindValueList(const std::vector<const ValueBase*>& values, StatementInterface& statement);
// Whether one of the connections is open on the database.
bool isDatabaseOfAnyConnection(const std::shared_ptr<Database>& database,
                               const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections);

} // namespace librarian

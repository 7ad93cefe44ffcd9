#pragma once

#include "Librarian/library/Notifications.h"
#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"
#include "core/notifier/Notifier.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace librarian {

class Database;
class DatabaseInterruptor;
class Device;
class Librarian;
class MultipleDatabaseConnectionInterface;
class Track;
class TrackCollection;
class UniqueDatabaseConnection;

// The statement of a list track query and its bound values.
struct ListTrackQueryText
{
    std::string text;
    std::vector<ValueVariant> values;
};

// Kinds of list kept in "List".
namespace EListType {
enum : std::int32_t
{
    Playlist = 1,
    Historylist = 2,
    Preparelist = 3,
    Crate = 4,
};
} // namespace EListType

// A playlist, history list, prepare list or crate, keyed by (id, type). Held by shared
// pointer; used by one thread at a time.
class List final : public MappingClass<List>,
                   public vey::Notifier::Observer,
                   public std::enable_shared_from_this<List>
{
public:
    static constexpr bool kCopiesColumnByColumn = true;
    static constexpr bool kReferencedByOtherTables = true;

    List();
    // Copies the values with their flags, the database, the Librarian and the device
    // limit; the copy observes nothing until it subscribes itself.
    List(const List& other);
    List& operator=(const List& other);
    ~List() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    // Prefixes of the names of the list views' triggers (prefix + view name).
    static const std::string& triggerInsertPrefix();
    static const std::string& triggerUpdatePrefix();
    static const std::string& triggerDeletePrefix();
    static const std::string& triggerAfterInsertPrefix();
    // The ordering a track collection gets when the tracks of a list are loaded into it.
    static const std::vector<std::pair<std::int32_t, std::int32_t>>& listOrdering();

    // Row operations.
    using MappingClass<List>::insert;
    // Writes the row as a new one through the connection and binds the list to the
    // connection's database; 104 when it has none.
    int insert(DatabaseConnectionInterface& connection) override;
    // The same through the calling thread's connection of the list's own database.
    int insert();
    // Writes every column and posts TitleChanged.
    int update();
    // Deletes the row; its entries go with it.
    int remove();
    void setDatabase(const std::weak_ptr<Database>& database);
    void setLibrarian(const std::weak_ptr<Librarian>& librarian, unsigned databaseType);
    void copyValues(const List& other);
    std::shared_ptr<Database> database() const { return m_database.lock(); }
    std::shared_ptr<Librarian> librarian() const { return m_librarian.lock(); }
    unsigned databaseType() const { return m_databaseType; }
    // The library-wide id of (id, type); -1 without a database.
    long long universalId() const;
    // 115 when the components do not form a valid path; then nothing changes.
    int setPath(const std::vector<std::string>& components);
    bool isCrate() const;

    // Track membership.
    int highestTrackNumber();
    int addTrack(const std::shared_ptr<Track>& track, int position, bool byListPath, bool shift);
    int addTracks(std::vector<std::shared_ptr<Track>>& tracks, int position, bool byListPath, bool shift);
    int addTracksByUniversalIds(const std::vector<long long>& trackIds, int position);
    int writeTracksByUniversalIds(const std::vector<long long>& trackIds);
    int removeTracksByUniversalIds(const std::vector<long long>& trackIds);
    int removeTracksByTrackNumbers(const std::vector<int>& trackNumbers);
    int removeAllTracks();
    int countTracks();
    void postTrackCountChanged(Librarian& librarian);
    // Appends one played track (number 0) to the list.
    int appendTrack(long long trackUniversalId, int time);

    // Ties the list to the Librarian; a list found without a live one subscribes to
    // track-count changes. An empty pointer clears the reference.
    void attachLibrarian(const std::shared_ptr<Librarian>& librarian);
    // Follows a count change of this list (by id, or for a crate by path and type).
    void onTrackCountChanged(const ListNotification::TrackCountChanged& notification);
    // Track collections and order.
    // The list's entries in the order (default: by position); empty on failure.
    std::shared_ptr<TrackCollection> trackCollection(const DatabaseInterruptor& interruptor);
    std::shared_ptr<TrackCollection> trackCollection(const std::vector<std::pair<int, int>>& order,
                                                     const DatabaseInterruptor& interruptor);
    int fillTrackCollection(std::shared_ptr<TrackCollection>& collection,
                            const std::vector<std::pair<int, int>>& order,
                            const DatabaseInterruptor& interruptor);
    // The tracks of the crate: of the crates with its path in every attached library (or
    // the databases of its device limit), or for the empty path every track there. A
    // collection of the crate's kind is made when none is given; failures are logged and
    // the collection comes back. crateTrackCollection gives none for other lists.
    std::shared_ptr<TrackCollection> fillCrateTrackCollection(unsigned databaseType,
                                                              std::shared_ptr<TrackCollection> collection,
                                                              const std::vector<std::pair<int, int>>& order,
                                                              const DatabaseInterruptor& interruptor);
    std::shared_ptr<TrackCollection> crateTrackCollection(unsigned databaseType,
                                                          std::shared_ptr<TrackCollection> collection,
                                                          const std::vector<std::pair<int, int>>& order,
                                                          const DatabaseInterruptor& interruptor);
    // Loads the entries of the list the collection shows (a play or prepare list collection)
    // through the connection, by the list's path, in position order; 62 for another kind
    // of collection or a list gone or without id.
    int queryTrackCollection(DatabaseConnectionInterface& connection,
                             const std::shared_ptr<TrackCollection>& collection,
                             const DatabaseInterruptor& interruptor);
    // The list's own track query: its entries in position order, with texts those whose
    // track holds every text in one of its searched columns (all when none are given).
    int findTracksWithOrder(DatabaseConnectionInterface& connection, const std::vector<std::string>& texts,
                            const std::vector<const ValueBase*>& excluded,
                            const std::vector<const ValueBase*>& columns,
                            const std::vector<std::pair<int, int>>& keys, const TrackCollection& source,
                            std::shared_ptr<TrackCollection> target, DatabaseInterruptor interruptor);
    // Sorts the list's entries and renumbers them 1..n in that order.
    int sortTracks(int column, int order);
    // Writes the collection's order as the numbers 1..n; 105 for a collection of another
    // list object or an empty one.
    int saveTrackOrder(const std::shared_ptr<TrackCollection>& collection);
    // The collection kind of a list type.
    static int collectionFlagsOfType(int listType);

    // Re-reads the stored ordering and posts OrderChanged; 121 unless exactly one row.
    int refreshOrdering();

    // Lookups and changes through a connection.
    // 9 when no row matches.
    static int loadByIdAndType(long long id, int type, DatabaseConnectionInterface& connection, List& target);
    // The empty crate path is the crate root (id -1) and needs no query.
    static int findByPath(DatabaseConnectionInterface& connection, int type,
                          const std::vector<std::string>& path, List& target);
    // The top-level list of the type with the title, or the child of the parent list with the
    // title (found by their paths); 9 when there is none, and the target is left as it was.
    static int findTopLevelByTitle(DatabaseConnectionInterface& connection, int type,
                                   const std::string& title, List& target);
    static int findChildByTitle(DatabaseConnectionInterface& connection, int parentType, long long parentId,
                                int type, const std::string& title, List& target);
    // Retitles the list at the path and rewrites its path and those of the lists below.
    static int renameByPath(DatabaseConnectionInterface& connection, int type,
                            const std::vector<std::string>& path, const std::string& title);
    static int replacePathPrefix(DatabaseConnectionInterface& connection, int type,
                                 const std::vector<std::string>& oldPath,
                                 const std::vector<std::string>& newPath);
    // Gives the list at the path the list at the new parent path as its parent (the top level
    // for an empty one), making the missing levels of that path as folders; the lists below it
    // follow, its title and ordering stay. 115 when the new parent is the list or lies below it,
    // 92 when the new parent holds a list of that title already, 9 when there is no such list.
    static int moveToParent(Database& database, int type, const std::vector<std::string>& path,
                            const std::vector<std::string>& newParentPath);
    // Adds delta to the orderings first..last of the type; last -1 has no upper bound.
    static int shiftOrdering(DatabaseConnectionInterface& connection, int type, int delta, int first,
                             int last);

    // The entries of the lists of the path (and with sub-lists, of those below it) in the
    // databases of the connections, as one UNION over the attached databases, sorted and
    // filtered, appended to the collection in batches of 500. 0 when no database takes part.
    static int buildTrackQuery(MultipleDatabaseConnectionInterface& connection, int listType,
                               const std::vector<std::string>& path, bool isFolder,
                               const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                               const std::vector<std::pair<int, int>>& order, bool includeSubLists,
                               const std::shared_ptr<TrackCollection>& collection,
                               const DatabaseInterruptor& interruptor);
    static int buildTrackQueryWithSubLists(
        MultipleDatabaseConnectionInterface& connection, int listType, const std::vector<std::string>& path,
        bool isFolder, const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
        const std::vector<std::pair<int, int>>& order, const std::shared_ptr<TrackCollection>& collection,
        const DatabaseInterruptor& interruptor);
    // The statement buildTrackQuery runs; an empty text when no database takes part.
    // Throws 115 for an invalid path.
    static ListTrackQueryText
    composeTrackQuery(MultipleDatabaseConnectionInterface& connection, int listType,
                      const std::vector<std::string>& path, bool isFolder,
                      const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                      const std::vector<std::pair<int, int>>& order, bool includeSubLists,
                      const std::map<int, std::set<ValueVariant>>& filters);

    // The universal ids of the lists of the type with exactly this path in the included
    // databases, by upper-cased title; 89 when no database is included.
    static int
    universalIdsByPath(MultipleDatabaseConnectionInterface& connection,
                       const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                       int listType, const std::vector<std::string>& path, std::vector<long long>& result);

    static std::shared_ptr<List> createForDatabase(int listType, const std::shared_ptr<Database>& database);
    // 104 without a database.
    static int bindAll(const std::shared_ptr<Database>& database,
                       const std::vector<std::shared_ptr<List>>& lists);

    // Devices whose databases a crate's tracks come from; empty for all.
    std::vector<std::weak_ptr<Device>> m_deviceLimit;

    ValuePrimaryKey<long long, SchemaData, List_id> m_id;
    ValuePrimaryKey<int, SchemaData, List_type> m_type;
    Value<bool, SchemaData, List_isFolder> m_isFolder;
    Value<int, SchemaData, List_trackCount> m_trackCount;
    ValueNullable<int, SchemaData, List_ordering> m_ordering;
    ValueNullable<bool, SchemaData, List_isExplicitlyExported> m_isExplicitlyExported;
    Value<std::string, SchemaData, List_title> m_title;
    Value<std::string, SchemaData, List_path> m_path;

private:
    // Takes the stored row's ordering into the object, unchanged.
    int readOrdering(DatabaseConnectionInterface& connection);
    // The calling thread's connection of the list's database; empty with the code of the
    // missing part in result.
    std::shared_ptr<UniqueDatabaseConnection> threadConnection(int noDatabase, int noConnection,
                                                               int& result) const;
    std::vector<std::shared_ptr<DatabaseConnectionInterface>>
    crateConnections(MultipleDatabaseConnectionInterface& connection) const;
    int gatherCrateTracks(MultipleDatabaseConnectionInterface& all,
                          const std::shared_ptr<TrackCollection>& collection,
                          const std::vector<std::pair<int, int>>& order,
                          const DatabaseInterruptor& interruptor);
    void applyDefaultPath();
    void removeHeldTracks(std::vector<std::shared_ptr<Track>>& tracks);
    int renumberEntries(DatabaseConnectionInterface& connection);

    std::weak_ptr<Database> m_database;
    unsigned m_databaseType = 0;
    std::weak_ptr<Librarian> m_librarian;
};

// The statement that reads the entries (track id, number, entry id) of the lists whose path
// matches, through one connection, ordered by the sort columns (track column, 0 ascending or
// descending) as the collection reads them, and narrowed to the tracks holding every text of
// `allTexts` and one text of `anyTexts` in a searched column (all but `excluded`). The path is
// the stored form; with sub-lists the lists below it take part. The values are bound in the
// order of the "?" marks. 22 without a database, 23 for a sort column that cannot be joined,
// 44 when the database's Librarian is gone; the outputs are written only on success.
int buildListTrackQuery(DatabaseConnectionInterface& connection, const std::vector<std::string>& allTexts,
                        const std::vector<std::string>& anyTexts,
                        const std::vector<const ValueBase*>& excluded,
                        const std::vector<std::pair<int, int>>& sortColumns,
                        const TrackCollection& collection, const std::string& listPath, int listType,
                        bool includeSubLists, std::string& text, std::vector<ValueVariant>& values);

// A list path: its components, each followed by ";".
namespace ListPath {
// Throws exception 115 "List path is invalid" for a non-empty path that does not end in
// ";". The empty path (the crate root) has no components; empty components are kept.
std::vector<std::string> split(const std::string& path);
// Throws exception 115 for an empty component or one that contains ";" or a NUL.
std::string join(const std::vector<std::string>& components);
// The deepest list path the library makes, as deep as the importers of other programs' files go.
constexpr std::size_t kMaximumDepth = 64;
// Finds each level of the path in the database or creates it (isFolder for every list made,
// the ordering for the last one only, -1 places a list after its siblings), keeping the
// hierarchy rows of the lower levels complete: one walk down the path, one statement per level
// for what is there. The list ends as the last level's row; on a failure it holds the last
// level that succeeded. 0, or the first failing step's code (14 for a thread without a
// connection, 115 for a path deeper than kMaximumDepth, which makes nothing).
int resolve(Database& database, int type, const std::vector<std::string>& path, bool isFolder, int ordering,
            List& list);
} // namespace ListPath

} // namespace librarian

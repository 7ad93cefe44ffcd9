#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace librarian {

class StatementInterface;

// A crate or playlist of the tree kept in "Ravudedos".
class RavudedosMappingClass final : public MappingClass<RavudedosMappingClass>
{
public:
    RavudedosMappingClass();
    RavudedosMappingClass(const RavudedosMappingClass& other);
    RavudedosMappingClass& operator=(const RavudedosMappingClass& other);
    ~RavudedosMappingClass() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    // Adds a node of the title as the parent's last child (parent 0: the root); its id goes
    // to out. 92 when a sibling has the title already.
    static int createRavudedo(const std::shared_ptr<DatabaseConnectionInterface>& connection,
                              const std::string& title, long long parentId, long long& out);
    // Whether the parent has a child of the name.
    static int containsName(const std::shared_ptr<DatabaseConnectionInterface>& connection,
                            long long parentId, const std::string& name, bool& found);

    ValuePrimaryKey<long long, SchemaData, Ravudedos_id> m_id;
    Value<std::string, SchemaData, Ravudedos_title> m_title;
    Value<std::string, SchemaData, Ravudedos_path> m_path;
    Value<int, SchemaData, Ravudedos_trackCount> m_trackCount;
    Value<long long, SchemaData, Ravudedos_parentRavudedoId> m_parentRavudedoId;
    Value<int, SchemaData, Ravudedos_syncState> m_syncState;
    Value<long long, SchemaData, Ravudedos_nextRavudedoId> m_nextRavudedoId;
    Value<long long, SchemaData, Ravudedos_lastEditTime> m_lastEditTime;
};

// One membership of a track in a crate or playlist of "Ravudedos", chained through
// nextEntityId.
class RavudedoEntitiesMappingClass final : public MappingClass<RavudedoEntitiesMappingClass>
{
public:
    RavudedoEntitiesMappingClass();
    RavudedoEntitiesMappingClass(const RavudedoEntitiesMappingClass& other);
    RavudedoEntitiesMappingClass& operator=(const RavudedoEntitiesMappingClass& other);
    ~RavudedoEntitiesMappingClass() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    ValuePrimaryKey<long long, SchemaData, RavudedoEntities_id> m_id;
    ValueForeignKey<long long, RavudedosMappingClass, SchemaData, RavudedoEntities_listId> m_listId;
    Value<long long, SchemaData, RavudedoEntities_trackId> m_trackId;
    Value<std::string, SchemaData, RavudedoEntities_databaseUuid> m_databaseUuid;
    Value<long long, SchemaData, RavudedoEntities_nextEntityId> m_nextEntityId;
    Value<long long, SchemaData, RavudedoEntities_membershipReference> m_membershipReference;
};

// The single statements of the crate tree. Each is prepared once per connection and
// cached under (table, number); ids are bound as 64-bit integers, texts as texts.
struct RavudedosQueries
{
    using Connection = std::shared_ptr<DatabaseConnectionInterface>;

    // With a prefix (a schema name and ".") the statement is prepared on every call.
    static int SQL_UPDATE_touchLastEditTime(const Connection& connection, const std::string& prefix,
                                            long long id);
    static int SQL_SELECT_siblingHasSameTitle(const Connection& connection, long long parent, long long id,
                                              bool& found);
    static int SQL_UPDATE_setParent(const Connection& connection, long long id, long long parent);
    // 22 on a connection without a database object. The node's entries go with it.
    static int SQL_DELETE_ravudedo(const Connection& connection, long long id);
    // 144 with out 0 when no sibling points at the node.
    static int SQL_SELECT_predecessorOf(const Connection& connection, long long id, long long& out);
    // 144 when the node does not exist.
    static int SQL_SELECT_nextOf(const Connection& connection, long long id, long long& out);
    static int SQL_SELECT_titleExistsUnderParent(const Connection& connection, long long parent,
                                                 const std::string& title, bool& found);
    static int SQL_UPDATE_setNext(const Connection& connection, long long id, long long next);
    // 144 when the node does not exist.
    static int SQL_SELECT_parentOf(const Connection& connection, long long id, long long& out);
    // Renaming resets the synchronisation state.
    static int SQL_UPDATE_rename(const Connection& connection, long long id, const std::string& title);
};

// A track as member of a ravudedo: its id in its own database and that database's uuid.
using RavudedoTrackKey = std::pair<long long, std::string>;

struct RavudedoEntitiesQueries
{
    using Connection = std::shared_ptr<DatabaseConnectionInterface>;
    using Keys = std::vector<RavudedoTrackKey>;

    // Inserts one row per key into the chain of the list, before the row `beforeLinkId`
    // (0: at the end), in one transaction unless one is open already.
    static int SQL_INSERT_batchAddTracks(const Connection& connection, long long listId, const Keys& tracks,
                                         long long beforeLinkId, int membershipReference);
    // Points the row that pointed at `beforeLinkId` at the first new row.
    static int SQL_UPDATE_LinkIdNextAfterInsert(const Connection& connection, long long firstLinkId,
                                                long long listId, long long beforeLinkId,
                                                long long lastLinkId);
    static int insertTracksBefore(const Connection& connection, long long listId, const Keys& tracks,
                                  long long beforeLinkId);
    static int appendInheritedTracks(const Connection& connection, long long listId, const Keys& tracks);
    // The keys of the list in chain order. A negative id or an invalid uuid read throws
    // std::logic_error; a chain that loops is cut after as many rows as the list has.
    static int SQL_SELECT_returnOrderedTracksForList(const Connection& connection, long long listId,
                                                     Keys& tracks);
    static std::string orderedListStatement();
    // Steps a bound, locked statement to its end, reading (track id, uuid) from columns 0
    // and 1 under the Id and Uuid preconditions.
    static int readKeys(StatementInterface& statement, Keys& keys);
    // Runs `work` inside the connection's open transaction, else inside one of its own that
    // is committed when `work` answers 0.
    static int inTransaction(const Connection& connection, const std::function<int()>& work);
    // Begins a transaction, runs `work`, commits when it answers 0 and rolls back otherwise.
    static int inOwnTransaction(const Connection& connection, const std::function<int()>& work);
    // The keys among `tracks` that a batch query (prefix + placeholders) returns, the
    // first 500 keys' rows first.
    static int selectTracks(const Connection& connection, long long listId, const Keys& tracks,
                            const std::string& prefix, Keys& found);
    // The keys whose row in the list is held by exactly one child.
    static int SQL_SELECT_tracksWithSingleMembership(const Connection& connection, long long listId,
                                                     const Keys& tracks, Keys& found);
    // The keys among `tracks` that the list holds already.
    static int SQL_SELECT_existingTracks(const Connection& connection, long long listId, const Keys& tracks,
                                         Keys& found);
    // One statement per database uuid and 500 keys; the keys past the first 500 go first.
    static int runForTrackBatches(const Connection& connection, long long listId, const Keys& tracks,
                                  const std::string& prefix);
    static int SQL_DELETE_tracks(const Connection& connection, long long listId, const Keys& tracks);
    // Points every row of the list that precedes a row of the tracks at the next row that stays.
    static int relinkAround(const Connection& connection, long long listId, const Keys& tracks);
    static int SQL_UPDATE_decrementMembership(const Connection& connection, long long listId,
                                              const Keys& tracks);
    // The rows of the tracks in every ravudedo below the list (not the list itself).
    static int SQL_DELETE_tracksOfChildren(const Connection& connection, long long listId,
                                           const Keys& tracks);
    static int SQL_UPDATE_incrementMembership(const Connection& connection, long long listId,
                                              const Keys& tracks);
    static int SQL_UPDATE_resetMembership(const Connection& connection, long long listId, const Keys& tracks);

    // The entry id of a track's membership in a list; the empty track (0, "") answers 0
    // without a statement.
    static int SQL_SELECT_findTrackLinkId(const std::shared_ptr<DatabaseConnectionInterface>& connection,
                                          long long listId, const std::pair<long long, std::string>& track,
                                          long long& out);
};

} // namespace librarian

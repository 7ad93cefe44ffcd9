#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

#include <memory>
#include <vector>

namespace librarian {

class List;
class Track;

// One entry of a list: the list, the track and its number in the list.
class ListTrackList final : public MappingClass<ListTrackList>
{
public:
    ListTrackList();
    ListTrackList(const ListTrackList& other);
    ListTrackList& operator=(const ListTrackList& other);
    ~ListTrackList() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    // The entries of a list in track-number order, each with its track's library-wide
    // id (-1 when the track's database is not known). 22 without a database behind the
    // connection, 44 without a Librarian.
    static int entriesOfList(DatabaseConnectionInterface& connection, long long listId, int listType,
                             std::vector<std::shared_ptr<ListTrackList>>& entries);

    // Statements on the entries of one list, cached on the connection under the table
    // name. The deletes answer 22 when the connection has no database.
    static int deleteEntryOfTrack(DatabaseConnectionInterface& connection, long long listId, int listType,
                                  long long trackUniversalId);
    static int deleteEntryByTrackNumber(DatabaseConnectionInterface& connection, long long listId,
                                        int listType, int trackNumber);
    static int increaseTrackNumberByWhereTrackNumberLargerThan(DatabaseConnectionInterface& connection,
                                                               int amount, long long listId, int listType,
                                                               int firstNumber);
    static int deleteEntriesOfList(DatabaseConnectionInterface& connection, int listType, long long listId);
    // Renumbers one entry, named by its own id: a track listed twice has two entries.
    static int updateTrackNumber(DatabaseConnectionInterface& connection, int trackNumber, long long entryId);
    // Writes new entries in statements of at most 800 parameters.
    static int insertEntries(DatabaseConnectionInterface& connection,
                             const std::vector<std::shared_ptr<ListTrackList>>& entries);
    // The highest track number of a list; 9 when it has no entries.
    static int highestTrackNumber(DatabaseConnectionInterface& connection, long long listId, int listType,
                                  int& highest);

    ValuePrimaryKey<long long, SchemaData, ListTrackList_id> m_id;
    ValueForeignKeyTuple<long long, List, SchemaData, ListTrackList_listId> m_listId;
    ValueForeignKeyTuple<int, List, SchemaData, ListTrackList_listType> m_listType;
    ValueForeignKey<long long, Track, SchemaData, ListTrackList_trackId> m_trackId;
    Value<long long, SchemaData, ListTrackList_trackIdInOriginDatabase> m_trackIdInOriginDatabase;
    Value<std::string, SchemaData, ListTrackList_databaseUuid> m_databaseUuid;
    Value<int, SchemaData, ListTrackList_trackNumber> m_trackNumber;

    // Not a column.
    long long m_universalTrackId = -1;
};

} // namespace librarian

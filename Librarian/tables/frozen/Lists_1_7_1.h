/*
 * Describes the list tables of schema 1.7.1 and their entry tables as mapped row types. Two
 * templates hold the shared columns: a concrete class passes itself as Self along with its column
 * ids, and the template asks Self for the table name. Constructing a row hands its fields the
 * lambdas that register their columns, and columnList() gives the mapping layer access to those
 * fields. List rows also carry a weak database binding, which entry rows do not have.
 */
#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

#include <memory>

namespace librarian {

class Database;
class Track;

// What the three list tables of schema 1.7.1 share: a weak reference to their database.
class ListInterface_1_7_1 : public std::enable_shared_from_this<ListInterface_1_7_1>
{
public:
    // Virtual, so a list can be destroyed through this interface without knowing which of the
    // three tables it maps.
    virtual ~ListInterface_1_7_1();

    // Does not extend the database's life; whoever opened it has to keep it.
    void setDatabase(const std::shared_ptr<Database>& database) { m_database = database; }
    // Null when no database was set or when it has been destroyed, so callers must test the
    // result.
    std::shared_ptr<Database> database() const { return m_database.lock(); }

private:
    std::weak_ptr<Database> m_database;
};

// "Playlist", "Historylist" and "Preparelist" at schema 1.7.1: an id and a title.
template <class Self, SchemaDataColumnID IdColumn, SchemaDataColumnID TitleColumn>
class List_1_7_1 : public MappingClass<Self>, public ListInterface_1_7_1
{
public:
    // The lambdas capture nothing: the column ids are template arguments and the table name comes
    // from a static function. That lets one constructor register "Playlist", "Historylist" and
    // "Preparelist" separately.
    List_1_7_1()
        : m_id(true,
               [] {
                   SchemaData::registerPrimaryKey(IdColumn, Self::staticTableName(), "id", true, true, {},
                                                  "PRIMARY KEY");
               }),
          m_title([] { SchemaData::registerColumn(TitleColumn, Self::staticTableName(), "title"); })
    {
    }

    static const typename MappingClass<Self>::ColumnList& columnList()
    {
        // A static inside a template, so each Self has its own list. Self is incomplete while this
        // base is being defined; naming its members works because the body is instantiated later,
        // on use.
        static const typename MappingClass<Self>::ColumnList columns = {&memberValue<Self, &Self::m_id>,
                                                                        &memberValue<Self, &Self::m_title>};
        return columns;
    }

    // The id alone is the key here, whereas List_1_9_1 needs id and type together because it keeps
    // its lists in one table.
    ValuePrimaryKey<long long, SchemaData, IdColumn> m_id;
    Value<std::string, SchemaData, TitleColumn> m_title;
};

// Passing itself as Self is what ties the template to this table; a wrong class there would
// register the columns under another table's name.
class Playlist_1_7_1 final : public List_1_7_1<Playlist_1_7_1, Playlist_1_7_1_id, Playlist_1_7_1_title>
{
public:
    static const std::string& staticTableName();
};

class Historylist_1_7_1 final
    : public List_1_7_1<Historylist_1_7_1, Historylist_1_7_1_id, Historylist_1_7_1_title>
{
public:
    static const std::string& staticTableName();
};

class Preparelist_1_7_1 final
    : public List_1_7_1<Preparelist_1_7_1, Preparelist_1_7_1_id, Preparelist_1_7_1_title>
{
public:
    static const std::string& staticTableName();
};

// The entries of a playlist or prepare list at schema 1.7.1.
template <class Self, class Owner, SchemaDataColumnID ListColumn, SchemaDataColumnID TrackColumn,
          SchemaDataColumnID OriginColumn, SchemaDataColumnID UuidColumn, SchemaDataColumnID NumberColumn>
class ListTrackList_1_7_1 : public MappingClass<Self>
{
public:
    ListTrackList_1_7_1()
        : m_playlistId([] {
              // The column is called "playlistId" in both entry tables, but its target follows
              // Owner: for PreparelistTrackList_1_7_1 it refers to the id of "Preparelist", not of
              // "Playlist".
              SchemaData::registerForeignKey(ListColumn, Self::staticTableName(), "playlistId",
                                             Owner::staticTableName(), "id", ForeignKeyAction::Cascade,
                                             ForeignKeyAction::None);
          }),
          m_trackId([] {
              // The table name is a literal because Track is only declared in this header, so its
              // static functions cannot be called here.
              SchemaData::registerForeignKey(TrackColumn, Self::staticTableName(), "trackId", "Track", "id",
                                             ForeignKeyAction::Cascade, ForeignKeyAction::None);
          }),
          m_trackIdInOriginDatabase([] {
              // Registered without a foreign key, like databaseUuid: the pair refers to a track in
              // its database of origin, which this database cannot check.
              SchemaData::registerColumn(OriginColumn, Self::staticTableName(), "trackIdInOriginDatabase");
          }),
          m_databaseUuid(
              [] { SchemaData::registerColumn(UuidColumn, Self::staticTableName(), "databaseUuid"); }),
          m_trackNumber(
              [] { SchemaData::registerColumn(NumberColumn, Self::staticTableName(), "trackNumber"); })
    {
    }

    static const typename MappingClass<Self>::ColumnList& columnList()
    {
        // Follows the order of the constructor's registrations. A column added to one must be
        // added to the other, or it would be registered but left out of the row's column list.
        static const typename MappingClass<Self>::ColumnList columns = {
            &memberValue<Self, &Self::m_playlistId>, &memberValue<Self, &Self::m_trackId>,
            &memberValue<Self, &Self::m_trackIdInOriginDatabase>, &memberValue<Self, &Self::m_databaseUuid>,
            &memberValue<Self, &Self::m_trackNumber>};
        return columns;
    }

    // Typed by Owner, so the key of a playlist entry and that of a prepare list entry are
    // different C++ types.
    ValueForeignKey<long long, Owner, SchemaData, ListColumn> m_playlistId;
    ValueForeignKey<long long, Track, SchemaData, TrackColumn> m_trackId;
    Value<long long, SchemaData, OriginColumn> m_trackIdInOriginDatabase;
    Value<std::string, SchemaData, UuidColumn> m_databaseUuid;
    // The entry's place in its list; history entries have a date instead.
    Value<int, SchemaData, NumberColumn> m_trackNumber;
};

class PlaylistTrackList_1_7_1 final
    : public ListTrackList_1_7_1<PlaylistTrackList_1_7_1, Playlist_1_7_1, PlaylistTrackList_1_7_1_playlistId,
                                 PlaylistTrackList_1_7_1_trackId,
                                 PlaylistTrackList_1_7_1_trackIdInOriginDatabase,
                                 PlaylistTrackList_1_7_1_databaseUuid, PlaylistTrackList_1_7_1_trackNumber>
{
public:
    // Declared here and defined in the source file, where Track is complete.
    PlaylistTrackList_1_7_1();
    PlaylistTrackList_1_7_1(const PlaylistTrackList_1_7_1& other);
    PlaylistTrackList_1_7_1& operator=(const PlaylistTrackList_1_7_1& other);
    ~PlaylistTrackList_1_7_1() override;
    static const std::string& staticTableName();
};

// Differs from the playlist version in its Owner and column ids; the columns and their names are
// the same.
class PreparelistTrackList_1_7_1 final
    : public ListTrackList_1_7_1<
          PreparelistTrackList_1_7_1, Preparelist_1_7_1, PreparelistTrackList_1_7_1_playlistId,
          PreparelistTrackList_1_7_1_trackId, PreparelistTrackList_1_7_1_trackIdInOriginDatabase,
          PreparelistTrackList_1_7_1_databaseUuid, PreparelistTrackList_1_7_1_trackNumber>
{
public:
    PreparelistTrackList_1_7_1();
    PreparelistTrackList_1_7_1(const PreparelistTrackList_1_7_1& other);
    PreparelistTrackList_1_7_1& operator=(const PreparelistTrackList_1_7_1& other);
    ~PreparelistTrackList_1_7_1() override;
    static const std::string& staticTableName();
};

// The entries of a history list at schema 1.7.1, with the date each was played.
class HistorylistTrackList_1_7_1 final : public MappingClass<HistorylistTrackList_1_7_1>
{
public:
    HistorylistTrackList_1_7_1();
    HistorylistTrackList_1_7_1(const HistorylistTrackList_1_7_1& other);
    HistorylistTrackList_1_7_1& operator=(const HistorylistTrackList_1_7_1& other);
    ~HistorylistTrackList_1_7_1() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    // The column has a name of its own, "historylistId", which is one reason this class does not
    // use the shared template.
    ValueForeignKey<long long, Historylist_1_7_1, SchemaData, HistorylistTrackList_1_7_1_historylistId>
        m_historylistId;
    ValueForeignKey<long long, Track, SchemaData, HistorylistTrackList_1_7_1_trackId> m_trackId;
    Value<long long, SchemaData, HistorylistTrackList_1_7_1_trackIdInOriginDatabase>
        m_trackIdInOriginDatabase;
    Value<std::string, SchemaData, HistorylistTrackList_1_7_1_databaseUuid> m_databaseUuid;
    // Held as a plain integer; the mapping attaches no unit or time zone to it.
    Value<long long, SchemaData, HistorylistTrackList_1_7_1_date> m_date;
};

} // namespace librarian

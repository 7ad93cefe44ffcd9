/*
 * Supplies the table names for the list and entry tables of schema 1.7.1, and the whole mapping of
 * the history entries. The templates in the header call these names through their Self and Owner
 * parameters when they register columns, so the strings decide which table a class reads and
 * writes. The history entries are mapped by hand because their columns differ from those of the
 * other two entry tables.
 */
#include "Librarian/tables/frozen/Lists_1_7_1.h"

#include "Librarian/tables/Track.h"

namespace librarian {

// Defined out of line so that the class has one home for its virtual table.
ListInterface_1_7_1::~ListInterface_1_7_1() = default;

const std::string& Playlist_1_7_1::staticTableName()
{
    // Also the target of the foreign key in PlaylistTrackList_1_7_1, which asks its Owner for this
    // name.
    static const std::string name = "Playlist";
    return name;
}

const std::string& Historylist_1_7_1::staticTableName()
{
    static const std::string name = "Historylist";
    return name;
}

const std::string& Preparelist_1_7_1::staticTableName()
{
    static const std::string name = "Preparelist";
    return name;
}

const std::string& PlaylistTrackList_1_7_1::staticTableName()
{
    static const std::string name = "PlaylistTrackList";
    return name;
}

// Defaulted here rather than in the header, because Track is a complete type here and merely
// declared there.
PlaylistTrackList_1_7_1::PlaylistTrackList_1_7_1() = default;
PlaylistTrackList_1_7_1::PlaylistTrackList_1_7_1(const PlaylistTrackList_1_7_1& other) = default;
PlaylistTrackList_1_7_1& PlaylistTrackList_1_7_1::operator=(const PlaylistTrackList_1_7_1& other) = default;
PlaylistTrackList_1_7_1::~PlaylistTrackList_1_7_1() = default;

const std::string& PreparelistTrackList_1_7_1::staticTableName()
{
    static const std::string name = "PreparelistTrackList";
    return name;
}

PreparelistTrackList_1_7_1::PreparelistTrackList_1_7_1() = default;
PreparelistTrackList_1_7_1::PreparelistTrackList_1_7_1(const PreparelistTrackList_1_7_1& other) = default;
PreparelistTrackList_1_7_1&
PreparelistTrackList_1_7_1::operator=(const PreparelistTrackList_1_7_1& other) = default;
PreparelistTrackList_1_7_1::~PreparelistTrackList_1_7_1() = default;

const std::string& HistorylistTrackList_1_7_1::staticTableName()
{
    static const std::string name = "HistorylistTrackList";
    return name;
}

HistorylistTrackList_1_7_1::HistorylistTrackList_1_7_1()
    : m_historylistId([] {
          // The parent table is spelled out as "Historylist", which must stay equal to the name
          // returned by Historylist_1_7_1::staticTableName().
          SchemaData::registerForeignKey(HistorylistTrackList_1_7_1_historylistId, staticTableName(),
                                         "historylistId", "Historylist", "id", ForeignKeyAction::Cascade,
                                         ForeignKeyAction::None);
      }),
      m_trackId([] {
          SchemaData::registerForeignKey(HistorylistTrackList_1_7_1_trackId, staticTableName(), "trackId",
                                         "Track", "id", ForeignKeyAction::Cascade, ForeignKeyAction::None);
      }),
      m_trackIdInOriginDatabase([] {
          // A plain column without a foreign key, as the id belongs to another database and need
          // not exist in this one's "Track".
          SchemaData::registerColumn(HistorylistTrackList_1_7_1_trackIdInOriginDatabase, staticTableName(),
                                     "trackIdInOriginDatabase");
      }),
      m_databaseUuid([] {
          SchemaData::registerColumn(HistorylistTrackList_1_7_1_databaseUuid, staticTableName(),
                                     "databaseUuid");
      }),
      m_date([] {
          // The date takes the place that trackNumber has in the other entry tables, and it is
          // registered with an index.
          SchemaData::registerIndexedColumn(HistorylistTrackList_1_7_1_date, staticTableName(), "date", true);
      })
{
}

HistorylistTrackList_1_7_1::HistorylistTrackList_1_7_1(const HistorylistTrackList_1_7_1& other) = default;
HistorylistTrackList_1_7_1&
HistorylistTrackList_1_7_1::operator=(const HistorylistTrackList_1_7_1& other) = default;
HistorylistTrackList_1_7_1::~HistorylistTrackList_1_7_1() = default;

const HistorylistTrackList_1_7_1::ColumnList& HistorylistTrackList_1_7_1::columnList()
{
    using R = HistorylistTrackList_1_7_1;
    // The order matches the constructor's registrations; a new column has to be added in both
    // places.
    static const ColumnList columns = {&memberValue<R, &R::m_historylistId>, &memberValue<R, &R::m_trackId>,
                                       &memberValue<R, &R::m_trackIdInOriginDatabase>,
                                       &memberValue<R, &R::m_databaseUuid>, &memberValue<R, &R::m_date>};
    return columns;
}

} // namespace librarian

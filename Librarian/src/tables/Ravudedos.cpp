/*
 * Maps two linked tables: Ravudedos, a tree of lists, and RavudedoEntities, the tracks in them.
 * Each constructor gives its fields callbacks that register the columns, and each columnList()
 * names the same fields. Entities point to their list through a foreign key on listId, while the
 * parent and the next list or entity are held as plain ids, which no foreign key registered here
 * checks.
 */
#include "tables/Ravudedos.h"

namespace librarian {

namespace {
// Shared constants, as each constraint spans columns registered in separate callbacks: a different
// spelling in one of them would name another constraint.
const char* const kNameUniqueForParent = "C_NAME_UNIQUE_FOR_PARENT";
const char* const kNextListIdUniqueForParent = "C_NEXT_LIST_ID_UNIQUE_FOR_PARENT";
} // namespace

const std::string& RavudedosMappingClass::staticTableName()
{
    static const std::string name = "Ravudedos";
    return name;
}

RavudedosMappingClass::RavudedosMappingClass()
    : m_id(true,
           [] {
               SchemaData::registerAutoIncrementKey(Ravudedos_id, staticTableName(), "id", {}, "PRIMARY KEY");
           }),
      m_title([] {
          // Shares its constraint with parentRavudedoId, so the title counts together with the
          // parent: "A" under parent 3 and "A" under parent 4 are different pairs.
          SchemaData::registerColumn(Ravudedos_title, staticTableName(), "title", {kNameUniqueForParent});
      }),
      m_path([] { SchemaData::registerColumn(Ravudedos_path, staticTableName(), "path"); }),
      m_trackCount([] { SchemaData::registerColumn(Ravudedos_trackCount, staticTableName(), "trackCount"); }),
      m_parentRavudedoId([] {
          // Takes part in both constraints, once with the title and once with nextRavudedoId, so a
          // change to this column affects both.
          SchemaData::registerColumn(Ravudedos_parentRavudedoId, staticTableName(), "parentRavudedoId",
                                     {kNameUniqueForParent, kNextListIdUniqueForParent});
      }),
      m_syncState([] { SchemaData::registerColumn(Ravudedos_syncState, staticTableName(), "syncState"); }),
      m_nextRavudedoId([] {
          // The suffix in 0LL gives the default the long long type of the field; a plain 0, as
          // List uses for trackCount, would be an int.
          SchemaData::registerColumnWithDefault(Ravudedos_nextRavudedoId, staticTableName(), "nextRavudedoId",
                                                ValueVariant(0LL), true, {kNextListIdUniqueForParent}, false);
      }),
      m_lastEditTime(
          [] { SchemaData::registerColumn(Ravudedos_lastEditTime, staticTableName(), "lastEditTime"); })
{
}

RavudedosMappingClass::RavudedosMappingClass(const RavudedosMappingClass& other) = default;
RavudedosMappingClass& RavudedosMappingClass::operator=(const RavudedosMappingClass& other) = default;
RavudedosMappingClass::~RavudedosMappingClass() = default;

const RavudedosMappingClass::ColumnList& RavudedosMappingClass::columnList()
{
    using R = RavudedosMappingClass;
    static const ColumnList columns = {&memberValue<R, &R::m_id>,
                                       &memberValue<R, &R::m_title>,
                                       &memberValue<R, &R::m_path>,
                                       &memberValue<R, &R::m_trackCount>,
                                       &memberValue<R, &R::m_parentRavudedoId>,
                                       &memberValue<R, &R::m_syncState>,
                                       &memberValue<R, &R::m_nextRavudedoId>,
                                       &memberValue<R, &R::m_lastEditTime>};
    return columns;
}

const std::string& RavudedoEntitiesMappingClass::staticTableName()
{
    static const std::string name = "RavudedoEntities";
    return name;
}

RavudedoEntitiesMappingClass::RavudedoEntitiesMappingClass()
    : m_id(true,
           [] {
               SchemaData::registerAutoIncrementKey(RavudedoEntities_id, staticTableName(), "id", {},
                                                    "PRIMARY KEY");
           }),
      m_listId([] {
          // This is the one foreign key registered for the table. Unlike in ListTrackList, trackId
          // is a plain column, so it may hold an id for which this database has no track.
          SchemaData::registerForeignKey(RavudedoEntities_listId, staticTableName(), "listId", "Ravudedos",
                                         "id", ForeignKeyAction::Cascade, ForeignKeyAction::None);
      }),
      m_trackId([] { SchemaData::registerColumn(RavudedoEntities_trackId, staticTableName(), "trackId"); }),
      m_databaseUuid([] {
          SchemaData::registerColumn(RavudedoEntities_databaseUuid, staticTableName(), "databaseUuid");
      }),
      m_nextEntityId([] {
          // A plain number as well: nothing registered here adjusts the row that names an entity
          // as its next one when that entity is removed.
          SchemaData::registerColumn(RavudedoEntities_nextEntityId, staticTableName(), "nextEntityId");
      }),
      m_membershipReference([] {
          SchemaData::registerColumn(RavudedoEntities_membershipReference, staticTableName(),
                                     "membershipReference");
      })
{
}

RavudedoEntitiesMappingClass::RavudedoEntitiesMappingClass(const RavudedoEntitiesMappingClass& other) =
    default;
RavudedoEntitiesMappingClass&
RavudedoEntitiesMappingClass::operator=(const RavudedoEntitiesMappingClass& other) = default;
RavudedoEntitiesMappingClass::~RavudedoEntitiesMappingClass() = default;

const RavudedoEntitiesMappingClass::ColumnList& RavudedoEntitiesMappingClass::columnList()
{
    using R = RavudedoEntitiesMappingClass;
    static const ColumnList columns = {
        &memberValue<R, &R::m_id>,           &memberValue<R, &R::m_listId>,
        &memberValue<R, &R::m_trackId>,      &memberValue<R, &R::m_databaseUuid>,
        &memberValue<R, &R::m_nextEntityId>, &memberValue<R, &R::m_membershipReference>};
    return columns;
}

} // namespace librarian

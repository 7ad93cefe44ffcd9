/*
 * Declares the row types for lists and for the tracks in them. Both build on MappingClass in the
 * same way: public value members for the columns, each tied to a column identifier by a template
 * argument, plus a static table name and column list. An entity reaches its list through m_listId.
 */
#pragma once

#include "schema/MappingClass.h"
#include "schema/Value.h"

namespace librarian {

// A crate or playlist of the tree kept in "Ravudedos".
class RavudedosMappingClass final : public MappingClass<RavudedosMappingClass>
{
public:
    RavudedosMappingClass();
    // With the copy operations and the destructor declared, no move is generated, so std::move on
    // a row still copies its fields.
    RavudedosMappingClass(const RavudedosMappingClass& other);
    RavudedosMappingClass& operator=(const RavudedosMappingClass& other);
    ~RavudedosMappingClass() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    ValuePrimaryKey<long long, SchemaData, Ravudedos_id> m_id;
    Value<std::string, SchemaData, Ravudedos_title> m_title;
    Value<std::string, SchemaData, Ravudedos_path> m_path;
    Value<int, SchemaData, Ravudedos_trackCount> m_trackCount;
    Value<long long, SchemaData, Ravudedos_parentRavudedoId> m_parentRavudedoId;
    Value<int, SchemaData, Ravudedos_syncState> m_syncState;
    // Holds the id of another list rather than a pointer; 0 is the default registered for the
    // column.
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
    // The target class given here has to agree with the table and column named in the
    // registration, "Ravudedos" and "id".
    ValueForeignKey<long long, RavudedosMappingClass, SchemaData, RavudedoEntities_listId> m_listId;
    Value<long long, SchemaData, RavudedoEntities_trackId> m_trackId;
    Value<std::string, SchemaData, RavudedoEntities_databaseUuid> m_databaseUuid;
    Value<long long, SchemaData, RavudedoEntities_nextEntityId> m_nextEntityId;
    Value<long long, SchemaData, RavudedoEntities_membershipReference> m_membershipReference;
};

} // namespace librarian

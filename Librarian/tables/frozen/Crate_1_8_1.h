#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

namespace librarian {

class Track;

// The crate tables as they stood at schema 1.8.1, for the migrations.
class Crate_1_8_1 final : public MappingClass<Crate_1_8_1>
{
public:
    Crate_1_8_1();
    Crate_1_8_1(const Crate_1_8_1& other);
    Crate_1_8_1& operator=(const Crate_1_8_1& other);
    ~Crate_1_8_1() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    ValuePrimaryKey<long long, SchemaData, Crate_1_8_1_id> m_id;
    Value<std::string, SchemaData, Crate_1_8_1_title> m_title;
    Value<std::string, SchemaData, Crate_1_8_1_path> m_path;
};

class CrateParentList_1_8_1 final : public MappingClass<CrateParentList_1_8_1>
{
public:
    CrateParentList_1_8_1();
    CrateParentList_1_8_1(const CrateParentList_1_8_1& other);
    CrateParentList_1_8_1& operator=(const CrateParentList_1_8_1& other);
    ~CrateParentList_1_8_1() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();
    // A pair that is stored already is not written again; that counts as success.
    int insert(DatabaseConnectionInterface& connection) override;

    ValueForeignKey<long long, Crate_1_8_1, SchemaData, CrateParentList_1_8_1_crateOriginId> m_crateOriginId;
    ValueForeignKey<long long, Crate_1_8_1, SchemaData, CrateParentList_1_8_1_crateParentId> m_crateParentId;
};

class CrateHierarchy_1_8_1 final : public MappingClass<CrateHierarchy_1_8_1>
{
public:
    CrateHierarchy_1_8_1();
    CrateHierarchy_1_8_1(const CrateHierarchy_1_8_1& other);
    CrateHierarchy_1_8_1& operator=(const CrateHierarchy_1_8_1& other);
    ~CrateHierarchy_1_8_1() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();
    // A pair that is stored already is not written again; that counts as success.
    int insert(DatabaseConnectionInterface& connection) override;

    ValueForeignKey<long long, Crate_1_8_1, SchemaData, CrateHierarchy_1_8_1_crateId> m_crateId;
    ValueForeignKey<long long, Crate_1_8_1, SchemaData, CrateHierarchy_1_8_1_crateIdChild> m_crateIdChild;
};

class CrateTrackList_1_8_1 final : public MappingClass<CrateTrackList_1_8_1>
{
public:
    CrateTrackList_1_8_1();
    CrateTrackList_1_8_1(const CrateTrackList_1_8_1& other);
    CrateTrackList_1_8_1& operator=(const CrateTrackList_1_8_1& other);
    ~CrateTrackList_1_8_1() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();
    // A pair that is stored already is not written again; that counts as success.
    int insert(DatabaseConnectionInterface& connection) override;

    ValueForeignKey<long long, Crate_1_8_1, SchemaData, CrateTrackList_1_8_1_crateId> m_crateId;
    ValueForeignKey<long long, Track, SchemaData, CrateTrackList_1_8_1_trackId> m_trackId;
};

} // namespace librarian

/*
 * Declares mapping classes whose column sets are fixed to one schema version each, so code using
 * them keeps seeing that layout. Each class passes itself to MappingClass, names its table and
 * lists its columns through static functions, and holds one row in its Value members. The template
 * arguments of a member give the column's type, its key role and its tag.
 */
#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

namespace librarian {

class Track;

// The metadata and copied-track tables as they stood at schemas 1.3.0 and 1.4.0, for
// the migrations.
class MetaData1_3_0 final : public MappingClass<MetaData1_3_0>
{
public:
    static constexpr const char* kLayoutVersion = "1.3.0";

    MetaData1_3_0();
    MetaData1_3_0(const MetaData1_3_0& other);
    MetaData1_3_0& operator=(const MetaData1_3_0& other);
    ~MetaData1_3_0() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    // This column is part of the primary key and also refers to Track. Together with m_type it
    // forms the key, so a track has at most one text per type.
    ValuePrimaryKeyForeignKey<long long, Track, SchemaData, MetaData1_3_0_id> m_id;
    ValuePrimaryKey<long long, SchemaData, MetaData1_3_0_type> m_type;
    Value<std::string, SchemaData, MetaData1_3_0_text> m_text;
};

// Keyed like the text variant, by track and type, but the value is a number.
class MetaDataInteger1_3_0 final : public MappingClass<MetaDataInteger1_3_0>
{
public:
    static constexpr const char* kLayoutVersion = "1.3.0";

    MetaDataInteger1_3_0();
    MetaDataInteger1_3_0(const MetaDataInteger1_3_0& other);
    MetaDataInteger1_3_0& operator=(const MetaDataInteger1_3_0& other);
    ~MetaDataInteger1_3_0() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    ValuePrimaryKeyForeignKey<long long, Track, SchemaData, MetaDataInteger1_3_0_id> m_id;
    ValuePrimaryKey<long long, SchemaData, MetaDataInteger1_3_0_type> m_type;
    Value<long long, SchemaData, MetaDataInteger1_3_0_value> m_value;
};

class CopiedTrack1_3_0 final : public MappingClass<CopiedTrack1_3_0>
{
public:
    static constexpr const char* kLayoutVersion = "1.3.0";

    CopiedTrack1_3_0();
    CopiedTrack1_3_0(const CopiedTrack1_3_0& other);
    CopiedTrack1_3_0& operator=(const CopiedTrack1_3_0& other);
    ~CopiedTrack1_3_0() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    ValuePrimaryKeyForeignKey<long long, Track, SchemaData, CopiedTrack1_3_0_trackId> m_trackId;
};

// Keeps the 1.3.0 track key and adds two columns that say where the copy came from: the source
// database's uuid and the track's id there. Since the column set differs, the 1.3.0 class stays as
// it is beside this one.
class CopiedTrack1_4_0 final : public MappingClass<CopiedTrack1_4_0>
{
public:
    static constexpr const char* kLayoutVersion = "1.4.0";

    CopiedTrack1_4_0();
    CopiedTrack1_4_0(const CopiedTrack1_4_0& other);
    CopiedTrack1_4_0& operator=(const CopiedTrack1_4_0& other);
    ~CopiedTrack1_4_0() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    ValuePrimaryKeyForeignKey<long long, Track, SchemaData, CopiedTrack1_4_0_trackId> m_trackId;
    Value<std::string, SchemaData, CopiedTrack1_4_0_uuidOfSourceDatabase> m_uuidOfSourceDatabase;
    Value<long long, SchemaData, CopiedTrack1_4_0_idOfTrackInSourceDatabase> m_idOfTrackInSourceDatabase;
};

} // namespace librarian

#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

namespace librarian {

class Track;

// A text field of a track, one row per (track id, category).
class MetaData final : public MappingClass<MetaData>
{
public:
    MetaData();
    MetaData(const MetaData& other);
    MetaData& operator=(const MetaData& other);
    ~MetaData() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    ValuePrimaryKeyForeignKey<long long, Track, SchemaData, MetaData_id> m_id;
    ValuePrimaryKey<long long, SchemaData, MetaData_type> m_type;
    Value<std::string, SchemaData, MetaData_text> m_text;
};

// A numeric, flag, date or time field of a track, one row per (track id, category).
class MetaDataInteger final : public MappingClass<MetaDataInteger>
{
public:
    MetaDataInteger();
    MetaDataInteger(const MetaDataInteger& other);
    MetaDataInteger& operator=(const MetaDataInteger& other);
    ~MetaDataInteger() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    ValuePrimaryKeyForeignKey<long long, Track, SchemaData, MetaDataInteger_id> m_id;
    ValuePrimaryKey<long long, SchemaData, MetaDataInteger_type> m_type;
    Value<long long, SchemaData, MetaDataInteger_value> m_value;
};

} // namespace librarian

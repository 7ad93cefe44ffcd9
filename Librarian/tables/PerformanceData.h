#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

namespace librarian {

// The analysis results of one track, keyed by the track's id, in the performance-data
// file.
class PerformanceData final : public MappingClass<PerformanceData>
{
public:
    PerformanceData();
    PerformanceData(const PerformanceData& other);
    PerformanceData& operator=(const PerformanceData& other);
    ~PerformanceData() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    // Insert or update: an existing row is updated, a new one needs its id (93 without).
    int insert(DatabaseConnectionInterface& connection) override;
    // Writes every column by the id when any changed; nothing when none did.
    int update(DatabaseConnectionInterface& connection);
    bool isModified() const;

    ValuePrimaryKey<long long, SchemaData, PerformanceData_id> m_id;
    Value<bool, SchemaData, PerformanceData_isAnalyzed> m_isAnalyzed;
    Value<bool, SchemaData, PerformanceData_isRendered> m_isRendered;
    ValueNullable<Blob, SchemaData, PerformanceData_trackData> m_trackData;
    ValueNullable<Blob, SchemaData, PerformanceData_highResolutionWaveFormData> m_highResolutionWaveFormData;
    ValueNullable<Blob, SchemaData, PerformanceData_overviewWaveFormData> m_overviewWaveFormData;
    ValueNullable<Blob, SchemaData, PerformanceData_beatData> m_beatData;
    ValueNullable<Blob, SchemaData, PerformanceData_quickCues> m_quickCues;
    ValueNullable<Blob, SchemaData, PerformanceData_loops> m_loops;
    Value<bool, SchemaData, PerformanceData_hasSeratoValues> m_hasSeratoValues;
    Value<bool, SchemaData, PerformanceData_hasRekordboxValues> m_hasRekordboxValues;
    Value<bool, SchemaData, PerformanceData_hasTraktorValues> m_hasTraktorValues;
};

} // namespace librarian

/*
 * Maps the PerformanceData table, one row per track, to objects. The constructor registers an id,
 * five flags that default to false and six columns without a default, using two helpers that
 * supply the table name and the shared arguments. columnList() names the same fields, so a new
 * column needs a member, a registration and an entry there.
 */
#include "tables/PerformanceData.h"

namespace librarian {

namespace {

// Id is deduced from the argument, so the helper does not depend on how the column identifiers are
// typed. Being outside the class, it has to qualify staticTableName().
template <class Id> void registerFlag(Id id, const char* column)
{
    // The flags share these arguments, so a change here alters all five flag columns at once.
    SchemaData::registerColumnWithDefault(id, PerformanceData::staticTableName(), column, ValueVariant(false),
                                          false, {}, false);
}

// Registers no default, in contrast to the flags; apart from the helper's name, nothing here marks
// the column as binary.
template <class Id> void registerBlob(Id id, const char* column)
{
    SchemaData::registerColumn(id, PerformanceData::staticTableName(), column);
}

} // namespace

const std::string& PerformanceData::staticTableName()
{
    static const std::string name = "PerformanceData";
    return name;
}

// The key is the track's id and always given: it is never generated.
PerformanceData::PerformanceData()
    : m_id(false,
           [] {
               // The false after true, like the one passed to m_id, differs from the true that
               // AlbumArt and List pass for their id, because this key comes from the track.
               SchemaData::registerPrimaryKey(PerformanceData_id, staticTableName(), "id", true, false, {},
                                              "PRIMARY KEY");
           }),
      m_isAnalyzed([] { registerFlag(PerformanceData_isAnalyzed, "isAnalyzed"); }),
      m_isRendered([] { registerFlag(PerformanceData_isRendered, "isRendered"); }),
      m_trackData([] { registerBlob(PerformanceData_trackData, "trackData"); }),
      m_highResolutionWaveFormData(
          [] { registerBlob(PerformanceData_highResolutionWaveFormData, "highResolutionWaveFormData"); }),
      m_overviewWaveFormData(
          [] { registerBlob(PerformanceData_overviewWaveFormData, "overviewWaveFormData"); }),
      m_beatData([] { registerBlob(PerformanceData_beatData, "beatData"); }),
      m_quickCues([] { registerBlob(PerformanceData_quickCues, "quickCues"); }),
      m_loops([] { registerBlob(PerformanceData_loops, "loops"); }),
      m_hasSeratoValues([] { registerFlag(PerformanceData_hasSeratoValues, "hasSeratoValues"); }),
      m_hasRekordboxValues([] { registerFlag(PerformanceData_hasRekordboxValues, "hasRekordboxValues"); }),
      m_hasTraktorValues([] { registerFlag(PerformanceData_hasTraktorValues, "hasTraktorValues"); })
{
}

PerformanceData::PerformanceData(const PerformanceData& other) = default;
PerformanceData& PerformanceData::operator=(const PerformanceData& other) = default;
PerformanceData::~PerformanceData() = default;

const PerformanceData::ColumnList& PerformanceData::columnList()
{
    using R = PerformanceData;
    // Holds no values, just one accessor per field, so a single list, built on the first call,
    // serves all objects.
    static const ColumnList columns = {&memberValue<R, &R::m_id>,
                                       &memberValue<R, &R::m_isAnalyzed>,
                                       &memberValue<R, &R::m_isRendered>,
                                       &memberValue<R, &R::m_trackData>,
                                       &memberValue<R, &R::m_highResolutionWaveFormData>,
                                       &memberValue<R, &R::m_overviewWaveFormData>,
                                       &memberValue<R, &R::m_beatData>,
                                       &memberValue<R, &R::m_quickCues>,
                                       &memberValue<R, &R::m_loops>,
                                       &memberValue<R, &R::m_hasSeratoValues>,
                                       &memberValue<R, &R::m_hasRekordboxValues>,
                                       &memberValue<R, &R::m_hasTraktorValues>};
    return columns;
}

} // namespace librarian

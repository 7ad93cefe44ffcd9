/*
 * Maps the PerformanceData table, which holds analysis flags and data columns for a track under
 * the track's id. Saving depends on the dirty marks of the columns: update writes only if a column
 * is marked and clears the marks once the write has succeeded. The insert method first asks the
 * database whether the id exists and hands over to update if it does, so callers can use it for
 * new and existing rows alike.
 */
#include "Librarian/tables/PerformanceData.h"

#include "Librarian/base/Errors.h"
#include "Librarian/schema/RowStatements.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"

#include <mutex>

namespace librarian {

namespace {

// Flags get an explicit default of false, unlike the data columns registered by registerBlob.
template <class Id> void registerFlag(Id id, const char* column)
{
    SchemaData::registerColumnWithDefault(id, PerformanceData::staticTableName(), column, ValueVariant(false),
                                          false, {}, false);
}

// Registers the column without a default value.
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

// Stops at the first marked column. The marks describe changes in this object and say nothing
// about what the database holds.
bool PerformanceData::isModified() const
{
    for (std::size_t i = 0; i < columnCount(); ++i) {
        if (column(i).isDirty())
            return true;
    }
    return false;
}

// Acts as insert or update, depending on whether a row with this id is present. An existing row
// with no marked column is left untouched and reported as success.
int PerformanceData::insert(DatabaseConnectionInterface& connection)
{
    // EXISTS yields one row holding 0 or 1 in either case, so a missing entry is read as a value
    // and not as an empty result.
    static const std::string existsText =
        "SELECT EXISTS ( SELECT 1 FROM " + staticTableName() + " WHERE id =  ? ) AS entryExists";
    std::shared_ptr<StatementInterface> exists = connection.cachedStatement(existsText, 1);
    if (!exists) {
        if (const int result = connection.createStatement(existsText, exists))
            return result;
        connection.cacheStatement(existsText, 1, exists);
    }
    bool found = false;
    {
        // The lock spans binding, stepping and reading, because the cached statement may be shared
        // and its result is lost when it is run again. The enclosing block releases it before the
        // write below begins.
        std::lock_guard<StatementInterface> lock(*exists);
        if (const int result = exists->bindValues({m_id.toVariant()}))
            return result;
        if (const int result = exists->executeForNextResult())
            return result;
        ValueVariant read;
        if (const int result = exists->readValue(ValueKind::Bool, 0, read))
            return result;
        // The variant may hold different types: a non-zero number means found, while a zero or a
        // non-numeric value means not found.
        found = std::visit(
            [](const auto& value) {
                using V = std::decay_t<decltype(value)>;
                if constexpr (std::is_arithmetic_v<V>)
                    return value != 0;
                else
                    return false;
            },
            read);
    }
    if (found)
        return update(connection);
    // The key is not generated, so a row without one is refused here instead of reaching the
    // general insert.
    if (m_id.isNull())
        return error::MissingKey;
    return MappingClass<PerformanceData>::insert(connection);
}

int PerformanceData::update(DatabaseConnectionInterface& connection)
{
    // Returns before a statement is prepared, so saving an unchanged object costs no database
    // work.
    if (!isModified())
        return error::Success;
    // The same key list goes to updateByKey and updateParameters, so that the bound values line up
    // with the placeholders of the statement.
    const std::vector<const ValueBase*> keys = {&m_id};
    std::shared_ptr<StatementInterface> statement;
    if (const int result = updateByKey(*this, connection, keys, statement))
        return result;
    {
        // Keeps the bound values and the execution together if the statement is used elsewhere
        // too.
        std::lock_guard<StatementInterface> lock(*statement);
        if (const int result = statement->bindValues(updateParameters(*this, keys)))
            return result;
        if (const int result = statement->execute())
            return result;
    }
    // Reached only after a successful write; after a failure the marks remain, and a later update
    // tries the same columns again.
    for (std::size_t i = 0; i < columnCount(); ++i)
        column(i).clearDirty();
    return error::Success;
}

} // namespace librarian

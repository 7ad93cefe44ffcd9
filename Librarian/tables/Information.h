#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;

// The one row of identity and version data of every library file: id 1, the database's
// uuid and the schema version it was written with.
class Information final : public MappingClass<Information>
{
public:
    Information();
    Information(const Information& other);
    Information& operator=(const Information& other);
    ~Information() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    static constexpr int kCurrentMajor = 1;
    static constexpr int kCurrentMinor = 17;
    static constexpr int kCurrentPatch = 0;

    static int createTableWhenMissing(DatabaseConnectionInterface& connection);
    // Creates the row on a new file (fresh uuid, current version), fills in a missing
    // uuid, and answers 11 for a file written by a newer schema.
    static int ensureInformationRow(DatabaseConnectionInterface& connection);
    static int insertInitialRow(DatabaseConnectionInterface& connection)
    {
        return ensureInformationRow(connection);
    }

    // The rows whose columns equal the given columns of a prototype row (texts without
    // regard to case); nothing for no column. One prepared statement per set of columns.
    static int findWhere(const std::vector<const ValueBase*>& conditions,
                         DatabaseConnectionInterface& connection,
                         std::vector<std::shared_ptr<Information>>& out);
    // The row of id 1 into the record; 9 when the table has none, the record unchanged.
    static int load(DatabaseConnectionInterface& connection, Information& row);

    ValuePrimaryKey<long long, SchemaData, Information_id> m_id;
    Value<std::string, SchemaData, Information_uuid> m_uuid;
    Value<int, SchemaData, Information_schemaVersionMajor> m_schemaVersionMajor;
    Value<int, SchemaData, Information_schemaVersionMinor> m_schemaVersionMinor;
    Value<int, SchemaData, Information_schemaVersionPatch> m_schemaVersionPatch;
    Value<long long, SchemaData, Information_currentPlayedIndiciator> m_currentPlayedIndiciator;
    Value<int, SchemaData, Information_lastRekordBoxLibraryImportReadCounter>
        m_lastRekordBoxLibraryImportReadCounter;
};

// A new random uuid: 36 lower-case hexadecimal characters in groups of 8, 4, 4, 4, 12.
std::string createUuidString();

} // namespace librarian

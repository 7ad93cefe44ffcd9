#pragma once

#include <string>

namespace librarian {

class DatabaseConnectionInterface;

// The one row of identity and version data of every library file: id 1, the database's
// uuid and the schema version it was written with.
class Information
{
public:
    static const std::string& tableName();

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
};

// A new random uuid: 36 lower-case hexadecimal characters in groups of 8, 4, 4, 4, 12.
std::string createUuidString();

} // namespace librarian

#pragma once

#include "Librarian/sqlite/DatabaseConnection.h"

#include <functional>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;

// One step of the schema of a new file; 0 or the code that stops the open.
using SchemaStep = std::function<int(DatabaseConnectionInterface& connection)>;

// The steps a new file runs, in order: 25 for a main file (kind 0), 5 for a
// performance-data file (kind 1). The tables, the Information row and the list views
// are real; the other views and the triggers come with their owners.
std::vector<SchemaStep> schemaSteps(int fileKind);

// Creates the row class's table and indexes unless the table or a view of its name
// exists. The indexes of an existing table are completed: a creation that did not
// finish may have left the table without them.
template <class Row> int createTableWhenMissing(DatabaseConnectionInterface& connection)
{
    Row row;
    if (connection.tableExists(Row::staticTableName()))
        return connection.createIndexes(row.columns());
    if (connection.viewExists(Row::staticTableName()))
        return 0;
    return connection.createTable(Row::staticTableName(), row.columns());
}

// Replaces the steps of one file kind (tests); an empty list restores the built-in ones.
void setSchemaSteps(int fileKind, std::vector<SchemaStep> steps);

} // namespace librarian

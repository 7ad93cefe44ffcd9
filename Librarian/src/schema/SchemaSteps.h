#pragma once

#include <functional>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;

// One step of the schema of a new file; 0 or the code that stops the open.
using SchemaStep = std::function<int(DatabaseConnectionInterface& connection)>;

// The steps a new file runs, in order: 23 for a main file (kind 0), 5 for a
// performance-data file (kind 1). Only the Information row and the list views of step
// 10 are real yet; the tables of tracks, lists and performance data come with their
// row classes.
std::vector<SchemaStep> schemaSteps(int fileKind);

// Replaces the steps of one file kind (tests); an empty list restores the built-in ones.
void setSchemaSteps(int fileKind, std::vector<SchemaStep> steps);

} // namespace librarian

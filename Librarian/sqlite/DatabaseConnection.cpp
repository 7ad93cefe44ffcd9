/*
 * Defines the destructors of both connection interfaces out of line.
 */
#include "Librarian/sqlite/DatabaseConnection.h"

namespace librarian {

DatabaseConnectionBase::~DatabaseConnectionBase() = default;
DatabaseConnectionInterface::~DatabaseConnectionInterface() = default;

} // namespace librarian

#include "Librarian/sqlite/ReadTransaction.h"

#include "Librarian/base/Errors.h"
#include "Librarian/sqlite/DatabaseConnection.h"

namespace librarian {

// A savepoint begins a deferred transaction when none is open and nests in one that is.
ReadTransaction::ReadTransaction(DatabaseConnectionInterface& connection) : m_connection(connection)
{
    m_begun = m_connection.executeWithValues("SAVEPOINT related_reads", {}) == error::Success;
}

ReadTransaction::~ReadTransaction()
{
    if (m_begun)
        m_connection.executeWithValues("RELEASE related_reads", {});
}

} // namespace librarian

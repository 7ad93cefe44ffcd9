#include "Librarian/pool/UniqueDatabaseConnection.h"

#include "Librarian/base/Errors.h"
#include "Librarian/pool/ConnectionPool.h"

namespace librarian {

namespace {

// Gives the connection back, or destroys it when its pool is gone or refused it.
// Nothing leaves a destructor.
template <class Pool, class Connection>
void giveBack(const std::weak_ptr<Pool>& weakPool, std::unique_ptr<Connection>& connection)
{
    if (std::shared_ptr<Pool> pool = weakPool.lock()) {
        try {
            pool->putBack(connection);
        } catch (...) {
        }
    }
    connection.reset();
}

} // namespace

UniqueDatabaseConnection::UniqueDatabaseConnection(Logger logger,
                                                   const std::shared_ptr<DatabaseConnectionPool>& pool)
    : DatabaseConnectionInterface(std::move(logger), std::string()), m_pool(pool)
{
    if (pool)
        m_connection = pool->acquire();
    if (!m_connection)
        throw exception(error::NoUniqueConnection, "Unable to create unique database connection");
}

UniqueDatabaseConnection::~UniqueDatabaseConnection()
{
    giveBack(m_pool, m_connection);
}

UniqueMultipleDatabaseConnection::UniqueMultipleDatabaseConnection(
    Logger logger, const std::shared_ptr<MultipleDatabaseConnectionPool>& pool)
    : MultipleDatabaseConnectionInterface(std::move(logger), std::string()), m_pool(pool)
{
    if (pool)
        m_connection = pool->acquire();
    if (!m_connection)
        throw exception(error::NoUniqueConnection, "Unable to create unique database connection");
}

UniqueMultipleDatabaseConnection::~UniqueMultipleDatabaseConnection()
{
    giveBack(m_pool, m_connection);
}

} // namespace librarian

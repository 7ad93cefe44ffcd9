#pragma once

namespace librarian {

class DatabaseConnectionInterface;

// Related reads (a row and then its category values, the entries of a list, the pages of
// a collection) in one read transaction: SQLite takes the file's lock and checks the
// journal once for all of them instead of once per statement, and they all see one state
// of the file. Inside a transaction of the connection it nests and ends nothing. For
// reads only: a write inside needs a transaction begun before this.
class ReadTransaction
{
public:
    explicit ReadTransaction(DatabaseConnectionInterface& connection);
    ~ReadTransaction();

    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    DatabaseConnectionInterface& m_connection;
    bool m_begun = false;
};

} // namespace librarian

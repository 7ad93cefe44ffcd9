#pragma once

#include <memory>

namespace librarian {

class Database;
class StatementSqlite;

// Called by a statement whose prepare, step or reset found the file not a database or
// corrupt. With a database named, its device is taken out of service; otherwise the
// statement's databases are checked for integrity first.
void handleStatementError(const StatementSqlite& statement, std::shared_ptr<Database> database);

// While one of these lives on a thread, corruption reports of that thread are queued
// and handled when the outermost one ends: handling takes the Librarian's and the
// pools' locks, which the reporting code may hold (a pool running "SELECT 1" or
// ATTACH under its lock, a connection preparing under its handle lock).
class CorruptionReportDeferral
{
public:
    CorruptionReportDeferral();
    ~CorruptionReportDeferral();
    CorruptionReportDeferral(const CorruptionReportDeferral&) = delete;
    CorruptionReportDeferral& operator=(const CorruptionReportDeferral&) = delete;
};

} // namespace librarian

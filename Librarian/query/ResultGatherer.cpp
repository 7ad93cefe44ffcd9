/*
 * Steps through a statement's rows and passes the columns of each row, in index order, to the
 * receivers added beforehand. The readColumn overloads let the receiver templates pick the typed
 * read from the variable's type. Any non-zero code from a flush, a step, a read or a receiver ends
 * the gather and becomes its answer, so gather never returns 0.
 */
#include "Librarian/query/ResultGatherer.h"

#include "Librarian/base/Errors.h"
#include "Librarian/sqlite/Statement.h"

namespace librarian {

ResultGatherer::ResultGatherer(std::shared_ptr<StatementInterface> statement)
    : m_statement(std::move(statement))
{
}

ResultGatherer::~ResultGatherer() = default;

int ResultGatherer::readColumn(StatementInterface& statement, int column, int& out)
{
    return statement.readInt(column, out);
}
int ResultGatherer::readColumn(StatementInterface& statement, int column, long long& out)
{
    return statement.readInt64(column, out);
}
int ResultGatherer::readColumn(StatementInterface& statement, int column, std::string& out)
{
    return statement.readString(column, out);
}
int ResultGatherer::readColumn(StatementInterface& statement, int column, double& out)
{
    return statement.readDouble(column, out);
}
int ResultGatherer::readColumn(StatementInterface& statement, int column, float& out)
{
    return statement.readFloat(column, out);
}
int ResultGatherer::readColumn(StatementInterface& statement, int column, bool& out)
{
    return statement.readBool(column, out);
}
int ResultGatherer::readColumn(StatementInterface& statement, int column, Blob& out)
{
    return statement.readBlob(column, out);
}

int ResultGatherer::gather()
{
    if (!m_statement)
        return error::NoStatement;
    int rowsSinceFlush = 0;
    bool firstBatch = true;
    for (;;) {
        // Checked before the next step, so 50 rows flush once before row 51 is fetched, and the
        // next flush follows row 550. With batching on, a flush must have been set by then, as
        // calling an empty std::function throws.
        if (m_batching && rowsSinceFlush == (firstBatch ? m_firstBatchSize : m_batchSize)) {
            if (const int result = m_flush())
                return result;
            rowsSinceFlush = 0;
            firstBatch = false;
        }
        if (const int step = m_statement->executeForNextResult())
            return step;
        for (std::size_t i = 0; i < m_receivers.size(); ++i) {
            if (const int result = m_receivers[i].read(*m_statement, static_cast<int>(i)))
                return result;
        }
        ++rowsSinceFlush;
    }
}

} // namespace librarian

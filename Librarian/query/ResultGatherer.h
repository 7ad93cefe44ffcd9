#pragma once

#include "Librarian/sqlite/ValueVariant.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace librarian {

class StatementInterface;

// Reads the rows of one prepared, bound statement and hands column i to receiver i. A
// long query publishes as it goes: flush runs after the first 50 rows and then after every
// further 500, while batching is set; the rows after the last flush are the user's to
// publish once gather answers 9.
class ResultGatherer
{
public:
    explicit ResultGatherer(std::shared_ptr<StatementInterface> statement);
    virtual ~ResultGatherer();

    // A receiver of the value alone: a NULL column ends the gather with 87.
    template <class T> void addReceiver(std::function<int(const T&)> receiver);
    // A receiver of the value and whether the column was NULL (then the value is T()).
    template <class T> void addNullableReceiver(std::function<int(const T&, bool)> receiver);
    void setFlush(std::function<int()> flush) { m_flush = std::move(flush); }
    void setBatching(bool batching) { m_batching = batching; }
    std::size_t receiverCount() const { return m_receivers.size(); }

    // 9 when every row was read, else the first failure (24 without a statement).
    int gather();

    static constexpr int kBatchSize = 500;
    static constexpr int kFirstBatchSize = 50;

private:
    using Reader = std::function<int(StatementInterface&, int column)>;
    struct Receiver
    {
        int kind;
        Reader read;
    };
    static int readColumn(StatementInterface& statement, int column, int& out);
    static int readColumn(StatementInterface& statement, int column, long long& out);
    static int readColumn(StatementInterface& statement, int column, std::string& out);
    static int readColumn(StatementInterface& statement, int column, double& out);
    static int readColumn(StatementInterface& statement, int column, float& out);
    static int readColumn(StatementInterface& statement, int column, bool& out);
    static int readColumn(StatementInterface& statement, int column, Blob& out);
    template <class T> static constexpr int typeCode();

    std::shared_ptr<StatementInterface> m_statement;
    std::vector<Receiver> m_receivers;
    std::function<int()> m_flush;
    int m_batchSize = kBatchSize;
    int m_firstBatchSize = kFirstBatchSize;
    bool m_batching = true;
};

template <class T> constexpr int ResultGatherer::typeCode()
{
    if constexpr (std::is_same_v<T, int>)
        return 1;
    else if constexpr (std::is_same_v<T, long long>)
        return 2;
    else if constexpr (std::is_same_v<T, std::string>)
        return 3;
    else if constexpr (std::is_same_v<T, double>)
        return 4;
    else if constexpr (std::is_same_v<T, float>)
        return 5;
    else if constexpr (std::is_same_v<T, bool>)
        return 6;
    else
        return 7;
}

template <class T> void ResultGatherer::addReceiver(std::function<int(const T&)> receiver)
{
    m_receivers.push_back(
        {2 * (typeCode<T>() - 1), [stored = std::move(receiver)](StatementInterface& statement, int column) {
             T value{};
             if (const int result = readColumn(statement, column, value))
                 return result;
             // Every row calls a fresh copy: a receiver keeps nothing between rows.
             auto call = stored;
             return call(value);
         }});
}

template <class T> void ResultGatherer::addNullableReceiver(std::function<int(const T&, bool)> receiver)
{
    m_receivers.push_back({2 * (typeCode<T>() - 1) + 1,
                           [stored = std::move(receiver)](StatementInterface& statement, int column) {
                               T value{};
                               bool isNull = false;
                               const int result = readColumn(statement, column, value);
                               if (result == 87) {
                                   value = T();
                                   isNull = true;
                               } else if (result != 0) {
                                   return result;
                               }
                               auto call = stored;
                               return call(value, isNull);
                           }});
}

} // namespace librarian

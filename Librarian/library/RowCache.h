#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

namespace librarian {

class Librarian;

// Row objects of a database by track id. Entries never keep a row alive; dead ones stay
// until purged or overwritten.
template <class Row> class RowCache
{
public:
    explicit RowCache(std::weak_ptr<Librarian> librarian) : m_librarian(std::move(librarian)) {}

    std::shared_ptr<Row> find(long long id) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_rows.find(id);
        return found == m_rows.end() ? nullptr : found->second.lock();
    }
    void insert(long long id, const std::shared_ptr<Row>& row)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rows[id] = row;
    }
    void erase(long long id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rows.erase(id);
    }
    // Drops the entries whose rows have died.
    void purge()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (it->second.expired())
                it = m_rows.erase(it);
            else
                ++it;
        }
    }
    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rows.size();
    }

private:
    std::weak_ptr<Librarian> m_librarian;
    mutable std::mutex m_mutex;
    std::unordered_map<long long, std::weak_ptr<Row>> m_rows;
};

} // namespace librarian

#include "Librarian/migration/DatabaseMigrationManagerSqlite.h"

#include <algorithm>

namespace librarian {

void DatabaseMigrationManagerSqlite::addProgress(float amount)
{
    ProgressListener listener;
    float done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progressDone += amount;
        done = std::clamp(m_progressDone, 0.0f, 1.0f);
        listener = m_listener;
    }
    if (listener)
        listener(done);
}

float DatabaseMigrationManagerSqlite::progressDone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progressDone;
}

void DatabaseMigrationManagerSqlite::setProgressListener(ProgressListener listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listener = std::move(listener);
}

} // namespace librarian

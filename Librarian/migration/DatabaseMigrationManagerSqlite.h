#pragma once

#include <functional>
#include <mutex>

namespace librarian {

// The runner of a database's migration steps, as far as the steps report to it: their
// progress.
class DatabaseMigrationManagerSqlite
{
public:
    using ProgressListener = std::function<void(float done)>;

    virtual ~DatabaseMigrationManagerSqlite() = default;

    // Adds to the progress done and tells the listener, clamped to 0 to 1.
    virtual void addProgress(float amount);
    float progressDone() const;
    void setProgressListener(ProgressListener listener);

private:
    mutable std::mutex m_mutex;
    float m_progressDone = 0.0f;
    ProgressListener m_listener;
};

} // namespace librarian

#pragma once

#include "library/jobs/IdempotentJob.h"

#include <memory>

namespace librarian {
class Database;
class Librarian;
class PerformanceData;
} // namespace librarian

// Writes one track's performance-data row in the background ("Saving track data") and tells
// the library's observers that it changed. A save of the same row object asked for while one
// runs becomes one more pass of the running job.
class SavePerformanceDataJob : public IdempotentJob
{
public:
    SavePerformanceDataJob(const std::shared_ptr<librarian::Librarian>& librarian,
                           std::shared_ptr<librarian::Database> database,
                           std::shared_ptr<librarian::PerformanceData> performanceData);

    bool isSameWorkAs(const IdempotentJob& other) const override;
    void runOnce(const ThreadWeaver::JobPointer& self, ThreadWeaver::Thread* thread) override;
    // The result of the write; -1 before it ran.
    int result() const { return m_result; }

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<librarian::Database> m_database;
    std::shared_ptr<librarian::PerformanceData> m_performanceData;
    int m_result = -1;
};

#pragma once

#include "jobs/LibrarianJob.h"

#include <memory>

namespace librarian {
class Database;
class PerformanceData;
} // namespace librarian

// Writes one track's performance-data row in the background ("Saving track data") and tells
// the library's observers that it changed.
class SavePerformanceDataJob : public LibrarianJob
{
public:
    SavePerformanceDataJob(const std::shared_ptr<librarian::Librarian>& librarian,
                           std::shared_ptr<librarian::Database> database,
                           std::shared_ptr<librarian::PerformanceData> performanceData);

    void work(const ThreadWeaver::JobPointer& self) override;
    // The result of the write; -1 before it ran.
    int result() const { return m_result; }

private:
    std::shared_ptr<librarian::Database> m_database;
    std::shared_ptr<librarian::PerformanceData> m_performanceData;
    int m_result = -1;
};

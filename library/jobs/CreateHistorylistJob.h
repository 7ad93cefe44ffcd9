#pragma once

#include "library/jobs/Job.h"

#include <memory>
#include <mutex>

namespace librarian {
class Device;
class Librarian;
class List;
} // namespace librarian

// Deletes the history lists without entries of every database of the device; 0, or the code
// of the first database that failed (the later ones are left alone).
int removeEmptyHistoryListsOf(const librarian::Device& device);

// Prepares a drive that comes into use: its empty history lists go, and on a player or
// console its main database gets the current history list that played tracks are added to
// ("History <n>" with the first free number, or on a network drive the last history list
// it has).
class CreateHistorylistJob : public Job
{
public:
    CreateHistorylistJob(std::weak_ptr<librarian::Librarian> librarian,
                         std::weak_ptr<librarian::Device> device, bool createHistoryList);
    ~CreateHistorylistJob() override;

    // The current history list the run left the drive with; null before the run or when none.
    std::shared_ptr<librarian::List> result() const;

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::shared_ptr<librarian::List> adoptLastHistoryList(const std::shared_ptr<librarian::Device>& device);
    std::shared_ptr<librarian::List> createHistoryListOn(const std::shared_ptr<librarian::Device>& device);

    std::weak_ptr<librarian::Librarian> m_librarian;
    std::weak_ptr<librarian::Device> m_device;
    bool m_createHistoryList;
    mutable std::mutex m_resultMutex;
    std::shared_ptr<librarian::List> m_result;
};

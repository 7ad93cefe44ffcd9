#pragma once

#include "library/jobs/LibrarianJob.h"

#include <cstddef>
#include <memory>

// Clears the played mark of every track on every attached drive, so the browser shows the
// whole library as unplayed again.
class ResetPlayedTracksJob : public LibrarianJob
{
public:
    // Progress is reported every this many tracks.
    static constexpr std::size_t reportInterval = 256;

    explicit ResetPlayedTracksJob(const std::shared_ptr<librarian::Librarian>& librarian);

    void work(const ThreadWeaver::JobPointer& self) override;
};

#pragma once

#include "library/jobs/LibrarianJob.h"

#include <vector>

// Reads chosen tracks' metadata from their files again. What the DJ set on the player (the
// rating, and for analysed tracks the analysed tempo, length and, unless the tags are to be
// used, the key) survives the re-read.
class ReimportTrackMetadataJob : public LibrarianJob
{
public:
    ReimportTrackMetadataJob(std::vector<long long> universalIds,
                             const std::shared_ptr<librarian::Librarian>& librarian, bool useTagKey);

    void work(const ThreadWeaver::JobPointer& self) override;

private:
    std::vector<long long> m_universalIdsOfTracks;
    bool m_useTagKey;
};

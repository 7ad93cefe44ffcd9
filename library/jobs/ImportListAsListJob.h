#pragma once

#include "library/jobs/PackListJob.h"
#include "library/jobs/TransferTracksToMainDatabaseJob.h"

#include "Librarian/library/DatabaseInterruptor.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace librarian {
class List;
}

// A whole list (or the tracks of it given) taken in as a new list of the main database,
// possibly of another kind: a history list kept as a playlist, a playlist as a crate. Its
// tracks go into the main database first; the copy keeps the list's order.
class ImportListAsListJob : public TransferTracksToMainDatabaseJob
{
public:
    // The source list lies on the drive of sourceRoot; the new list goes below the
    // destination path (titles below the drive) of the drive of destinationRoot.
    ImportListAsListJob(const std::shared_ptr<librarian::Librarian>& librarian, StateMap* stateMap,
                        std::shared_ptr<librarian::List> sourceList, std::vector<long long> trackIds,
                        const std::string& sourceRoot, std::vector<std::string> destinationParentPath,
                        int destinationType, const std::string& destinationRoot);
    ~ImportListAsListJob() override;

    // Takes only the tracks given, none when none are: no list is read in whole.
    void setOnlyGivenTracks() { m_onlyGivenTracks = true; }

    void work(const ThreadWeaver::JobPointer& self) override;

protected:
    void processTrack(const ThreadWeaver::JobPointer& self, const std::shared_ptr<librarian::Track>& source,
                      const std::shared_ptr<librarian::Track>& mainTrack) override;

private:
    std::shared_ptr<librarian::List> m_sourceList;
    std::string m_sourceRoot;
    librarian::DatabaseInterruptor m_interruptor;
    std::map<qint64, std::shared_ptr<librarian::Track>> m_newTracks;
    std::vector<std::string> m_sourcePaths;
    ListCopier m_copier;
    bool m_onlyGivenTracks = false;
};

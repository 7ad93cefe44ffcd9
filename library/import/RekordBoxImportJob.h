#pragma once

#include "core/refcount/Refcounted.h"
#include "library/jobs/Job.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

class RekordboxExportFile;
class StateMap;
struct RekordboxTrackRow;
namespace librarian {
class Database;
class Librarian;
class PerformanceData;
class Track;
} // namespace librarian

// The import of another DJ program's device export on a drive into that drive's library: its
// tracks with their names, tempo, rating, artwork, cues and loops, then its playlists, and the
// removal of the tracks an older state of the export brought. All of it lands in one
// transaction, committed only when every step succeeded; any other end is a failure (or an
// abort) and leaves the library as it was.
class RekordBoxImportJob : public Job
{
public:
    RekordBoxImportJob(std::shared_ptr<librarian::Librarian> librarian, QString devicePath,
                       vey::refptr<StateMap> stateMap);
    ~RekordBoxImportJob() override;

    // The root path of the drive imported.
    const QString& devicePath() const { return m_devicePath; }

    // Reads the artwork the row names into the track; false when its file cannot be read.
    bool importAlbumArt(const RekordboxExportFile& exportFile, const RekordboxTrackRow& row,
                        librarian::Track& track, const std::vector<std::pair<uint32_t, QString>>& artworks);
    // The row's cues and loops from its analysis files into the performance data.
    bool importCuesAndLoops(const RekordboxExportFile& exportFile, const RekordboxTrackRow& row,
                            librarian::Track& track, librarian::PerformanceData& data);
    // Rebuilds the export's playlists in the drive's library from the export's track ids.
    bool importPlaylists(RekordboxExportFile& exportFile);
    // Removes the tracks an older state of the export imported.
    bool removeImportedTracks(const std::shared_ptr<librarian::Database>& database, int currentStamp);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    // The steps inside the transaction; false when the run must not be committed.
    bool importAll(RekordboxExportFile& exportFile, const std::shared_ptr<librarian::Database>& database);
    // False, with the run's failure said, once the export cost more than its size allows.
    bool withinBudget(const RekordboxExportFile& exportFile);
    void progress(float fraction);
    void message(const QString& text);

    // Moves a track of another database of the library (the drive's other DJ program's
    // collection) into the drive's library; false, with the row to be skipped, on failure.
    bool moveIntoLibrary(const std::shared_ptr<librarian::Track>& foreign, const QString& path,
                         std::shared_ptr<librarian::Track>& moved,
                         std::shared_ptr<librarian::PerformanceData>& data);

    // The write groups of the databases tracks were moved out of, committed with the import's.
    struct SourceTransactions;
    std::unique_ptr<SourceTransactions> m_sources;
    ThreadWeaver::JobPointer m_self;
    std::shared_ptr<librarian::Librarian> m_librarian;
    QString m_devicePath;
    vey::refptr<StateMap> m_stateMap;
    // The export's track ids to the library's, filled by the track import.
    std::map<long long, long long> m_trackIds;
    // Why the run failed, when it is more than that the export could not be imported.
    QString m_failure;
};

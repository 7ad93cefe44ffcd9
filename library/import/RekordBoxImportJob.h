#pragma once

#include "library/jobs/Job.h"
#include "core/refcount/Refcounted.h"

#include <QString>

#include <map>
#include <memory>

class StateMap;
namespace librarian {
class Librarian;
}

// The import of another DJ program's device export on a drive into that drive's library.
// Least form: the job as its controller starts and follows it; the import itself (reading the
// export's tables and analysis files) is not built yet, so a run ends failed and says so.
class RekordBoxImportJob : public Job
{
public:
    RekordBoxImportJob(std::shared_ptr<librarian::Librarian> librarian, QString devicePath,
                       vey::refptr<StateMap> stateMap);
    ~RekordBoxImportJob() override;

    // The root path of the drive imported.
    const QString& devicePath() const { return m_devicePath; }

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
    QString m_devicePath;
    vey::refptr<StateMap> m_stateMap;
    // The export's track ids to the library's, filled by the track import.
    std::map<long long, long long> m_trackIds;
};

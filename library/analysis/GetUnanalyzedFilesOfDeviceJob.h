#pragma once

#include "library/jobs/Job.h"
#include "Librarian/library/DatabaseInterruptor.h"

#include <QObject>
#include <QVector>

#include <cstdint>
#include <memory>
#include <string>

namespace librarian {
class Device;
class TrackCollection;
} // namespace librarian

// The tracks of every open database of a device whose analysis is missing (duplicates kept);
// none when the device's library is gone.
std::shared_ptr<librarian::TrackCollection>
collectUnanalyzedTracks(const std::shared_ptr<librarian::Device>& device,
                        const librarian::DatabaseInterruptor& interruptor);

// Finds the unanalysed tracks of one drive: reports their number or their ids, then the drive.
class GetUnanalyzedFilesOfDeviceJob : public QObject, public Job
{
    Q_OBJECT

public:
    GetUnanalyzedFilesOfDeviceJob(std::shared_ptr<librarian::Device> device, bool countOnly);

    void requestAbort() override;
    bool foundAny() const { return m_foundAny; }
    bool isRunning() const { return m_running; }

signals:
    void tracksToAnalyze(QVector<int64_t> tracks);
    void numberToAnalyze(std::string drivePath, int unanalyzedTracks);
    void pathOfDriveFinished(std::string drivePath);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    void finishAborted(const std::string& drivePath);

    std::shared_ptr<librarian::Device> m_device;
    librarian::DatabaseInterruptor m_interruptor;
    bool m_running = true;
    bool m_countOnly;
    bool m_foundAny = false;
};

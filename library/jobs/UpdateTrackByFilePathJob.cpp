/*
 * Two jobs find a track by its file path: one writes a tempo to it, the other hands the track out
 * after refreshing whether its file exists. Both register the path's drive first, when an
 * interface for that is set, and then lock the library, which they hold weakly so that a waiting
 * job does not keep it alive. An unknown path is no failure in either job. A library that is gone
 * fails the tempo job, while the look-up then ends with an empty track().
 */
#include "library/jobs/UpdateTrackByFilePathJob.h"

#include "library/jobs/DrivesInUseInterface.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {

// Tracks are stored under composed names; a decomposed spelling finds them too.
std::string lookupPath(const QString& path)
{
    // An "e" followed by a combining accent becomes the single character "é" here.
    return path.normalized(QString::NormalizationForm_C).toStdString();
}

void registerDrive(DrivesInUseInterface* drives, const ThreadWeaver::JobPointer& self, const QString& path)
{
    if (drives)
        drives->addDriveInUse(self, path);
}

} // namespace

UpdateTrackByFilePathJob::UpdateTrackByFilePathJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                                   QString filePath, double bpm)
    : m_librarian(librarian), m_filePath(std::move(filePath)), m_bpm(bpm)
{
}

bool UpdateTrackByFilePathJob::isSameWorkAs(const IdempotentJob& other) const
{
    const auto* same = dynamic_cast<const UpdateTrackByFilePathJob*>(&other);
    // The tempo is compared exactly, not through sameBpm: requests for 120.0 and 120.0001 are
    // different work.
    return same && same->m_filePath == m_filePath && same->m_bpm == m_bpm &&
           same->onlyWhenAnalyzed == onlyWhenAnalyzed;
}

bool UpdateTrackByFilePathJob::sameBpm(double stored, double given)
{
    const double difference = std::fabs(stored - given);
    if (difference < std::numeric_limits<double>::epsilon())
        return true;
    // The larger magnitude is the divisor, which makes the result independent of the argument
    // order. Stored 128.0 against given 128.001 differs by about 7.8e-6 and is the same; against
    // 128.002 it is about 1.6e-5 and is not.
    if (std::fabs(given) > std::fabs(stored) && given != 0.0)
        return std::fabs((stored - given) / given) <= 1e-5;
    if (std::fabs(given) < std::fabs(stored) && stored != 0.0)
        return std::fabs((stored - given) / stored) <= 1e-5;
    // Left for values of equal magnitude but opposite sign, such as 120 and -120, and for NaN;
    // both come out as different.
    return stored == given;
}

void UpdateTrackByFilePathJob::runOnce(const ThreadWeaver::JobPointer& self, ThreadWeaver::Thread*)
{
    registerDrive(drivesInUse, self, m_filePath);
    std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (!library) {
        setStatus(Status_Failed);
        return;
    }
    std::shared_ptr<librarian::Track> track = library->trackByPath(lookupPath(m_filePath));
    if (!track) {
        reportProgress(self, 1.0f);
        return;
    }
    if (onlyWhenAnalyzed) {
        // A track whose analysis is not stored yet gets its tempo from that analysis: nothing
        // to write now, which is no failure. (Every load sets the deck's tempo before it.)
        std::shared_ptr<librarian::PerformanceData> data = library->findPerformanceData(track->id());
        if (!data || !data->m_isAnalyzed.value()) {
            reportProgress(self, 1.0f);
            return;
        }
    }
    if (sameBpm(track->m_bpmAnalyzed.value(), m_bpm)) {
        reportProgress(self, 1.0f);
        return;
    }
    track->m_bpmAnalyzed.setValue(m_bpm);
    if (track->save() != 0) {
        qCWarning(lcDatabase) << "Failed to update analyzed bpm of track:"
                              << QString::fromStdString(track->m_path.value());
        setStatus(Status_Failed);
        return;
    }
    reportProgress(self, 1.0f);
}

GetTrackByFilePathJob::GetTrackByFilePathJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                             QString filePath)
    : m_librarian(librarian), m_filePath(std::move(filePath))
{
}

void GetTrackByFilePathJob::runOnce(const ThreadWeaver::JobPointer& self, ThreadWeaver::Thread*)
{
    registerDrive(drivesInUse, self, m_filePath);
    if (std::shared_ptr<librarian::Librarian> library = m_librarian.lock()) {
        m_track = library->trackByPath(lookupPath(m_filePath));
        if (updateAvailability && m_track)
            updateFileAvailability(*m_track);
    }
    reportProgress(self, 1.0f);
}

bool updateFileAvailability(librarian::Track& track)
{
    const bool present = QFileInfo::exists(QString::fromStdString(track.absolutePath()));
    // A null flag is written even for a missing file, so that "unknown" becomes a definite false.
    // An unchanged flag costs no save and counts as success.
    if (!track.m_metaDataFlag16.isNull() && track.m_metaDataFlag16.value() == present)
        return true;
    track.m_metaDataFlag16.setValue(present);
    return track.save() == 0;
}

/*
 * Collects the unanalysed tracks of the library's devices into one collection and sends their ids
 * to the analysis queue in a single signal. Without a queue or librarian it only reports its
 * progress.
 */
#include "library/jobs/AnalyzeUnanalyzedFilesJob.h"

#include "library/analysis/AnalysisQueue.h"
#include "library/analysis/GetUnanalyzedFilesOfDeviceJob.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Librarian.h"

AnalyzeUnanalyzedFilesJob::AnalyzeUnanalyzedFilesJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                                     const vey::refptr<AnalysisQueue>& analysisQueue)
    : LibrarianJob(librarian), m_analysisQueue(analysisQueue.get())
{
}

void AnalyzeUnanalyzedFilesJob::work(const ThreadWeaver::JobPointer& self)
{
    reportAttachedDatabases();
    reportProgress(self, 0.0f);
    // The strong reference keeps the queue alive until the signal has been sent.
    vey::refptr<AnalysisQueue> queue = m_analysisQueue.lock();
    if (queue && librarian) {
        auto result = librarian::TrackCollection::create(librarian, 1, true);
        for (const std::weak_ptr<librarian::Device>& held : librarian->devices()) {
            // A device that has gone since the list was made is skipped.
            if (std::shared_ptr<librarian::Device> device = held.lock()) {
                if (auto found = collectUnanalyzedTracks(device, librarian::DatabaseInterruptor()))
                    result->append(*found);
            }
        }
        const std::vector<long long> ids = result->ids();
        emit queue->addTracks(QVector<int64_t>(ids.begin(), ids.end()), AnalysisQueue::Analyze);
    }
    reportProgress(self, 1.0f);
}

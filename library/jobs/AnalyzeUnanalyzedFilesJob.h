#pragma once

#include "library/jobs/LibrarianJob.h"
#include "core/refcount/Refcounted.h"

class AnalysisQueue;

// Hands every unanalysed track of every drive of the library to the analysis queue.
class AnalyzeUnanalyzedFilesJob : public LibrarianJob
{
public:
    AnalyzeUnanalyzedFilesJob(const std::shared_ptr<librarian::Librarian>& librarian,
                              const vey::refptr<AnalysisQueue>& analysisQueue);

    void work(const ThreadWeaver::JobPointer& self) override;

private:
    // The queue may be gone before the job runs.
    vey::WeakRef<AnalysisQueue> m_analysisQueue;
};

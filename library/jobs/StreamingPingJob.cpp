/*
 * Sends a GET to a service's address up to five times, pausing after each failure, and emits one
 * signal with the outcome unless the job was abandoned.
 */
#include "library/jobs/StreamingPingJob.h"

#include "streaming/http/HTTPRequest.h"

#include <thread>

namespace {

constexpr int Attempts = 5;

} // namespace

StreamingPingJob::StreamingPingJob(QString providerName, std::string url, StreamingPingCaller caller,
                                   Pause pause)
    : m_providerName(std::move(providerName)), m_url(std::move(url)), m_caller(caller),
      m_pause(std::move(pause))
{
    if (!m_pause)
        m_pause = [](std::chrono::milliseconds length) { std::this_thread::sleep_for(length); };
}

void StreamingPingJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    bool reached = false;
    bool abandoned = false;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        // The first attempt is made even if a stop was already asked for; from the second on,
        // either flag ends the loop and no answer is sent.
        if (attempt > 0 && (stopRequested || *m_abandoned)) {
            abandoned = true;
            break;
        }
        const auto request = Streaming::makeRequest({});
        request->prepare(false, m_url, "GET");
        reached = request->perform();
        if (reached)
            break;
        m_pause(std::chrono::milliseconds(1000));
    }
    // The flag is read again because the asker may have set it during the last request or pause.
    if (!abandoned && !*m_abandoned)
        emit pingSuccessful(m_providerName, reached, m_caller);
    // Done either way: the answer, not the job's status, says whether the service is there.
    setStatus(Status_Success);
    reportProgress(self, 1.0f);
}

/*
 * Holds the state of a request that several threads may share: its flags, error, retry count,
 * dispatch times and parent, guarded by a mutex in each event. Completion and the right to report
 * travel from an event up to its parents, with the child's mutex held while the parent's is taken.
 * The mutex is not recursive, so code that already holds it must use the Locked variant or release
 * it first.
 */
#include "streaming/providers/StreamingEvent.h"

StreamingEvent::StreamingEvent(std::int32_t eventType, std::int32_t loadingKind, const std::string& key)
    : type(eventType), m_key(key), m_loadingKind(loadingKind)
{
}

// A final error uses up the retries at once; a retryable one leaves the count to spendRetry(). An
// override must release the mutex before it calls this.
void StreamingEvent::setError(std::int32_t code, const std::string& message, bool retryable)
{
    std::lock_guard<std::mutex> lock(mutex);
    failed = true;
    m_errorCode = code;
    m_errorMessage = message;
    if (!retryable)
        m_retriesLeft = 0;
}

// The caller holds this event's mutex. The parent is completed first, through its own lock, and so
// on up the chain.
void StreamingEvent::markCompletedLocked()
{
    if (m_parent)
        m_parent->markCompleted();
    completed = true;
}

void StreamingEvent::markCompleted()
{
    std::lock_guard<std::mutex> lock(mutex);
    markCompletedLocked();
}

// With events A and B under parent P, A's claim marks P reported and then A, and answers true. B's
// later claim finds P taken and answers false, while B itself stays unreported. P is marked
// completed even when the claim is lost.
bool StreamingEvent::claimReport()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (reported)
        return false;
    if (!m_parent) {
        reported = true;
        return true;
    }
    m_parent->markCompleted();
    if (!m_parent->claimReport())
        return false;
    reported = true;
    return true;
}

std::string StreamingEvent::key() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_key;
}

void StreamingEvent::setKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex);
    m_key = key;
}

std::int32_t StreamingEvent::retriesLeft() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_retriesLeft;
}

std::int32_t StreamingEvent::spendRetry()
{
    std::lock_guard<std::mutex> lock(mutex);
    // There is no floor: 3 becomes 2, but the 0 left by a final error becomes -1.
    return --m_retriesLeft;
}

bool StreamingEvent::isCompleted() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return completed;
}

bool StreamingEvent::isCancelled() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return cancelled;
}

void StreamingEvent::cancel()
{
    std::lock_guard<std::mutex> lock(mutex);
    cancelled = true;
    // markCompleted() would lock the mutex a second time and hang. The failure flag and the report
    // flag stay as they are.
    markCompletedLocked();
}

bool StreamingEvent::isFailed() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return failed;
}

// The error code and the retry count are kept, so errorCode() describes a current failure only
// while isFailed() is true.
void StreamingEvent::clearFailure()
{
    std::lock_guard<std::mutex> lock(mutex);
    failed = false;
    m_errorMessage.clear();
}

bool StreamingEvent::isReported() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return reported;
}

std::int32_t StreamingEvent::errorCode() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_errorCode;
}

std::string StreamingEvent::errorMessage() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_errorMessage;
}

StreamingEvent::TimePoint StreamingEvent::firstDispatchTime() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_firstDispatchTime;
}

StreamingEvent::TimePoint StreamingEvent::lastDispatchTime() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_lastDispatchTime;
}

void StreamingEvent::setFirstDispatchTime(TimePoint time)
{
    std::lock_guard<std::mutex> lock(mutex);
    m_firstDispatchTime = time;
}

void StreamingEvent::setLastDispatchTime(TimePoint time)
{
    std::lock_guard<std::mutex> lock(mutex);
    m_lastDispatchTime = time;
}

std::shared_ptr<StreamingEvent> StreamingEvent::parent() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_parent;
}

// The chain must not lead back to this event: walking it would then lock a mutex that is already
// held.
void StreamingEvent::setParent(const std::shared_ptr<StreamingEvent>& parent)
{
    std::lock_guard<std::mutex> lock(mutex);
    m_parent = parent;
}

std::int32_t StreamingEvent::loadingKind() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return m_loadingKind;
}

void StreamingEvent::setLoadingKind(std::int32_t kind)
{
    std::lock_guard<std::mutex> lock(mutex);
    m_loadingKind = kind;
}

void StreamingGetCategoriesEvent::setError(std::int32_t code, const std::string& message, bool retryable)
{
    {
        // This scope ends before the base call, which takes the same mutex.
        std::lock_guard<std::mutex> lock(mutex);
        action.total = 0;
    }
    StreamingEvent::setError(code, message, retryable);
}

// Deck 2 gets the key "streaming_deck=2"; the negative values NoDeck and InformationOnly get an
// empty key.
StreamingGetTrackEvent::StreamingGetTrackEvent(std::int32_t deckNumber)
    : StreamingEvent(StreamingEventGetTrack, StreamingLoadingTrack,
                     deckNumber >= 0 ? "streaming_deck=" + std::to_string(deckNumber) : std::string()),
      deck(deckNumber)
{
}

StreamingSearchEvent::StreamingSearchEvent()
    : StreamingEvent(StreamingEventSearch, StreamingLoadingSearch, "search")
{
    dispatchWhenCompleted = true;
}

void StreamingSearchEvent::setError(std::int32_t code, const std::string& message, bool retryable)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Each of the four result lists has a total of its own beside that of the search as a
        // whole.
        tracks.action.total = playlists.action.total = artists.action.total = albums.action.total = 0;
        action.total = 0;
    }
    StreamingEvent::setError(code, message, retryable);
}

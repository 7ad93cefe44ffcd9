#pragma once

#include "refcount/Refcounted.h"
#include "services/BeatInfoInterface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class ITrackData;

// Instant double: copies another deck's track and position onto this deck. The copy code
// writes a request on the main thread; the block step completes it on the audio thread.
class InstantDoubleControl : public vey::refcounted
{
public:
    // 0 none, 1 from the stored records, 2 from a live source.
    std::atomic<int> copyStep{0};
    // 1-based index of the source among the live sources or stored records.
    std::atomic<int> sourceDeck{0};
    std::atomic<bool> play{false};
    std::atomic<double> pendingValue{0.0};
    std::atomic<double> loopStart{0.0};
    std::atomic<double> loopEnd{0.0};
    std::atomic<double> margin{0.0};
    // Nanoseconds; the stored records' time stamp counts from it.
    std::atomic<int64_t> referenceTime{0};

    // Main thread, before the request: the sources and the stored records.
    void setLiveSources(std::vector<BeatRecordSource*> sources);
    void setStoredRecords(std::vector<BeatRecord> records, int64_t timeStamp);
    // Main thread, at quit: drops the sources and any pending request.
    void releaseLiveSources();
    size_t liveSourceCount();
    // Audio thread: the live source's record under a try-lock; false when busy or absent.
    bool liveRecord(size_t index, BeatRecord& record);
    // Audio thread: the stored list is copied under a try-lock (rare); false when busy.
    bool storedRecord(size_t index, BeatRecord& record, int64_t& timeStamp);
    size_t storedCount();

    void trackLoaded(int deck, ITrackData* track)
    {
        m_lastDeck = deck;
        m_track = track;
    }
    ITrackData* lastTrack() const { return m_track; }
    int lastDeck() const { return m_lastDeck; }

private:
    std::vector<BeatRecordSource*> m_liveSources;
    std::mutex m_storedMutex;
    std::vector<BeatRecord> m_stored;
    int64_t m_storedTime = 0;
    ITrackData* m_track = nullptr;
    int m_lastDeck = -1;
};

#pragma once

#include "refcount/Refcounted.h"
#include "root/TesselAudioInfo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class StateMap;
class TesselTimer;
class TrackDeck;

// Two channel buffers, left and right; a null entry is not routed.
using ChannelPair = std::array<float*, 2>;

// The engine object: the per-block step the client calls on the audio thread, the idle step on
// the main thread, and the audio information it adopts. Decks and the mixer come with the
// control tree; until then the block step keeps the engine clock and the decks' buses.
class TesselEngine : public vey::refcounted
{
public:
    TesselEngine();
    ~TesselEngine() override;

    virtual void setAudioInfo(const TesselAudioInfo& info);
    // The deck tables hold two channel pointers per deck. Does nothing until the engine is
    // ready; the audio thread never waits here.
    virtual void processBlock(const ChannelPair& master, float* const* deckOutputs, const ChannelPair& cue,
                              const ChannelPair& zone, const ChannelPair& input, float* const* deckTableB,
                              float* const* deckTableC, uint32_t frames);
    // Main thread, every 35 ms: flash states, deferred notifications, the timer's service and the
    // decks' idle passes.
    virtual void idle();

    // Main thread, before ready: the engine holds the timer and attaches itself to it.
    void attachTimer(const vey::refptr<TesselTimer>& timer);
    void setStateMap(const vey::refptr<StateMap>& stateMap);
    // Main thread, before ready: the decks whose buses the block step drains.
    void addTrackDeck(const vey::refptr<TrackDeck>& deck);
    void setReady(bool ready) { m_ready.store(ready, std::memory_order_release); }
    bool isReady() const { return m_ready.load(std::memory_order_acquire); }
    bool blockStarted() const { return m_blockStarted.load(std::memory_order_relaxed); }

    double sampleRate() const { return m_sampleRate; }
    uint32_t largestBlock() const { return m_largestBlock; }
    const vey::refptr<TesselTimer>& timer() const { return m_timer; }

private:
    double m_sampleRate = 44100.0;
    uint32_t m_largestBlock = 0;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_blockStarted{false};
    vey::refptr<TesselTimer> m_timer;
    vey::refptr<StateMap> m_stateMap;
    std::vector<vey::refptr<TrackDeck>> m_trackDecks;
};

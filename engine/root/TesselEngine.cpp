#include "root/TesselEngine.h"

#include "deck/track/TrackDeck.h"
#include "root/TesselTimer.h"

#include "statetree/StateMap.h"

TesselEngine::TesselEngine() = default;
TesselEngine::~TesselEngine() = default;

void TesselEngine::setAudioInfo(const TesselAudioInfo& info)
{
    if (double(info.sampleRate) == m_sampleRate && m_largestBlock >= info.bufferSize)
        return;
    m_sampleRate = info.sampleRate;
    m_largestBlock = 512;
}

void TesselEngine::attachTimer(const vey::refptr<TesselTimer>& timer)
{
    m_timer = timer;
    if (m_timer)
        m_timer->attachEngine(this);
}

void TesselEngine::setStateMap(const vey::refptr<StateMap>& stateMap)
{
    m_stateMap = stateMap;
}

void TesselEngine::addTrackDeck(const vey::refptr<TrackDeck>& deck)
{
    if (deck)
        m_trackDecks.push_back(deck);
}

void TesselEngine::processBlock(const ChannelPair&, float* const* deckOutputs, const ChannelPair&,
                                const ChannelPair&, const ChannelPair&, float* const*, float* const*,
                                uint32_t frames)
{
    if (!isReady())
        return;
    m_blockStarted.store(true, std::memory_order_relaxed);
    // A device with inputs only runs the mixer and nothing else.
    if (!deckOutputs)
        return;
    TesselTimer* timer = m_timer.get();
    if (timer && timer->postingEnabled())
        timer->runAudioThreadCalls();
    if (frames > m_largestBlock)
        m_largestBlock = frames;
    for (const auto& deck : m_trackDecks)
        deck->events().tryDispatch();
    if (timer)
        timer->advanceForBlock(frames, m_sampleRate);
}

void TesselEngine::idle()
{
    TesselTimer* timer = m_timer.get();
    if (timer)
        timer->updateFlashProperties();
    if (!isReady())
        return;
    for (const auto& deck : m_trackDecks)
        deck->processEvents();
    if (m_stateMap)
        m_stateMap->processPendingNotifications();
    if (timer)
        timer->serviceMainThread();
}

#pragma once

#include "engine/deck/events/DeckEvents.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Lets a receiver follow beat-grid updates of the other decks that hold the same track. The
// engine attaches every listener to every other deck's bus once; the listening set decides
// which updates matter. The derived class destroys it.
class OtherStackListener
{
public:
    OtherStackListener(EventManager* bus, int32_t deckCount);

    virtual void listenAudioSide(EventManager&) {}
    virtual void unlistenAudioSide(EventManager&) {}
    virtual void listenControl(EventManager&) {}
    virtual void unlistenControl(EventManager&) {}

    // The update comes from this deck or from one it listens to.
    bool concerns(int32_t deckIndex) const { return deckIndex == ownDeckIndex() || isListeningTo(deckIndex); }
    bool isListeningTo(int32_t deckIndex) const;
    int32_t ownDeckIndex() const { return m_deckIndex.load(std::memory_order_relaxed); }

    void onStartListening(const StackEvents::StartListeningToOtherDeck& event);
    void onStopListening(const StackEvents::StopListeningToOtherDeck& event);
    void onSetDeckIndex(const StackEvents::SetDeckIndex& event);

protected:
    ~OtherStackListener();

private:
    void setListening(int32_t deckIndex, bool on);

    EventManager* m_bus;
    const int32_t m_deckCount;
    // Written on the main thread, read on the audio thread.
    std::unique_ptr<std::atomic<bool>[]> m_listening;
    std::atomic<int32_t> m_deckIndex{-1};
};

/*
 * Keeps one flag per deck for the decks this listener follows, together with its own deck's index.
 * Bus events write both through the three handlers, and the queries read them as atomics without a
 * lock. The destructor unsubscribes with the same handler tuple the constructor used, so the bus
 * must outlive the listener.
 */
#include "engine/deck/modifiers/OtherStackListener.h"

namespace {
const auto ControlSideHandlers =
    std::make_tuple(&OtherStackListener::onStartListening, &OtherStackListener::onStopListening,
                    &OtherStackListener::onSetDeckIndex);
} // namespace

// The flag array is sized from m_deckCount, which therefore has to stay declared before it; a
// negative count gives an empty array.
OtherStackListener::OtherStackListener(EventManager* bus, int32_t deckCount)
    : m_bus(bus), m_deckCount(deckCount > 0 ? deckCount : 0),
      m_listening(new std::atomic<bool>[size_t(m_deckCount)])
{
    for (int32_t i = 0; i < m_deckCount; ++i)
        m_listening[size_t(i)].store(false);
    m_bus->subscribe(this, ControlSideHandlers);
}

OtherStackListener::~OtherStackListener()
{
    m_bus->unsubscribe(this, ControlSideHandlers);
}

bool OtherStackListener::isListeningTo(int32_t deckIndex) const
{
    // The range test runs first, so the own index of -1 held before the first SetDeckIndex does
    // not reach the array.
    return deckIndex >= 0 && deckIndex < m_deckCount &&
           m_listening[size_t(deckIndex)].load(std::memory_order_relaxed);
}

void OtherStackListener::setListening(int32_t deckIndex, bool on)
{
    // Indexes outside the engine's decks are never sent; one that is changes nothing.
    if (deckIndex >= 0 && deckIndex < m_deckCount)
        m_listening[size_t(deckIndex)].store(on, std::memory_order_relaxed);
}

void OtherStackListener::onStartListening(const StackEvents::StartListeningToOtherDeck& event)
{
    setListening(event.deckIndex, true);
}

void OtherStackListener::onStopListening(const StackEvents::StopListeningToOtherDeck& event)
{
    setListening(event.deckIndex, false);
}

void OtherStackListener::onSetDeckIndex(const StackEvents::SetDeckIndex& event)
{
    m_deckIndex.store(event.deckIndex, std::memory_order_relaxed);
}

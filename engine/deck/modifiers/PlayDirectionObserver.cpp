/*
 * Subscribes the direction and scratch handlers to the audio side of the bus and removes them
 * through detach(), at the latest on destruction.
 */
#include "engine/deck/modifiers/PlayDirectionObserver.h"

namespace {
const auto AudioSideHandlers =
    std::make_tuple(&PlayDirectionObserver::onDirectionChange, &PlayDirectionObserver::onScratchStart,
                    &PlayDirectionObserver::onScratchStop, &PlayDirectionObserver::onScratchDirectionChange);
} // namespace

PlayDirectionObserver::PlayDirectionObserver(EventManager* bus) : m_bus(bus)
{
    m_bus->subscribeAudioSide(this, AudioSideHandlers);
}

PlayDirectionObserver::~PlayDirectionObserver()
{
    detach();
}

void PlayDirectionObserver::detach()
{
    // A null bus marks an earlier detach, so the destructor leaves alone a bus that may be gone.
    if (!m_bus)
        return;
    m_bus->unsubscribeAudioSide(this, AudioSideHandlers);
    m_bus = nullptr;
}

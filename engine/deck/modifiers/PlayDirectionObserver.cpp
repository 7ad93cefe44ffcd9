#include "PlayDirectionObserver.h"

PlayDirectionObserver::PlayDirectionObserver(EventManager* bus) : m_bus(bus)
{
    m_bus->subscribeAudioSide(this, &PlayDirectionObserver::onDirectionChange);
    m_bus->subscribeAudioSide(this, &PlayDirectionObserver::onScratchStart);
    m_bus->subscribeAudioSide(this, &PlayDirectionObserver::onScratchStop);
    m_bus->subscribeAudioSide(this, &PlayDirectionObserver::onScratchDirectionChange);
}

PlayDirectionObserver::~PlayDirectionObserver()
{
    detach();
}

void PlayDirectionObserver::detach()
{
    if (!m_bus)
        return;
    m_bus->unsubscribeAudioSide(this, &PlayDirectionObserver::onDirectionChange);
    m_bus->unsubscribeAudioSide(this, &PlayDirectionObserver::onScratchStart);
    m_bus->unsubscribeAudioSide(this, &PlayDirectionObserver::onScratchStop);
    m_bus->unsubscribeAudioSide(this, &PlayDirectionObserver::onScratchDirectionChange);
    m_bus = nullptr;
}

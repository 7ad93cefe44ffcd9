#pragma once

#include "engine/deck/events/DeckEvents.h"

#include "core/refcount/Refcounted.h"

// Records the play direction, the scratch direction and whether a scratch runs, for the
// time-stretching modifier. Counted, so that it may outlive its creator until the collector
// frees it.
class PlayDirectionObserver : public vey::refcounted
{
public:
    explicit PlayDirectionObserver(EventManager* bus);
    ~PlayDirectionObserver() override;

    int32_t playDirection() const { return m_playDirection; }
    int32_t scratchDirection() const { return m_scratchDirection; }
    bool isScratching() const { return m_scratching; }
    // The direction of motion: the scratch's while scratching.
    int32_t effectiveDirection() const { return m_scratching ? m_scratchDirection : m_playDirection; }
    // Leaves the bus; the owner calls it before the bus goes, since the collector may free the
    // observer later.
    void detach();
    void reset()
    {
        m_playDirection = 0;
        m_scratching = false;
    }

    void onDirectionChange(const PlaybackEvents::DirectionChange& event)
    {
        m_playDirection = event.direction;
    }
    void onScratchStart(const ScratchEvents::Start&) { m_scratching = true; }
    void onScratchStop(const ScratchEvents::Stop&) { m_scratching = false; }
    void onScratchDirectionChange(const ScratchEvents::DirectionChange& event)
    {
        m_scratchDirection = event.value;
    }

private:
    EventManager* m_bus;
    int32_t m_playDirection = 0;
    int32_t m_scratchDirection = 0;
    bool m_scratching = false;
};

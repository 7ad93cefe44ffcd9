#pragma once

#include "PositionModifierBase.h"
#include "deck/events/DeckEvents.h"
#include "refcount/Refcounted.h"
#include <memory>

class ElastiqueFader;
class PlayDirectionObserver;

class TimeStretchingModifier : public PositionModifierBase
{
public:
    explicit TimeStretchingModifier(PositionModifierStack& stack);
    ~TimeStretchingModifier() override;
    void process(double&) override {}
    // Reports the stretcher's audio-thread errors, which are only counted there.
    void idle() override;
    // A new source: take the reader's stretcher and start over.
    void setSource(const std::shared_ptr<ElastiqueFader>& fader);
    void onJump(const double& target);
    // Control side: the reader prepares the audio at a beat the deck may soon jump to.
    void onCreatePreBufferAt(const TimeStretchingEvents::CreatePreBufferAt& event);
    PlayDirectionObserver& directionObserver() const { return *m_directionObserver; }

private:
    vey::refptr<PlayDirectionObserver> m_directionObserver;
    std::shared_ptr<ElastiqueFader> m_fader;
};

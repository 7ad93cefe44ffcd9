#pragma once

#include "core/refcount/Refcounted.h"

#include <atomic>

class DeckControl;
class MixerChannelControl;

// How long a deck has been active without interruption, in seconds, counted by the block step.
class DeckAudibleTimeCalculator : public vey::refcounted
{
public:
    DeckAudibleTimeCalculator(int deckIndex, const vey::refptr<MixerChannelControl>& mixerChannel,
                              const vey::refptr<DeckControl>& deck);
    ~DeckAudibleTimeCalculator() override;

    void setSampleRate(double rate) { m_sampleRate.store(rate, std::memory_order_relaxed); }
    double sampleRate() const { return m_sampleRate.load(std::memory_order_relaxed); }
    double audibleTime() const { return m_audibleTime.load(std::memory_order_relaxed); }
    // Audio thread: frames of an active deck count, any inactive block starts again at 0.
    void step(unsigned frames);

private:
    vey::refptr<MixerChannelControl> m_mixerChannel;
    vey::refptr<DeckControl> m_deck;
    std::atomic<double> m_audibleTime{0.0};
    std::atomic<double> m_sampleRate{0.0};
};

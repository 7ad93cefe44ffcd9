/*
 * Adds each active block's length in seconds to a running total, which an inactive block sets back
 * to 0.
 */
#include "engine/root/DeckAudibleTimeCalculator.h"

#include "engine/mixer/MixerChannelControl.h"
#include "engine/root/DeckControl.h"

DeckAudibleTimeCalculator::DeckAudibleTimeCalculator(int,
                                                     const vey::refptr<MixerChannelControl>& mixerChannel,
                                                     const vey::refptr<DeckControl>& deck)
    : m_mixerChannel(mixerChannel), m_deck(deck)
{
}

DeckAudibleTimeCalculator::~DeckAudibleTimeCalculator() = default;

void DeckAudibleTimeCalculator::step(unsigned frames)
{
    // The rate starts at 0, so nothing is counted before setSampleRate.
    const double rate = sampleRate();
    if (rate <= 0.0 || !m_deck)
        return;
    // At 48000 Hz, 480 frames add 0.01 s.
    if (m_deck->isActive())
        m_audibleTime.store(audibleTime() + double(frames) / rate, std::memory_order_relaxed);
    else
        m_audibleTime.store(0.0, std::memory_order_relaxed);
}

/*
 * Runs a stereo block through one of two band equalisers, or through both while blending from one
 * to the other. A choice made with selectNorm is only stored in atomics; process turns it into a
 * ramp target on the audio thread, then picks the path for each piece of the block. Once the ramp
 * has settled, crossfade hands over to the single equaliser it ended on, so both filters run only
 * during a change. Gains and crossovers take a similar route: they are stored first and picked up
 * at the start of runBands.
 */
#include "engine/mixer/ChannelEqualizer.h"

#include "dsp/framework/wzStreamInfo.h"

#include <algorithm>

ChannelEqualizerBands::ChannelEqualizerBands(float initialGain)
{
    for (auto& g : m_pendingGains)
        g.store(initialGain);
}

void ChannelEqualizerBands::process(int inputChannels, float** inputs, int outputChannels, float** outputs,
                                    int frames, int*, float**)
{
    // With fewer than two channels or no inputs, the outputs are left untouched. ChannelEqualizer
    // calls runBands directly and so makes this check itself.
    if (inputChannels >= 2 && outputChannels >= 2 && inputs)
        runBands(inputs, outputs, unsigned(frames));
}

bool ChannelEqualizerBands::setStreamInfo(wzStreamInfo* info)
{
    // A null info keeps the last rate but is still passed on to the base class.
    if (info)
        m_rate = info->sampleRate();
    return vey::Dsp::setStreamInfo(info);
}

// ---------------------------------------------------------------------------------------------

ChannelEqualizerISO::ChannelEqualizerISO() : ChannelEqualizerBands(0.0f), m_filter(44100.0f, 250, 2500) {}

void ChannelEqualizerISO::setCrossovers(uint32_t low, uint32_t high)
{
    m_low.store(low, std::memory_order_relaxed);
    m_high.store(high, std::memory_order_relaxed);
}

void ChannelEqualizerISO::runBands(float** in, float** out, unsigned frames)
{
    const uint32_t low = m_low.load(std::memory_order_relaxed);
    const uint32_t high = m_high.load(std::memory_order_relaxed);
    // Compared with the filter's own values, so the bands are selected again only when a crossover
    // differs.
    if (low != m_filter.lowCrossover() || high != m_filter.highCrossover()) {
        m_filter.setLowCrossover(low);
        m_filter.setHighCrossover(high);
        m_filter.selectBands();
    }
    takeGains(m_filter);
    m_filter.process(in, out, frames);
}

// ---------------------------------------------------------------------------------------------

ChannelEqualizerNorm::ChannelEqualizerNorm()
    : ChannelEqualizerBands(0.0f), m_filter(44100.0f, {360.0f, 360.0f, 2000.0f, 2500.0f})
{
}

void ChannelEqualizerNorm::runBands(float** in, float** out, unsigned frames)
{
    takeGains(m_filter);
    m_filter.process(in, out, frames);
}

// ---------------------------------------------------------------------------------------------

ChannelEqualizer::ChannelEqualizer()
    : m_iso(vey::makeRefcounted<ChannelEqualizerISO>()), m_norm(vey::makeRefcounted<ChannelEqualizerNorm>())
{
    m_type.resetTo(0.0f);
}

bool ChannelEqualizer::setStreamInfo(wzStreamInfo* info)
{
    if (info)
        m_rate = info->sampleRate();
    // Both are told, whichever is selected, because a crossfade can bring in the other at any
    // block.
    m_iso->setStreamInfo(info);
    m_norm->setStreamInfo(info);
    return vey::Dsp::setStreamInfo(info);
}

void ChannelEqualizer::selectNorm(bool norm)
{
    m_normSelected.store(norm ? 1 : 0, std::memory_order_relaxed);
    setSelector(Crossfade);
}

void ChannelEqualizer::setSelector(Selector selector)
{
    m_selector.store(selector, std::memory_order_relaxed);
    m_changed.store(1, std::memory_order_relaxed);
}

void ChannelEqualizer::crossfade(float** inputs, float** outputs, int frames)
{
    // Tested before the ramp moves: the piece that finds it settled is still blended, at the
    // resting value, and the next piece takes the single path.
    if (m_type.isSettled())
        setSelector(m_type.value() >= 1.0f ? NormOnly : IsoOnly);
    float* iso[2] = {m_isoOut[0], m_isoOut[1]};
    float* norm[2] = {m_normOut[0], m_normOut[1]};
    // Both render into scratch before any output is written, so outputs may be the same buffers as
    // inputs.
    m_iso->runBands(inputs, iso, unsigned(frames));
    m_norm->runBands(inputs, norm, unsigned(frames));
    for (int i = 0; i < frames; ++i) {
        m_type.invokeCallback();
        const float v = m_type.value();
        // 0 gives iso and 1 gives norm: with iso 0.2, norm 0.6 and v 0.25 the result is 0.3.
        outputs[0][i] = iso[0][i] + v * (norm[0][i] - iso[0][i]);
        outputs[1][i] = iso[1][i] + v * (norm[1][i] - iso[1][i]);
    }
}

void ChannelEqualizer::process(int inputChannels, float** inputs, int outputChannels, float** outputs,
                               int frames, int*, float**)
{
    if (inputChannels < 2 || outputChannels < 2 || !inputs)
        return;
    // The type is decided here, on the audio thread: a new choice always starts a crossfade.
    const float target = normSelected() ? 1.0f : 0.0f;
    if (target != m_type.target()) {
        m_type.setTarget(target);
        if (!m_type.isSettled())
            setSelector(Crossfade);
    }
    // The scratch arrays hold 512 frames: longer blocks run in pieces.
    for (int done = 0; done < frames;) {
        // 1200 frames run as 512, 512 and 176, and the selector is read afresh for each.
        const int n = std::min(ScratchFrames, frames - done);
        float* in[2] = {inputs[0] + done, inputs[1] + done};
        float* out[2] = {outputs[0] + done, outputs[1] + done};
        switch (selector()) {
        case Crossfade:
            crossfade(in, out, n);
            break;
        case NormOnly:
            m_norm->runBands(in, out, unsigned(n));
            break;
        case IsoOnly:
            m_iso->runBands(in, out, unsigned(n));
            break;
        }
        done += n;
    }
}

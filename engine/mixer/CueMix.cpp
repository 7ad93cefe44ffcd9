/*
 * Blends the main mix with the decks' cue sends into one stereo headphone signal. Control code
 * stores blend, split and invert, then calls updateGains, which turns them into target gains and
 * raises m_ramp. The audio thread picks up that flag in process and moves its own current gains
 * towards the targets. A stream change skips the ramp and sets the current gains directly.
 */
#include "engine/mixer/CueMix.h"

#include <algorithm>
#include <cmath>

// At least one input is needed even without decks, because process uses input 0 as its sum buffer.
CueMix::CueMix(int deckCount) : vey::SideChainDsp(std::max(1, deckCount))
{
    for (auto& t : m_targets)
        t.store(0.0f);
    updateGains();
    // Starts at the targets with the flag lowered, so the first block does not fade in from zero.
    for (int g = 0; g < GainCount; ++g)
        m_current[size_t(g)] = m_targets[size_t(g)].load();
    m_ramp.store(0);
}

void CueMix::updateGains()
{
    // Expected within 0 to 1, as CueMixControl clamps it; only the upper end of the gains is
    // limited below. Unsplit, x = 0.25 gives main 0.25 and cue 0.75 on both ears.
    const float x = blend();
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    // x runs from the cue alone (0) to the main mix alone (1), as the knob's CUE / MAIN reads.
    if (!split()) {
        a = b = std::min(x, 1.0f);
        c = d = std::min(1.0f - x, 1.0f);
    } else {
        // Split, the cue on one ear and the main mix on the other (the cue left unless inverted).
        const float cue = std::min(2.0f - 2.0f * x, 1.0f);
        // Both sides are full at the centre and one fades towards each end: x = 0.25 gives cue 1
        // and main 0.5, x = 0.75 gives cue 0.5 and main 1.
        const float main = std::min(2.0f * x, 1.0f);
        if (!invert()) {
            c = cue;
            b = main;
        } else {
            d = cue;
            a = main;
        }
    }
    m_targets[MainLeft].store(a, std::memory_order_relaxed);
    m_targets[MainRight].store(b, std::memory_order_relaxed);
    m_targets[CueLeft].store(c, std::memory_order_relaxed);
    m_targets[CueRight].store(d, std::memory_order_relaxed);
    m_targets[CueLevel].store(1.0f, std::memory_order_relaxed);
    // The targets first: the audio thread never acts on the flag without them.
    m_ramp.store(1, std::memory_order_release);
}

bool CueMix::setStreamInfo(wzStreamInfo* info)
{
    updateGains();
    for (int g = 0; g < GainCount; ++g) {
        m_current[size_t(g)] = m_targets[size_t(g)].load(std::memory_order_relaxed);
        m_steps[size_t(g)] = 0.0f;
    }
    // Lowers the flag that updateGains has just raised, as the current gains already match.
    m_ramp.store(0);
    return vey::SideChainDsp::setStreamInfo(info);
}

void CueMix::process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames, int*,
                     float**)
{
    if (inputChannels == 2 && outputChannels == 2 && inputs) {
        float** sum = input(0).channels();
        // Adds the other decks into the first input's own buffer, which the clearing at the end
        // empties again for the next block.
        for (int i = 1; i < inputCount(); ++i)
            vey::AudioBuffer::addStereoBuffers(sum, input(i).channels(), frames);
        bool ramping = false;
        // The flag is taken down before the targets are read, so an update that arrives during the
        // block raises it again for the next one.
        if (m_ramp.exchange(0, std::memory_order_acquire)) {
            for (int g = 0; g < GainCount; ++g) {
                const float target = m_targets[size_t(g)].load(std::memory_order_relaxed);
                // The step is a fraction of the remaining gap and is worked out anew each block,
                // so the approach slows down near the target. With a smoothing step of 0.001 and
                // 256 frames, a gap of 1 shrinks to 0.744 in one block.
                const float step = (target - m_current[size_t(g)]) * m_smoothingStep;
                // Shrinking steps would not land exactly on the target, so a tiny one snaps to it.
                // Its step must become zero, as the frame loop adds all the steps while any gain
                // is still ramping.
                if (std::fabs(step) < 1e-6f) {
                    m_current[size_t(g)] = target;
                    m_steps[size_t(g)] = 0.0f;
                } else {
                    m_steps[size_t(g)] = step;
                    ramping = true;
                }
            }
            if (ramping)
                m_ramp.store(1, std::memory_order_relaxed);
        }
        for (int i = 0; i < frames; ++i) {
            if (ramping)
                for (int g = 0; g < GainCount; ++g)
                    m_current[size_t(g)] += m_steps[size_t(g)];
            const float mainL = inputs[0][i] * m_current[MainLeft] * 0.5f;
            const float mainR = inputs[1][i] * m_current[MainRight] * 0.5f;
            const float cueL = sum[0][i] * m_current[CueLeft] * m_current[CueLevel];
            const float cueR = sum[1][i] * m_current[CueRight] * m_current[CueLevel];
            outputs[0][i] = mainL + cueL;
            outputs[1][i] = mainR + cueR;
        }
    }
    // Runs for other channel layouts too, so cue audio that was not mixed does not pile up into a
    // later block.
    for (int i = 0; i < inputCount(); ++i)
        input(i).clear();
}

/*
 * Mixes a tempo-synced echo under a channel's sound. Control calls store targets in atomics and
 * raise a generation count; process first clears the tail if asked, then lets takeTargets hand new
 * values to the smoothers and the delay line. After that a block is either passed through while
 * the delay records it, or mixed frame by frame. A new sample rate runs prepare, which goes back
 * to the neutral state and makes the next block take the stored targets again.
 */
#include "engine/mixer/ChannelWash.h"

#include "dsp/framework/wzStreamInfo.h"

#include <algorithm>
#include <cmath>

namespace {

// One beat at 30 BPM; slower tempi echo at this length, and a tail clear covers it.
constexpr float MaxDelaySeconds = 2.0f;

} // namespace

ChannelWash::ChannelWash()
{
    m_delay.setMemory(m_buffer.channels());
    prepare(44100.0f);
}

bool ChannelWash::setStreamInfo(wzStreamInfo* info)
{
    const bool taken = vey::Dsp::setStreamInfo(info);
    // A null info or a rate of zero leaves the earlier rate and the delay's state as they were.
    if (info && info->sampleRate() > 0.0f)
        prepare(info->sampleRate());
    return taken;
}

void ChannelWash::prepare(float rate)
{
    m_rate = rate;
    m_gainFactor = 1.0f;
    m_appliedTempo = 120.0;
    m_dryGain.prepare(m_rate);
    m_wetGain.prepare(m_rate);
    m_dryGain.resetTo(1.0f);
    m_wetGain.resetTo(0.0f);
    m_delay.prepare(m_rate);
    m_delay.feedback.prepare(m_rate);
    m_delay.dryGain.prepare(m_rate);
    m_delay.feedback.resetTo(m_feedbackTarget.load(std::memory_order_relaxed));
    m_delay.setDelayTime(500.0f);
    m_neutral = 1;
    // What the control asked for before still holds at the new rate.
    m_takenGeneration = m_generation.load(std::memory_order_acquire) - 1;
}

void ChannelWash::setTargets(const Targets& t)
{
    m_feedbackTarget.store(t.feedback, std::memory_order_relaxed);
    m_wetTarget.store(t.wet, std::memory_order_relaxed);
    m_secondTarget.store(t.second, std::memory_order_relaxed);
    m_dryTarget.store(t.dry, std::memory_order_relaxed);
    m_beatFactorTarget.store(t.beatFactor, std::memory_order_relaxed);
    m_neutralTarget.store(t.neutral, std::memory_order_relaxed);
    // Raised after the stores and with release order, so a block that sees the new count through
    // its acquire load also sees these targets.
    m_generation.fetch_add(1, std::memory_order_release);
}

void ChannelWash::setTempo(double bpm)
{
    // The negated comparison also refuses NaN. A zero would make the beat length in takeTargets
    // infinite.
    if (!(bpm > 0.0) || !std::isfinite(bpm))
        return;
    m_tempo.store(bpm, std::memory_order_relaxed);
    m_generation.fetch_add(1, std::memory_order_release);
}

void ChannelWash::takeTargets()
{
    const unsigned generation = m_generation.load(std::memory_order_acquire);
    // Several control calls between two blocks collapse into one take of the latest values.
    if (generation == m_takenGeneration)
        return;
    m_takenGeneration = generation;
    m_delay.feedback.setTarget(m_feedbackTarget.load(std::memory_order_relaxed));
    m_delay.dryGain.setTarget(m_secondTarget.load(std::memory_order_relaxed));
    m_wetGain.setTarget(m_wetTarget.load(std::memory_order_relaxed));
    m_dryGain.setTarget(m_dryTarget.load(std::memory_order_relaxed));
    m_neutral = m_neutralTarget.load(std::memory_order_relaxed) ? 1 : 0;
    m_appliedTempo = m_tempo.load(std::memory_order_relaxed);
    const float factor = m_beatFactorTarget.load(std::memory_order_relaxed);
    // A tempo change alone also lands here, because the last beat factor stays stored. Factor 1 at
    // 120 BPM gives 500 ms, which is 22050 frames at 44100 Hz; at 20 BPM the 3000 ms would be
    // 132300 frames and the count is held to 88200.
    if (factor > 0.0f) {
        m_beatFactor = factor;
        const float ms = float(factor * 60000.0 / m_appliedTempo);
        m_delay.setDelayTime(ms);
        const float frames = std::min(std::round(m_rate * ms / 1000.0f), m_rate * MaxDelaySeconds);
        m_delay.setTargetDelay(int(frames));
    }
}

void ChannelWash::clearTail()
{
    // One frame more than the longest target delay takeTargets can set: 88201 at 44100 Hz.
    m_delay.clearTail(int(m_rate * MaxDelaySeconds) + 1);
    m_buffer.setWriteIndex(0);
}

void ChannelWash::process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                          int*, float**)
{
    if (m_clearRequested.exchange(false, std::memory_order_acq_rel))
        clearTail();
    takeTargets();
    if (!inputs || !outputs || inputChannels < 1 || outputChannels < 1)
        return;
    const float* inL = inputs[0];
    const float* inR = inputChannels > 1 ? inputs[1] : inputs[0];
    float* outL = outputs[0];
    float* outR = outputChannels > 1 ? outputs[1] : nullptr;
    // Being neutral is not enough: while the wet gain is still moving, the loop below has to run
    // so that the echo fades out instead of being cut off.
    if (m_neutral && m_wetGain.isSettled()) {
        // Nothing is mixed in: the memory records the dry input for the moment the knob leaves
        // the centre, and the input passes untouched.
        m_dryGain.invokeCallback();
        m_wetGain.invokeCallback();
        m_delay.record(inL, inR, frames);
        if (outL != inL)
            std::copy_n(inL, frames, outL);
        if (outR && outR != inR)
            std::copy_n(inR, frames, outR);
        return;
    }
    for (int i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written, so a block can be processed in
        // place, even when one mono input feeds both sides.
        const float l = inL[i], r = inR[i];
        float dl, dr;
        m_delay.processFrame(&dl, &dr, l, r);
        m_dryGain.invokeCallback();
        m_wetGain.invokeCallback();
        const float dry = m_dryGain.value(), wet = m_wetGain.value() * m_gainFactor;
        outL[i] = l * dry + dl * wet;
        if (outR)
            outR[i] = r * dry + dr * wet;
    }
}

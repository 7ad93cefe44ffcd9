/*
 * Runs one tap line per channel, giving a delayed feed and, while a preset is active, the sum of
 * its early reflections. Control calls write offsets and reflection sets into the lines, but these
 * count only after applyAll(). That happens at once while the section is not initialised, and
 * otherwise at the end of a process() block in which the switch reports that it is ready. Between
 * those points, process() applies the fade gain that hides the jump.
 */
#include "dsp/units/effects/reverb/ReverbTapNetwork.h"

#include "dsp/units/effects/reverb/ReverbLaws.h"

namespace reverb {

namespace {

const X7GuardedSwitch::Pair kFadeOut{0.0f, 1.0f};
const X7GuardedSwitch::Pair kFadeIn{1.0f, -1.0f};

} // namespace

template <int N> int ReverbTapNetwork<N>::lineLength(float rate)
{
    const float r = sectionRate(rate);
    // Half a second plus two samples: 24002 at 48 kHz.
    return static_cast<int>(r / 48000.0f * 24000.0f) + 2;
}

template <int N> void ReverbTapNetwork<N>::setSampleRate(float rate)
{
    m_rate = sectionRate(rate);
    const int length = lineLength(rate);
    for (int i = 0; i < Lines; ++i) {
        m_buffers[i].resizeAndClear(length);
        m_lines[i].attach(&m_buffers[i], length);
        m_lines[i].setBaseOffset(0);
        m_lines[i].setMainOffset(0);
    }
    m_switch.configure(m_rate, kFadeOut, kFadeIn);
    m_tapsActive = true;
    m_spread.store(1.0f, std::memory_order_relaxed);
    m_type.store(0, std::memory_order_relaxed);
    computeReflections();
    m_switch.setInitialised(true);
}

template <int N> int32_t ReverbTapNetwork<N>::heldOffset(float samples) const
{
    const int last = m_lines[0].length() - 1;
    if (!(samples > 0.0f))
        return 0;
    if (samples >= static_cast<float>(last))
        return last;
    return static_cast<int32_t>(samples);
}

template <int N> void ReverbTapNetwork<N>::applyAll()
{
    for (X7ReverbTapLine& line : m_lines)
        line.applyTaps();
    m_tapsActive = m_lines[0].active();
}

template <int N> void ReverbTapNetwork<N>::announce()
{
    if (!m_switch.initialised())
        applyAll();
    else
        m_switch.endChange();
}

template <int N> void ReverbTapNetwork<N>::setPreDelay(float x)
{
    // Squaring gives finer control of short delays: 0.5 becomes 0.06225 s, about 2988 samples at
    // 48 kHz. The 0.249 s maximum, even added to that of the reverb delay, stays within the
    // half-second line.
    const int32_t offset = heldOffset(m_rate * 0.249f * (x * x));
    for (X7ReverbTapLine& line : m_lines)
        line.setBaseOffset(offset);
    announce();
}

template <int N> void ReverbTapNetwork<N>::setReverbDelay(float v)
{
    const int32_t offset = heldOffset(m_rate * 0.249f * v);
    for (X7ReverbTapLine& line : m_lines)
        line.setMainOffset(offset);
    announce();
}

template <int N> void ReverbTapNetwork<N>::setType(int type)
{
    m_type.store(type, std::memory_order_relaxed);
    computeReflections();
}

template <int N> void ReverbTapNetwork<N>::setSpread(float spread)
{
    m_spread.store(spread, std::memory_order_relaxed);
    computeReflections();
}

template <int N> void ReverbTapNetwork<N>::computeReflections()
{
    const int type = m_type.load(std::memory_order_relaxed);
    const float spread = m_spread.load(std::memory_order_relaxed);
    // Read once, so that beginChange() and endChange() stay paired around the writes to the lines.
    const bool guarded = m_switch.initialised();
    if (guarded)
        m_switch.beginChange();
    for (int line = 0; line < Lines; ++line) {
        float times[8] = {};
        float gains[8] = {};
        int32_t offsets[8] = {};
        const bool active = m_preset(type, line, times, gains);
        if (active)
            for (int k = 0; k < 8; ++k)
                offsets[k] = reflectionOffset(m_rate, times[k], spread);
        m_lines[line].setReflections(offsets, gains, active);
    }
    if (guarded)
        m_switch.endChange();
    else
        applyAll();
}

template <int N>
void ReverbTapNetwork<N>::process(float* const feeds[Lines], float* const reflections[Lines], int n)
{
    for (const X7ReverbTapLine& line : m_lines)
        if (!line.ready())
            return;
    // Outside a fade the gain is exactly one, so the plain path renders the same bits.
    const bool fading = m_switch.fading();
    // When the taps are off, the reflection buffers keep their old contents. The applyAll() below
    // can change m_tapsActive, so read tapsActive() before process() to know whether this block
    // fills them.
    if (m_tapsActive) {
        for (int i = 0; i < n; ++i) {
            // Stepped once per sample outside the channel loop, so all lines share one fade. The
            // gain acts on the outputs only; the lines take in the unfaded feed.
            const float g = fading ? m_switch.step() : 1.0f;
            for (int c = 0; c < Lines; ++c) {
                feeds[c][i] = g * m_lines[c].process(feeds[c][i]);
                reflections[c][i] = g * m_lines[c].reflectionSum();
            }
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const float g = fading ? m_switch.step() : 1.0f;
            for (int c = 0; c < Lines; ++c)
                feeds[c][i] = g * m_lines[c].delay(feeds[c][i]);
        }
    }
    if (m_switch.endBlock()) {
        applyAll();
        m_switch.switched();
    }
}

template <int N> void ReverbTapNetwork<N>::clearSound()
{
    for (X7ReverbTapLine& line : m_lines)
        line.clear();
}

template class ReverbTapNetwork<2>;
template class ReverbTapNetwork<5>;

} // namespace reverb

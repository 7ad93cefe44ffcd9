#pragma once

#include "dsp/units/effects/reverb/X7GuardedSwitch.h"
#include "dsp/units/effects/reverb/X7ReverbTapLine.h"

#include <atomic>

namespace reverb {

// Pre-delay and early reflections shared by the reverbs: one tap line per channel. Delay and
// tap-set changes go through the section's guarded switch, so a new room never clicks. A core
// adds only its reflection presets.
template <int N> class ReverbTapNetwork
{
public:
    static constexpr int Lines = N;
    // A preset's tap times (seconds) and gains as applied, for one line; false for "Off" and
    // any value outside the presets.
    using PresetFunction = bool (*)(int type, int line, float times[8], float gains[8]);

    // Half a second at the section rate, plus two samples.
    static int lineLength(float rate);

    // Sizes and zeroes the lines for the rate (allocates), resets the switch and the taps to
    // an empty "Off" set, then marks the section initialised.
    void setSampleRate(float rate);

    // Control side. x: normalised "Pre-Delay"; v: the square of the normalised "Reverb Delay".
    void setPreDelay(float x);
    void setReverbDelay(float v);
    void setType(int type);
    void setSpread(float spread);
    // Writes the reflection set of the type and spread through the switch.
    void computeReflections();

    // Audio side: each feed becomes its line's main-tap output and each reflection buffer its
    // line's reflection sum (unwritten while the taps are off); then the switch.
    void process(float* const feeds[Lines], float* const reflections[Lines], int n);
    // Silences the lines; the taps, fades and counters stay.
    void clearSound();

    bool tapsActive() const { return m_tapsActive; }
    float rate() const { return m_rate; }
    X7GuardedSwitch& guard() { return m_switch; }
    const X7GuardedSwitch& guard() const { return m_switch; }
    const X7ReverbTapLine& line(int i) const { return m_lines[i]; }

protected:
    explicit ReverbTapNetwork(PresetFunction preset) : m_preset(preset) {}

private:
    int32_t heldOffset(float samples) const;
    void applyAll();
    // A plain value was stored: apply now while building, else announce it to the switch.
    void announce();

    PresetFunction m_preset;
    float m_rate = 44100.0f;
    std::atomic<float> m_spread{1.0f};
    std::atomic<int> m_type{0};
    bool m_tapsActive = true;
    X7GuardedSwitch m_switch;
    X7ReverbTapLine m_lines[Lines];
    DelayBuffer m_buffers[Lines];
};

} // namespace reverb

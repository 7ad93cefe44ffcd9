#pragma once

#include "X7GuardedSwitch.h"
#include "X7ReverbTapLine.h"

#include <atomic>

// Pre-delay and early reflections of the surround reverb: one tap line per channel, in the
// order L, R, C, Ls, Rs, with reflection presets of its own. Delay and tap-set changes go
// through the section's guarded switch, as in the stereo core.
class SurroundReverbCore
{
public:
    static constexpr int Lines = 5;
    static constexpr int Types = 16; // "Off" and fifteen presets

    // Sizes and zeroes the lines for the rate (allocates), resets the switch and the taps to
    // an empty "Off" set, then marks the section initialised.
    void setSampleRate(float rate);

    // Control side. x: normalised "Pre-Delay"; v: the square of the normalised "Reverb Delay".
    void setPreDelay(float x);
    void setReverbDelay(float v);
    void setType(int type);
    void setSpread(float spread);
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

    // A preset's tap times (seconds) and applied gains for one line (0 L, 1 R, 2 C, 3 Ls,
    // 4 Rs); false for "Off" and any value outside the presets.
    static bool preset(int type, int line, float times[8], float gains[8]);

private:
    int32_t heldOffset(float samples) const;
    void announce();
    void applyAll();

    float m_rate = 44100.0f;
    std::atomic<float> m_spread{1.0f};
    std::atomic<int> m_type{0};
    bool m_tapsActive = true;
    X7GuardedSwitch m_switch;
    X7ReverbTapLine m_lines[Lines];
    DelayBuffer m_buffers[Lines];
};

#pragma once

#include "X7GuardedSwitch.h"
#include "X7ReverbTapLine.h"

#include <atomic>

// Pre-delay and early reflections of the stereo reverb: one tap line per channel. Delay and
// tap-set changes go through the section's guarded switch, so a new room never clicks.
class StereoReverbCore
{
public:
    static constexpr int Types = 16; // "Off" and fifteen presets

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

    // Audio side: the feeds become the main-tap outputs, the reflection sums go to eL and eR
    // (left unwritten while the taps are off); then the switch.
    void process(float* fL, float* fR, float* eL, float* eR, int n);
    // Silences the lines; the taps, fades and counters stay.
    void clearSound();

    bool tapsActive() const { return m_tapsActive; }
    float rate() const { return m_rate; }
    X7GuardedSwitch& guard() { return m_switch; }
    const X7GuardedSwitch& guard() const { return m_switch; }
    const X7ReverbTapLine& left() const { return m_left; }
    const X7ReverbTapLine& right() const { return m_right; }

    // A preset's tap times (seconds) and gains as applied, for one line (0 left, 1 right);
    // false for "Off" and any value outside the presets.
    static bool preset(int type, int line, float times[8], float gains[8]);

private:
    int32_t heldOffset(float samples) const;
    // A plain value was stored: apply now while building, else announce it to the switch.
    void announce();

    float m_rate = 44100.0f;
    std::atomic<float> m_spread{1.0f};
    std::atomic<int> m_type{0};
    bool m_tapsActive = true;
    X7GuardedSwitch m_switch;
    X7ReverbTapLine m_left;
    X7ReverbTapLine m_right;
    DelayBuffer m_leftBuffer;
    DelayBuffer m_rightBuffer;
};

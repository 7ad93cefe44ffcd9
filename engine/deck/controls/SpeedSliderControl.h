#pragma once

#include "refcount/Refcounted.h"

// A deck's pitch slider as the track deck control uses it: the reference tempo of the loaded
// track, the current speed ratio, and the reset on load and unload.
class SpeedSliderControl : public vey::refcounted
{
public:
    double referenceTempo() const { return m_referenceTempo; }
    void setReferenceValue(double bpm) { m_referenceTempo = bpm; }
    // Playback speed relative to the track's own tempo.
    double speedRatio() const { return m_speedRatio; }
    void setSpeedRatio(double ratio) { m_speedRatio = ratio; }
    // Slider back to its default, both toggles off.
    void resetToDefault()
    {
        m_speedRatio = 1.0;
        ++m_resets;
    }
    int resets() const { return m_resets; }

private:
    double m_referenceTempo = 120.0;
    double m_speedRatio = 1.0;
    int m_resets = 0;
};

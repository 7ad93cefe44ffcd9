#pragma once

#include <atomic>

// The deck's beat quantization: a resolution in eighths of a beat (0: off), written by the
// deck control, and the switch that the track's analysis turns on.
class BeatQuantizer
{
public:
    virtual ~BeatQuantizer() = default;

    // Rounds half away from zero to the resolution's grid. A value whose quotient is not
    // finite comes back unchanged: this runs on the audio thread.
    double quantize(const double& value, const double& resolution) const;

    double resolution() const { return m_resolution.load(std::memory_order_relaxed); }
    void setResolution(double r) { m_resolution.store(r, std::memory_order_relaxed); }
    bool isEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool on) { m_enabled.store(on, std::memory_order_relaxed); }

private:
    std::atomic<double> m_resolution{0.0};
    std::atomic<bool> m_enabled{false};
};

#pragma once

#include "core/statetree/Property.h"

#include <atomic>
#include <vector>

class StateMap;

// "/Engine/Silent": on while no deck plays and the main output's last block was silent. The
// block step writes the result, the idle step publishes it.
class SilenceControl : public Property::Observer, public vey::refcounted
{
public:
    static constexpr float Threshold = 0.001f;

    explicit SilenceControl(const vey::refptr<StateMap>& stateMap);
    ~SilenceControl() override;

    void stateChanged(Property* property) override;

    // Audio thread, after the mix: the main pair's block.
    void detect(const float* left, const float* right, unsigned frames);
    // Main thread: writes the result when it differs.
    void publish();
    bool silent() const { return m_silent.load(std::memory_order_relaxed); }
    bool anyDeckPlaying() const { return m_anyDeckPlaying.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_anyDeckPlaying{false};
    std::atomic<bool> m_silent{true};
    std::vector<vey::refptr<Property>> m_playStates;
    vey::refptr<Property> m_silentProperty;
};

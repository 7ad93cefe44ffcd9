#pragma once

#include "engine/mixer/SweepFxControl.h"

#include "engine/cores/ChannelDualFilterDsp.h"
#include "engine/nodes/Dsp.h"

#include <atomic>
#include <cstdint>

// The sweep effect's DSP node around the dual filter core. The control thread writes the filter
// settings; the audio thread takes them at the start of its next block and glides there.
class ChannelDualFilter : public vey::Dsp
{
public:
    ChannelDualFilter();

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override {}
    void processTempo(int, double) override {}
    bool setStreamInfo(wzStreamInfo* info) override;

    struct Settings
    {
        bool lowPass = true;
        uint32_t lowPassCutoff = 60;
        uint32_t highPassCutoff = 20000;
        bool farEnd = false; // the knob at its high-pass extreme
        bool bleed = false;  // the extreme type: Kill (false) or Bleed
        float resonance = 0.7f;
        float wet = 0.0f; // 0: the filter faded out
    };
    // Control side.
    void setSettings(const Settings& settings);
    Settings settings() const { return m_settings; }

    // Audio side, for tests.
    const ChannelDualFilterDsp& core() const { return m_core; }

private:
    void prepare(float rate);
    void takeSettings();

    ChannelDualFilterDsp m_core;
    // Written by the control thread only; read there by settings().
    Settings m_settings;
    std::atomic<bool> m_lowPass{true}, m_farEnd{false}, m_bleed{false};
    std::atomic<uint32_t> m_lowCut{60}, m_highCut{20000};
    std::atomic<float> m_resonance{0.7f}, m_wet{0.0f};
    std::atomic<unsigned> m_generation{0};
    unsigned m_takenGeneration = 0;
    bool m_resting = false;
};

// "/Engine/Mixer/Channel%1/DualFilter": the one-knob low-pass / high-pass filter. Below the
// centre the knob closes a low-pass, above it opens a high-pass, around it nothing is filtered.
class DualFilterControl : public SweepFxControlBase
{
public:
    static const uint32_t CutoffTable[128];
    static float resonanceAt(int index) { return 0.7f + float(index) * 2.3f / 15.0f; }

    DualFilterControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~DualFilterControl() override;

    void setValue(float knob) override;
    void stateChanged(Property* property) override;
    void resetToDefaults();

    ChannelDualFilter& dsp() const { return *m_dsp; }

private:
    vey::refptr<ChannelDualFilter> m_dsp;
    vey::refptr<Property> m_resonance, m_extremeType;
};

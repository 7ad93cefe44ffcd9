#pragma once

#include "dsp/units/voices/MonoNoteStack.h"

#include <dsp/framework/wzDSP.h>

#include <cstdint>
#include <memory>

class VintageBasslineRandomizer;

// A monophonic acid bass: one band-limited oscillator from saw octaves through saw to square
// with a sub-octave and glide, a resonant two-pole filter swept by a decaying envelope, accent,
// a drive stage of two characters, level, pan and a DC blocker.
class VintageBassline : public wzDSP
{
public:
    static constexpr int Parameters = 13;
    static constexpr uint32_t InfoChunk = 0x43414469;       // 'CADi'
    static constexpr uint32_t StateChunk = 0x43414473;      // 'CADs'
    static constexpr uint32_t RandomizerChunk = 0x72616e64; // 'rand'

    explicit VintageBassline(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~VintageBassline() override;

    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using wzDSP::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void setParameterValue(int index, float value) override;

    VintageBasslineRandomizer& randomizer() { return *m_randomizer; }
    // The value array back from a randomizer snapshot, without notifications; the sound
    // follows the loaded values.
    void loadValues(const float* values);

    // The oscillator's fundamental in Hz and the accent gain, for tests and displays.
    float pitch() const { return m_current * m_bend / m_T; }
    float targetPitch() const { return m_target * m_bend / m_T; }
    float accentGain() const { return m_g; }
    float followFactor() const { return m_follow; }
    float clipLevel() const { return m_clip; }

private:
    void apply(int index);
    void noteOn(const uint8_t* e, int velocity);
    float increment(float note) const;
    float sampleRate() const;

    std::unique_ptr<VintageBasslineRandomizer> m_randomizer;
    float m_T = 1.0f / 44100.0f;
    MonoNoteStack m_stack;
    bool m_retrigger = false, m_byController = false;

    float m_target = 0.0f, m_current = 0.0f, m_bend = 0.5f, m_phase = 0.5f;
    float m_w = 1.0f, m_sub = 0.0f, m_subState = 0.0f, m_switch = 0.5f;
    bool m_pending = false;
    float m_ring[16] = {};
    int m_ringIndex = 0;
    float m_integrator = 0.0f, m_previous = 0.0f;
    float m_glide = 0.0f;

    float m_cutoffBase = 0.0f, m_envAmount = 0.0f, m_envelope = 0.0f, m_damping = 1.0f;
    float m_decay = 0.0f, m_accentDecayCoefficient = 0.0f;
    bool m_accentDecayInUse = false;
    float m_a = 0.0f, m_b = 0.0f, m_onePole = 0.0f;

    float m_g = 0.0f, m_amp = 0.0f, m_follow = 0.0f, m_ampDecay = 1.0f, m_accentDecay = 1.0f,
          m_release = 1.0f;
    float m_accentLevel = 1.5f;
    float m_drive = 1.0f, m_driveSmoothed = 1.0f, m_clip = 40.0f;
    bool m_bright = false;
    float m_level = 0.0f, m_levelSmoothed = 0.0f, m_volume = 1.0f, m_smoothing = 0.0f;
    float m_pan = 0.5f, m_panTarget = 0.5f, m_dc = 0.0f;
    double m_sinceRelease = 100.0;
    int32_t m_display = 0;
    int32_t m_info[5] = {1, 1, 1, 1, 4};
    uint8_t m_pattern[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int m_selector = -1;
};

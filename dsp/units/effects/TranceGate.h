#pragma once

#include "dsp/units/blocks/X7Random.h"

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"

#include <atomic>
#include <cstdint>

// A tempo-locked step gate: 32 editable patterns of up to 32 steps (gate, cutoff, resonance,
// level, pan), shaped by attack, hold and release, each step through its own filter or phaser.
// The pattern row names the factory patterns when asked to, else numbers them.
class TranceGate : public X7Effect
{
public:
    static constexpr int PatternBytes = 161;
    static constexpr int Patterns = 32;

    explicit TranceGate(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    // Off the audio thread: hands pending notifications on, and fetches the parent's groove
    // every tenth call.
    void idle();

    // Whether the pattern row names the factory patterns instead of numbering them.
    void setFactoryPatternNames(bool on) { m_factoryNames.store(on, std::memory_order_relaxed); }

    int currentStep() const { return m_step; }
    float lfo() const { return m_lfo; }
    float phaseIncrement() const { return m_increment; }
    float groove(int i) const { return m_groove[i]; }

private:
    struct StepFilter
    {
        float f = 0.0f, damping = 1.4f, coefficient = 0.0f, feedback = 0.0f, amount = 0.5f;
        float lp[2] = {}, bp[2] = {};
        float ap[2][6] = {}, apIn[2][6] = {}, last[2] = {};
        void clearStates();
    };
    void apply(int index);
    void resetPattern(int p);
    void loadFactoryPatterns();
    void stepBoundary(int frame);
    void clearFilters();
    float nextRandom();

    UnitRow m_pattern;
    std::atomic<bool> m_factoryNames{false};
    uint8_t m_patterns[Patterns][PatternBytes];
    bool m_edited[Patterns] = {};
    int m_current = 0;
    int m_changes = 1;
    int m_step = 0;
    int m_stepsPerBar = 16;
    float m_groove[17] = {};
    int m_idleCountdown = 1;
    float m_phase = 1.0f, m_increment = 1.0f, m_attackRamp = 1.0f;
    float m_level = 0.0f, m_pan = 0.5f, m_hold = 0.5f;
    float m_tailLevel = 0.0f, m_tailPan = 0.5f;
    float m_energy = 1e-8f;
    StepFilter m_filters[2];
    int m_now = 0; // which of m_filters belongs to the current step
    float m_previousIn[2] = {};
    float m_mixTarget = 1.0f, m_mix = 1.0f;
    float m_cutoffScale = 0.0f;
    float m_stepsPerBeat = 4.0f, m_swing = 0.0f, m_attackSlope = 1.0f, m_gateShift = 0.0f;
    float m_release = 0.999f;
    int m_mode = 1;
    float m_cutoff = 0.0f, m_resoShift = 0.0f, m_envMod = 0.0f, m_lfoMod = 0.0f;
    int m_lfoSteps = 0;
    float m_lfo = 0.0f;
    X7RandomSource m_random{0x12345678u};
    int32_t m_chunkValue = 0;
};

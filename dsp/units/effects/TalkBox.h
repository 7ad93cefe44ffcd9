#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/LatticeFilterBank.h"

#include <atomic>

// Vowel formants on the input: per channel an order-20 all-pole lattice whose reflection
// coefficients glide towards entries of a table of 42 vowel spectra. The table was made for a
// third of 44.1 kHz, so the lattice runs interleaved: each of its n state rows sees every n-th
// sample and the formants stay where the table puts them. The vowel position moves with the
// manual control, an LFO (free or synced) and an envelope follower.
// While synced, the LfoRate row shows note values; each instance answers for its own setting.
class TalkBox : public X7Effect
{
public:
    static constexpr int Order = 20;
    static constexpr int Entries = 42;
    static constexpr uint32_t PositionTag = 12;

    explicit TalkBox(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // PositionTag: the vowel position (float, 0 to 1) for the display.
    const void* getChunk(uint32_t id, int& size) override;

    // The table entry i (c0, then c1 to c20).
    static const float* entry(int i);

    int interleave() const { return m_interleave; }
    int controlPeriod() const { return m_period; }
    float formantStretch() const { return m_stretch; }
    float position() const { return m_position.load(std::memory_order_relaxed); }
    float phase() const { return m_phase; }
    float phaseIncrement() const { return m_increment; }
    float envelope() const { return m_env; }
    const float* coefficients() const { return m_c; }

private:
    void apply(int index);
    void applyAll();
    float wave(float phase) const;
    void controlTick();
    // The lattices take the gliding reflection coefficients (all but the gain in m_c[0]).
    void loadLattices();

    UnitRow m_row3;
    LatticeFilterBank m_lattice[2];
    int m_interleave = 3;
    bool m_highRate = false;
    int m_period = 32;
    int m_countdown = 1;
    float m_smoothing = 0.0f;
    float m_c[Order + 1] = {};

    float m_base = 0.3f;
    float m_stretch = 1.0f;
    bool m_sync = false;
    int m_wave = 0;
    float m_depth = 0.0f;
    float m_phase = 0.0f;
    float m_increment = 0.0f;
    float m_cyclesPerBeat = 1.0f;
    float m_random = 0.0f;
    float m_slope = 0.0f;

    float m_threshold = 0.0f;
    float m_attack = 0.0f;
    float m_release = 0.0f;
    float m_envDepth = 0.0f;
    float m_peak = 0.0f;
    float m_env = 0.0f;

    std::atomic<float> m_position{0.3f};
    float m_shownPosition = 0.3f;
    float m_chunkPosition = 0.3f;
    uint32_t m_dither = 1234;
    float m_mixTarget = 1.0f;
    float m_mix = 1.0f;
};

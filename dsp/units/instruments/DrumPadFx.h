#pragma once

#include <cstdint>

// The running state of one insert-effect slot of a drum pad: smoothed values shared by both
// channels, per-channel filter memories, and counters or phases of the slot's control clock.
struct PadFxState
{
    int type = 0;
    float smooth[4] = {};     // values ramped towards their coefficients
    float shared[8] = {};     // followers, envelopes, phases, gain steps
    float channel[2][8] = {}; // filter and delay memories of left and right
    int counter = 0;          // samples to the next control update
    uint32_t noise = 0x9e3779b9u;
};

// The coefficients of one insert-effect slot for all twelve effect types, side by side, so
// that switching the slot's type needs no recomputation. Settings arrive as the normalised
// p1..p4 of the slot and their mapped values (Hz, rates) for the type being configured.
class PadFx
{
public:
    enum Type
    {
        None = 0,
        EQ,
        ParaEQ,
        Filter,
        Limiter,
        Comp,
        Gate,
        Autopan,
        Phaser,
        Clip,
        Tube,
        Crush,
        RingMod,
        Types
    };

    // Constants of the stream; coefficients must be configured again afterwards.
    void prepare(double sampleRate, int blockSize);
    // Coefficients of one type from the slot's settings x (normalised) and v (mapped).
    void configure(int type, const float x[4], const float v[4]);
    // Starting state of a type, from its current coefficients.
    void reset(PadFxState& state, int type) const;
    // Processes n samples of the pad's stereo scratch in place (audio thread).
    void process(PadFxState& state, float* left, float* right, int n) const;

    // Per-sample increment that brings value to target across this block; 0 (and the value
    // set) once they are within 0.001.
    float smoothStep(float& value, float target) const;

private:
    float c(float w) const;
    float omega(float hz) const;
    float rate(float y) const;

    void processEQ(PadFxState& s, float* l, float* r, int n) const;
    void processParaEQ(PadFxState& s, float* l, float* r, int n) const;
    void processFilter(PadFxState& s, float* l, float* r, int n) const;
    void processLimiter(PadFxState& s, float* l, float* r, int n) const;
    void processComp(PadFxState& s, float* l, float* r, int n) const;
    void processGate(PadFxState& s, float* l, float* r, int n) const;
    void processAutopan(PadFxState& s, float* l, float* r, int n) const;
    void processPhaser(PadFxState& s, float* l, float* r, int n) const;
    void processClip(PadFxState& s, float* l, float* r, int n) const;
    void processTube(PadFxState& s, float* l, float* r, int n) const;
    void processCrush(PadFxState& s, float* l, float* r, int n) const;
    void processRingMod(PadFxState& s, float* l, float* r, int n) const;

    double m_sampleRate = 44100.0;
    float m_inverse = 1.0f / 44100.0f;
    float m_ramp = 32.0f / 44100.0f;
    float m_followAttack = 0.0f, m_followRelease = 0.0f, m_crushSmooth = 0.0f;

    struct
    {
        float lowGain = 0, lowC = 0, highGain = 0, highC = 0, midGain = 0, k = 0.9f, m = 0;
    } m_eq;
    struct
    {
        float gain = 0, k = 1, m = 0;
    } m_para;
    struct
    {
        float baseF = 0.1f, q = 1, mix = 0, depth = 0;
        bool highPass = false;
    } m_filter;
    struct
    {
        float drive = 1, level = 0.25f, attack = 1, release = 0.1f;
    } m_dynamics[2]; // limiter, comp
    struct
    {
        float threshold = 0.03f, open = 1, closed = 0, attack = 1, release = 0.1f, holdStep = 0;
    } m_gate;
    struct
    {
        float step = 0, depth = 1, trem = 0, width = 0;
    } m_autopan;
    struct
    {
        float step = 0, sweep = 0, base = 0, mix = 0.5f, feedback = 0;
    } m_phaser;
    struct
    {
        float drive = 1, tone = 1, level = 0.125f, thru = 0, crossover = 0;
    } m_drive[2]; // clip, tube
    struct
    {
        float rate = 1, random = 0, steps = 1, offset = 100, mix = 1;
    } m_crush;
    struct
    {
        float step = 0, fm = 0, noise = 0, mix = 1;
    } m_ring;
};

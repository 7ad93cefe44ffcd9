#pragma once

#include "dsp/units/blocks/X7Random.h"

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <cstdint>

// A tempo-locked slicer: the input is recorded into a four-second ring, and every grid step
// starts a voice that plays the live signal or, by probability or button, a repeated or
// re-ordered step, a gated and panned one, a scratch, an octave or a frozen loop. Two voices
// alternate so that each step change is a 1 ms crossfade.
class BeatCutter : public X7Effect
{
public:
    explicit BeatCutter(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 18: the step weights (exactly 16 bytes).
    bool setChunk(uint32_t id, const void* data, int size) override;
    // 18: the step weights; 20: the played step.
    const void* getChunk(uint32_t id, int& size) override;
    // Off the audio thread: hands pending notifications on, and fetches the parent's groove
    // every tenth call.
    void idle();

    // The random source of the step decisions, for reproducible runs.
    void seed(uint32_t value) { m_random.seed(value); }

    int playedStep() const { return m_playedStep; }
    int currentStep() const { return m_currentStep; }
    int repeatCounter() const { return m_repeats; }

private:
    struct Voice
    {
        bool active = false;
        int remaining = 0;
        int loopLength = 0;
        float rateFactor = 1.0f;
        float fade = 0.0f, fadeStep = 0.0f;
        float gainL = 0.0f, gainR = 0.0f;
        int loopStart = 0, read = 0;
        float fraction = 0.0f;
        float speed = 1.0f, speedIncrement = 0.0f, loopSpeed = 1.0f;
        float dc[2] = {};
    };
    void apply(int index);
    void stepDecision(double p, int frame, int startWrite);
    void render(Voice& v, float* left, float* right, int from, int to);
    float sample(int read, float fraction, int channel) const;
    int positionOf(int startWrite, int frame) const;
    double placeBoundary(double p, double stepBeats);
    float randomUnit();
    float randomBipolar() { return 2.0f * randomUnit() - 1.0f; }

    X7DelayBuffer m_ring{2};
    int m_length = 0;
    int m_write = 0;
    int m_stepsPerPattern = 16;
    double m_beatsPerStep = 0.25;
    int m_stepsPerBar = 16;
    float m_groove[17] = {};
    int m_samplesPerMs = 44;
    double m_nextBoundary = -1.0;
    int m_currentStep = 0, m_playedStep = 0;
    uint8_t m_weights[16];
    int m_history[8] = {};
    int m_historyIndex = 0, m_historyCount = 0;
    int m_repeats = 0;
    float m_panState = 0.5f;
    Voice m_voices[2];
    int m_voiceIndex = 0;
    int m_idleCountdown = 1;
    float m_repeatP = 0.0f, m_reorderP = 0.0f, m_gateP = 0.0f, m_scratchP = 0.0f, m_freezeP = 0.0f;
    bool m_repeatNow = false, m_reorderNow = false, m_gateNow = false, m_scratchNow = false,
         m_freezeNow = false;
    float m_gateTime = 0.33f, m_autoPan = 0.125f;
    int m_scratchType = 6;
    float m_loopRate = 1000.0f, m_randomRate = 0.0f, m_sweep = 0.0f, m_randomSweep = 0.0f;
    float m_dcCoefficient = 0.0f;
    X7RandomSource m_random{0x2545f491u};
    int m_lastOffset = 0;
    int32_t m_chunkValue = 0;
};

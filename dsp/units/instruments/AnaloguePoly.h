#pragma once

#include "dsp/units/EditStateBuffer.h"
#include "dsp/units/UnitRow.h"
#include "dsp/units/blocks/AntiAliasedClipper.h"
#include "dsp/units/voices/MonoNoteStack.h"
#include "dsp/units/voices/X7Voice.h"

#include <dsp/framework/wzDSP.h>

#include <atomic>
#include <cstdint>
#include <memory>

class AnalogueRandomizer;

// The polyphonic two-oscillator subtractive synthesiser. Eight macros bend groups of the other
// parameters; every voice runs its envelopes, LFOs and smoothing once per millisecond and its
// oscillators (band-limited impulses, optionally four detuned copies each), drive, slope-variable
// low pass, amplitude shaping and doubling delay per sample. The fine tunes follow their
// oscillator's range (semitones, a wide range, or Hz for the low oscillator), and the LFO rates
// show note values while their mode is "Sync".
class AnaloguePoly : public wzDSP, public X7VoiceUser
{
public:
    static constexpr int Parameters = 68;
    static constexpr int MaxVoices = 7;
    static constexpr int Transpose = -24;
    static constexpr int DelayLength = 10001;
    // Doubling delays: one per voice the unit can hold, plus the ones still fading after a kill.
    static constexpr int DelaySlots = MaxVoices + 5;
    static constexpr int RingTaps = 16;

    explicit AnaloguePoly(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~AnaloguePoly() override;

    const wzParameterDescription* parameterInfo(int index) override;
    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using wzDSP::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    const void* getChunk(uint32_t id, int& size) override;
    void releaseVoice(X7Voice* voice, float* outValues) override;
    void detachVoice(X7Voice* voice) override;
    void releaseAllVoices() override;

    // e^x for x in [-20, 20) from the shared table, with linear interpolation.
    static float fastExp(float x);
    // The band-limited step kernel: tap k of sub-sample phase p at 64k + p, then one zero.
    static const float* impulseTable();
    // How a macro value m (0.5 neutral) with amount a bends a parameter value x.
    static float macroBlend(int kind, float x, float m, float a);
    // The one-pole coefficient per control tick of a normalised time.
    static float envelopeCoefficient(float x);

    AnalogueRandomizer* randomizer() const { return m_randomizer.get(); }
    EditStateBuffer& editState() { return m_editState; }
    float effectiveValue(int index) const { return m_effective[index]; }
    int polyphony() const { return m_polyphony; }
    // Notes dropped because the pool had no voice to give (counted: no printing on the audio thread).
    int droppedNotes() const { return m_dropped.load(std::memory_order_relaxed); }
    // Blocks in which a voice went non-finite and was reset.
    int nonFiniteResets() const { return m_nonFinite; }
    // Announced after each parameter the randomiser applies.
    void announce(int index, float value);

    struct Sub
    {
        float phase, increment, out, tri;
        float ringA[RingTaps], ringB[RingTaps];
        int32_t indexA, indexB;
        bool pulseHigh, triEdge;
    };
    struct Envelope
    {
        float value, threshold, target;
        int32_t coefficient; // 0 attack, 1 decay, 2 release
    };
    struct Lfo
    {
        float phase, value;
        float driftTarget, driftPrevious, driftWalker;
        int32_t driftCountdown, driftPeriod;
        float fade, fadeStep, fadeTarget;
        bool fadeActive, sync, drift;
    };
    struct Voice
    {
        float pitchFactor;
        int32_t age;
        int32_t countdown, period;
        float invPeriod;
        int32_t oscCountdown;
        bool firstTick;
        float targetPitch, currentPitch, bend;
        Envelope env[2];
        int32_t env3Stage;
        float env3Out, env3Phase, env3Stage2Start;
        float env3Slots[10];
        Lfo lfo[2];
        float slots[10];
        float shape[2], envShape[2], oscPitch[2], quadDetune[2];
        float envAmount, keytrack, cutoff, slope, mod1Depth, lfoDepth[2], satExtra, ampShape, width;
        float driveGain, driveOffset;
        Sub sub[2][4];
        float first[2], W[2], PW[2];
        float lastOut[2], previousMod;
        float noiseClock, noiseRate, noiseHeld[2];
        float gain[3], gainStep[3];
        float driveLow;
        AntiAliasedClipper driveClip, shapeClip, feedbackClip;
        float stage[4], band, low, g, gStep, c, R, K, follower, previousU, feedback;
        float level, levelStep, outGain, decayGain, decayFactor, pan, panStep;
        float brightness, notePan, levelWord;
        float hp, dc;
        float velocity, velocityLog;
        int32_t delaySlot, writeIndex;
        float read1, read2, crossfade, rd, jump;
        bool crossing;
        float lastLeft, lastRight, declick;
    };

private:
    void apply(int index);
    float blended(int index);
    void applyLfoRate(int lfo);
    void noteOn(const uint8_t* event, int note);
    void startVoice(X7Voice* v, const uint8_t* event, int note, bool glideFromSource);
    void noteOff(int note, bool kill);
    void legato(X7Voice* v, int note);
    void kill(X7Voice* v);
    void resetSignal(Voice& d);
    void killAll();
    void freeDelay(Voice& d);
    void controlTick(Voice& d);
    void oscillatorIncrements(Voice& d);
    void morph(Voice& d, int osc, float shape);
    void renderVoice(X7Voice* v, float* left, float* right, int frames);
    void presetOsc2(Voice& d);
    float driftDraw(float& walker) const;

    UnitRow m_osc1Fine;
    UnitRow m_osc2Fine;
    UnitRow m_lfo1Rate;
    UnitRow m_lfo2Rate;

    float m_effective[Parameters] = {};
    float m_macro[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};

    int m_polyphony = MaxVoices;
    std::atomic<bool> m_voicesChanged{false};
    bool m_doubling = true;
    float m_doublingDetune = 0.04f, m_doublingRatio = 1.0f;
    float m_glideCoefficient = 0.0f;
    float m_rangeOffset[2] = {};
    bool m_osc2Low = false;
    float m_oscPitch[2] = {};
    float m_shape[2] = {}, m_envShape[2] = {};
    bool m_quad[2] = {};
    float m_quadDetune[2] = {};
    bool m_sync = false;
    float m_osc2Phase = 0.0f;
    float m_gain[3] = {1.0f, 1.0f, 0.0f};
    float m_driveGain = 0.0f, m_driveOffset = 0.0f;
    float m_cutoff = 0.0f, m_resonance = 1.0f, m_slope = 1.0f, m_satGain = 1.021f, m_satFeedback = 0.6366f,
          m_satExtra = 0.0f;
    float m_envAmount = 0.0f, m_keytrack = 1.0f, m_envCompensation = 0.0f;
    float m_envCoefficient[2][3] = {};
    float m_sustain[2] = {1e-8f, 1.0f};
    float m_env3Start = 0.0f, m_env3StartTime = 0.0f;
    float m_slope1Time = 30100.0f, m_slope2Time = 10020.0f;
    bool m_slope1Falling = false, m_slope2Falling = false;
    int m_env3Dest = 0;
    int m_mod1Source = 1, m_mod1Dest = 1;
    float m_mod1Depth = 0.0f;
    int m_lfo1Code = 1;
    float m_lfo1Depth = 1e-8f, m_lfo1Scale = 0.6931472f;
    int m_lfo2Dest = 7;
    float m_lfo2Depth = 0.0f;
    struct UnitLfo
    {
        float rate = 0.524f, increment = 0.0f, multiplier = 1.0f, fade = 0.5f;
        bool drift = false, sync = false;
        int32_t driftPeriod = 20, driftCountdown = 1, driftStep = 1;
        float driftTarget = 0.0f, driftPrevious = 0.0f, driftWalker = 0.0f, driftValue = 0.0f;
        float phase = 0.0f;
        int32_t msCountdown = 1;
    } m_lfo[2];
    float m_ampShape = 0.0f, m_ampLevel = 0.25f, m_ampGain = 0.25f;
    float m_width = 0.7f, m_velocityAmp = 0.0f, m_velocityHpf = 0.0f, m_velocityLpf = 0.0f;
    float m_rate = 44100.0f, m_invRate = 1.0f / 44100.0f;
    float m_log20 = 0.0f, m_log10 = 0.0f, m_logC = 0.0f, m_rateScale = 1.0f, m_declick = 0.0f;
    float m_volume = 1.0f;
    float m_bendSemitones = 0.0f, m_bendLog = 0.0f, m_pressure = 1e-8f;
    float m_meter = 0.0f;
    int32_t m_meterStep = 0;
    int m_lastNote = 48;
    int m_lastReceived = 48 - Transpose;
    bool m_portamento = false;
    int m_portamentoSource = -1;
    float m_tempoFactor = 0.125f;
    double m_beatPosition = 0.0, m_referencePosition = 0.0;
    int32_t m_info[5] = {2, 2, 1, 1, 6};

    MonoNoteStack m_stack;
    std::unique_ptr<AnalogueRandomizer> m_randomizer;
    EditStateBuffer m_editState;
    std::unique_ptr<float[]> m_delays;
    bool m_delayUsed[DelaySlots] = {};
    std::atomic<int> m_dropped{0};
    int m_droppedReported = 0;
    int m_nonFinite = 0;
    float m_lastMix[2] = {1.0f, 1.0f};
    float m_lastSustain = 0.0f, m_lastCompensation = 0.0f;
};

#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/effects/VintageTremolo.h"
#include "dsp/units/voices/X7Voice.h"

#include <dsp/framework/wzDSP.h>

#include <atomic>
#include <cstdint>
#include <memory>

class ElectricPianoRandomizer;
class X7Patch;

// The electric piano: per note a struck tine through a model of an electromagnetic and an
// electrostatic pickup, with a bell partial, a hammer noise burst and a velocity-dependent attack
// peak; the summed voices run through an embedded VintageTremolo. Its tremolo rate row shows
// what the tremolo's own rate row shows.
class ElectricPianoModel : public wzDSP, public X7VoiceUser
{
public:
    static constexpr int TremoloRateRow = 30;
    static constexpr int ParameterCount = 33;
    static constexpr int Keys = 127;
    // A MIDI note n sounds as key n + Transpose.
    static constexpr int Transpose = -24;
    // Noise tables hold this many frames; longer blocks are rendered in parts.
    static constexpr int NoiseFrames = 20000;
    static constexpr uint32_t InfoChunk = 0x43414469;  // 'CADi'
    static constexpr uint32_t MeterChunk = 0x43414473; // 'CADs'

    explicit ElectricPianoModel(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~ElectricPianoModel() override;

    const wzParameterDescription* parameterInfo(int index) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using wzDSP::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void setParameterValue(int index, float value) override;
    void releaseVoice(X7Voice* voice, float* outValues) override;

    VintageTremolo& tremolo() { return m_tremolo; }
    ElectricPianoRandomizer& randomizer() { return *m_randomizer; }
    X7Patch* ownerPatch() const { return m_patch; }
    // Per-key tuning factors, drawn once per piano so that no two pianos beat alike.
    const float* detune() const { return m_detune; }

    // The value array as the randomizer snapshots it, and back without notifications (the
    // sound follows the loaded values all the same).
    void copyValues(float* out) const;
    void loadValues(const float* in);
    // The level meter of the last block, 0 to 1.
    float meter() const { return m_meter; }

    // Velocity 0 to 127 to the curve w (1 at 127).
    static float velocityCurve(int velocity);

    struct Voice
    {
        float tinePhase, tineIncrement;
        float noteBend, bend, bendTarget, bendRate;
        float tineAmplitude, tineDecay;
        int32_t peakMode;
        float peakGain, peakDecay, rampGain, rampStep;
        float bellPhase, bellIncrement, bellAmplitude, bellDecay, bellDry, bellPickup;
        int32_t bellActive;
        float noiseAmplitude, noiseDecay, noiseRamp, noiseRampStep, noiseCoefficient;
        float noiseLeft, noiseRight, randomCounter, randomRate, randomGain;
        int32_t noiseActive;
        float x0, emOffset, esDistance, emDistance, emState, esState;
        float emGain, esGain;
        float level, character;
        float gainLeft, gainRight;
        float tailLeft, tailRight, tailDecay;
    };

private:
    void noteOn(int note, int velocity, float pan, float brightness, float decayFactor);
    void renderPart(float* l, float* r, int frames);
    float sampleRate() const;
    // The sound's derived state for one value; no notification.
    void applyValue(int index);

    VintageTremolo m_tremolo;
    UnitRow m_tremoloRate;
    X7RandomSource m_random{0x7E1E1A5Eu};
    std::unique_ptr<ElectricPianoRandomizer> m_randomizer;
    X7Patch* m_patch = nullptr;
    float m_detune[Keys];

    float m_bend = 1.0f;
    float m_meter = 0.0f;
    int32_t m_meterAnswer = 0;
    int32_t m_info[5] = {2, 2, 1, 1, 5};
    float m_tailCoefficient = 0.0f;
    int m_polyphony = 13;
    std::atomic<bool> m_polyphonyChanged{false};
    int32_t m_changeCount = 0;

    float m_pickupOn = 1.0f, m_pickupType = 0.0f, m_veloToLevel = 0.3f, m_veloToCharacter = 1.0f;
    float m_decay = 0.5f, m_attack = 0.5f, m_peakDecay = 1.0f, m_attackVelo = 0.0f, m_release = 1.0f;
    float m_bellDry = 0.0f, m_bellPU = 0.0f, m_bellKeytrack = 0.0f, m_bellDecay = 1.0f;
    int m_bellTune = 30;
    float m_bellKey2Tune = 1.0f;
    float m_noiseLevel = 0.0f, m_noiseDecay = 1.0f, m_noiseFreq = 0.8f, m_noiseRand = 0.0f,
          m_noiseFreqKeytrack = 0.5f;

    // Left and right: NoiseFrames x 4 columns each.
    std::unique_ptr<float[]> m_noise[2];
};

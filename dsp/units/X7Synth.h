#pragma once

#include "dsp/units/ModulatorParams.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/voices/MonoNoteStack.h"
#include "dsp/units/voices/VoiceEnvelope.h"
#include "dsp/units/voices/X7Voice.h"

#include <dsp/framework/wzDSP.h>

#include <cstdint>
#include <string>

class X7Patch;
struct X7PatchSettings;
struct wzUnitTable;

// The common base of the two polyphonic synthesisers (Sampler, SuperAnalog): three rows of
// their own, the 192 shared engine rows, and a fourth row of their own at the end. The lookup
// shows some engine rows with the type that fits the unit's current settings (synced envelope
// and LFO times, curve direction, modulation slots). Every form an engine row can take is
// built once as a row of its own that never changes; a lookup only picks the form this unit's
// values call for, so two synthesisers with different settings never see each other's types,
// no lookup writes what another thread reads, and a row pointer stays valid.
class X7Synth : public wzDSP, public X7VoiceUser
{
public:
    // The per-note state every synthesiser voice starts with; a subclass lays its own voice
    // record with this as the first member over the pool block.
    struct VoiceCore
    {
        int32_t delay;
        int32_t countdown;
        int32_t seenChange;
        SuperAnalogEnvelope filterEnv, ampEnv;
        float filterValue, ampValue;
        float pitchTarget, pitch, pitchLog;
        float cutoffLog, cutoff, resonance;
        float eventGain, gain, pan;
        float leftGain, rightGain, leftStep, rightStep;
        float velocity, offVelocity, key, velocityTerm, polyPressure;
        float random, alternate;
        float detuneBase; // the unit's Detune, copied by the subclass
        float detune;     // that plus the "Detune" destination, after each tick
        float baseLog;    // the source's pitch at the unit's pitch 0 (log)
        float increment;  // e^(pitch log + base) after each tick
        // LFO1 and LFO2 (the patch's), LFO3 and LFO4 (the unit's): run state, output, the
        // seconds still to wait and the fade-in level.
        ModulatorVoice lfo[4];
        float lfoOut[4];
        float lfoDelay[4];
        float lfoFade[4];
        float lfoRateMod[2]; // the LFO 3/4 Rate destinations (log of the rate factor)
        float bus[2];        // Bus A and Bus B, written and read by connections within a tick
        float delayMod;      // the Delay destination
        // The running state of each connection's function modifier (the patch's two, then the
        // matrix slots) and the function it belongs to.
        struct FunctionState
        {
            int32_t function;
            float z, h;
        } functions[2 + 16];
    };
    static constexpr int ControlPeriod = 32;

    // The four-stage resonant low pass both synthesisers run per channel; the fourth stage is
    // the output.
    struct Ladder
    {
        float input;
        float stage[4];
        // From cutoff (radians per sample) and resonance 0..1.
        static void coefficients(float cutoff, float resonance, float& g, float& k)
        {
            float f = 0.278f * cutoff;
            f = f + 0.426f * f * f;
            if (f > 0.99f) {
                g = 0.99792f;
                k = resonance * 1.0576f * 8.257906f * 0.00999999f;
            } else {
                const float o = (f - 0.366f) * (f - 0.366f);
                g = f + 0.8f * f * (1.0f - f);
                k = resonance * 1.0576f * (2.5f + 7.0f * o + 20.0f * o * o) * (1.0f - f);
            }
        }
        float run(float x, float g, float k)
        {
            // The cubic bends back past |d| = 2 and would grow without bound when the
            // resonance self-oscillates: held at its peak there, it stays a soft clip.
            float d = stage[3] - x;
            d = d > 2.0f ? 2.0f : d < -2.0f ? -2.0f : d;
            const float u = x - k * (d - d * d * d / 12.0f);
            float previous = input;
            float in = u;
            for (float& s : stage) {
                const float before = s;
                s = before + g * (in + previous - 2.0f * before);
                previous = before;
                in = s;
            }
            input = u;
            return stage[3];
        }
    };
    static constexpr int OwnRowsBefore = 3;
    static constexpr int EngineRowCount = 192;
    static constexpr int ParameterCount = 196;
    static constexpr int PublicCount = 189;
    static constexpr int FirstModulationRow = 106;
    static constexpr int ModulationSlots = 16;

    // Unit index of an engine row.
    static constexpr int unitIndex(int engineRow) { return engineRow + OwnRowsBefore; }

    X7Synth(vey::INode* parent, wzStreamInfo* streamInfo, const wzUnitTable& ownRows);

    ~X7Synth() override;

    const wzParameterDescription* parameterInfo(int index) override;
    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void releaseVoice(X7Voice* voice, float* outValues) override;
    // Names and step data of LFO3, LFO4 and the envelopes (engine rows 186-191), and the part
    // settings of the patch ('X7ps').
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    void tempoChanged(unsigned flags) override;

    // Fast release (state 0): the subclass's process gives the voice back once it is silent.
    virtual void killVoice(X7Voice* voice);

    // Gain of a key (with the transpose) and of a velocity in the unit's zones: 0 outside,
    // rising over the fades.
    float keyZoneGain(int key) const { return zoneGain(m_keyZone, key); }
    float velocityZoneGain(int velocity) const { return zoneGain(m_velocityZone, velocity); }
    bool sustainDown() const { return m_sustain; }
    bool sostenutoDown() const { return m_sostenuto; }
    bool isMono() const { return m_mono; }

    // One modulation slot as its five rows set it: list indices, amount (norm), the scaled
    // depth and the evaluation mode.
    struct ModSlot
    {
        int source = 0, modifier = 0;
        float amount = 0.5f;
        int destination = 0;
        float depth = 0.0f;
        int mode = 0;
        float depthNorm = 0.5f;
    };
    const ModSlot& modSlot(int slot) const { return m_slots[slot]; }
    int activeSlots() const { return m_activeSlots; }
    // LFO3 (0) and LFO4 (1).
    const ModulatorParams& unitLfo(int i) const { return m_lfo[i & 1]; }
    const X7PatchSettings* partSettings() const { return m_settings; }
    // One function modifier's shaped value for source s, amount v (norm) and its state, as a
    // tick evaluates it; the rate constant is that of the unit's control tick.
    float shape(int function, float s, float v, VoiceCore::FunctionState& state) const;
    // Modifier indices from here on name functions, not sources.
    static constexpr int FirstFunction = 33;

protected:
    // Starts a voice for an internal note event (0x10) on a voice from the pool; null when no
    // voice sounds. The subclass takes the voice with allocateVoice, runs startVoice and sets
    // up its source.
    virtual X7Voice* noteOn(const uint8_t* event, bool glide);

    // The shared voice start on a freshly allocated voice.
    VoiceCore& startVoice(X7Voice* voice, const uint8_t* event, bool glide);
    // Start of process: the smoothed copies move towards their targets and LFO3 and LFO4 move on
    // by the block.
    void blockUpdate(int frames = 0);
    // Follows parameter edits and runs the control tick when it is due; true on a tick.
    bool voiceFrame(VoiceCore& core);
    // Gives the voice back when its amplitude envelope is off; true when it was returned.
    bool finishVoice(X7Voice* voice, bool audible);

    int32_t changeCounter() const { return m_changes; }
    float sampleRate() const { return m_rate; }

    // The type a field of modulation slot (0..15) shows: 0 source, 1 modifier, 2 amount,
    // 3 destination, 4 depth.
    virtual const wzParameterType* modulationSlotType(int slot, int field);

private:
    float engineValue(int engineRow) const { return value(unitIndex(engineRow)); }
    const wzParameterType* engineRowType(int engineRow);
    void applyEngineRow(int engineRow, float x);
    int engineIndex(int engineRow, float x) const;
    void recomputePitch();
    void applyModulationRow(int slot, int field, float x);
    float sourceValue(const VoiceCore& c, int source) const;
    void modulate(VoiceCore& c);
    void connect(VoiceCore& c, const ModSlot& m, VoiceCore::FunctionState& state, float& ampFactor);
    ModSlot patchConnection(int i) const;
    void startLfos(VoiceCore& c, bool retrigger);
    void tickLfos(VoiceCore& c);
    float rate(float v) const;
    void applyPartSettings();
    void controlTick(VoiceCore& core);
    void noteEvent(const uint8_t* event);
    void noteOff(int note, int offVelocity);
    void releaseOne(X7Voice* voice, bool fast, int offVelocity);
    void retune(X7Voice* voice, int note, bool glide);
    void sustainPedal(bool down);
    void sostenutoPedal(bool down);
    bool glides() const { return m_glideMode != 0; }

    struct Zone
    {
        int low = 0, high = 127;
        float lowFade = 1.0f, highFade = 1.0f;
    };
    static float zoneGain(const Zone& z, int value);

    class EngineForms;
    // Built on first use, shared by every synthesiser, never changed afterwards.
    static const EngineForms& engineForms();

    const wzUnitTable& m_own;
    const EngineForms& m_forms;
    wzParameterDescription m_lastOwnRow;

    Zone m_keyZone, m_velocityZone;
    bool m_midiMute = false, m_mono = false, m_legato = false, m_bendOn = true, m_delaySync = false;
    bool m_sustain = false, m_sostenuto = false;
    uint64_t m_sostenutoNotes[2] = {0, 0};
    MonoNoteStack m_monoStack;
    int m_keyPoly = 0, m_glideMode = 0, m_oneShotAbove = 999;
    float m_glideTime = 0.25f, m_glideCoefficient = 1.0f, m_delay = 0.0f;
    int m_coarse = 0;
    float m_fine = 0.0f, m_keytrack = 1.0001f, m_pitchOffset = 0.0f, m_bend = 0.0f;
    float m_cutoffBase = 0.0f, m_cutoffLog = 0.0f, m_cutoffX = 1.0f, m_resonance = 0.0f;
    float m_filterKeytrack = 1.0f, m_filterRoot = 0.0f, m_filterVelSens = 0.0f, m_filterDepth = 0.0f;
    float m_level = 0.25f, m_expression = 1.0f, m_pan = 0.0f;
    float m_lastPitch = 0.0f;
    int32_t m_alternate = 0;
    ModSlot m_slots[ModulationSlots];
    int m_activeSlots = 0;
    float m_controllers[6] = {}; // mod wheel, breath, controller 3, foot, soft pedal, pressure
    EnvelopeParams m_filterParams, m_ampParams;
    // Smoothed cutoff, filter depth, gain and pan: {current, target}.
    float m_smooth[4][2] = {};
    bool m_smoothing = false;
    int32_t m_changes = 0;
    float m_rate = 44100.0f;
    uint32_t m_seed = 0x2545F491u;
    ModulatorParams m_lfo[2];
    float m_lfoDelay[2] = {}, m_lfoFade[2] = {};
    std::string m_names[4]; // LFO3, LFO4, filter envelope, amplitude envelope
    X7Patch* m_patch = nullptr;
    const X7PatchSettings* m_settings = nullptr;
    mutable X7RandomSource m_random{0x9E3779B9u};
    int m_monoRow = 0, m_glideRow = 0;
};

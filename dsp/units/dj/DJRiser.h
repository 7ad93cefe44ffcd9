#pragma once

#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <QMutex>

#include <atomic>
#include <string>
#include <vector>

class Drop;
class RiserSynth;
class Sample;
class X7ContentCache;

// The controlling part of the riser effect. A pad press arrives as a note-on (note 48 plus the
// pad), its release as a note-off; each pad becomes a note on its riser whose octave chooses
// the riser length (the pad's Speed). The part mixes the riser at its level into its output
// and feeds a delay and a reverb send whose amounts follow the riser's progress, and publishes
// each riser's state (active, position, length, time since end, key) as parameters for the
// screen. MIDI reaches the audio thread through a small queue that it only try-locks.
class DJRiser : public X7MidiPart
{
public:
    static constexpr int MaxRisers = 4;
    static constexpr int QueueSize = 16;
    static constexpr int NoiseCount = 14;
    enum Param
    {
        Direction1 = 0,
        SyncMode = 4,
        Speed11 = 5,
        Level1 = 17,
        ReverbOn = 21,
        ReverbLevel = 22,
        ReverbStart = 23,
        ReverbEnd = 24,
        ReverbTime = 25,
        DelayOn = 26,
        DelayLevel = 27,
        DelayStart = 28,
        DelayEnd = 29,
        DelayFeedback = 30,
        DelayTime = 31,
        DelayPingPong = 32,
        PumperOn = 33,
        PumperDepth = 34,
        PumperRate = 35,
        ChordType = 36,
        TuneMode = 37,
        KeyAndScale = 38,
        RiserActive1 = 39,
        RiserPos1 = 43,
        RiserAbsoluteLength1 = 47,
        RiserTimeSinceEnd1 = 51,
        ParameterCount = 55,
    };
    enum Chunk : uint32_t
    {
        PresetFirst = 56,
        MeterFirst = 60,
        Setup = 64,
        FourRisers = 65,
        KeyLabelFirst = 66,
    };

    // The built-in riser patch, as the engine loads it.
    static const char PatchXml[];

    explicit DJRiser(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~DJRiser() override;

    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using wzDSP::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // Queues a four-byte note-on or note-off of channel 1; anything else is dropped. Always 1.
    int midiEvent(const uint8_t* message) override;
    // Publishes the risers' state, then the observer's own pass.
    void forwardToObserver() override;
    void idle() { forwardToObserver(); }
    void setParameterValue(int index, float value) override;

    // Finds the risers, drops, delay and reverb among the patch's parts.
    void bindChildren();
    // Where the noise samples are loaded from (and the cache that loads them).
    void setContentCache(X7ContentCache* cache) { m_cache = cache; }
    static void setNoiseFolder(const std::string& folder);
    static std::string noiseFolder();

    int riserCount() const { return m_riserCount; }
    RiserSynth* riser(int i) const { return i >= 0 && i < MaxRisers ? m_risers[i] : nullptr; }
    Drop* drop(int i) const { return i >= 0 && i < MaxRisers ? m_drops[i] : nullptr; }
    int lastNote(int i) const { return i >= 0 && i < 12 ? m_lastNotes[i] : -1; }
    int speedNote(int i) const { return i >= 0 && i < 12 ? m_speedNotes[i].load() : -1; }
    float level(int i) const { return i >= 0 && i < MaxRisers ? m_levels[i].load() : 0.0f; }
    bool noiseLoaded() const { return m_noiseLoaded; }

private:
    void applyToChildren(int index);
    bool loadNoiseSamples();
    void sendToRiser(int r, uint8_t status, int note, int velocity);
    void publish(int index, float value);

    int m_riserCount = 1;
    RiserSynth* m_risers[MaxRisers] = {};
    Drop* m_drops[MaxRisers] = {};
    wzDSP* m_delay = nullptr;
    wzDSP* m_reverb = nullptr;
    std::atomic<int> m_speedNotes[12];
    int m_lastNotes[12];
    std::atomic<float> m_levels[MaxRisers];
    bool m_pumperOn = true;

    uint8_t m_midiQueue[QueueSize][4] = {};
    int m_midiCount = 0;
    QMutex m_queueMutex;
    uint8_t m_soundOffMessage[4] = {0xB0, 120, 0, 0};
    std::atomic<bool> m_resetPending{false};

    Sample* m_noiseSamples[NoiseCount] = {};
    // Samples a later load replaced: a riser may still read them until its next block, so they
    // are released with the part.
    std::vector<Sample*> m_retiredSamples;
    bool m_noiseLoaded = false;
    X7ContentCache* m_cache = nullptr;
    FloatBuffer m_riserL, m_riserR, m_reverbSendL, m_reverbSendR, m_delaySendL, m_delaySendR;
    uint8_t m_playingFlag = 0;
    float m_meterValues[MaxRisers] = {};
    float m_peaks[MaxRisers][2] = {};
    const void* m_partList = nullptr;
    float m_sampleRate = 44100.0f;
    float m_smoothingStep = 32.0f / 44100.0f;
    float m_lastReverbGain = 0.0f;
    float m_lastDelayGain = 0.0f;
};

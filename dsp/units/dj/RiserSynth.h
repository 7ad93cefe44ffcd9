#pragma once

#include "dsp/units/dj/Riser.h"
#include "dsp/units/UnitRow.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <dsp/framework/wzDSP.h>
#include <dsp/framework/wzParameterType.h>

#include <QMutex>

#include <atomic>
#include <string>

class Drop;
class Sample;

// The rising sound of the riser effect: noise, a sweep and a chord whose settings travel from
// a start to an end value along shaped curves while a position runs from 0 to 1 over a musical
// length (16 bars down to 1 beat, chosen by the note's octave), with two LFOs, a tempo-synced
// pumper and stereo width on top. When the position has reached its end and no note is held
// any more, the riser hands over to its drop (a tape stop) and goes idle once that has died.
//
// Parameters and chunks come from the control side without locks; the audio side takes the
// parameter values over at its next block start. Presets load under the unit's mutex, which
// the audio side only tries (a held mutex renders a silent block).
class RiserSynth : public wzDSP
{
public:
    static constexpr int SweepFreqBeginRow = 13;
    static constexpr int SweepFreqCloseRow = 14;
    static constexpr int SweepFreqNotesRow = 101;

    enum State
    {
        Idle = 0,
        Rising = 1,
        Dropping = 2,
    };
    enum Param
    {
        NoiseOffset = 0,
        SweepOffset = 1,
        ChordOffset = 2,
        SweepOscMode = 80,
        ChordOscMode = 81,
        FilterMode = 82,
        FilterNoiseActive = 83,
        FilterSweepActive = 84,
        FilterChordActive = 85,
        LFOShape = 86,
        LFO2Shape = 88,
        LFO2Rate = 90,
        SyncMode = 91,
        ChordMode = 94,
        ChordTranspose = 95,
        PumperRate = 96,
        PumperDepth = 97,
        FilterDistMode = 98,
        StereoWidth = 99,
        Inverted = 100,
        ChordFollowSweep = 107,
        LockEffects = 110,
        LockPumper = 112,
        TransposeUpSwitchNote = 113,
        TuneMode = 114,
        KeyAndScale = 115,
        ParameterCount = 118,
    };
    enum Chunk : uint32_t
    {
        PresetName = 1030,
        PresetPath = 1031,
        Stop = 1032,
        NoiseSamples = 1033,
        Positions = 1034,
        Randomise = 1035,
        LoadPreset = 1036,
        LengthSeconds = 1037,
        Active = 1038,
        Position = 1039,
        KeyLabel = 1040,
        KeyChanged = 1041,
        TimeSinceEnd = 1042,
    };
    // First parameter of each curve group, in group order.
    static const int GroupBase[Riser::Groups];

    // What the sound code maps the sweep, filter and LFO frequencies and the noise tune with.
    static const wzParameterTypeExp SweepFrequency;  // 25..10000 Hz
    static const wzParameterTypeExp FilterFrequency; // 15..20000 Hz
    static const wzParameterTypeExp LfoRate;         // 0.1..30 Hz
    static const wzParameterTypeFloat NoiseTune;     // -24..12 semitones

    explicit RiserSynth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~RiserSynth() override;

    const wzParameterDescription* parameterInfo(int index) override;
    void setParameterValue(int index, float value) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using wzDSP::setStreamInfo;
    void tempoChanged(unsigned flags) override { tempoChanged(flags, 0.0); }
    // jump: beats the song position jumped by.
    void tempoChanged(unsigned flags, double jump);
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // Four-byte MIDI messages.
    int midiEvent(const uint8_t* message);
    bool processMidi(const X7MidiEvent* event, int) override { return event && midiEvent(event->bytes) != 0; }
    // Notifies the curve groups whose start or end changed, then the observer's own pass.
    void forwardToObserver() override;
    void idle() { forwardToObserver(); }
    // The host's key (1..12, below 1 undefined), scale (1 major, 2 minor) and frequency
    // factor, read in "Auto" tune mode.
    void setHostTuning(int key, int scale, double factor);

    void setDropLink(Drop* drop) { m_dropLink.store(drop, std::memory_order_release); }
    Drop* dropLink() const { return m_dropLink.load(std::memory_order_acquire); }

    int state() const { return m_state.load(std::memory_order_relaxed); }
    double position() const { return m_position; }
    float lengthBeats() const { return m_lengthBeats.load(std::memory_order_relaxed); }
    double keyFactor() const { return m_keyFactor.load(std::memory_order_relaxed); }
    const char* keyLabel() const { return m_keyLabel.load(std::memory_order_acquire); }
    const Riser& voice(int i) const { return m_voices[i & 1]; }
    static float noteLengthBeats(int note, double beatsPerBar);

private:
    void applyAll();
    void refreshSettings();
    void computePitches();
    void recomputeKey();
    void start();
    void loadPreset(const char* path);
    void randomise();
    int listIndex(int index) const;
    void notify(int id);

    Riser m_voices[2]{Riser(0), Riser(1)};
    Riser::Values m_curveValues;
    Riser::NoiseBank m_noise;
    UnitRow m_sweepBegin;
    UnitRow m_sweepClose;

    std::atomic<int> m_state{Idle};
    double m_position = 0.0;
    double m_positionTrace = 0.0;
    // What the idle pass reads of the render side's trace, published once a block.
    std::atomic<double> m_positionShown{0.0};
    double m_positionStep = 0.0;
    std::atomic<float> m_lengthBeats{4.0f};
    std::atomic<float> m_timeSinceEnd{-1.0f};
    bool m_noteSeen = false;
    HeldNotes m_heldNotes;
    // Set on the render side, read by the idle pass's length answer.
    std::atomic<double> m_tempo{120.0};
    double m_beatsPerBar = 4.0;
    double m_samplesPerBeat = 22050.0;
    double m_beatsPerSample = 1.0 / 22050.0;
    float m_sampleRate = 44100.0f;
    float m_secondsPerSample = 1.0f / 44100.0f;
    FloatBuffer m_positions;
    float m_fadeGain = 0.0f;
    float m_fadeStep = 1.0f / 441.0f;
    float m_pumperGain = 1.0f;
    float m_pumperSmoothing = 0.1f;
    float m_pumperDepth = 0.0f;
    double m_pumperPeriodBeats = 1.0;
    float m_stereoWidth = 0.8f;
    double m_lfoBPeriodBeats = 1.0;
    float m_declickL = 0.0f, m_declickR = 0.0f, m_lastOutL = 0.0f, m_lastOutR = 0.0f;
    std::atomic<Drop*> m_dropLink{nullptr};
    Sample* m_noiseSamples[14] = {};
    // Set when chunk 1033 handed over new samples; the audio side takes them at a block start.
    std::atomic<bool> m_noisePending{false};

    // Key and tuning (control side), handed to the audio side as the factor.
    std::atomic<double> m_keyFactor{1.0};
    // One of the static label texts: written by whichever side recomputes the key (the render
    // step for the host's key), read by the screen's side.
    std::atomic<const char*> m_keyLabel{"C"};
    std::atomic<bool> m_keyChanged{false};
    std::atomic<bool> m_chordsDirty{true};
    uint8_t m_keyChangedByte = 0;
    std::atomic<int> m_hostKey{0}, m_hostScale{1};
    std::atomic<double> m_hostFactor{1.0};

    std::string m_presetPath;
    std::string m_presetName;
    std::atomic<bool> m_groupChanged[Riser::Groups];
    uint8_t m_record[260] = {};
    float m_floatAnswer = 0.0f;
    int32_t m_intAnswer = 0;

    // Settings as the audio side took them over.
    std::atomic<unsigned> m_changes{1};
    unsigned m_changesTaken = 0;
    std::atomic<bool> m_inverted{false};
    bool m_invertedSeen = false;
    bool m_hostSync = false;
    int m_chordType = 0;
    int m_chordTranspose = 0;
    int m_switchNote = 0;
    bool m_sweepFreqNotes = false;
    int m_filterMode = 0;

    uint8_t m_resetMessage[4] = {0x80, 60, 0, 0};
    uint8_t m_dropStart[4] = {0x90, 60, 127, 0};
    QMutex m_mutex;
};

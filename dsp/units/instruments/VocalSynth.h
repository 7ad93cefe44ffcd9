#pragma once

#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>
#include <cstdint>

// A talking voice: passes notes to its children and filters their sound through a vocal-tract
// lattice whose reflection coefficients glide from phoneme to phoneme. A first note plays the
// stored phoneme sequence, notes 79 to 121 pick single phonemes, releasing the last note closes
// the voice with a stop. With more than one child the first supplies the fricative sound.
class VocalSynth : public X7MidiPart
{
public:
    static constexpr int SequenceIndex = 8;
    static constexpr int Phonemes = 43, Sections = 20;
    static constexpr int MaxSteps = 64; // the closing -1 included
    static constexpr int QueueSize = 64;
    static constexpr int Stop = 0;

    struct Phoneme
    {
        const char* name;
        int32_t length; // ms; 0 for vowels and voiced continuants
        int32_t voicing;
        float gain;
        const float* k; // null without a tract shape
    };
    static const Phoneme& phoneme(int index);
    // The index of a name, or Stop when the table has none.
    static int phonemeIndex(const char* name, int length);

    // One step of the phoneme sequence; a phoneme of -1 ends it.
    struct PhonemeStep
    {
        int32_t delay;      // ms before this phoneme
        int32_t transition; // ms of the glide into it
        int32_t phoneme;    // index into the phoneme table
    };
    struct Sequence
    {
        PhonemeStep steps[MaxSteps];
        int count() const;
    };
    // Parses text over the steps of into (fields the text does not reach keep their values).
    static void parseSequence(const char* text, Sequence& into);

    // What the part applied, newest last, for tests and displays (the audio thread prints nothing).
    struct Applied
    {
        int32_t phoneme;
        int64_t at; // samples since the stream was set up
        float glideRate;
    };
    static constexpr int AppliedLog = 32;

    explicit VocalSynth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~VocalSynth() override;

    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPart::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    int midiEvent(const uint8_t* event) override;
    void setParameterValue(int index, float value) override;

    void queuePhoneme(int delayMs, int transitionMs, int phoneme);
    const Sequence& sequence() const { return *m_sequence.load(); }
    const PhonemeStep* steps() const { return sequence().steps; }
    float inverseRate() const { return 1.0f / sampleRate(); }
    int appliedCount() const { return m_appliedCount; }
    const Applied& applied(int i) const { return m_applied[i % AppliedLog]; }
    float voicingGain() const { return m_voicing; }
    float tractGain() const { return m_current[0]; }
    float stretch() const { return m_stretch; }

private:
    struct Entry
    {
        int32_t samples, transition, phoneme;
    };
    void push(int delayMs, int transitionMs, int phoneme);
    void apply(const Entry& e);
    void renderSegment(float** outputs, int frames, int offset, int* flags);
    float sampleRate() const;

    std::atomic<Sequence*> m_sequence{nullptr};
    std::atomic<Sequence*> m_sequenceInUse{nullptr};
    char* m_text = nullptr;
    int m_textSize = 0;

    Entry m_queue[QueueSize] = {};
    int m_write = 0, m_read = 0;
    int m_previous = Stop;
    HeldNotes m_held;

    float m_current[Sections + 1] = {}; // gain, k1..k20
    float m_target[Sections + 1] = {};
    float m_glide = 0.05f;
    float m_voicing = 1.0f;
    bool m_voiced = true;
    int m_rows = 3, m_row[2] = {0, 0};
    float* m_lattice[2] = {nullptr, nullptr}; // rows x (Sections + 1)
    int m_latticeRows = 0;
    float m_bodyState[2] = {0.0f, 0.0f};
    float m_body = 0.0f, m_stretch = 1.0f, m_rateFactor = 1.0f;
    float m_fricDry = 1.0f, m_fricTract = 1.0f;
    int m_controlPeriod = 44, m_countdown = 44;
    int m_silenceCountdown = 0, m_silencePeriod = 4410;
    bool m_stereo = false;
    X7SampleBuffer m_buffers[4]; // fricative left, right, voice left, right
    int m_blockSize = 0;
    int64_t m_clock = 0;
    Applied m_applied[AppliedLog] = {};
    int m_appliedCount = 0;
};

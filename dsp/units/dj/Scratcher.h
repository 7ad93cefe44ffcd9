#pragma once

#include <dsp/framework/wzDSP.h>

#include <atomic>
#include <cstdint>
#include <string>

class X7ContentCache;
class X7ContentItem;
class Sample;

// A gesture's curve: rows of {time in beats, value, bend}.
struct ScratchCurve
{
    static constexpr int MaxRows = 10000;
    int32_t count = 0;
    float (*rows)[3] = nullptr;

    // Null when the text's row count rounds below 1 or above MaxRows.
    static ScratchCurve* parse(const char* text, int size);
    static ScratchCurve* make(int count);
    static void destroy(ScratchCurve* curve);
    // The count and "\n", then rows "t, v, b" of at most four decimals, joined by "\r\n".
    std::string text() const;
};

// A turntable scratch: one sample, and per note an optional gesture of a position curve (where
// the needle is, in beats of the sample) and a fade curve (how far the fader is open). A note
// starts its gesture; gesture time runs in beats of the host tempo. Five public parameters,
// the content chunk, and 128 scratch points of three text chunks each (position, fade and
// name) computed from three template rows shared by every scratcher.
class Scratcher : public wzDSP
{
public:
    static constexpr int PublicCount = 5;
    static constexpr int ParameterCount = 390;
    static constexpr int ContentIndex = 5;
    static constexpr int FirstPointRow = 6;
    static constexpr int PointRows = ParameterCount - FirstPointRow;
    static constexpr uint32_t CurveTableChunk = 391, InstallCurveChunk = 392;

    struct CurveRecord
    {
        int32_t note, kind;
        ScratchCurve* curve;
    };

    explicit Scratcher(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~Scratcher() override;

    const wzParameterDescription* parameterInfo(int index) override;
    // Chunks are set off the audio thread.
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using wzDSP::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void setParameterValue(int index, float value) override;

    static constexpr int chunkId(int pattern, int part) { return FirstPointRow + 3 * pattern + part; }
    // The three built-in patterns on notes 60, 62 and 64, as a new unit gets them.
    void loadDefaultPatterns();
    // Takes one reference to a loaded sample; false (nothing changed) for anything else.
    bool installSample(X7ContentItem* item, const char* name);
    double playPosition() const { return m_position; }
    double gestureTime() const { return m_gestureTime; }

private:
    void setCurve(int note, int kind, ScratchCurve* curve);
    float evaluate(const ScratchCurve* c, std::atomic<int32_t>& segment, double u, bool position,
                   bool& moved) const;
    void readFrame(double p, float* out) const;
    void applyTempo();
    float sampleRate() const;

    X7ContentCache* m_cache = nullptr;
    std::atomic<X7ContentItem*> m_sample{nullptr};
    std::string m_sampleName;
    std::string m_names[128];
    std::string m_text;
    std::atomic<ScratchCurve*> m_curves[128][2];
    // A replaced curve the running gesture may still read waits here until it does not.
    ScratchCurve* m_retired[16] = {};

    std::atomic<const ScratchCurve*> m_runPosition{nullptr}, m_runFade{nullptr};
    std::atomic<int32_t> m_positionSegment{0}, m_fadeSegment{0};
    std::atomic<X7ContentItem*> m_playing{nullptr};

    float m_T = 1.0f / 44100.0f;
    double m_beatsPerSecond = 2.0, m_secondsPerBeat = 0.5;
    float m_level = 1.0f, m_start = 0.0f, m_speed = 1.0f, m_pitch = 1.0f, m_velocityPitch = 0.0f;
    double m_noteRatio = 44100.0, m_bend = 1.0;
    float m_velocityGain = 0.0f, m_gain = 0.0f;
    double m_gestureTime = 0.0, m_lastValue = 0.0, m_position = 0.0;
    float m_s1[2] = {}, m_s2[2] = {}, m_dc[2] = {};
    float m_coefficient = 100.0f / 44100.0f;
};

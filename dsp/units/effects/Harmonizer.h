#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7CrossoverFilter.h"
#include "dsp/units/blocks/X7SampleBuffer.h"
#include "dsp/units/voices/X7Voice.h"

#include <cstdint>

// Turns its stereo input into pitched voices: the input is recorded into a one-second line, its
// pitch period tracked by a windowed autocorrelation on a decimated copy, and each note replays
// the recording as pitch-synchronous grains (grain rate sets the pitch, read speed the formant).
// The dry input passes with its own gain.
class Harmonizer : public X7Effect, public X7VoiceUser
{
public:
    static constexpr int Window = 85, MinPeriod = 43;

    explicit Harmonizer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~Harmonizer() override;

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void setParameterValue(int index, float value) override;
    void releaseVoice(X7Voice* voice, float* outValues) override;

    // The detected period of the input, in input samples.
    float period() const { return m_period; }
    float testIncrement() const { return m_testIncrement; }

    struct Head
    {
        int32_t index;
        float fraction;
    };
    struct Voice
    {
        float ratio, grainPhase;
        Head first, second;
        Head start;
        float target, amplitude, coefficient;
        float yL, yR;
    };

private:
    // Audio side (and stream set-up): the derived values from the stored ones.
    void applyAll();
    void apply(int index);
    void detect();
    void readHead(Head& h, float f, float& l, float& r) const;
    float sampleRate() const;

    X7SampleBuffer m_line{2};
    int m_write = 0, m_length = 0;
    float m_thru = 0.0f, m_thruSmoothed = 0.0f, m_smoothing = 0.0f;
    float m_formantShift = 0.0f, m_keyFormant = 1.0f, m_testIncrement = 0.0f, m_testPhase = 0.0f;
    float m_bend = 1.0f;

    int m_decimation = 6, m_decimationCountdown = 1, m_detectionCountdown = 1;
    X7CrossoverFilter m_lowpass;
    X7SampleBuffer m_ring;
    int m_ringIndex = 0, m_N = 0;
    float m_window[Window] = {};
    float m_scratch[Window] = {};
    X7SampleBuffer m_correlation;
    float m_period = 24.5f;
};

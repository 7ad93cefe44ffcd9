#pragma once

#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/blocks/X7SampleBuffer.h"
#include "dsp/units/voices/VoiceEnvelope.h"
#include "dsp/units/voices/X7Voice.h"

#include <dsp/framework/wzDSP.h>

#include <cstdint>

class X7RenderContext;

// The instance's audio input as an instrument: each note opens a voice that gates the live
// input with its envelope, ring-modulates it at the note's pitch, or rings it through a narrow
// band-pass at that pitch. The input also passes straight through at its own level, and can be
// replaced by white noise.
class AudioInputSynth : public wzDSP, public X7VoiceUser
{
public:
    static constexpr int Parameters = 13;
    static constexpr uint32_t StopChunk = 0x58377a7a;  // 'X7zz'
    static constexpr uint32_t InfoChunk = 0x43414469;  // 'CADi'
    static constexpr uint32_t MeterChunk = 0x43414473; // 'CADs'
    static constexpr uint32_t LevelChunk = 14, VoiceLevelChunk = 15;
    enum Source
    {
        Stereo,
        Left,
        Right,
        Noise
    };
    enum Mode
    {
        Gate,
        Ring,
        Reso
    };

    explicit AudioInputSynth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~AudioInputSynth() override;

    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using wzDSP::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void setParameterValue(int index, float value) override;
    void releaseVoice(X7Voice* voice, float* outValues) override;

    // For a unit without a patch (tests, hosts that feed it directly): the input record to use.
    void setRenderContext(X7RenderContext* context) { m_context = context; }
    float peakHold() const { return m_peakHold; }
    float bendSemitones() const { return m_bend; }

    struct Voice
    {
        bool cuttable, cut;
        int32_t paramStamp;
        float frequency, increment, phase;
        float band[2], low[2], coefficient, damping;
        float gate[2], gateCoefficient;
        int32_t controlCounter;
        SuperAnalogEnvelope envelope;
        float velocity, gain, pan;
        float gainLeft, gainLeftStep, gainRight, gainRightStep;
    };

private:
    void start(const uint8_t* e, float velocity, bool extended);
    void release(X7Voice* v, bool kill);
    void recomputePitch();
    float sampleRate() const;

    X7RenderContext* m_context = nullptr;
    EnvelopeParams m_envelope;
    X7SampleBuffer m_scratch;
    X7RandomSource m_random{0xA0D10517u};
    int32_t m_changes = 0;
    float m_T = 1.0f / 44100.0f;
    float m_pitch = 0.0f, m_bend = 0.0f, m_bendOffset = 0.0f, m_ratio = 1.0f;
    int m_source = Stereo, m_mode = Gate;
    float m_level = 1.0f;
    float m_thruTarget = 1.0f, m_thru = 1.0f;
    bool m_thruOff = false;
    float m_peakHold = 0.0f, m_levelValue = 0.0f, m_voiceLevel = 0.0f;
    int32_t m_display = 0;
    int32_t m_info[5] = {0, 0, 1, 1, 1};
};

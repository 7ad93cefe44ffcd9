#pragma once

#include "dsp/units/dj/SampleReleaseQueue.h"
#include "dsp/units/voices/MonoNoteStack.h"
#include "dsp/units/voices/SampleReader.h"
#include "dsp/units/voices/VoiceEnvelope.h"
#include "dsp/units/voices/X7Voice.h"

#include <dsp/framework/wzDSP.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <vector>

class BeatAnalysis;
class PitchAnalysis;
class Sample;
class X7ContentCache;
struct X7ContentReference;

// The region, loop and zoom of a stretching sample player as its editor reads and writes it
// (the view chunk, 96 bytes).
struct StretchView
{
    double version = 1.0;
    double regionStart = 0.0, regionEnd = 1.0;
    double loopLength = 0.0, loopEnd = 1.0;
    double zoomStart = 0.0, zoomEnd = 1.0;
    double playPosition = -1.0;
    int32_t frames = 0;
    // The curve addresses of the stored layout; our editors never read them.
    uint32_t levelCurveSlot = 0, panCurveSlot = 0;
    int32_t changeCount = 0;
    int32_t reserved[4] = {};
};
static_assert(sizeof(StretchView) == 96, "the view chunk is 96 bytes");

// The patch engine's time-stretching sample player: one sample played from notes at a pitch
// set by the note and a speed set on its own (or locked to the host tempo), by one of five
// methods: slice-guided grains (Polyphonic), pitch-synchronous grains following the source
// pitch (Monophonic) or a fixed rate (Vocoder), plain cyclic grains, or tape-like Varispeed.
// Loading and analysis run on the control side under a mutex that the audio thread only tries.
class Stretcher : public wzDSP, public X7VoiceUser
{
public:
    enum Param
    {
        Pitch,
        Fine,
        BendRange,
        Polyphony,
        Mode,
        TempoSync,
        SelfSync,
        GrooveDepth,
        Speed,
        Window,
        Transients,
        Random,
        Formant,
        KeyFormant,
        Start,
        FiltOn,
        FiltMode,
        Cutoff,
        Reso,
        FiltAttack,
        FiltHold,
        FiltDecay,
        FiltSustain,
        FiltRelease,
        FiltEnvDepth,
        FiltEnvVel,
        FiltKey,
        Attack,
        Hold,
        Decay,
        Sustain,
        Release,
        Level,
        VelSens,
        KeyPan,
        Test,
        ContentInfo,
        Content,
        ViewData,
        LevelCurve,
        PanCurve,
        LoopMode,
        UserMode,
        Tempo
    };
    enum PlayMode
    {
        Polyphonic,
        Monophonic,
        Vocoder,
        Cyclic,
        Varispeed
    };
    enum Chunk : uint32_t
    {
        BeatsChunk = 45,
        SixteenthsChunk = 46,
        OverviewChunk = 47,
        ZoomResetChunk = 48,
        CapabilitiesChunk = 0x43414469,     // 'CADi'
        PositionChunk = 0x43414473,         // 'CADs'
        UsedContentChunk = 0x58376c73,      // 'X7ls'
        MissingChunk = 0x58376d73,          // 'X7ms'
        RelocateChunk = 0x58377372,         // 'X7sr'
        RelocateDeferredChunk = 0x58377364, // 'X7sd'
    };

    explicit Stretcher(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~Stretcher() override;

    // The cache samples load through (the patch's content loader).
    void setContentCache(X7ContentCache* cache) { m_cache = cache; }
    X7ContentCache* contentCache() const { return m_cache; }
    // An audition player: a Varispeed load skips the analyses it does not play from (a later
    // switch to another method runs them in idle).
    void setLightLoading(bool on) { m_lightLoad = on; }

    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    void tempoChanged(unsigned flags) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void setParameterValue(int index, float value) override;
    // The control-side pass: analyses a mode change asked for, frees replaced samples.
    void forwardToObserver() override;
    void idle() { forwardToObserver(); }
    void releaseVoice(X7Voice* voice, float* outValues) override;

    // What tests and the editor read.
    const StretchView& view() const { return m_view; }
    float beatsInSample() const { return m_beatsInSample; }
    float speed() const { return m_speed; }
    int rootKey() const { return m_rootKey; }
    const char* missingContent() const { return m_missing.empty() ? nullptr : m_missing.c_str(); }
    const Sample* sample() const { return m_sample; }
    int pendingReleases() const;
    // The root key a sample's own root key plays at: folded into 52..67.
    static int foldRootKey(int key);

    struct Voice;

    // What the grain scheduling reads of its unit; the sampler pads fill it from their own
    // parameters, so that both play grains through one engine.
    struct GrainSettings
    {
        float outputRate = 44100.0f;
        float grainRate = 0.0f;       // 1 / grain length in output frames
        float randomDepth = 0.0f;     // Cyclic grain-length jitter
        float keepTransients = 0.75f; // Keep Transients, 0..1
        float transientAmount = 0.075f;
        float speed = 1.0f;
    };
    GrainSettings grainSettings() const;
    // Sets a voice's position, loop and reader up for a play method at a source frame; the
    // voice's sample, analyses and base rate are set. Modes 0..2 without the analyses they
    // need fall back to Cyclic.
    static void setUpGrains(Voice& d, Sample* s, const StretchView& view, bool looping, double position,
                            int mode, double K, const GrainSettings& g);
    // Renders frames into l and r, scheduling the next grain at every crossfade's end;
    // returns the frames the reader gave before it ended (frames when it did not).
    static int renderGrains(Voice& d, const GrainSettings& g, float* l, float* r, int frames, float x,
                            double K, double F);

protected:
    static constexpr int ControlStep = 32;

    bool loadSample(const char* path, int size, bool keepRegion);
    void unloadSample();
    void analyse(Sample* sample, bool withPitch);
    void speedUpdate();
    void updatePitch();
    int listIndex(int index, int entries) const;
    void startVoice(const uint8_t* event, double startFrame, bool fadeIn);
    void processPiece(float** outputs, int frames, int* flags, int offset);
    void renderVoice(X7Voice* v, float** outputs, int frames, int offset);
    static void scheduleGrain(Voice& d, const GrainSettings& g, float x, double K, double F);
    void outputStage(Voice& d, X7Voice* v, float** outputs, int frames, int offset, double p0, float x);
    X7ContentReference* contentReference(const std::string& path);

    X7ContentCache* m_cache = nullptr;
    std::mutex m_mutex; // sample and analyses against the audio thread, which only tries it
    Sample* m_sample = nullptr;
    const void* m_overviewAnswer = nullptr; // chunk 47's answer: the sample's WaveformOverview
    std::string m_path, m_missing, m_info;
    SampleReleaseQueue m_releases;
    int m_rootKey = 60;
    StretchView m_view;
    float m_beatsInSample = 4.0f, m_sixteenthsInSample = 16.0f;
    float m_sampleTempo = 120.0f;
    bool m_analysisPending = false;
    bool m_lightLoad = false;
    int m_idleCountdown = 0;

    // Parameter-derived values, in the form the render loop uses them.
    float m_pitch = 0.0f, m_bendRange = 12.0f, m_bendAmount = 0.0f, m_bendOffset = 0.0f, m_totalPitch = 0.0f;
    float m_level = 1.0f, m_speed = 1.0f, m_grainRate = 0.0f, m_randomDepth = 0.0f;
    float m_formant = 0.0f, m_keyFormant = 0.0f, m_transientAmount = 0.0f, m_start = 0.0f;
    bool m_filterOn = true;
    int m_filterMode = 0;
    float m_damping = 0.0f, m_targetCutoff = 0.0f, m_cutoff = 0.0f, m_envDepth = 0.0f, m_keyTrack = 0.0f;
    int m_keyPan = 0, m_loopMode = 0, m_mode = Polyphonic;
    bool m_monoInternal = true, m_tempoSync = true, m_selfSync = false, m_pedal = false;
    float m_altPan = 0.5f;
    int32_t m_paramChanges = 0;
    EnvelopeParams m_filterEnv, m_ampEnv;
    MonoNoteStack m_notes;
    CurveMap m_levelCurve{0.5f}, m_panCurve{0.5f};
    std::vector<float> m_scratchL, m_scratchR;
    int32_t m_answer[5] = {};
    uint8_t m_event[X7MidiEvent::MaxSize] = {};
};

// A Stretcher voice's own data, laid over the pool voice's unit bytes.
struct Stretcher::Voice
{
    Sample* sample;
    int32_t seenChanges;
    const BeatAnalysis* beats;
    int32_t slice;
    bool transientApproach;
    const PitchAnalysis* pitch;
    SampleReader reader;
    int32_t mode;
    double position, mark, advance;
    int32_t loopEnd, loopLength;
    bool looping;
    double seenLoopLength, seenLoopEnd;
    float noteOffset, baseRate, tuning, seenStart, formant;
    int32_t countdown;
    float pre[2], bp[2], lp[2], prevS[2], l1[2], l2[2];
    float lowCut, cutoffOffset, damping, g, correction, preCoeff;
    SuperAnalogEnvelope filterEnv, ampEnv;
    double controlPosition;
    float noteGain, gain, gainStep, pan, panOffset;
    bool cut, cutCopy;
    alignas(CurveCursor) unsigned char levelCursor[sizeof(CurveCursor)];
    alignas(CurveCursor) unsigned char panCursor[sizeof(CurveCursor)];

    CurveCursor& level() { return *std::launder(reinterpret_cast<CurveCursor*>(levelCursor)); }
    CurveCursor& panner() { return *std::launder(reinterpret_cast<CurveCursor*>(panCursor)); }
};

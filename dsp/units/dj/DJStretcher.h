#pragma once

#include "dsp/units/dj/Stretcher.h"
#include "dsp/units/voices/SampleReader.h"
#include "dsp/units/voices/VoiceEnvelope.h"

#include <dsp/framework/wzDSP.h>
#include <platform/timestretch/ElastiqueKit.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Sample;
class X7ContentCache;

// One pad of the DJ sampler: a sample, how it plays (level, pitch, loop) and the one voice
// that plays it. Loading runs on the control side; the audio thread only try-locks, so a
// load in progress costs at most a silent block, never a wait.
//
// The voice plays by one of three paths: the stretch kit (ElastiquePro), a direct read of the
// sample (Repitch, and whenever speed and pitch are unchanged), or the grain stand-in of the
// other methods. The direct read covers the kit's latency and crossfades into it over 100 ms,
// and entering or leaving the unchanged state crossfades the same way without a restart. A
// synced deck stopping at tempo 0 freezes the pad on its last 100 ms.
class DJStretcher : public wzDSP
{
public:
    enum Param
    {
        Play = 0,
        Running = 1,
        TempoSync = 2,
        BeatAlign = 3,
        OneShotQuant = 4,
        StartMode = 5,
        StopMode = 6,
        LoopMode = 7,
        UserMode = 8,
        Pitch = 9,
        Speed = 12,
        Mode = 19,
        FiltOn = 20,
        FiltMode = 21,
        Cutoff = 22,
        Reso = 23,
        FiltAttack = 24,
        FiltHold = 25,
        FiltDecay = 26,
        FiltSustain = 27,
        FiltRelease = 28,
        FiltEnvDepth = 29,
        FiltEnvVel = 30,
        Attack = 32,
        Hold = 33,
        Decay = 34,
        Sustain = 35,
        Release = 36,
        Level = 37,
        Silent = 38,
        PlayPos = 41,
        GlobalQuant = 42,
        Tempo = 49,
        BarLength = 50,
        Length = 51,
    };
    enum Chunk : uint32_t
    {
        ContentInfo = 44,        // the loaded sample's description
        ContentPath = 45,        // the sample path; set loads keeping the settings
        Overview = 55,           // a pointer to the sample's WaveformOverview, made on first request
        LevelCurve = 47,         // the level over the sample (CurveMap points), 0.5 unity
        PanCurve = 48,           // the pan over the sample, 0.5 centre
        BeatsInSample = 53,      // double: the sample's length in beats at its tempo
        SixteenthsInSample = 54, // float: four per beat
        MayLoop = 58,            // 1 byte
        PathGiven = 59,          // the path as last given, loaded or not
        Trigger = 60,            // start request, optional 4-byte velocity
        Unload = 61,
        Stop = 62,
        HasSample = 67,    // 1 byte
        FreshContent = 65, // load with fresh settings
        StartOffset = 57,  // int32: the frame of the coming block the pad starts at, -1 none
        Choke = 63,        // int32: stop at that frame of the coming block (a pending start goes)
        PendingState = 64, // 1 byte: a start or stop waits for its grid point
        CancelStart = 66,  // a start waiting for its grid point goes
    };
    // Stop modes (StopMode).
    enum
    {
        StopImmediately = 0,
        StopQuantized = 1,
        PlayToEnd = 2,
    };
    // What framesToEvent answers when nothing is due.
    static constexpr int NoEvent = 9999999;
    // Samples longer than this are refused: a pad holds a loop or a shot, not a track.
    static constexpr float MaxSeconds = 45.0f;
    // Samples this short or shorter only play as one-shots.
    static constexpr float MinLoopSeconds = 0.3f;
    enum UserModes
    {
        Repitch,
        ElastiquePro,
        DrumPerc,
        SoloVocals
    };
    static constexpr int VarispeedMode = 4;
    // Frames of one render step of the voice; blocks are rendered in steps of at most this.
    static constexpr int StepFrames = 256;
    // The shortest fade of a stopped voice: a stop never clicks.
    static constexpr int StopFadeFrames = 64;

    // The gain of a Level value: square law, unity at 0.5 and +12 dB at the top.
    static constexpr float levelGain(float level) { return 4.0f * level * level; }

    explicit DJStretcher(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~DJStretcher() override;

    void setContentCache(X7ContentCache* cache) { m_cache = cache; }
    // The stretch kit maker (Rubber Band unless a test hands in another); control side only.
    void setKitCreator(ElastiqueKitCreator creator);
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    void setParameterValue(int index, float value) override;
    // Overwrites outputs[0] and outputs[1]; flags gains OutputSilent when nothing sounded.
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    void tempoChanged(unsigned flags) override;
    // The control side's maintenance pass: a newly loaded sample is taken up (only then does
    // the pad take the next one), and the stretch kit is built for a new sample or method.
    void forwardToObserver() override;
    void idle() { forwardToObserver(); }

    // The pad has no sample because its load failed (missing, unreadable or unsupported
    // file); Play is refused.
    bool missingContent() const { return m_missing.load(); }
    bool running() const { return m_running.load(); }
    // Names a sample's content (its format and every byte of its audio), for the analysis
    // cache file "$SampleMetaData/<key>.bin".
    static std::string sampleCacheKey(const Sample& sample);
    // Beat and pitch analyses this pad ran (not found on the sample or in the cache file).
    int analysisRuns() const { return m_analysisRuns; }

    // What tests and the sampler read of the render path.
    float speed() const { return m_speed; }
    bool unityRate() const { return m_unity; }
    bool holdActive() const { return m_holdActive; }
    bool hasKit() const { return m_kit != nullptr; }
    float directMix() const { return m_voice.directMix; }
    double kitCorrection() const { return m_voice.correction; }
    int kitRestarts() const { return m_kitRestarts; }
    int holdLength() const { return m_holdLength; }
    // The sample's length in beats at its tempo (4 without a sample).
    double beatsInUse() const;
    // Where in the sample, in beats, the pad belongs against the deck's beat: for a start
    // (deckAligned) or for keeping a playing voice in phase; the voice's own place when it is
    // within 0.005 beat of it.
    double alignedPosition(bool deckAligned, bool snap) const;
    // Kit failures seen by the audio thread and not yet reported by idle.
    int kitFailures() const { return m_kitFailures.load(); }
    // 41 (PlayPos): where the voice is in its sample, 0..1; every other index the stored value.
    float getParameterValue(int index) const override;

    // Frames from the stream's beat position to the pad's next stop (forStop) or start, by its
    // grid, stop mode and tempo sync; NoEvent when none is due.
    int framesToEvent(bool forStop);
    // Chunk 57: the frame of the coming block at which the pad starts, -1 for none.
    int startOffset();
    // Beats the loaded sample holds at its tempo (Tempo); 4 without a sample.
    double beatsInSample() const { return m_beatsInSample.load(); }
    // The voice's source frame, 0 without one.
    double voicePosition() const;
    // Taken from a process-wide counter at creation: each new stretcher gets the next one.
    uint32_t serialNumber() const { return m_serial; }

private:
    bool loadSample(const char* path, int size, bool fresh);
    void dropSample();
    // Beat and pitch analyses onto the sample: kept on it, read from its cache file, or run
    // (and the cache file written).
    void attachAnalyses(Sample& sample);
    bool readAnalysisCache(Sample& sample, const std::string& file) const;
    void writeAnalysisCache(const Sample& sample, const std::string& file) const;

    // The voice's render-path state; one voice per pad.
    struct Voice
    {
        bool alive = false;
        bool usesKit = false;
        bool direct = false;
        float directMix = 0.0f, directMixStep = 0.0f, fadeFrames = 4410.0f;
        double directPosition = 0.0;
        double kitPlayPosition = 0.0;
        double inputPosition = 0.0;
        bool factorsDirty = true;
        double lastSpeed = 1.0;
        float lastPitch = 1.0f;
        bool kitStarted = false, kitBusy = false, sourceEnded = false;
        int subStepsDone = 0, subStepsTotal = 0;
        double subStepCountdown = 0.0, subStepInterval = 0.0;
        int playFrames = 0, playLeft = 0, readyFrames = 0, playPair = 0;
        int latencyLeft = 0;
        float gain = 0.0f;
        // A stop fades the voice out over the pad's release (at least StopFadeFrames).
        bool releasing = false;
        float releaseStep = 0.0f;
        // A phase-lock move of the kit's input: its next feed fades from the old place.
        bool inputMoved = false;
        double inputMovedFrom = 0.0;
        // The source frame the kit's position counts from (the start, plus every move), and
        // the tracker that trims the stretch so that what the kit plays stays on
        // kitPlayPosition.
        double kitOrigin = 0.0;
        double driftGain = 0.1, lastDrift = 0.0, correction = 1.0;
        int driftCount = 0;
    };

    void speedUpdate();
    void buildKit();
    void startVoice(double startFrame);
    // Frames read from the sample at a position (four-point); false once an unlooped read
    // has come to the end.
    bool renderDirect(float* l, float* r, int frames, double step);
    void renderKit(float* l, float* r, int frames, float pitch);
    bool fillKitInput(int count);
    void applyHold(float* l, float* r, int frames);
    Stretcher::GrainSettings grainSettings() const;
    void startGrains(double startFrame);
    void renderGrains(float* l, float* r, int frames, double K);
    Stretcher::Voice& grains() { return *std::launder(reinterpret_cast<Stretcher::Voice*>(m_grainStorage)); }
    float readFrame(int channel, double position) const;
    double voiceFrame() const;
    void lockPhase();
    // The stretch trim for the next kit cycle (1 when none is due).
    double driftCorrection();
    int listIndex(int param);
    int alignGrid();
    int oneShotGrid();
    // The stream's beat position less its start beat.
    double deckBeat() const;
    void updateBeats();
    // The play state step: starts or stops the voice as startRequest asks (audio thread).
    void updatePlayState();
    // A stop: the voice fades out over the pad's release.
    void releaseVoice();
    // Starts the voice where it belongs against the deck; false when it does not start.
    bool beginVoice();
    // The next due event in frames from now and its kind (0 none, 1 start, 2 stop, 3 retrigger).
    int nextEvent(int& kind);
    // Renders the voice (and the tempo-zero hold) into a stretch of the block; false when
    // nothing sounded.
    bool renderVoice(float* outL, float* outR, int frames);
    // The pad's filter and amplitude envelope over a rendered stretch (in place), stepped every
    // EnvelopeStep frames like the grain engine's output stage.
    void shapeVoice(float* l, float* r, int frames);
    void setEnvelopeParameter(int index, float x);
    static constexpr int EnvelopeStep = 32;
    // The sounding voice's next frames, faded to silence, for the start of the voice after it.
    void captureTail();
    // Adds what is left of the replaced voice's fade; false when nothing is left.
    bool mixTail(float* outL, float* outR, int frames);

    X7ContentCache* m_cache = nullptr;
    std::mutex m_mutex; // guards m_sample against the audio thread (which only try-locks)
    Sample* m_sample = nullptr;
    unsigned m_generation = 0;
    unsigned m_playingGeneration = ~0u;
    std::string m_path, m_givenPath;
    uint32_t m_serial = 0;
    std::atomic<bool> m_missing{false};
    std::atomic<bool> m_contentChanged{false};
    std::atomic<bool> m_canLoop{true};
    int m_analysisRuns = 0;
    char* m_contentInfo = nullptr; // new[]; the description of the loaded sample
    // The play state machine: startRequest is "the pad wants to be playing"; the pending flags
    // wait for their grid point (or the choke frame) and are stepped at that frame.
    std::atomic<bool> m_startRequest{false};
    std::atomic<bool> m_quantizedStartPending{false};
    std::atomic<bool> m_stopPending{false};
    std::atomic<bool> m_retriggerRequest{false};
    std::atomic<bool> m_restartPending{false};
    std::atomic<bool> m_dropVoices{false};
    std::atomic<int> m_chokeOffset{-1};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_running{false};
    std::atomic<double> m_beatsInSample{4.0};
    std::atomic<float> m_velocityGain{1.0f};
    uint8_t m_byteAnswer = 0;
    const void* m_overviewAnswer = nullptr;
    int32_t m_intAnswer = -1;
    double m_doubleAnswer = 0.0;
    float m_floatAnswer = 0.0f;
    float m_scratchL[StepFrames], m_scratchR[StepFrames];
    // A retrigger replaces the voice at once: the old one's next frames fade out under the new.
    float m_tailL[StepFrames], m_tailR[StepFrames];
    int m_tailLeft = 0, m_tailPos = 0;

    // Filter and envelopes: the pad's parameters, and the one voice's generators and filter state.
    EnvelopeParams m_ampParams, m_filterParams;
    SuperAnalogEnvelope m_ampEnv, m_filterEnv;
    bool m_filterOn = false;
    int m_filterMode = 0;
    float m_cutoffLog = 0.0f, m_envDepth = 0.0f, m_damping = 1.5f;
    float m_lp[2] = {}, m_bp[2] = {};
    float m_g = 1.0f, m_envGain = 1.0f, m_envGainStep = 0.0f;
    int m_envCountdown = 0;
    // Level and pan along the sample, read where the voice is at each envelope step.
    CurveMap m_levelCurve{0.5f}, m_panCurve{0.5f};
    CurveCursor m_levelCursor{m_levelCurve}, m_panCursor{m_panCurve};
    float m_curveGain[2] = {1.0f, 1.0f}, m_curveStep[2] = {0.0f, 0.0f};
    float m_directL[StepFrames], m_directR[StepFrames];

    // Render path. Parameters land here through setParameterValue (audio or control side).
    std::atomic<float> m_speed{1.0f};
    float m_pitchSemis = 0.0f;
    float m_tempoFactor = 1.0f / 120.0f;
    double m_lastTempo = -1.0; // the stream tempo the speed was last derived from
    bool m_unity = true;
    std::atomic<bool> m_unityChanged{false};
    std::atomic<bool> m_methodChanged{false};
    std::atomic<bool> m_elastiqueOn{false};
    int m_mode = 0;
    bool m_looping = true;
    Voice m_voice;
    int m_kitRestarts = 0;
    // The voice's grain-engine state (the Stretcher's voice layout), for the grain methods.
    alignas(Stretcher::Voice) unsigned char m_grainStorage[sizeof(Stretcher::Voice)] = {};
    bool m_grainsReady = false;

    // The stretch kit and its buffers, built on the control side under m_mutex, then
    // m_stretchMutex (the audio thread only tries the first).
    std::mutex m_stretchMutex;
    ElastiqueKitCreator m_kitCreator;
    std::unique_ptr<ElastiqueKit> m_kit;
    unsigned m_kitGeneration = ~0u;
    bool m_kitWanted = false;
    int m_inputCapacity = 0, m_outputCapacity = 0;
    // Reported on the control side: the audio thread only counts.
    std::atomic<int> m_kitFailures{0};
    std::atomic<int> m_kitLastError{0};
    std::atomic<int> m_kitLastRequest{0};
    std::vector<float> m_kitIn[2], m_kitOut[2][2];

    // The tempo-zero hold: two capture pairs of 100 ms and the fade into and out of them.
    int m_holdLength = 4410;
    std::vector<float> m_holdBuffers[2][2];
    int m_holdWrite = 0, m_holdCurrent = 0, m_holdCompleted = -1, m_holdRead = 0;
    bool m_holdActive = false;
    // Whether the hold repeats what it captured (else it fades the pad to silence and back).
    bool m_holdLoopGate = true;
    float m_holdMix = 0.0f, m_holdMixStep = 0.0f, m_holdGain = 1.0f, m_holdGainStep = 0.0f;
};

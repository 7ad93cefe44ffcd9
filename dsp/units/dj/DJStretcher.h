#pragma once

#include "units/voices/SampleReader.h"

#include <dsp/wzDSP.h>

#include <atomic>
#include <mutex>
#include <string>

class Sample;
class X7ContentCache;

// One pad of the DJ sampler: a sample, how it plays (level, pitch, loop) and the one voice
// that plays it. Loading runs on the control side; the audio thread only try-locks, so a
// load in progress costs at most a silent block, never a wait.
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
        Pitch = 9,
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
        ContentPath = 45, // the sample path; set loads keeping the settings
        MayLoop = 58,     // 1 byte
        PathGiven = 59,   // the path as last given, loaded or not
        Trigger = 60,     // start request, optional 4-byte velocity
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

    explicit DJStretcher(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~DJStretcher() override;

    void setContentCache(X7ContentCache* cache) { m_cache = cache; }
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    void setParameterValue(int index, float value) override;
    // Overwrites outputs[0] and outputs[1]; flags gains OutputSilent when nothing sounded.
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    // The pad has no sample because its load failed (missing, unreadable or unsupported
    // file); Play is refused.
    bool missingContent() const { return m_missing.load(); }
    bool running() const { return m_running.load(); }

    // Frames from the stream's beat position to the pad's next stop (forStop) or start, by its
    // grid, stop mode and tempo sync; NoEvent when none is due.
    int framesToEvent(bool forStop);
    // Chunk 57: the frame of the coming block at which the pad starts, -1 for none.
    int startOffset();
    // Beats the loaded sample holds at its tempo (Tempo); 4 without a sample.
    double beatsInSample() const { return m_beatsInSample.load(); }
    // The voice's source frame, 0 without one.
    double voicePosition() const;

private:
    bool loadSample(const char* path, int size);
    void dropSample();
    int listIndex(int param);
    int alignGrid();
    int oneShotGrid();
    // The stream's beat position less its start beat.
    double deckBeat() const;
    void updateBeats();
    // The play state step: starts or stops the voice as startRequest asks (audio thread).
    void updatePlayState();
    void startVoice();
    void releaseVoice();
    // The next due event in frames from now and its kind (0 none, 1 start, 2 stop, 3 retrigger).
    int nextEvent(int& kind);
    void renderVoice(float* outL, float* outR, int frames);

    X7ContentCache* m_cache = nullptr;
    std::mutex m_mutex; // guards m_sample against the audio thread (which only try-locks)
    Sample* m_sample = nullptr;
    unsigned m_generation = 0;
    unsigned m_playingGeneration = ~0u;
    std::string m_path, m_givenPath;
    std::atomic<bool> m_missing{false};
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
    SampleReader m_reader;
    float m_gain = 0.0f; // smoothed level applied
    uint8_t m_byteAnswer = 0;
    int32_t m_intAnswer = -1;
    float m_scratchL[256], m_scratchR[256];
};

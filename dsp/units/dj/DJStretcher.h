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
        LoopMode = 7,
        Pitch = 9,
        Level = 37,
        Silent = 38,
        PlayPos = 41,
        Tempo = 49,
        BarLength = 50,
        Length = 51,
    };
    enum Chunk : uint32_t
    {
        ContentInfo = 44, // the loaded sample's description
        ContentPath = 45, // the sample path; set loads keeping the settings
        MayLoop = 58,     // 1 byte
        PathGiven = 59,   // the path as last given, loaded or not
        Trigger = 60,     // start request, optional 4-byte velocity
        Unload = 61,
        Stop = 62,
        HasSample = 67,    // 1 byte
        FreshContent = 65, // load with fresh settings
    };
    // Samples longer than this are refused: a pad holds a loop or a shot, not a track.
    static constexpr float MaxSeconds = 45.0f;
    // Samples this short or shorter only play as one-shots.
    static constexpr float MinLoopSeconds = 0.3f;

    explicit DJStretcher(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~DJStretcher() override;

    void setContentCache(X7ContentCache* cache) { m_cache = cache; }
    bool setChunk(uint32_t id, const void* data, int size) override;
    // The control side's maintenance pass: a newly loaded sample is taken up, and only then
    // does the pad take the next one.
    void forwardToObserver() override;
    bool setStreamInfo(wzStreamInfo* info) override;
    const void* getChunk(uint32_t id, int& size) override;
    void setParameterValue(int index, float value) override;
    // Overwrites outputs[0] and outputs[1]; flags gains OutputSilent when nothing sounded.
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    // The pad has no sample because its load failed (missing, unreadable or unsupported
    // file); Play is refused.
    bool missingContent() const { return m_missing.load(); }
    bool running() const { return m_running.load(); }
    // Names a sample's content (its format and every byte of its audio), for the analysis
    // cache file "$SampleMetaData/<key>.bin".
    static std::string sampleCacheKey(const Sample& sample);
    // Beat and pitch analyses this pad ran (not found on the sample or in the cache file).
    int analysisRuns() const { return m_analysisRuns; }

private:
    bool loadSample(const char* path, int size, bool fresh);
    void dropSample();
    // Beat and pitch analyses onto the sample: kept on it, read from its cache file, or run
    // (and the cache file written).
    void attachAnalyses(Sample& sample);
    bool readAnalysisCache(Sample& sample, const std::string& file) const;
    void writeAnalysisCache(const Sample& sample, const std::string& file) const;

    X7ContentCache* m_cache = nullptr;
    std::mutex m_mutex; // guards m_sample against the audio thread (which only try-locks)
    Sample* m_sample = nullptr;
    unsigned m_generation = 0;
    unsigned m_playingGeneration = ~0u;
    std::string m_path, m_givenPath;
    std::atomic<bool> m_missing{false};
    std::atomic<bool> m_contentChanged{false};
    std::atomic<bool> m_canLoop{true};
    int m_analysisRuns = 0;
    char* m_contentInfo = nullptr; // new[]; the description of the loaded sample
    std::atomic<bool> m_startRequest{false};
    std::atomic<bool> m_stopRequest{false};
    std::atomic<bool> m_running{false};
    std::atomic<float> m_velocityGain{1.0f};
    SampleReader m_reader;
    float m_gain = 0.0f; // smoothed level applied
    uint8_t m_byteAnswer = 0;
    float m_scratchL[256], m_scratchR[256];
};

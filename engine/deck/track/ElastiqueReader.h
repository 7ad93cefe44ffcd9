#pragma once

#include "platform/timestretch/ElastiqueKit.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ElastiqueSampleProvider;

// Runs the time-stretch kit one block ahead of playback: while the current output
// block plays, the next input block is fetched and processed in single steps spread
// over the playing time, so each audio frame pays about the same. Positions are in
// stretched output frames; the kit runs at the output sample rate.
class ElastiqueReader
{
public:
    enum State
    {
        Feed = 0,
        Process = 1,
        Collect = 2,
        Swap = 3,
    };

    ElastiqueReader(ElastiqueSampleProvider* provider, int channels, ElastiqueKitCreator creator);
    ~ElastiqueReader();

    // (Re)creates the kit for an output rate; throws std::runtime_error when it cannot.
    void setSampleRate(double rate);
    bool hasInstance() const { return m_kit != nullptr; }
    double outputSampleRate() const { return m_outputRate; }

    // Positions are output-rate input frames times the ratio (stretched frames).
    void reset(double inputPosition);
    void rescale();
    void step();
    // The stretched sample of a channel at a position: current block, else next, else 0.
    float sample(int channel, double position) const;
    // The sample at trunc(position) of the current block, index held inside the block.
    float currentSample(int channel, double position) const;

    double position = -1.0;
    double ratio = 1.0;
    double requestedRatio = 1.0;
    double catchUp = 1.0;
    float pitchRequested = 1.0f;
    int framesSinceUpdate = 0;

    State state() const { return m_state; }
    int blockFrames() const { return m_blockFrames; }
    int outputCapacity() const { return m_outputCapacity; }
    // Set by a failed processing step; cleared by a reset.
    bool failed() const { return m_failed; }
    // The pitch asked for needs the kit set up anew: a restart (a reset under a crossfade)
    // brings it. Cleared by a reset.
    bool restartWanted() const { return m_restartWanted; }
    // Errors of processing calls since the last call, for the control side to log
    // (the audio thread does not log).
    int takeErrorCount(int* lastCode);

private:
    struct Block
    {
        void resize(int channels, int frames);
        std::vector<std::vector<float>> data;
        std::vector<float*> pointers;
        double start = 0.0;
        int count = 0;
    };

    void fetch(int frames, double start);
    void fetchSameRate(int frames, double start);
    void fetchResampling(int frames, double start);
    void factorUpdate(bool forced);
    void recordError(int code);

    void (ElastiqueReader::*m_fetch)(int, double) = &ElastiqueReader::fetchSameRate;
    std::unique_ptr<ElastiqueKit> m_kit;
    ElastiqueKitCreator m_creator;
    int m_blockFrames = 0;
    int m_outputCapacity = 0;
    int m_channels;
    Block m_input;
    Block m_current;
    Block m_next;
    float m_stretchSent = 1.0f;
    float m_lastStretchApplied = 1.0f;
    ElastiqueSampleProvider* m_provider;
    double m_inputOffset = 0.0;
    float m_pitchApplied = 1.0f;
    std::vector<float> m_scratch;
    int m_stepsNeeded = 0;
    int m_stepsDone = 0;
    double m_stepSpacing = 0.0;
    double m_duePosition = 0.0;
    double m_stepBudget = 0.0;
    State m_state = Feed;
    bool m_periodicUpdate = false;
    double m_outputRate = 0.0;
    bool m_failed = false;
    bool m_restartWanted = false;
    std::atomic<int> m_errors{0};
    std::atomic<int> m_lastError{0};
};

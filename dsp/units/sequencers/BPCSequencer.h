#pragma once

#include "dsp/units/X7MidiPart.h"
#include "dsp/units/sequencers/TriggerGuard.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class X7PathHandler;

// The drum deck's pattern sequencer: eight patterns of eight lanes (one per pad) of up to 128
// steps, lane n playing note 48 + n on the drum synthesiser below, in time with the host
// transport; pads played live, straight away or on the next grid point; pattern changes on
// the next beat or bar.
class BPCSequencer : public X7MidiPartArp
{
public:
    static constexpr int NumPatterns = 8;
    static constexpr int NumLanes = 8;
    static constexpr int MaxSteps = 128;
    static constexpr int MaxEventsPerBlock = 100;
    static constexpr int QueueSize = 8;
    static constexpr int PadBase = 84;
    static constexpr int PatternBase = 36;
    static constexpr int RenderBlock = 1024;
    static constexpr int RenderProgressRow = 74;
    class OfflineRenderJob;

    struct Cell
    {
        uint32_t flags; // bit 0 on, bit 1 recorded in this pass
        int32_t velocity;
    };
    struct Pattern
    {
        float lengthBeats;
        uint32_t flags; // bit 0 has an active step
        float stepBeats;
        int32_t stepCount;
        Cell cells[NumLanes][MaxSteps];
    };
    enum LaneState : int32_t
    {
        Normal = 0,
        Soloed = 1,
        Muted = 2,
        Silenced = 3,
        SoloedMuted = 4,
    };

    explicit BPCSequencer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~BPCSequencer() override;

    void setParameterValue(int index, float value) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPartArp::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    // From any thread: queued for the next block, without a lock.
    int midiEvent(const uint8_t* event) override;
    void dispatchDueEvent(int offset) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // Control side: the warnings the audio side counted.
    void forwardToObserver() override;

    // Queues the current step of one lane.
    void emitLaneStep(int lane);
    // The per-block step, before the queue is processed.
    void processBlock(int frames);

    bool playing() const { return m_playing; }
    int currentPattern() const { return m_current; }
    int pendingPattern() const { return m_pendingPattern; }
    const Pattern& pattern(int i) const { return m_patterns[i]; }
    int32_t laneState(int lane) const { return m_laneStates[lane]; }
    int mapVelocity(int v) const;
    int eventsThisBlock() const { return m_blockEvents; }

    // Offline loop render: 0 idle, 1 running, 2 finished (until the next control pass).
    int renderState() const { return m_renderState.load(); }
    // Where "$RenderedDrumLoops" is resolved; the patch's content path handler when unset.
    void setRenderPathHandler(X7PathHandler* handler) { m_renderPaths = handler; }
    // The render thread's block: the sequencer and its children render frames into outputs.
    void renderBlock(float** outputs, int frames);

private:
    void startRender(int pattern);
    void reportRender();
    std::string renderFileName() const;
    // The rendered loop's path, kept for getChunk(152); observers are not told here.
    void setRenderPath(const char* path, int size);
    void advanceBlock(int frames);
    void updateTiming();
    double swing(double t) const;
    double syncPosition(bool relative) const;
    void resyncLanes(bool shifted, double offsetBeats);
    void stop();
    void start();
    void handleMidi(const uint8_t* message);
    void beginBlock(int frames);
    void patternNote(int pattern, int velocity);
    void updateLaneStates();
    void updateHasSteps(int pattern);
    void sendNote(int note, int velocity);
    void recordHit(int lane, int velocity);
    int resolution() const;
    bool audible(int lane) const { return m_laneStates[lane] <= Soloed; }

    Pattern m_patterns[NumPatterns];
    double m_lanePosition[NumLanes];
    int32_t m_nextStep[NumLanes];
    int32_t m_lastStep[NumLanes];
    int32_t m_laneStates[NumLanes] = {};
    int32_t m_oneShot[NumLanes] = {};
    int32_t m_oneShotVelocity[NumLanes] = {};
    int32_t m_repeatVelocity[NumLanes] = {};
    bool m_deleteWhileRepeat[NumLanes] = {};
    uint8_t m_played[NumLanes] = {};
    uint8_t m_playedChunk[NumLanes] = {};

    // Shared by the render side and the control side.
    std::atomic<bool> m_playing{false};
    bool m_recording = false;
    int m_current = 0;
    int m_pendingPattern = -1;
    int m_switchStep = -1;
    int m_startMode = -1;
    int m_quantiseMode = 2;
    bool m_beatQuantum = false;
    float m_groove = 0.0f;
    double m_speed = 1.0;
    int m_velocityMode = 1;
    bool m_oneShots = true;
    bool m_noteOffResponse = false;
    double m_toleranceMs = 25.01;
    int m_straightResolution = 2;
    int m_tripletResolution = 2;
    int m_lastPatternVelocity = 100;
    double m_globalPosition = 0.0;

    double m_sampleRate = 44100.0;
    double m_beatsPerSample = 1.0 / 22050.0;
    double m_samplesPerBeat = 22050.0;
    double m_tempo = 120.0;
    double m_beatsPerMs = 0.002;
    bool m_timingInvalid = false;
    int m_blockFrames = 0;
    int m_blockEvents = 0;

    // Requests from the control side, consumed at the next block.
    std::atomic<int> m_patternRequest{-1};
    std::atomic<int> m_startRequest{-1};
    std::atomic<bool> m_stopPending{false};
    std::atomic<bool> m_quantisedStop{false};
    std::atomic<bool> m_timingRefresh{true};

    // Live MIDI from any thread: slots are claimed and published with atomics, ordered by a
    // sequence number, so that neither side ever waits on the other.
    struct Queued
    {
        std::atomic<int> state{0}; // 0 free, 1 being written, 2 ready
        uint32_t sequence = 0;
        uint8_t bytes[4] = {};
    };
    Queued m_queue[QueueSize];
    std::atomic<uint32_t> m_sequence{0};

    // Offline render: the job thread drives the sequencer while its audio-side process is
    // suspended (chunk 148).
    std::atomic<bool> m_suspended{false};
    std::atomic<int> m_renderState{0};
    // Blocks of the audio-side process begun and ended: a render waits until every block begun
    // before it saw the suspension has ended.
    std::atomic<uint64_t> m_blocksBegun{0};
    std::atomic<uint64_t> m_blocksEnded{0};
    struct JobDeleter
    {
        void operator()(OfflineRenderJob* job) const;
    };
    std::unique_ptr<OfflineRenderJob, JobDeleter> m_job;
    std::unique_ptr<wzStreamInfo> m_renderStream;
    float m_renderTempo = 120.0f;
    double m_renderRate = 44100.0;
    std::string m_setName;
    std::string m_patternNames[NumPatterns];
    mutable std::mutex m_renderPathLock;
    std::string m_renderPath;
    std::string m_renderPathAnswer;
    uint8_t m_renderIdle = 1;
    X7PathHandler* m_renderPaths = nullptr;

    TriggerGuard m_guard{0.05};
    // The highest step-event count of a block above the limit, for the control side's log.
    std::atomic<int> m_overLimit{0};
    int32_t m_word = 0;
    float m_float = 0.0f;
};

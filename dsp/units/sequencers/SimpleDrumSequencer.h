#pragma once

#include "dsp/units/X7MidiPart.h"
#include "dsp/units/sequencers/TriggerGuard.h"

#include <atomic>
#include <cstdint>
#include <memory>

class SimpleDrumSeqPatternModel;
class SimpleDrumSeqMultiPatternModel;

// Ten drum lanes from a bank of sixteen patterns, each lane sent as note 48 + lane to the
// drum instrument below, in step with the host's tempo and beat.
class SimpleDrumSequencer : public X7MidiPartArp
{
public:
    static constexpr int NumLanes = 10;
    static constexpr int NumSteps = 16;
    static constexpr int NumPatterns = 16;

    struct Step
    {
        int32_t on;
        int32_t level;
    };
    struct Lane
    {
        float stepLength;
        int32_t numSteps;
        int32_t levelsOn;
        Step steps[NumSteps];
    };
    struct Pattern
    {
        float length;
        int32_t spare;
        Lane lanes[NumLanes];
    };
    static_assert(sizeof(Lane) == 140 && sizeof(Pattern) == 1408, "stored pattern layout");

    // Lane play states: only Normal and Soloed lanes sound.
    enum LaneState : int32_t
    {
        Normal = 0,
        Soloed = 1,
        Muted = 2,
        Silenced = 3,
        SoloedMuted = 4,
    };

    explicit SimpleDrumSequencer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~SimpleDrumSequencer() override;

    void setParameterValue(int index, float value) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    int midiEvent(const uint8_t* event) override;
    void dispatchDueEvent(int offset) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void forwardToObserver() override;

    const Pattern& pattern(int i) const { return m_patterns[i]; }
    int currentPattern() const { return m_current; }
    bool running() const { return m_running; }
    bool playing() const { return m_playing; }
    int32_t laneState(int lane) const { return m_laneStates[lane]; }
    bool chaining() const { return m_chaining; }
    // The pattern's place in the chain (1 and up), -1 when it is not chained.
    int chainOrder(int pattern) const { return m_chainOrder[pattern]; }
    static int velocityFor(const Lane& lane, const Step& step, float dynamics);

    // The editor's models of the current pattern's grid and of the pattern bank.
    SimpleDrumSeqPatternModel& patternModel() { return *m_patternModel; }
    SimpleDrumSeqMultiPatternModel& multiPatternModel() { return *m_multiModel; }
    int selectedPad() const { return m_selectedPad; }
    void setSecondPadBank(bool on) { m_secondPadBank = on; }
    // Marks the grid changed and tells the host to re-read the pattern and its selection.
    void patternChanged();

private:
    friend class SimpleDrumSeqPatternModel;
    friend class SimpleDrumSeqMultiPatternModel;

    // The play state, told to the host above the patch.
    void reportPlay(uint8_t state);
    void buildFactoryPatterns();
    void updateLaneStates();
    bool laneSounds(int lane) const { return m_laneStates[lane] <= Soloed; }
    void readStream();
    void start();
    void stop();
    void setPosition(double offset);
    void emitLaneStep(int lane);
    void allNotesOff();
    void sendNote(uint8_t status, int note, int velocity);
    void blockUpdate();
    bool loadPattern(int index, const uint8_t* data, int size);
    void chainAdd(int pattern);
    void chainRemove(int pattern);
    void chainAdvance();
    int encodePattern(int index, uint8_t* out) const;

    Pattern m_patterns[NumPatterns];
    int32_t m_laneStates[NumLanes] = {};
    double m_lanePosition[NumLanes];
    int32_t m_laneStep[NumLanes];
    int32_t m_lastStep[NumLanes];
    int m_current = 0;
    bool m_active = true;
    bool m_latch = false;
    bool m_running = false;
    bool m_playing = false;
    uint8_t m_playReported = 0;
    bool m_noteOffs = false;
    int m_syncMode = 0;
    double m_speed = 1.0;
    double m_stepLength = 0.25;
    int m_stepsPerPattern = 16;
    float m_groove = 0.0f;
    float m_dynamics = 0.5f;
    int m_lastVelocity = 100;
    HeldNotes m_held;
    TriggerGuard m_guard{0.05};
    double m_sampleRate = 44100.0;
    double m_samplesPerBeat = 22050.0;
    // Actions asked for from the control side, run at the next block (-1: none).
    std::atomic<int> m_pendingTrigger{-1};
    std::atomic<int> m_pendingNoteOff{-1};
    std::atomic<int> m_pendingAudition{-1};
    std::atomic<bool> m_pendingAllOff{false};
    bool m_stopAtBlock = false;
    // An edit from the control side realigns the lanes at the next block.
    std::atomic<bool> m_pendingRealign{false};
    std::unique_ptr<SimpleDrumSeqPatternModel> m_patternModel;
    std::unique_ptr<SimpleDrumSeqMultiPatternModel> m_multiModel;
    int32_t m_selectedPad = 0;
    bool m_secondPadBank = false;

    // Blocked double triggers, logged off the audio thread.
    struct Blocked
    {
        int32_t pattern;
        int32_t lane;
    };
    static constexpr int BlockedRing = 16;
    Blocked m_blocked[BlockedRing] = {};
    std::atomic<int> m_blockedWritten{0};
    int m_blockedRead = 0;

    // Patterns chained by held pattern keys, in the order pressed.
    bool m_chaining = true;
    int32_t m_chainOrder[NumPatterns];
    int32_t m_chainCounter = 0;
    bool m_chainSwitched = false;
    double m_beatPosition = 0.0;
    bool m_fromPlay = false;

    uint8_t m_chunk[8 + NumLanes * (12 + 2 + NumSteps * 8)];
    int32_t m_zero = 0;
    uint8_t m_modelData[4376] = {};
    int32_t m_chainData[24] = {};
    int32_t m_transport[7] = {};
    float m_beatAnswer = 0.0f;
    float m_positionAnswer = 0.0f;
};

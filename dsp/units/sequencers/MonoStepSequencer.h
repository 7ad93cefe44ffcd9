#pragma once

#include "dsp/units/X7MidiPart.h"

#include <atomic>
#include <cstdint>

// Twelve patterns of eight lanes of 64 steps. Each lane runs its own clock (rate, loop range,
// ping-pong); note lanes play notes, chords and scale-quantised pitches, automation lanes hold
// values. Keys 36 to 47 launch the patterns, keys from 60 up set the transposition.
class MonoStepSequencer : public X7MidiPartArp
{
public:
    static constexpr int NumPatterns = 12;
    static constexpr int NumLanes = 8;
    static constexpr int NumSteps = 64;
    static constexpr int NameSize = 64;
    static constexpr int TriggerLow = 36;
    static constexpr int TransposeLow = 60;

    struct MonoStep
    {
        uint32_t flags;
        int32_t pitch;
        int32_t velocity;
        int32_t chord;
        int32_t length;
        float value;
    };
    struct MonoLane
    {
        int32_t hasSteps;
        int32_t type;
        int32_t rate;
        int32_t pingPong;
        int32_t loopStart;
        int32_t loopEnd;
        MonoStep steps[NumSteps];
    };
    struct MonoPattern
    {
        MonoLane lanes[NumLanes];
    };
    struct Output
    {
        int32_t destination;
        int32_t subChoice;
    };
    static_assert(sizeof(MonoStep) == 24 && sizeof(MonoLane) == 1560 && sizeof(MonoPattern) == 12480,
                  "stored pattern layout");

    static constexpr MonoStep DefaultStep = {0, 0, 100, 0, 6, 0.0f};

    static constexpr int ListNames = 128;
    static constexpr int ListNameSize = 32;
    // The destinations the lanes' output lists offer; a host-supplied table outlives its use.
    struct DestinationTable
    {
        int32_t count;
        char names[ListNames][ListNameSize];
        int32_t subCounts[ListNames];
        char subNames[ListNames][ListNames][ListNameSize];
    };
    // A list the screen shows as a popup or an output choice: names ended by an empty one.
    struct ChoiceList
    {
        char names[ListNames][ListNameSize];
        int32_t selected;
        int32_t kind;
    };
    // Copy [srcLeft, srcRight) x [srcTop, srcBottom) of the skin image to (x, y).
    struct DisplayElement
    {
        int32_t srcLeft, srcTop, srcRight, srcBottom, x, y;
    };
    static_assert(sizeof(ChoiceList) == 4104 && sizeof(DisplayElement) == 24, "host list layout");
    static constexpr int DisplayCapacity = 1200;
    static constexpr int OverlayCapacity = 50;
    enum PopupKind
    {
        LengthPopup = 0,
        PitchPopup = 1,
        ChordPopup = 2,
        RatePopup = 3,
    };

    // Editor commands of the 'edit' message that work on lanes and patterns.
    enum EditCommand
    {
        ClearLane = 10,
        CopyLane = 11,
        PasteLane = 12,
        RevertLane = 13,
        ClearPattern = 14,
        CopyPattern = 15,
        PastePattern = 16,
        RevertPattern = 17,
    };

    explicit MonoStepSequencer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    void tempoChanged(unsigned flags) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    int midiEvent(const uint8_t* event) override;
    void dispatchDueEvent(int offset) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void forwardToObserver() override;

    const MonoPattern& pattern(int i) const { return m_patterns[i]; }
    const char* patternName(int i) const { return m_names[i]; }
    const Output& output(int lane) const { return m_outputs[lane]; }
    int firstVisibleStep() const { return m_firstVisibleStep; }
    bool running() const { return m_running; }
    int playPattern() const { return m_playPattern; }
    int transpose() const { return m_transpose; }
    int stepIndex(int lane) const { return m_stepIndex[lane]; }
    float position(int lane) const { return static_cast<float>(m_position[lane]); }
    bool stopOnRelease() const { return m_stopOnRelease; }
    static const DestinationTable& builtInDestinations();

private:
    // Control-side calls (parameters, chunks, editor) that touch the lane clocks or the queue
    // leave a request for the next block start.
    enum Request
    {
        StopRequest = 1,
        StopUnlessHeld = 2,
        Resync = 4,
        JoinLane = 0x100, // shifted by the lane
    };
    bool applyChunk(uint32_t id, const void* data, int size);
    void request(int bits);
    void takeRequests();
    void readStream();
    void stop();
    void allNotesOff();
    void resyncLanes();
    void scheduleStep(int lane);
    void updateLaneBounds(int lane);
    void advanceLane(int lane);
    void playStep(int lane, int step, int offset);
    void releaseKey(int note);
    void editCommand(int type, int x, int y);
    void refreshHasSteps(MonoLane& lane);
    double stepDuration(int lane) const;
    // The display list is rebuilt on the control side: the audio thread only marks it stale.
    void displayChanged() { m_displayStale.store(true, std::memory_order_release); }
    void rebuildIfStale();
    void rebuildDisplay();
    void buildOverlay();
    void openPopup(int kind, int selected);
    void fillOutputList(int index);

    MonoPattern m_patterns[NumPatterns];
    MonoPattern m_saved[NumPatterns];
    MonoLane m_laneClipboard;
    MonoPattern m_patternClipboard;
    char m_names[NumPatterns][NameSize];
    Output m_outputs[NumLanes] = {};

    bool m_active = true;
    bool m_latch = true;
    bool m_running = false;
    bool m_stopOnRelease = false;
    bool m_resetRequested = false;
    int m_playPattern = 0;
    int m_transpose = 0;
    bool m_laneActive[NumLanes];
    HeldNotes m_held;

    double m_position[NumLanes];
    int32_t m_reverse[NumLanes] = {};
    int32_t m_stepIndex[NumLanes] = {};
    int32_t m_lateSteps[NumLanes] = {};
    double m_loopLength[NumLanes] = {};
    double m_loopStartBeats[NumLanes] = {};
    double m_loopEndBeats[NumLanes] = {};

    double m_sampleRate = 44100.0;
    double m_samplesPerBeat = 22050.0;
    double m_beatsPerSample = 1.0 / 22050.0;
    double m_barBeats = 4.0;
    double m_tempo = 120.0;
    double m_speed = 1.0;
    float m_grooveDepth = 0.0f;
    float m_humanizeDepth = 0.0f;
    float m_masterGrooveDepth = 1.0f;
    int m_grooveMode = 0;
    double m_grooveGrid = 0.125;
    float m_masterGroove[16] = {};
    int m_scaleType = 0;
    int m_scaleRoot = 0;
    int m_firstVisibleStep = 0;
    int m_firstVisibleLane = 0;
    int m_pressRow = 0;
    int m_dragTarget = -3;
    int m_pressY = 0;
    int m_pressVelocity = 100;
    float m_pressValue = 0.0f;
    bool m_cellPress = false;
    std::atomic<int> m_holdOff{0}; // samples during which marker drags wait
    int m_viewPattern = 0;

    const DestinationTable* m_destinations;
    ChoiceList m_popup;
    bool m_popupOpen = false;
    ChoiceList m_outputLists[8];
    DisplayElement m_display[DisplayCapacity];
    DisplayElement m_overlay[OverlayCapacity];
    int32_t m_lastDrawnStep[NumLanes];
    int32_t m_redraw = 0;
    std::atomic<bool> m_displayStale{false};

    std::atomic<int> m_requests{0};
    uint8_t m_resetAnswer = 1;
    int32_t m_cadi[5] = {0, 0, 1, 1, 2};
};

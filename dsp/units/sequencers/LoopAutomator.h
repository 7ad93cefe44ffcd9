/*
 * Keeps a stored automation pattern, the playback state of its lanes and the state of the editor
 * in one object. Lane starts, stops and resyncs are not applied where they are asked for: they set
 * bits in atomic masks, which takeRequests collects at the next block. Edits arrive as integer
 * messages at edit, and undo goes through the SnapshotHistory the object owns. For drawing, the
 * state is gathered into one fixed-layout DisplayModel, with an atomic flag that marks it stale.
 */
#pragma once

#include "dsp/units/X7MidiPart.h"
#include "dsp/units/sequencers/SnapshotHistory.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Twelve looping automation lanes of up to 32 points (-100..+100). Each lane runs at its own
// rate, loop range and direction and sends its value (0..1) to the patch's "AutoLane" source
// of the same number. Lanes run with the transport, while their trigger key is held, or once
// per key press. All MIDI passes on to the children.
class LoopAutomator : public X7MidiPartArp
{
public:
    static constexpr int NumLanes = 12;
    static constexpr int NumPoints = 32;
    static constexpr int NameSize = 64;
    static constexpr int MaxRects = 16;

    struct Point
    {
        int32_t flags;
        float value;
    };
    // Field order is part of the stored layout. Swapping two 32-bit fields would keep the size, so
    // the assertion below would still pass while old data was read into the wrong fields.
    struct Lane
    {
        int32_t hasPoints;
        int32_t reserved;
        int32_t rate;
        int32_t modeBits;
        int32_t glide;
        int32_t loopStart;
        int32_t loopEnd;
        Point points[NumPoints];
    };
    struct Pattern
    {
        Lane lanes[NumLanes];
    };
    struct Rect
    {
        int32_t stepStart, laneStart, stepEnd, laneEnd;
    };
    // A lane is 7 four-byte fields plus 32 points of 8 bytes, 28 + 256 = 284, and twelve lanes
    // make 3408. Adding a field or changing NumPoints or NumLanes breaks the stored format, so it
    // must fail here.
    static_assert(sizeof(Lane) == 284 && sizeof(Pattern) == 3408, "stored pattern layout");
    static constexpr int OldPatternSize = 9552;
    // What the editor draws (chunk 59): the pattern, the view and the four shown lanes' steps.
    struct DisplayModel
    {
        Pattern pattern;
        int32_t viewLane;
        int32_t editTool;
        int32_t selectionCount;
        int32_t runningLanes;  // bit n: lane n runs
        int32_t shownSteps[4]; // the step each shown lane outputs next, -1 when stopped
    };
    // The pattern's 3408 bytes, four integers (16) and four shown steps (16) add up to 3440.
    static_assert(sizeof(DisplayModel) == 3440, "display model layout");
    // Marks "nothing pending" in m_pendingRestart, so a real due time must never equal it.
    static constexpr int32_t NoRestart = 1000000;

    // Single bits that can be combined: a lane with both set holds 3. Test them with a mask, not
    // by equality.
    enum ModeBits
    {
        PingPong = 1,
        RestartWithSequence = 2,
    };
    enum RunMode
    {
        Constant = 0,
        KeyHeld = 1,
        KeyTrig = 2,
    };
    // Commands of the edit message.
    enum EditCommand
    {
        // The numbers are what the messages carry, so keep them when adding or removing a command.
        Erase = 1,
        SetPoint = 2,
        ClearPoint = 3,
        EndStroke = 4,
        TogglePingPong = 5,
        ToggleRestart = 6,
        ToggleGlide = 7,
        ViewUp = 8,
        ViewDown = 9,
        ViewTo = 10,
        DragValue = 11,
        Grab = 12,
        SetValue = 13,
        LoopStart = 14,
        LoopEnd = 15,
        Rate = 17,
        SelectRect = 18,
        ScrollView = 19,
        MoveSelection = 20,
        BeginMove = 21,
        Revert = 22,
        ValuesToZero = 23,
        Randomise = 24,
        ToMean = 25,
        Expand = 26,
        Compress = 27,
        RampUp = 28,
        RampDown = 29,
        SelectAll = 30,
        TidySelection = 31,
        ClearSelection = 32,
        // The next command, Copy, is 45, so 33 to 44 spans twelve values, as many as there are
        // lanes.
        SelectLane1 = 33,
        Copy = 45,
        Paste = 46,
        ClearSelected = 47,
    };

    explicit LoopAutomator(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    void tempoChanged(unsigned flags) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    int midiEvent(const uint8_t* event) override;
    void dispatchDueEvent(int offset) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void forwardToObserver() override;

    const Pattern& pattern() const { return m_pattern; }
    // Returns a pointer into the object's own 64-byte buffer. The lane is not checked and must be
    // 0 to 11, as for the two accessors below.
    const char* laneName(int lane) const { return m_names[lane]; }
    bool laneRunning(int lane) const { return m_running[lane]; }
    int laneStep(int lane) const { return m_step[lane]; }
    int viewLane() const { return m_viewLane; }
    int selectionCount() const { return m_rectCount; }
    const Rect& selection(int i) const { return m_rects[i]; }
    float speed() const { return static_cast<float>(m_speed); }

    // Uses m_history without a null test, so the constructor has to create it before anyone asks.
    bool canUndo() const { return m_history->canUndo(); }
    bool canRedo() const { return m_history->canRedo(); }
    bool undoPattern();
    bool redoPattern();

private:
    // Lane starts, stops and resyncs asked for on the control side, taken at the next block.
    void requestStart(int lane) { m_startRequests.fetch_or(laneBit(lane), std::memory_order_acq_rel); }
    // fetch_or merges requests made before the same block. Starts and stops sit in separate masks,
    // so the order in which a start and a stop of one lane were asked for is not kept.
    void requestStop(int lane) { m_stopRequests.fetch_or(laneBit(lane), std::memory_order_acq_rel); }
    void requestResync(int lane) { m_resyncRequests.fetch_or(laneBit(lane), std::memory_order_acq_rel); }
    // A negative lane means all twelve, 0xFFF; lane 3 gives 8. Lanes above 11 would set bits that
    // belong to no lane.
    static uint32_t laneBit(int lane) { return lane < 0 ? 0xFFFu : (1u << lane); }
    void takeRequests();

    void readStream();
    double currentPosition() const;
    // The unit above this one in the part tree (a sequencer that plays it), else the patch.
    wzDSP* host() const;
    bool hostFloat(uint32_t tag, float& out) const;
    bool hostInt(uint32_t tag, int32_t& out) const;
    void followSequence(int frames);
    void scheduleRestart(int32_t due);
    void cancelRestart();
    void restartWithSequence(int offset);
    double grooveOffset(double t) const;
    void setLaneRunning(int lane, bool running);
    void startMidRamp(int lane);
    int previousSetPoint(int lane, int k, bool reverse, int& distance) const;
    void fillDisplayModel();
    double stepLength(int lane) const;
    void updateLoop(int lane);
    void resync(int lane, bool force);
    void stopLane(int lane);
    void sendValue(int lane, float value);
    void scheduleStep(int lane);
    void tick(int lane);
    // Steps from k (moving back when reverse) to the next set point of the lane and that
    // point; -1 when the lane has none.
    int nextSetPoint(int lane, int k, bool reverse, int& distance) const;

    void edit(const int32_t* m);
    bool selected(int lane, int step) const;
    void laneCheck(int lane, int command);
    void bulkCompletion();
    void openEdit();
    void commit();
    // The array reference accepts only a four-character literal with its terminator; a tag of
    // another length does not compile.
    void notifyTag(const char (&tag)[5]);
    void setViewLane(int index);
    void selectionOrigin(int& lane, int& step) const;

    Pattern m_pattern;
    // These copies are held by value, 3408 bytes each, so taking or restoring one is a plain
    // assignment with no allocation.
    Pattern m_reference;
    Pattern m_clipboard;
    Pattern m_snapshot;
    Pattern m_moveSnapshot;
    Pattern m_copyOut;
    int m_clipLane = 0;
    int m_clipStep = 0;
    char m_names[NumLanes][NameSize];
    Rect m_rects[MaxRects] = {};
    Rect m_movedRects[MaxRects] = {};
    int m_rectCount = 0;
    int m_movedCount = 0;

    std::unique_ptr<SnapshotHistory> m_history;
    int m_openSerial = -1;
    int m_serial = 0;
    int m_grabValue = 0;
    float m_dragStart = 0.0f;
    int m_lastToggled = -1;
    bool m_dragSelection = false;
    std::atomic<int> m_scrollGuard{0};

    bool m_playing = true;
    // Has no initialiser, unlike m_laneMode, so the constructor must fill it before the first
    // read.
    bool m_laneActive[NumLanes];
    int m_laneMode[NumLanes] = {};
    int m_laneKey[NumLanes];
    bool m_keyHeld[NumLanes] = {};
    bool m_running[NumLanes] = {};
    double m_phase[NumLanes];
    int32_t m_reverse[NumLanes] = {};
    int32_t m_step[NumLanes] = {};
    double m_loopLength[NumLanes] = {};
    double m_loopStartBeats[NumLanes] = {};
    double m_loopEndBeats[NumLanes] = {};
    struct Ramp
    {
        float value;
        float increment;
        int32_t interval;
        int32_t remaining;
    };
    Ramp m_ramp[NumLanes] = {};

    double m_speed = 1.0;
    double m_sampleRate = 44100.0;
    // Matches the other defaults: at 120 beats per minute a beat lasts half a second, 22050
    // samples at 44100 Hz. m_beatsPerSample is the reciprocal, and the two must change together.
    double m_samplesPerBeat = 22050.0;
    double m_beatsPerSample = 1.0 / 22050.0;
    double m_barBeats = 4.0;
    double m_tempo = 120.0;
    int m_viewLane = 0;
    int m_editTool = 0;
    int m_activity = 0;
    std::atomic<bool> m_resetRequested{false};

    std::atomic<uint32_t> m_startRequests{0};
    std::atomic<uint32_t> m_stopRequests{0};
    std::atomic<uint32_t> m_resyncRequests{0};
    std::atomic<uint32_t> m_positionRequests{0};
    std::atomic<float> m_requestedPosition{0.0f};

    uint8_t m_zero = 0;
    uint8_t m_runningBytes[NumLanes] = {};
    int32_t m_displaySteps[NumLanes] = {};
    int32_t m_modelState[2] = {};
    int32_t m_cadi[5] = {0, 0, 1, 1, 2};
    int32_t m_cads = 0;
    uint8_t m_scratch[64] = {};

    bool m_synced = false;
    int32_t m_pendingRestart = NoRestart;
    DisplayModel m_display;
    // Starts set, so m_display counts as stale until it has been filled once.
    std::atomic<bool> m_displayDirty{true};
    std::atomic<bool> m_laneStateChanged{false};
    int32_t m_shownCursor[NumLanes];
};

#pragma once

#include "dsp/units/MidiFileWriter.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/sequencers/SnapshotHistory.h"
#include "dsp/units/sequencers/TriggerGuard.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Twelve patterns of twelve drum lanes of up to 128 steps; lane l plays note 48 + l on the
// instruments below. Twelve pads (baseNote and up) launch the patterns in step with the host.
class X7ContentCache;

class PolyStepSequencer : public X7MidiPartArp
{
public:
    static constexpr int NumPatterns = 12;
    static constexpr int NumLanes = 12;
    static constexpr int NumSteps = 128;
    static constexpr int NameSize = 64;

    struct PolyStep
    {
        int32_t flags;
        int32_t velocity;
        float timing;
        float decay;
        float pitch;
        float filter;
        float pan;
        float spare;
    };
    struct PolyLane
    {
        float stepLength;
        int32_t loopSteps;
        int32_t loopStart;
        int32_t loopEnd;
        int32_t active;
        int32_t fineSteps;
        PolyStep steps[NumSteps];
    };
    struct PolyPattern
    {
        float length;
        int32_t spare;
        float rating[NumLanes];
        PolyLane lanes[NumLanes];
    };
    static_assert(sizeof(PolyStep) == 32 && sizeof(PolyLane) == 4120 && sizeof(PolyPattern) == 49496,
                  "stored pattern layout");

    static constexpr PolyStep DefaultStep = {0, 0, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.5f};

    explicit PolyStepSequencer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    int midiEvent(const uint8_t* event) override;
    void dispatchDueEvent(int offset) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void forwardToObserver() override;

    const PolyPattern& pattern(int i) const { return m_patterns[i]; }
    const char* laneName(int lane) const { return m_laneNames[lane]; }
    bool playing() const { return m_playing; }
    bool stopPending() const { return m_pendingStop; }
    int playPattern() const { return m_playPattern; }
    int editPattern() const { return m_editPattern; }
    int transpose() const { return m_transpose; }
    int baseNote() const { return m_baseNote; }
    int skinOffset() const { return m_skinOffset; }
    float lanePhase(int lane) const { return static_cast<float>(m_lanePhase[lane]); }

    // Selection rectangles in ticks (24 a beat, 96 a bar) and lanes, ends exclusive.
    struct TickRect
    {
        int32_t tickStart, laneStart, tickEnd, laneEnd;
    };
    static constexpr int MaxRects = 400;
    int selectionCount() const { return m_rectCount; }
    const TickRect& selection(int i) const { return m_rects[i]; }
    bool stepSelected(int lane, int step) const;
    // Hits of a lane inside its loop range.
    static int hitsInLoop(const PolyLane& lane);
    // How much step i of a lane counts when the pattern is simplified: loudness, the metric
    // accent of its place and a little scatter.
    static float stepScore(const PolyLane& lane, int i);
    // Per lane, the score a step needs to keep playing at full simplify (0.5 for a silent lane).
    static void updateSimplifyThresholds(PolyPattern& p);

    // The step editor's undo, as its pattern model asks for it.
    // A skin blit of the step views: copy [x0, x1) x [y0, y1) of the skin to (x, y).
    struct Sprite
    {
        int32_t x0, y0, x1, y1, x, y;
    };
    static constexpr int GridSprites = 1200;
    static constexpr int SmallSprites = 50;

    // The cache sample and loop imports load through; the patch's when none is set.
    void setContentCache(X7ContentCache* cache) { m_contentCache = cache; }

    bool recording() const { return m_recording; }
    int recordCount() const { return m_recordCount; }
    bool canUndo() const { return m_history[m_editPattern]->canUndo(); }
    bool canRedo() const { return m_history[m_editPattern]->canRedo(); }
    bool undoEditPattern();
    bool redoEditPattern();

    // Editor commands of message 119.
    enum EditorCommand
    {
        TouchUp = 0,
        DragHorizontal = 1,
        DragVertical = 2,
        TouchDown = 3,
        BeginMove = 4,
        KeepPattern = 5,
        CopyBar = 6,
        DropMove = 7,
        RestorePattern = 8,
        PasteBar = 9,
        RampVelocitiesUp = 11, // the whole pattern when nothing is selected
        RampVelocitiesDown = 12,
        ClearPattern = 26,
        SelectAll = 43,
        SelectBar = 44,
        MergeSelection = 45,
        ClearSelection = 46,
        SelectLane1 = 47,
        VelocitiesToMean = 59,
        RandomVelocities = 60,
        SpreadVelocities = 61,
        PullVelocities = 62,
        ClearSelectionEdit = 76,
        MoveAndAdd = 77,
        AddToSelection = 78,
        FineAdjust = 79,
        MoveSelectionMode = 80,
        SelectLaneAt = 81,
        SetStepMode = 82,
        Audition = 83,
    };

private:
    void readStream();
    void applyLoop(int pattern);
    bool loadPattern(int index, const uint8_t* data, int size);
    int encodePattern(int index, uint8_t* out) const;
    int padHandling(const uint8_t* event);
    void start();
    void stop();
    double syncStartPosition(bool restart) const;
    double currentPosition();
    void resyncLanes();
    void scheduleLaneStep(int lane);
    double grooveOffset(double position) const;
    void updateMuteSolo();
    void blockStart();
    void sendStepNote(const uint8_t* record, int lane, int step);
    void editorCommand(int command, int x, int y);
    void touchDown(int x, int y);
    void dragHorizontal(int x);
    void dragVertical(int y);
    void touchUp();
    void commitEdit(bool snapshot);
    // Undo steps: a new edit, the state before its first change, the state after it.
    void newUndoStep();
    void beginUndoStep(int pattern);
    void pushUndoStep(int pattern);
    void updateLaneActivity(PolyPattern& p);
    // Lanes [firstLane, endLane) of the play pattern, on the audio thread: a lane that falls
    // silent while playing drops the hits it still has queued.
    void updateLaneActivity(int firstLane, int endLane);
    // "Delete Tool": a held pad wipes its lane's steps as the play position passes them.
    bool eraseMode() const { return m_editTool == 2; }
    // Whether step i of a lane sounds at the current Simplify setting.
    bool passesSimplify(const PolyPattern& p, int lane, int i) const;
    void quantiseOddSteps();
    void reportPlay(uint8_t state);
    void notifyTag(const char (&tag)[5]);
    void setRecording(bool on);
    void recordHit(int note, int velocity);
    void randomise();
    // The rhythm generator: rewrites the edit pattern's lanes from similar groove lanes.
    void reorderRhythm();
    void pickGrooveLane(PolyLane& out, const float* features, bool triplet, float spread) const;
    static void laneFeatures(const PolyLane& lane, float* out);
    static float gaussianRandom(float scale);
    void restartIfPlaying();
    void selectOnly(const TickRect& r);
    void velocityOperation(int command);
    // The selected hits, in step order then lane order, from quiet to loud (or back).
    void rampVelocities(bool falling);
    void mergeSelection();
    // Keeps each lane's mean velocity at that of the base lane with the same hits.
    void keepLaneLevels(PolyPattern& p, const PolyPattern& base) const;
    const void* exportMidi(int& size);
    // Timed MIDI events (beats) into a pattern; false when there was nothing to read.
    bool importMidi(const uint8_t* image, int size, const char* path, bool everyPattern);
    bool importForeignFile(const char* path);
    // Hits (beats, lane, velocity) onto the lanes of pattern `index`, from the bar of the first.
    struct PlacedHit
    {
        double time;
        int lane;
        int velocity;
    };
    void placeHits(int index, const std::vector<PlacedHit>& hits, const int* votes, double latest);
    bool importLoop(const char* path, bool everyPattern);
    void copyEditToAll();
    const void* padDisplay(int& size);
    void buildGridSprites();
    void buildMarkerSprites();
    void buildPlayheadSprites();

    PolyPattern m_patterns[NumPatterns];
    PolyPattern m_savedPatterns[NumPatterns];
    char m_laneNames[NumLanes][NameSize];
    float m_loopStartBeats[NumPatterns];
    float m_loopEndBeats[NumPatterns];

    double m_lanePhase[NumLanes];
    int32_t m_nextStep[NumLanes] = {};
    int32_t m_lastStep[NumLanes];
    int32_t m_laneState[NumLanes] = {};
    // A pad of the lane is held while recording.
    bool m_recordHold[NumLanes] = {};
    // The lane has a hit in the queue whose queued tail (tagged 100 + lane) the next hit cuts.
    bool m_cancelPending[NumLanes] = {};
    double m_songPosition = 0.0;
    double m_beatCounter = 0.0;

    bool m_padControl = true;
    bool m_latch = false;
    bool m_keyFollow = true;
    bool m_playing = false;
    bool m_pendingStop = false;
    bool m_stopOnRelease = false;
    bool m_transportRunning = false;
    int m_padMode = 0;
    int m_playPattern = 0;
    int m_editPattern = 0;
    int m_baseNote = 36;
    int m_padVelocity = 100;
    int m_transpose = 0;
    int m_noteRange = 0;
    int m_syncMode = 0;
    int m_grooveMode = 0;
    int m_skinOffset = 0;
    double m_speed = 1.0;
    float m_intensity = 0.0f;
    float m_simplify = 0.0f;
    float m_grooveDepth = 1.0f;
    float m_microTiming = 1.0f;
    HeldNotes m_held;
    TriggerGuard m_guard{0.05};

    double m_sampleRate = 44100.0;
    double m_samplesPerBeat = 22050.0;
    double m_beatsPerSample = 1.0 / 22050.0;
    double m_beatsPerBar = 4.0;

    // Set on the control side, taken at the next block start (-1: none).
    std::atomic<int> m_pendingPadOn{-1};
    std::atomic<int> m_pendingPadOff{-1};
    std::atomic<int> m_auditionNote{-1};
    std::atomic<bool> m_restartRequest{false};
    std::atomic<bool> m_stopRequest{false};
    int m_lastPad = -1;
    int m_lastRequestedPad = -1;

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

    // Step editor.
    std::unique_ptr<SnapshotHistory> m_history[NumPatterns];
    int m_undoTag = 0;                   // one per edit: the group of its timed pushes
    bool m_undoMarked[NumPatterns] = {}; // the edit's state before was pushed
    int m_viewPage = 0;
    int m_viewBar = 0;
    int m_viewLane = 0;
    int m_editTool = 0;
    int m_cursorStep = -8;
    int m_cursorLane = 0;
    int m_touchX = 0;
    int m_touchY = 0;
    bool m_switchedOn = false;
    bool m_dragged = false;
    bool m_fineAdjust = false;
    PolyStep m_captured = DefaultStep;

    float m_table117[16] = {};
    uint8_t m_option = 0;
    uint8_t m_playReported = 0;

    // Recording and the randomiser.
    bool m_recording = false;
    static constexpr int MaxRecords = 128;
    uint8_t m_records[MaxRecords][44] = {};
    int m_recordCount = 0;
    std::unique_ptr<SnapshotHistory> m_randomHistory;
    bool m_randomSnapshotTaken = false;
    PolyPattern m_randomBase;
    static constexpr int GrooveLanes = 24;
    std::unique_ptr<PolyLane[]> m_grooveLanes; // straight, then triplet
    // Answers of the view chunks.
    float m_progress = -100.0f;
    float m_loopValues[2] = {};
    int32_t m_viewWord = 0;
    int32_t m_transportBlock[7] = {};
    int32_t m_lanePlayStates[NumLanes] = {};
    int32_t m_laneGrids[NumLanes] = {};
    int32_t m_cadi[5] = {0, 2, 1, 5, 8};
    float m_beatAnswer = 0.0f;
    float m_positionAnswer = 0.0f;
    int32_t m_loopFrames = 0;
    int32_t m_playAnswer = 0;
    uint8_t m_one = 1;
    uint8_t m_triggerList[MaxRecords * 44] = {};
    float m_grooveFeatures[2 * GrooveLanes][4] = {};

    // Selection, moves and the bar clipboard (control side).
    TickRect m_rects[MaxRects] = {};
    int m_rectCount = 0;
    bool m_addToSelection = false;
    bool m_moveMode = false;
    PolyPattern m_moveCopy;
    int m_moveBar = 0;
    PolyPattern m_kept;
    float m_keptLoopStart = 0.0f;
    float m_keptLoopEnd = 0.5f;
    bool m_haveKept = false;
    PolyLane m_barClipboard[NumLanes];
    bool m_haveBar = false;
    uint8_t m_chunk[50 + NumLanes * (24 + 16 + NumSteps * 32)];
    MidiFileWriter m_writer;
    std::atomic<bool> m_grooveDirty{true};
    bool m_newGroove = false;
    float m_grooveTable[16] = {};
    int32_t m_padCells[5][8] = {};
    Sprite m_gridSprites[GridSprites] = {};
    Sprite m_markerSprites[SmallSprites] = {};
    Sprite m_playheadSprites[SmallSprites] = {};
    std::atomic<bool> m_viewDirty{true};
    X7ContentCache* m_contentCache = nullptr;
};

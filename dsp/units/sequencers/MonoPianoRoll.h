#pragma once

#include "dsp/units/MidiFileWriter.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/sequencers/SnapshotHistory.h"
#include "dsp/units/sequencers/TriggerGuard.h"

#include <atomic>
#include <cstdint>
#include <memory>

class X7MidiFile;

// Twelve monophonic note phrases of up to 64 notes inside a loop of up to 16 beats, edited
// through numbered messages and restored from phrase chunks. Keys 36 to 47 trigger the
// phrases in step with the host's grid; keys above transpose, play through or are recorded.
// A note's pitch is its MIDI note - 48.
class MonoPianoRoll : public X7MidiPartArp
{
public:
    static constexpr int NumPhrases = 12;
    static constexpr int MaxNotes = 64;
    static constexpr int NameSize = 128;

    struct Note
    {
        float start;
        float length;
        int32_t pitch;
        float velocity;
        float spare;
        float pan;
        float filter;
        float decay;
        int32_t flags;
    };
    struct Phrase
    {
        int32_t noteCount;
        float loopEnd;
        float loopStart;
        Note notes[MaxNotes];
    };
    static_assert(sizeof(Note) == 36 && sizeof(Phrase) == 2316, "stored phrase layout");
    // A note's sound settings as chunk 71 carries them: read from the edit phrase, and given
    // back to the notes of the next MIDI import, in order.
    struct NoteAttributes
    {
        int32_t zero0;
        float decay;
        float filter;
        float one;
        float pan;
        int32_t zero1, zero2, zero3;
        float grid;
        float glide;
        int32_t zero4;
    };
    static_assert(sizeof(NoteAttributes) == 44, "note attribute record");
    static constexpr int MaxAttributes = 256;
    // What the editor draws of the edit phrase (chunk 79).
    static constexpr int ViewEntries = 4096;
    struct ViewBlock
    {
        int32_t reserved;
        int32_t count;
        float loopEnd;
        float loopStart;
        float viewBarOffset;
        int32_t viewPhrase;
        int32_t lastEdited;
        float position[ViewEntries];
        float length[ViewEntries];
        int32_t pitch[ViewEntries];
        int32_t fittedPitch[ViewEntries];
        float value[ViewEntries]; // the shown page's value, 0..100
        int32_t flags[ViewEntries];
    };
    static_assert(sizeof(ViewBlock) == 98332, "view block layout");
    // Transforms of edit command 14.
    enum TransformKind
    {
        SnapToTriad = 0,
        OctaveUp = 1,
        OctaveDown = 2,
        FitToScale = 3,
        DoubleTime = 4,
        HalfTime = 5,
    };

    // Edit commands of message 78.
    enum EditCommand
    {
        AddNote = 0,
        AddCopy = 1,
        DeleteNote = 2,
        ResizeNote = 3,
        MoveNote = 4,
        ToggleMute = 5,
        SetPageValue = 6,
        DragPageValues = 7,
        EndMultiStep = 8,
        BeginMultiStep = 9,
        ToggleGlide = 13,
        Transform = 14,
        CopyPhrase = 15,
        ClearPhrase = 16,
        PastePhrase = 17,
        Randomise = 18,
        RandomBack = 19,
        RandomForward = 20,
        Audition = 21,
        AuditionRelease = 22,
        ReleaseHold = 23,
        HoldAndRestore = 24,
        BeginEdit = 25,
    };
    // What a phrase does when its key triggers it (FillMode1..12).
    enum FillMode
    {
        FillOff = 0,   // becomes the main phrase
        AutoFill = 1,  // plays its loop once, then the main phrase again
        WhileHeld = 2, // plays while its key is held, then the main phrase again
    };
    // Value pages of the editor (ViewPage).
    enum Page
    {
        VelocityPage,
        FilterPage,
        DecayPage,
        PanPage,
        GlidePage,
    };

    explicit MonoPianoRoll(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    void tempoChanged(unsigned flags) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    int midiEvent(const uint8_t* event) override;
    void dispatchDueEvent(int offset) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void forwardToObserver() override;

    bool playing() const { return m_playing; }
    bool recording() const { return m_recording; }
    bool replaceRecording() const { return m_replace; }
    int mainPhrase() const { return m_mainPhrase; }
    int playPhrase() const { return m_playPhrase; }
    int transposition() const { return m_transposition; }
    double playhead() const { return m_playhead; }
    bool viewBarSecondHalf() const { return m_viewBar != 0; }
    // The MIDI note a pitch plays with the current transposition and key.
    int fitPitch(int pitch) const;

    const Phrase& phrase(int i) const { return m_phrases[i]; }
    const char* phraseName(int i) const { return m_names[i]; }
    int editPhrase() const { return m_editPhrase; }
    int selectedNote() const { return m_selected; }
    float grid() const { return m_grid; }
    bool undoEditPhrase();
    bool redoEditPhrase();

    // Phrase operations, as the editor's commands and the generator apply them.
    // Makes note `index` the only one in its time span; its index after removals.
    int resolveOverlaps(Phrase& p, int index);
    void snapToTriad(Phrase& p, bool minor);
    // The phrase generator: new notes from rhythm and pitch templates near the phrase's own
    // feel, mixed into it by the random depth and kept in its key.
    void randomizePhrase(Phrase& p);
    int chooseRhythm(const Phrase& source, float x) const;
    int choosePitch(const Phrase& source, float x) const;
    void buildFromTemplates(Phrase& out, const Phrase& source, int rhythm, int pitch) const;
    void mixPhrases(Phrase& out, const Phrase& a, const Phrase& b, float x);
    void repeatHead(Phrase& p, float x);
    // Appends a copy of `n` in its sorted place and clears what it overlaps; -1 when full.
    int appendNote(Phrase& p, const Note& n);

private:
    void readStream();
    double syncPosition(bool atStart) const;
    double grooveOffset(double t) const;
    double grooved(double t) const { return t + m_grooveDepth * grooveOffset(t); }
    void updateFirstNote(int phrase);
    void relocate();
    void scheduleNote();
    void startPlaying(int phrase);
    void stop();
    void reportPlay(uint8_t state);
    void takePending();
    void triggerKey(const uint8_t* event, int phrase);
    void releaseTriggerKey(int key);
    // At a loop wrap of a fill, back to the main phrase; true when it switched.
    bool endAutoFill();
    void toMainPhrase();
    void recordNoteOn(int key, int velocity);
    void stretchRecordedNote(double position);
    void edit(int command, int index, int value, int flags);
    void transform(int which);
    void fillView();
    void refreshView();
    void markView() { m_viewDirty.store(true, std::memory_order_release); }
    void applyScale(int index, bool tellParent);
    void changeTempo(Phrase& p, bool faster);
    // Fills `out` from a parsed file; false (and `out` untouched) when the file holds nothing
    // that parsed.
    bool importMidi(X7MidiFile& file, Phrase& out);
    bool importChunk(uint32_t id, const void* data, int size);
    const void* exportMidi(int& size);
    void randomise();
    void changed(int phrase);
    float defaultVelocity();
    void sortNotes(Phrase& p, int& follow);
    void removeNote(Phrase& p, int index);
    // Undo snapshots: the phrase before its first edit, the phrase after every edit.
    void pushSnapshotOnce(int phrase);
    void pushSnapshot(int phrase);
    void resetHistory(int phrase);

    Phrase m_phrases[NumPhrases];
    Phrase m_saved[NumPhrases];
    char m_names[NumPhrases][NameSize] = {};
    std::unique_ptr<SnapshotHistory> m_history[NumPhrases];
    bool m_historyStarted[NumPhrases] = {};
    int m_editPhrase = 0;
    int m_selected = -1;
    float m_grid = 0.25f;

    int m_firstNote[NumPhrases];
    bool m_active = true;
    bool m_latch = false;
    bool m_keyFollow = true;
    bool m_posFollow = true;
    int m_syncMode = 0;
    int m_grooveMode = 0;
    float m_grooveDepth = 1.0f;
    float m_humanizeVelocity = 0.0f;
    int m_keyMode = 0;
    int m_keyRoot = 0;
    int m_noteRange = 0;
    int m_transposition = 0;
    int m_viewBar = 0;
    double m_speed = 1.0;

    bool m_playing = false;
    bool m_hostPlay = false;
    bool m_recording = false;
    bool m_waitForWrap = false;
    bool m_stopAsked = false; // the stop request arrived while keys were held
    double m_playhead = 0.0;
    int m_playPhrase = 0;
    int m_nextNote = -1;
    int m_lastNote = -1;
    float m_timingOffset = 0.0f;
    int m_baseNote = 36;
    int m_lastVelocity = 100;
    int m_lastTriggered = 0;
    int m_recordedNote = -1; // index of the note being recorded in the playing phrase
    int m_recordedKey = -1;
    HeldNotes m_triggerKeys;
    HeldNotes m_sounding;
    TriggerGuard m_guard{0.05};
    uint8_t m_playReported = 0;

    double m_sampleRate = 44100.0;
    double m_samplesPerBeat = 22050.0;
    double m_beatsPerSample = 1.0 / 22050.0;
    double m_barBeats = 4.0;

    // Set on the control side, taken at the next block start (-1: none).
    std::atomic<int> m_pendingTrigger{-1};
    std::atomic<int> m_pendingRelease{-1};
    std::atomic<bool> m_pendingStop{false};
    std::atomic<bool> m_pendingRelocate{false};

    // Blocked double triggers, logged off the audio thread.
    struct Blocked
    {
        int32_t phrase;
        int32_t note;
    };
    static constexpr int BlockedRing = 16;
    Blocked m_blocked[BlockedRing] = {};
    std::atomic<int> m_blockedWritten{0};
    int m_blockedRead = 0;
    float m_position80 = -1.0f;

    // Editing state.
    Phrase m_editBuffer;
    Phrase m_copyBuffer;
    Phrase m_randomBase;
    std::unique_ptr<SnapshotHistory> m_randomHistory;
    bool m_randomRunOpen = false;
    bool m_editRunning = false;
    bool m_hold = false;
    int m_editSerial = 0; // the edit counter: the group of the edit's snapshots
    int m_page = 0;
    int m_previousDrag = 0;
    float m_randomDepth = 0.5f;
    bool m_randomAspect[6] = {true, false, false, false, false, false};
    std::atomic<int> m_pendingAudition{-1};
    std::atomic<bool> m_pendingAuditionRelease{false};
    int m_auditionNote = -1;

    NoteAttributes m_attributes[MaxAttributes] = {};
    int m_attributeCount = 0;
    NoteAttributes m_attributesOut[MaxNotes] = {};
    MidiFileWriter m_writer;

    ViewBlock m_view = {};
    std::atomic<bool> m_viewDirty{true};
    int32_t m_keyRange = 127;
    int32_t m_keyRangeAnswer = 127;
    std::atomic<bool> m_grooveDirty{true};
    float m_grooveTable[16] = {};
    bool m_fromScal = false;

    int m_fillMode[NumPhrases] = {};
    int m_mainPhrase = -1;
    int m_fillKey = -1;
    bool m_autoFill = false;
    bool m_replace = false;
};

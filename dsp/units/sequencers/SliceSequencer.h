#pragma once

#include "dsp/units/MidiFileWriter.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/sequencers/SnapshotHistory.h"
#include "dsp/units/sequencers/TriggerGuard.h"

#include <atomic>
#include <cstdint>
#include <memory>

class X7ContentCache;

// Plays the slices of a sliced loop as patterns: twelve variations of up to 208 slice events,
// each sent as a slice trigger to the slice-playing instrument below, in step with the host
// transport and shaped by quantize, groove and the accent curve.
class SliceSequencer : public X7MidiPartArp
{
public:
    static constexpr int NumVariations = 12;
    static constexpr int MaxSlices = 208;
    static constexpr int NameSize = 128;
    static constexpr int HistorySteps = 30;
    static constexpr int DisplayBytes = 4180;
    // The note record sent to the slice player, and where it carries the slice number + 1.
    static constexpr int NoteRecordBytes = 48;
    // The lowest of the twelve keys that start the variations.
    static constexpr int BaseNote = 36;
    static constexpr int SliceNumberAt = 36;
    // A new slice event sounds at the patch's usual trigger velocity (100 of 127).
    static constexpr float DefaultLevel = 0.78f;

    enum SliceFlags : int32_t
    {
        Muted = 1,
        Reversed = 4,
    };
    struct Slice
    {
        float position;
        int32_t slice;
        int32_t carried;
        int32_t flags;
        float level;
        float pitch;
        float filter;
        float decay;
        float pan;
        uint8_t spare[12];
    };
    struct Variation
    {
        int32_t numSlices;
        float end;
        Slice slices[MaxSlices];
        float start;
    };
    static_assert(sizeof(Slice) == 48 && sizeof(Variation) == 9996, "stored variation layout");

    enum SyncMode
    {
        SyncBar = 0,
        SyncBeat = 1,
        SyncSixteenth = 2,
        SyncOff = 3,
    };
    enum NoteRange
    {
        TriggerLoop = 0,
        TransposeLoop = 1,
        PlaySlices = 2,
    };

    explicit SliceSequencer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPartArp::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    int midiEvent(const uint8_t* event) override;
    void dispatchDueEvent(int offset) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // Control side: tells the observer which views the audio side changed.
    void forwardToObserver() override;

    const Variation& variation(int i) const { return m_variations[i]; }
    const Variation& referenceCopy(int i) const { return m_reference[i]; }
    // Where "Import RexFile" loads its loops from; a patch in an instance gives its own.
    void setContentCache(X7ContentCache* cache) { m_cache = cache; }
    // Seeds the randomiser, so that a take can be repeated.
    void seedRandomiser(uint32_t seed) { m_editRandom = seed ? seed : 1u; }
    bool running() const { return m_running; }
    int playVariation() const { return m_play; }
    int editVariation() const { return m_edit; }
    int currentSlice() const { return m_current; }
    double position() const { return m_position; }
    int transportState() const { return m_transportState; }
    bool recording() const { return m_recording.load(); }
    const Variation& clipboard() const { return m_clipboard; }
    double samplesPerBeat() const { return m_samplesPerBeat; }

    // Groove offset in quarter notes at position x, before the groove depth.
    double grooveOffset(double x);
    // Slice i of the play variation moved towards the quantize grid.
    double quantisedPosition(const Variation& v, int i) const;

private:
    void readStream();
    void start();
    void stop();
    double computePhase(bool restart) const;
    double loopLength(const Variation& v) const;
    void realignPosition();
    void triggerSlice();
    int startIndex(const Variation& v) const;
    float accentAt(double position) const;
    void sendSlice(const Slice& s, int velocity, float reverseBeats = 0.0f);
    static Slice defaultSlice(int slice);
    // Beats from the frame a slice sounds at to where its reversed play must end; 0 forward.
    float reverseBeats(const Variation& v, int index, int offset);
    void allNotesOff();
    void reportPlay(uint8_t state);
    void updateTransportState();
    void handleNotes();
    // Audio side: asks the control side to scroll the editor so that the play position shows.
    void followPosition();
    // Audio side, while recording: a key adds its slice at the play position, or erases.
    void recordKey(int note, bool on);
    void skipPast(int index);
    bool eraseSlice(int index);
    bool loadVariation(int index, const uint8_t* data, int size);
    bool addSlice(const uint8_t* data, int size);
    bool addLoopSlice(const uint8_t* data);
    bool moveSlice(const uint8_t* data, int size);
    bool importRexFile(const uint8_t* path, int size);
    bool setRecording(bool on);
    bool triggerVariation(const uint8_t* data, int size);
    bool copyVariation();
    bool pasteVariation();
    bool clearVariation();
    bool deleteLoopSlice(const uint8_t* data, int size);
    bool editSlices(const uint8_t* data, int size);
    bool setSliceSetting(Variation& w, int index, float value, int32_t options);
    bool resetSettings(Variation& w, int which);
    bool extendVariation(Variation& w);
    // Control side: every change of a stored variation goes through these, so that it can be
    // undone and reaches the audio side whole.
    void beginVariationEdit(int v);
    void endVariationEdit(int v, const Variation& result);
    bool undoVariation();
    bool redoVariation();
    void installWork();
    bool revertVariation();
    bool randomiseVariation();
    void shuffle(Variation& w, const Variation& reference, double d2);
    void randomiseSettings(Variation& w, double depth);
    double editRandom();
    const void* displayData(int& size);
    void fitZoomToLength();
    void followZoom();
    const void* askParent(uint32_t id, int& size) const;
    void readSliceTags();
    const void* sliceSettings(int& size);
    const void* exportMidiFile(int& size);
    // Into the given variation, or the edit variation.
    bool importMidiFile(const uint8_t* image, int size, int target = -1);
    bool importMidiPath(const uint8_t* path, int size, int target = -1);
    void copyFirstToAll();
    // Control side: the sound settings the next MIDI import gives its slices, one record of
    // eleven words per note, as the settings chunk lists them.
    bool setImportSettings(const uint8_t* data, int size);
    void applyImportSettings(Variation& v, int count) const;

    Variation m_variations[NumVariations];
    // The state each variation had when it was last loaded or imported: what revert returns to.
    Variation m_reference[NumVariations];
    // The pattern the randomiser draws its takes from, until the DJ edits elsewhere.
    Variation m_randomBase;
    Variation m_work;
    Variation m_clipboard;
    Variation m_shuffleFrom;
    std::atomic<bool> m_randomBaseTaken{false};
    int m_reorderCounter = 0;
    uint32_t m_editRandom = 0x9E3779B9u;
    float m_randDepth = 0.3f;
    bool m_randReorder = true;
    bool m_randSwitch[6] = {}; // level, pitch, filter, decay, pan, reverse
    int m_viewParam = 0;
    double m_editGrid = 0.125;
    float m_zoom = 0.01f;
    float m_previousZoom = 0.01f;
    std::atomic<bool> m_recording{false};
    bool m_erasing = false;
    bool m_keyFollow = true;
    bool m_posFollow = true;
    // What the audio side asks the control side to show: the edit variation (-1 none) and
    // the display shift (negative none).
    std::atomic<int> m_followEdit{-1};
    std::atomic<float> m_followShift{-1.0f};
    int m_takes = 0;
    // The drag of the slice editor, and the last value its setting knob sent.
    int m_dragIndex = -1;
    float m_dragPosition = 0.0f;
    int32_t m_dragSlice = 0;
    float m_lastSettingValue = 0.0f;
    // The groove table the editor shows, redrawn when the groove changed.
    std::atomic<bool> m_grooveChanged{true};
    float m_grooveTable[16] = {};
    std::unique_ptr<SnapshotHistory> m_history[NumVariations];
    int m_editCounter = 0; // one per change: the group of its history pushes
    X7ContentCache* m_cache = nullptr;
    alignas(int32_t) uint8_t m_display[DisplayBytes];
    char m_names[NumVariations][NameSize] = {};
    uint8_t m_sliceTags[MaxSlices] = {};
    int m_edit = 0;
    int m_play = 0;
    double m_position = 0.0;
    int m_next = -1;
    int m_current = -1;
    int m_lastPlayed = -1; // the slice last sounded, for the display
    bool m_running = false;
    bool m_waiting = false;
    bool m_active = true;
    bool m_latch = false;
    bool m_keyHeld = false;
    int m_transportState = 0;
    double m_speed = 1.0;
    int m_syncMode = SyncBar;
    float m_keytrack = 1.0f;
    float m_grooveDepth = 1.0f;
    int m_grooveMode = 0;
    double m_swingUnit = 0.0;
    float m_quantizeDepth = 0.0f;
    double m_quantizeGrid = 0.25;
    int m_noteRange = TriggerLoop;
    int m_transpose = 0;
    int m_velocity = 127;
    double m_sampleRate = 44100.0;
    double m_samplesPerBeat = 22050.0;
    double m_beatsPerBar = 4.0;
    double m_expectedBeat = 0.0;
    bool m_relocate = false;
    uint32_t m_random = 0x2545F491u;
    HeldNotes m_held;
    TriggerGuard m_guard{0.02};

    // Control-side requests, run by the audio thread at the next block.
    std::atomic<bool> m_pendingStart{false};
    std::atomic<bool> m_pendingStop{false};
    std::atomic<bool> m_pendingRealign{false};
    std::atomic<int> m_pendingVariation{-1};
    std::atomic<int> m_pendingAudition{-1};
    // A slice number to audition with the template's settings.
    std::atomic<int> m_pendingAuditionSlice{-1};
    // The trigger of the last variation started by 67 was let go.
    std::atomic<bool> m_pendingRelease{false};
    std::atomic<int> m_lastTriggered{0};
    // Views the audio side changed, for the observer: bits of kChanged* below.
    std::atomic<uint32_t> m_changed{0};

    float m_importSettings[MaxSlices][11] = {};
    int m_importSettingsCount = 0;
    MidiFileWriter m_writer;
    ExportSlice m_export[MaxSlices];
    alignas(Variation) uint8_t m_chunk[sizeof(Variation)];
    float m_floats[16] = {};
    int32_t m_words[7] = {};
    int32_t m_zero = 0;
};

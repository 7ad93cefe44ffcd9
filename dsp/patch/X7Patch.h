#pragma once

#include "dsp/patch/X7Assignment.h"
#include "dsp/patch/X7PartTable.h"
#include "dsp/patch/X7SendAndOutput.h"

#include <dsp/framework/wzDSP.h>
#include <dsp/types/UnitParameterTypes.h>
#include <dsp/units/ModulatorParams.h>
#include <dsp/units/X7MidiPart.h>
#include <dsp/units/X7PatchServices.h>
#include <dsp/units/voices/X7Voice.h>

#include "core/thread/SpinLock.h"

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class X7StreamManager;
struct X7XmlNode;

// The state every part of a patch reads directly (chunk 'X7ps' hands them its address): each
// field one 32-bit word, written whole by the patch, so a reader sees the old or the new value.
struct X7PatchSettings
{
    float edit[6];
    int32_t editChangeCount;
    int32_t currentKeyswitch;
    float partSendsGain;
    float partOutputsGain;
    uint8_t stateChanged;
    uint8_t unused[3];
    float levelGain;
    float masterGain;
    float glideTime;
    int32_t monoMode;
    int32_t glideMode;
    int32_t mod1Sources[2];
    int32_t mod1DestKind;
    int32_t mod1Aux;
    int32_t mod2Sources[2];
    int32_t mod2DestKind;
    int32_t mod2Aux;
    float mod1Mix;
    float mod1Depth;
    float mod2Mix;
    float mod2Depth;
    float staticPitch;
};
static_assert(sizeof(X7PatchSettings) == 116, "parts read the block by its stored layout");

// A patch: the root of a part tree, with its own 129 parameters (levels, sends, tuning, zones,
// the six smart knobs and two LFOs). The parts live in a table that the control side builds
// and publishes as pending; the audio thread takes it over at the start of its next block and
// hands the old one back as retired, which the maintenance step frees. The audio thread never
// allocates, frees or locks here.
//
// The lookup shows the LFO rates as note values while an LFO is synced, an LFO depth in
// semitones while it modulates pitch, and each smart knob as its display mode asks. Every form
// of those rows is the patch's own, built with it and never changed afterwards.
class X7Patch : public wzDSP, public X7PatchServices
{
public:
    static constexpr int PublicCount = 73;
    static constexpr int ParameterCount = 129;
    static constexpr int SmartKnobs = 6;
    static constexpr int FirstSmartKnobRow = 41;
    static constexpr int FirstKnobDisplayRow = 87;
    enum Parameter
    {
        Mute = 0,
        Solo = 1,
        LevelTrim = 2,
        Level = 3,
        Pan = 4,
        OutputBus = 5,
        PartSends = 18,
        PartOutputs = 19,
        MidiChannel = 20,
        MidiBus = 21,
        Octave = 22,
        Transpose = 23,
        LiveTranspose = 24,
        FineTune = 25,
        BendRangeUp = 26,
        BendRangeDown = 27,
        KeyLow = 28,
        KeyHigh = 30,
        VelLow = 32,
        VelHigh = 34,
        KeyLowFade = 29,
        KeyHighFade = 31,
        VelLowFade = 33,
        VelHighFade = 35,
        MonoMode = 36,
        GlideMode = 37,
        GlideTime = 38,
        MaxPoly = 39,
        Priority = 40,
        Edit1 = 41,
        Mod1On = 47,
        Mod1Sync = 49,
        Mod1Rate = 50,
        Mod1Source = 57,
        Mod1Dest = 58,
        Mod1Depth = 59,
        Mod2On = 60,
        Mod2Sync = 62,
        Mod2Rate = 63,
        Mod2Source = 70,
        Mod2Dest = 71,
        Mod2Depth = 72,
        MasterVolume = 73,
        MasterTranspose = 74,
        MasterFineTune = 75,
        SendAllCCsToParts = 77,
        KeyswitchStartNote = 78,
        KeyswitchMidiEnable = 79,
        CurrentKeyswitch = 80,
        SoloSafe = 81,
        AuxEffectPatch = 82,
        AuxMasterSend = 83,
        BypassAllFX = 84,
        Disabled = 85,
        SoloActive = 86,
        SFFiltMode = 113,
        SFCutoff = 114,
        SFReso = 115,
        SFAmpVel = 127,
        SFPartParamTable = 128,
    };
    // Chunk ids of the read-outs.
    static constexpr uint32_t MonoMeterChunk = 131;
    static constexpr uint32_t StereoMeterChunk = 132;
    static constexpr uint32_t SoloFlagChunk = 136;
    static constexpr uint32_t MidiCountChunk = 130;
    static constexpr uint32_t PartTableChunk = SFPartParamTable;
    // The held notes as stored by hosts: a reserved word, change count, count, 128 note bytes.
    static constexpr uint32_t HeldNotesChunk = 133;
    static constexpr int HeldNotesChunkSize = 140;
    static constexpr uint32_t QueueMidiChunk = 129;
    static constexpr uint32_t LastControllerChunk = 135;
    static constexpr uint32_t StateChangedChunk = 137;
    static constexpr int MidiRingSize = 32;
    static constexpr uint32_t KeyswitchStateChunk = 138;
    // {voices the patch's parts hold now, MaxPoly step (0 = no limit)}.
    static constexpr uint32_t VoiceCountChunk = 134;

    // Controller sources, each a list of assignments. CC sources count from 0, the others
    // from 1 in documents ("CC7", "Edit1", "Keyswitch1", "DrumPad1", "AutoLane1").
    enum SourceGroup
    {
        CCSource,
        EditSource,
        KeyswitchSource,
        DrumPadSource,
        AutoLaneSource,
        SourceGroups
    };
    static constexpr int SourceCounts[SourceGroups] = {132, 6, 32, 16, 12};
    // The last controller the patch received (index -1 before any), read with chunk 135.
    struct LastController
    {
        int32_t index = -1;
        float value = 0.0f;
        int32_t count = 0;
    };
    static constexpr uint32_t MuteCode = 0x6d757465; // 'mute'
    static constexpr uint32_t SoloCode = 0x736f6c6f; // 'solo'

    explicit X7Patch(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr,
                     X7StreamManager* streamManager = nullptr, X7VoiceManager* voiceManager = nullptr);
    ~X7Patch() override;

    const wzParameterDescription* parameterInfo(int index) override;
    void setParameterValue(int index, float value) override;

    // What smart knob k (0..5) controls; a null unit clears it. Shown in the knob's value mode.
    void setSmartKnobTarget(int knob, veyPlugin::IDSPInterface* unit, int index);

    // Builds the patch from a document (full load) or re-applies a document's parameters
    // (parametersOnly); 1 when the root is "X7Patch", else 0.
    int setState(const char* text, int length, bool parametersOnly);
    int setParameterFromNode(X7PartRecord& record, const X7XmlNode* node, int& hint);
    // The patch document of the newest table, as getChunk 'chnk' answers it: owned by the
    // patch until the next call.
    const char* writeDocument(int& size);

    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using wzDSP::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    // Restarts every part's unit (its time-based state), in table order.
    void forwardToParts();
    void process(float** inputs, float** channels, int frames, int* flags, int offset) override;
    // Renders one part with its subtree: the on/off crossfades, solo and the unit kinds.
    void processPart(float** channels, int frames, int* flags, int offset, const X7PartSlot* element);
    // A 3-byte MIDI message; 1 when taken, 0 when refused.
    int midiEvent(const uint8_t* message);
    // Copies the held keys for the control side (chunk 133) after a change. Render side.
    void publishHeldNotes();
    bool processMidi(const X7MidiEvent* event, int) override { return midiEvent(event->bytes) != 0; }
    // The patch's MIDI bus decides whether an event on `bus` is for it.
    int midiEventOnBus(const uint8_t* message, int bus, int flags);
    // The maintenance step: frees retired tables, resets bypassed parts, idles the units.
    void forwardToObserver() override;
    void idle() { forwardToObserver(); }

    // The controller links, their slots' chains and the sources' names are shared by the two
    // sides. The control side waits for this hold while it edits or reads them; the render
    // side only tries it, and what it cannot do at that moment (a controller, a knob or a
    // parameter change) waits in a mailbox that the holder plays before it lets go. Re-entered
    // by its holder, as a link's target sets parameters that drive links in turn.
    class LinkHold
    {
    public:
        enum Mode
        {
            Try,
            Wait
        };
        LinkHold(X7Patch& patch, Mode mode);
        ~LinkHold();
        LinkHold(const LinkHold&) = delete;
        LinkHold& operator=(const LinkHold&) = delete;
        bool held() const { return m_state >= 0; }

    private:
        X7Patch& m_patch;
        int m_state; // 1 taken here, 0 re-entered, -1 not held
    };
    // Drives a source's links with a value (negative: a button released), under the hold or
    // deferred to its holder. Keyswitches go through keyswitchNote.
    void driveSource(int group, int index, float x);
    // Holds a source's links off while the source does not run (a stopped automation lane).
    void pauseSource(int group, int index, bool paused);

    // Adds an assignment to a source's list (the caller owns the list). Relative ones also
    // join their target slot's modulation chain, and the slot is applied again.
    void addAssignment(X7Assignment*& list, X7Assignment* assignment);
    // Applies a source value (negative: a button released) to every assignment of a list.
    // Runs on the audio thread for controllers: it never allocates.
    void applySource(X7Assignment* list, float x);
    // A source's list; index from 0 in every group. Out of range: null. Read under a hold.
    X7Assignment* const* sourceList(int group, int index) const;
    X7Assignment* sources(int group, int index) const
    {
        X7Assignment* const* list = sourceList(group, index);
        return list ? *list : nullptr;
    }
    // Reads one X7Assign element onto `record` (a part's or the patch's own). With
    // markInactive, a link that could take over a source already in use starts inactive.
    // 1 when a link was added or a source named, else 0 (logged at level 0).
    int readAssign(const X7XmlNode* node, X7PartRecord& record, bool markInactive);
    // A controller message's value (0..1) for MIDI learn and the controller's links; true when
    // the patch consumed it. Audio thread: links it drops are freed by the maintenance step.
    bool controllerReceived(int cc, float value);
    // Removes every link that targets the part (before it is replaced or removed).
    void removeAssignmentsOf(int partIndex);
    // Under the hold: deletes every source's links whose target `dies` names; how many went.
    int deleteLinksTo(const std::function<bool(const X7PartRecord&)>& dies);
    // MIDI learn: the next controller takes this link over (the patch owns it from here).
    void setPendingLearn(X7Assignment* assignment);
    void setLearnOptions(bool exclusive, bool replace);
    // In learn mode a key of the keyswitch range takes the pending link onto its keyswitch
    // instead of sounding (and its release is taken with it). Set from the control side.
    void setLearnMode(bool on) { m_learnMode.store(on, std::memory_order_relaxed); }
    bool learnMode() const { return m_learnMode.load(std::memory_order_relaxed); }
    // The number + 1 of the keyswitch learned last, 0 before any.
    int lastLearnedKeyswitch() const { return m_lastLearnedKeyswitch.load(std::memory_order_relaxed); }
    // The number + 1 of the controller learned last, 0 before any.
    int lastLearned() const { return m_lastLearned.load(std::memory_order_relaxed); }
    const LastController& lastController() const { return m_lastController; }

    // Part editing (control side). Each structural edit builds a new table and publishes it;
    // the render side sees it at its next take-over, and the old table stays valid until then.
    int insertPart(int index, const char* text, int length, int flags);
    int replacePart(int index, const char* text, int length, int flags, bool applyId);
    int removePart(int index);
    // A part as a standalone document (the caller frees it with delete[]); null out of range.
    char* getPartDocument(int index, int& size, bool writeAll);
    int applyPartDocument(int index, const char* text, int length, int flags, bool applyId);
    int setPartParameters(int index, const char* text, int length, int flags);
    void setPartName(int index, const char* name);
    void setPartDescendants(int index, int descendants);
    wzDSP* partUnit(int index) const;
    void setUnitParameter(wzDSP* unit, int index, float value);
    // Resets a part to its defaults and applies an X7Part element's children to it.
    void applyPartElement(const X7XmlNode* node, X7PartRecord& record, bool keepActive, bool applyId);
    // Structural edits since creation; the render side compares it with what it has seen.
    int structureChanges() const { return m_structureChanges.load(std::memory_order_relaxed); }
    // Takes a list's relative assignments off their slots' chains before the list is freed.
    void detachAssignments(X7Assignment* list);

    // The per-part filter and envelope table that parameters 113 to 127 scale (chunk 128). A
    // patch takes it only when created for it; the instance's patches never are.
    void enablePartParameterTable() { m_partTableEnabled = true; }
    bool partParameterTableEnabled() const { return m_partTableEnabled; }
    // Builds the table from the parts' current values: {1, part count, 15 bases per part}, a
    // base of -1 where a part has no such parameter. Control side.
    void buildPartParameterTable();
    static constexpr int PartTableColumns = 15;
    static constexpr int FirstPartTableRow = SFFiltMode;

    // The part-parameter setter: value slots, 'mute' and 'solo'.
    void setPartParameter(X7PartRecord& record, uint32_t index, float value);
    float getPartParameter(int part, uint32_t index);

    // Part table hand-over.
    void publishPartArray(X7PartTable* table);
    void commitPendingParts();
    void freeRetiredPartArrays();
    // Deletes a table that no side will take over again, and the links to the records it owns.
    void deletePartTable(X7PartTable* table);
    // Render side: a unit that stops sounding returns its voices to the pool.
    static void giveBackVoices(wzDSP* unit);
    // Render side, before the patch leaves the render list: every part's voices go back.
    void giveBackAllVoices();
    // The newest table (pending, else current); control side only.
    const X7PartTable* newestTable() const;
    // The table the audio thread renders.
    const X7PartTable* currentTable() const { return m_current.load(std::memory_order_acquire); }
    int partCount() const { return m_partCount; }
    const X7PartRecord* part(int index) const;
    int indexOfPart(const wzDSP* unit) const;
    // A value slot, 'mute' or 'solo' of the part at index, as setPartParameter sets it; false
    // without such a part. Control side.
    bool setPartAttribute(int index, uint32_t code, float value);

    // Passes pending changes to the parts, releases held notes after a channel or bus change
    // and plays MIDI queued with chunk 129. The render path calls it before each block; it
    // never allocates.
    void flushPendingState();
    const X7PatchSettings& settings() const { return m_settings; }
    float pitchOffset() const { return m_pitchOffset; }
    int transposition() const { return m_transpose; }
    bool muted() const { return m_muted; }
    int maxPoly() const { return m_maxPoly; }
    int priority() const { return m_priority; }
    // What the instrument units of this patch take their voices through (reached with 'X7pp').
    X7PatchVoices& voices() { return m_voices; }
    const ModulatorParams& modulator(int m) const { return m_mod[m & 1]; }
    // A note on the keyswitch range selects that keyswitch (and drives its links); 1 when
    // the note was one.
    int keyswitchNote(int note, int velocity);
    // A note's weight in the key window times a velocity's in the velocity window.
    float zoneGain(int note, int velocity) const;

    X7SendAndOutput& router() { return m_router; }
    bool silenced() const { return m_silenced; }
    bool soloSeen() const { return m_soloSeen; }
    float pitchBend() const { return m_pitchBend; }
    float rampStep() const { return m_rampStep; }
    const HeldNotes& heldNotes() const { return m_held; }
    const std::string& ccName(int cc) const { return m_ccNames[cc]; }
    const std::string& knobName(int knob) const { return m_knobNames[knob - 1]; }
    const std::string& keyName(int key) const { return m_keyNames[key - 1]; }
    X7PartRecord& ownRecord() { return m_own; }

    // What the units reach outside their buffers through: the instance's buses and the device
    // input of the block, and the parts that take 'play'. A patch without an instance hands
    // out no buses and no input.
    X7RenderContext* renderContext() override { return &m_renderContext; }
    veyPlugin::IDSPInterface* playTarget() override { return &m_playRelay; }
    X7ContentCache* contentCache() override;

private:
    enum KnobForm
    {
        KnobPercent,
        KnobBipolar,
        KnobValue,
        KnobForms
    };
    void createPart(const X7XmlNode* element, X7PartSlot*& cursor);
    X7Assignment** sourceSlot(int group, int index);
    friend class LinkHold;
    static constexpr int SourceTotal = 132 + 6 + 32 + 16 + 12;
    // An empty mailbox: no parameter, controller or source value is ever one.
    static constexpr float NothingDeferred = std::numeric_limits<float>::quiet_NaN();
    static int sourceBase(int group);
    void defer(std::atomic<float>& slot, float x);
    // Under the hold: what the render side could not do while the control side held it.
    void playDeferred();
    // Under the hold, after an edit: which controllers have links, for a deferred answer.
    void updateLinkedControllers();
    bool controllerLinked(int cc) const;
    bool receiveController(int cc, float value);
    int keyswitchHeld(int k, int velocity);
    void setParameterHeld(int index, float value);
    void setPartParameterHeld(X7PartRecord& record, uint32_t index, float value);
    vey::SpinLock m_linkLock;
    bool m_linksEdited = false;
    std::atomic<bool> m_deferred{false};
    std::atomic<float> m_deferredParameter[ParameterCount];
    std::atomic<float> m_deferredController[132];
    std::atomic<float> m_deferredDrive[SourceTotal];
    std::atomic<int> m_deferredPause[12];
    std::atomic<uint32_t> m_linkedControllers[5] = {};
    // Frees links now (control side) or hands them to the maintenance step (audio side).
    void retireLinks(X7Assignment* list);
    void freeRetiredLinks();
    // Unlinks one link of a source list; an offset link also leaves its slot, whose target is
    // set again without it.
    void unlinkFromSlot(X7Assignment* a, bool reapplyTarget);
    X7PartRecord* newRecordFrom(const X7XmlNode* root, int flags, bool applyId);
    // The table an edit starts from: the pending one, taken (freed by the edit), or the current.
    X7PartTable* takeBase(X7PartTable*& taken);
    void finishEdit(X7PartTable* table, X7PartTable* taken, bool structural);
    X7ValueSlot* slotOf(X7PartRecord& record, uint32_t index);
    void reapply(X7PartRecord& record, uint32_t index);
    void applyRouterSettings();
    void updateSilenced();
    void deliverNote(const uint8_t* record);
    // Tells every top-level part the bend and the patch's tuning (record kind 48).
    void broadcastPartEvent();
    // Registered parameters 0 (bend range) and 1 (fine tuning); 1 when the number is known.
    int applyRpn(int rpn, int value);
    void forward(const uint8_t* message);
    float shown(int index) const;
    float baseValue(int index) const;
    int step(int index) const;
    void meterAndClear(float** channels, int channels_, int frames, int offset);
    void crossfade(float** channels, int c, int all, int frames, int offset, X7PartRecord& r, bool rising);

    wzParameterTypeMacroKnobDisplay m_knobDisplay[SmartKnobs];
    // Rows that change type: the knobs, the LFO rates and depths (table form first).
    wzParameterDescription m_knobRows[SmartKnobs][KnobForms];
    wzParameterDescription m_lfoRows[4][2];
    std::atomic<veyPlugin::IDSPInterface*> m_knobUnit[SmartKnobs] = {};
    std::atomic<int> m_knobIndex[SmartKnobs] = {};

    X7StreamManager* m_streamManager;
    X7PartRecord m_own;
    std::atomic<X7PartTable*> m_current{nullptr};
    std::atomic<X7PartTable*> m_pending{nullptr};
    std::atomic<X7PartTable*> m_retired{nullptr};
    int m_partCount = 0;
    X7SendAndOutput m_router;
    int m_routing = 0;
    float m_masterSendTarget = 1.0f;
    float m_masterSendCurrent = 1.0f;
    float m_rampStep = 1.0f;
    bool m_bypassEffects = false;
    bool m_blockBypass = false;
    std::atomic<bool> m_silenced{false};
    std::atomic<bool> m_inputDisabled{false};
    bool m_soloSeenLast = false;
    uint8_t m_soloSeen = 0;
    bool m_soloSeenNow = false;
    std::atomic<bool> m_fadeDone{false};
    int m_partsProcessed = 0;
    std::atomic<float> m_peak[3] = {};
    float m_meterOut[2] = {};
    int m_channelFilter = 0;
    int m_transpose = 0;
    HeldNotes m_held;
    int m_midiActivity = 0;
    int m_rpn = 0x3fff;
    int m_dataEntry = 0;
    float m_pitchBend = 0.0f;
    std::string m_ccNames[132];
    std::string m_knobNames[SmartKnobs];
    std::string m_keyNames[32];
    std::string m_texts[ParameterCount];
    uint8_t m_heldNotesOut[HeldNotesChunkSize] = {};
    // The held keys as chunk 133 lays them out, published by the render side: the sequence is
    // odd while the words change, so a reader takes a copy only between two changes.
    static constexpr int HeldNotesWords = HeldNotesChunkSize / 4;
    std::atomic<uint32_t> m_heldSequence{0};
    std::atomic<uint32_t> m_heldWords[HeldNotesWords] = {};
    int32_t m_heldPublished = -1;
    int takeMidiEvent(const uint8_t* message);
    bool m_partTableEnabled = false;
    int m_partTableBytes = 0;
    // Replaced on the control side only; the one it replaced lives until the next replacement,
    // so a setter on the render side never reads freed words.
    std::atomic<std::vector<uint32_t>*> m_partTable{nullptr};
    std::unique_ptr<std::vector<uint32_t>> m_partTableRetired;
    void storePartTable(std::vector<uint32_t>* table);
    void applyPartTableParameter(int index, float x);

    const void* collectContentReferences(uint32_t id, int& size);
    void sendToParts(uint32_t id, const void* data, int size, bool current);
    // Chunk 129's queue; the control side is its one writer. False when it is full.
    bool queueMidi(const uint8_t* message);
    void playQueued(const uint8_t* entry);
    void modulatorDepth(int m);
    // A muted state change: sound off queued, routing and gains again.
    void applyMute();

    X7PatchSettings m_settings{};
    ModulatorParams m_mod[2];
    struct Window
    {
        int low = 0;
        int high = 127;
        float lowRecip = 1.0f;
        float highRecip = 1.0f;
    } m_keyWindow, m_velWindow;
    float m_pitchOffset = 0.0f;
    int m_bendRange[2] = {-1, -1};
    int m_midiBus = 0;
    int m_maxPoly = 0;
    int m_priority = 0;
    X7PatchVoices m_voices;
    int32_t m_voicePair[2] = {};
    int m_keyswitchStart = 0;
    bool m_keyswitchMidiEnable = true;
    bool m_sendAllCCs = false;
    bool m_muted = false;
    bool m_soloSafe = false;
    bool m_soloWas = false;
    int m_displaySteps[SmartKnobs] = {};
    std::atomic<bool> m_releasePending{false};
    std::atomic<int> m_routingChanges{0};
    int m_structureSeen = 0;
    int m_routingSeen = -1;
    uint8_t m_ring[MidiRingSize][3] = {};
    std::atomic<uint32_t> m_ringWrite{0};
    std::atomic<uint32_t> m_ringRead{0};
    // A mute change on either side: the next block sends the parts all sound off.
    std::atomic<bool> m_soundOffPending{false};
    uint8_t m_stateChangedAnswer = 1;

    X7Assignment* m_cc[132] = {};
    X7Assignment* m_edit[6] = {};
    X7Assignment* m_keyswitch[32] = {};
    X7Assignment* m_drumPad[16] = {};
    X7Assignment* m_autoLane[12] = {};
    std::atomic<X7Assignment*> m_pendingLearn{nullptr};
    std::atomic<X7Assignment*> m_retiredLinks{nullptr};
    std::atomic<bool> m_learnExclusive{false};
    std::atomic<bool> m_learnReplace{true};
    std::atomic<int> m_lastLearned{0};
    std::atomic<bool> m_learnMode{false};
    std::atomic<int> m_lastLearnedKeyswitch{0};
    bool m_learnedKeys[128] = {};
    void placeLearned(X7Assignment*& list, X7Assignment* learned);
    // The learn step for a note (velocity 0: its release); true when it took the note.
    bool noteInLearnMode(int note, int velocity);
    LastController m_lastController;
    int32_t m_keyswitchStates[32] = {};
    bool m_prepared = false;
    std::atomic<bool> m_changed{false};
    std::atomic<int> m_structureChanges{0};
    char* m_document = nullptr;

    class RenderContext : public X7RenderContext
    {
    public:
        float** outputBus(int bus, int channels) override;
        float** sendBus(int send, int channels) override;
        // Takes the device input of the block the instance is rendering.
        void beginBlock();
        X7StreamManager* streams = nullptr;
    };
    // Units are created before the part that takes 'play' may exist, so they get this relay,
    // which passes 'play' on to the parts of the table being rendered.
    class PlayRelay : public wzDSP
    {
    public:
        explicit PlayRelay(X7Patch& patch) : wzDSP(nullptr, nullptr), m_patch(patch) {}
        bool setChunk(uint32_t id, const void* data, int size) override;

    private:
        X7Patch& m_patch;
    };
    RenderContext m_renderContext;
    PlayRelay m_playRelay{*this};
};

// Writes a part's (or the patch's own) parameter elements after `after`, then the X7Assign
// elements of the links that target its unit; returns the last node written (or `after`).
X7XmlNode* x7WritePartParameters(X7Patch& patch, X7PartRecord& record, X7XmlNode* after, bool writeAll);

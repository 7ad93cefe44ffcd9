#pragma once

#include "dsp/patch/X7StreamManager.h"
#include "dsp/units/voices/X7Voice.h"

#include <dsp/framework/wzDSP.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class X7Patch;
class X7ContentCache;

// One entry of the instance's patch lists. States: 0 added, 1 playing, 2 stopping, 3 removing.
struct X7PatchNode
{
    X7Patch* patch = nullptr;
    X7PatchNode* next = nullptr;
    int state = 0;
};

// MIDI program bookkeeping of one channel.
struct X7ProgramState
{
    int appliedBank = -1;
    int appliedProgram = -1;
    int currentBank = 0;
    int pendingBank = -1;
    int pendingProgram = -1;
};

// The patch instance: one DSP node of the engine that runs patches. It keeps the patches that
// play in a lock-free list, hands removed ones to the maintenance step for deletion (one per
// step, never on the audio thread), renders them into its buses block by block, routes MIDI to
// them and holds 15 instance-wide ("global") settings it passes on to every patch.
class X7Instance : public wzDSP
{
public:
    static constexpr int GlobalCount = 23;
    static constexpr int GlobalValueCount = 15;
    // Old names of the same counts.
    static constexpr int MasterCount = GlobalCount;
    static constexpr int MasterValueCount = GlobalValueCount;
    static constexpr int OctaveDisplayRow = 13;

    explicit X7Instance(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~X7Instance() override;

    // Hosted parts take the values the instance passes on.
    void setChildParameterValue(wzDSP* child, int index, float value) override;

    int globalParameterCount(bool all) const { return all ? GlobalCount : GlobalValueCount; }
    // Row i, or null outside the rows.
    const wzParameterDescription* globalParameterInfo(int index) const;
    // Converts through the row's type, applies and passes it on; returns the converted value.
    float setGlobalParameter(int index, float value);
    float getGlobalParameter(int index) const;
    void setMaxCpuUsage(float value);

    // The earlier names of the global operations.
    const wzParameterDescription* masterParameterInfo(int index) const { return globalParameterInfo(index); }
    float masterParameterValue(int index) const { return getGlobalParameter(index); }
    void setMasterParameterValue(int index, float value);
    // The setting as its row shows it (decibels, counts, controller numbers, notes ...).
    float masterSetting(int index) const;
    // The first keyswitch note of ordinary or drum patches.
    int keyswitchStart(bool drums) const { return static_cast<int>(m_settings[drums ? 12 : 11]); }

    // A new patch under this instance (not loaded, not playing); the caller releases it.
    X7Patch* createPatch();
    // Builds a patch from a document; null (and no current patch) when the document is refused.
    X7Patch* loadPatch(const char* data, int size);
    X7Patch* currentPatch() const { return m_currentPatch; }
    void addPatch(X7Patch* patch);
    int removePatch(X7Patch* patch, bool immediately);
    // Puts a patch in a numbered slot (the slots grow on demand), carrying the playing settings
    // of the patch it replaces over to it; the old patch is removed as removePatch(p, false)
    // does. Null empties the slot. A negative slot is refused (false).
    bool setPatchAt(int slot, X7Patch* patch);
    X7Patch* patchAt(int slot) const;
    int patchSlotCount() const { return static_cast<int>(m_patchSlots.size()); }
    int activePatchCount() const;
    int retiredPatchCount() const;

    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using wzDSP::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    // Restarts the parts of every playing patch (a transport reset of the host).
    void forwardToParts();
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // The maintenance step: program changes, one retired patch deleted, patch idles.
    void forwardToObserver() override;
    void idle() { forwardToObserver(); }

    // MIDI from the engine; `length` bounds what is read (SysEx included). 1 when handled.
    int midiEventOnBus(const uint8_t* bytes, int length, int bus, int flags);
    int midiEvent(const uint8_t* bytes, int length) { return midiEventOnBus(bytes, length, 0, 1); }
    void setUnitParameter(wzDSP* unit, int index, float value);

    // Hooks for derived instances; called when a block was rendered, for a delivered program
    // change and for the General MIDI system messages (0 off, 1 GM1 on, 2 GM2 on).
    virtual void afterRender(int frames, int offset);
    virtual void programChange(int channel, int bank, int program, bool unchanged);
    virtual void systemModeChanged(int mode);

    X7StreamManager& streamManager() { return m_streamManager; }
    X7VoiceManager& voiceManager() { return m_voices; }
    X7ContentCache* contentCache() const { return m_contentCache; }
    const X7ProgramState& programState(int channel) const { return m_programs[channel & 15]; }
    bool soloActive() const { return m_soloActive; }

protected:
    // One pass over the active list; a second caller while a pass runs skips.
    void sweepPatchList();
    // For a derived instance that leaves a block unrendered while at rest: the block counts as
    // rendered for the maintenance side, which takes over the patch list only from an instance
    // out of the chain; a list change still pending needs a rendered block.
    void markBlockRendered() { m_idleCount = 0; }
    bool patchListChanged() const { return m_listChanged.load(std::memory_order_acquire); }

    X7StreamManager m_streamManager;

private:
    void push(std::atomic<X7PatchNode*>& list, X7PatchNode* node);
    void forEachPatch(void (*f)(X7Patch*, void*), void* context);
    void setOnEveryPatch(int index, float value);
    void evaluateSolo();

    float m_settings[GlobalValueCount];
    float m_normalised[GlobalValueCount];
    X7ContentCache* m_contentCache;
    X7VoiceManager m_voices;
    std::atomic<X7PatchNode*> m_active{nullptr};
    std::atomic<X7PatchNode*> m_retire{nullptr};
    std::atomic<bool> m_listChanged{false};
    std::atomic_flag m_sweeping = ATOMIC_FLAG_INIT;
    X7Patch* m_currentPatch = nullptr;
    std::atomic<int> m_idleCount{0};
    X7ProgramState m_programs[16];
    std::atomic<int> m_programChanges{0};
    int m_programChangesSeen = 0;
    std::vector<X7Patch*> m_patchSlots;
    std::string m_viewGroupNames[8];
    char* m_instanceText = nullptr;
    bool m_soloActive = false;
    int m_pendingNote = -1;
    bool m_captureNotes = false;
    int64_t m_cpuAllowance = 0;
    int64_t m_cpuHardAllowance = 0;
    int64_t m_measuredTime = 0;
    int m_largestBlock = 0;
    float m_receivedVolume = 0.0f, m_receivedFine = 0.0f, m_receivedCoarse = 0.0f;
};

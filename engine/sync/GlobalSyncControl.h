#pragma once

#include "core/statetree/StateNode.h"
#include "engine/sync/NetworkSyncControlBase.h"
#include "engine/sync/SyncInfo.h"
#include "engine/sync/Syncable.h"

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

class SyncControl;
namespace veyAssignments {
namespace Midi {
class MidiSync;
}
using MidiSync = Midi::MidiSync;
} // namespace veyAssignments
class TesselTimer;
namespace Tessel::Utils {
class TimedRepeater;
}
namespace vey {
class SyncUpdater;
}

// The engine's master tempo and free beat clock: a member of sync group 0 that leads it while no
// deck is master (or the tempo is locked) and follows it while a deck leads.
class GlobalSyncable : public vey::Syncable, public vey::refcounted
{
public:
    GlobalSyncable();
    ~GlobalSyncable() override;

    // vey::Syncable
    double tempo() override { return m_info->tempo; }
    void applySync(const vey::refptr<vey::SyncInfo>& groupInfo, bool isMaster, int frames) override;
    void provideSync(vey::refptr<vey::SyncInfo>& groupInfo) override;
    void resetPhaseTo(const double& beat) override { requestPhase(beat); }

    // Audio thread, while leading: runs the clock for a block of `frames`.
    void lead(vey::SyncInfo& group, int frames);
    // Audio thread, while a deck leads: takes the group's tempo and beat.
    void follow(vey::SyncInfo& group, int frames);
    // A phase request taken at the next block.
    void requestPhase(double phase);
    void applyPendingPhase(vey::SyncInfo& group);

    bool hasExternalClock() const;
    void setExternalTempoSource(const vey::refptr<NetworkSyncControlBase>& source);
    // The controller-assignment layer's MIDI clock (main thread, at start-up).
    // Held as its state node: the engine does not link the assignment layer, so nothing here
    // may need that class's type information (sanitizer builds check every cast).
    template <typename T = veyAssignments::MidiSync> void setMidiSync(const vey::refptr<T>& midiSync)
    {
        m_midiSync = vey::refptr<StateNode>(midiSync.get());
    }
    template <typename T = veyAssignments::MidiSync> T* midiSync() const
    {
        return static_cast<T*>(m_midiSync.get());
    }
    void setSampleRate(double rate) { m_sampleRate.store(rate, std::memory_order_relaxed); }
    // The main thread sets the tempo directly under the tempo lock.
    void setTempo(double tempo) { m_info->tempo = tempo; }
    vey::SyncInfo& info() const { return *m_info; }
    double lastPhaseDelta() const { return m_lastDelta; }

private:
    vey::refptr<vey::SyncInfo> m_info;
    vey::refptr<NetworkSyncControlBase> m_source;
    vey::refptr<StateNode> m_midiSync;
    std::atomic<double> m_pendingPhase{0.0};
    std::atomic<bool> m_phasePending{false};
    std::atomic<double> m_sampleRate{44100.0};
    double m_frames = 0.0;
    double m_lastDelta = 0.0;
};

// "/Engine/Sync/GlobalSync": keeps "/Engine/Master/MasterTempo" and the global clock's tempo
// equal, runs the master tempo buttons and decides when the master tempo may be edited.
class GlobalSyncControl : public RefcountedStateNode
{
public:
    GlobalSyncControl(SyncControl* syncControl, vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                      const vey::refptr<vey::SyncUpdater>& updater, const vey::refptr<TesselTimer>& timer,
                      int deckCount);
    ~GlobalSyncControl() override;

    void stateChanged(Property* property) override;

    void setExternalTempoSource(const vey::refptr<NetworkSyncControlBase>& source);
    const vey::refptr<NetworkSyncControlBase>& externalTempoSource() const { return m_source; }
    void postGlobalTempoLock(bool on);
    void setGlobalTempoLock(bool on) { m_tempoLock = on; }
    bool globalTempoLock() const { return m_tempoLock; }
    void updateEditability();
    void syncMasterTempoFromGlobalSyncable();
    // One step of the tempo buttons: to the next whole BPM up or down, inside 30 to 250.
    void stepMasterTempo(bool up);
    double masterTempo() const;
    double masterTempoProxy() const;
    bool isPushingTempo() const { return m_pushingTempo; }
    const vey::refptr<GlobalSyncable>& syncable() const { return m_syncable; }
    int lastMasterPhase() const { return m_lastPhase; }
    void setLastMasterPhase(int phase) { m_lastPhase = phase; }

private:
    enum Prop
    {
        MasterTempo,
        MasterTempoProxy,
        Increment,
        Decrement,
        MasterPhase,
        MidiSyncActive,
        NetworkMasterStatus,
        SyncToExternal,
        PropCount
    };

    void syncProxyFromMasterTempo();
    Property* p(Prop which) const { return m_props[which].get(); }

    vey::refptr<GlobalSyncable> m_syncable;
    vey::WeakRef<SyncControl> m_syncControl;
    vey::refptr<vey::SyncUpdater> m_updater;
    vey::refptr<NetworkSyncControlBase> m_source;
    std::vector<vey::refptr<Property>> m_props;
    int m_lastPhase = -1;
    double m_masterTempo = 120.0;
    // The clock's tempo at the last periodic step; none before the first.
    double m_clockTempo = std::numeric_limits<double>::quiet_NaN();
    bool m_tempoLock = false;
    bool m_active = false;
    bool m_updatingEditability = false;
    bool m_pushingTempo = false;
    bool m_repeating = false;
    std::unique_ptr<Tessel::Utils::TimedRepeater> m_increment;
    std::unique_ptr<Tessel::Utils::TimedRepeater> m_decrement;
    int m_deckCount;
};

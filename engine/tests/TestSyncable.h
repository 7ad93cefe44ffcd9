/*
 * Takes part in a sync group with a tempo fixed at construction and keeps the last values it was
 * handed. applySync copies beat, tempo, role and block length out of the shared info, while
 * provideSync writes this member's tempo into it.
 */
#pragma once

#include <engine/sync/SyncInfo.h>
#include <engine/sync/Syncable.h>

#include <atomic>
#include <stdexcept>

namespace enginetest {

// A syncable that records what the group tells it; as master it leads with its tempo.
class TestSyncable : public vey::Syncable, public vey::refcounted
{
public:
    explicit TestSyncable(double tempo = 120.0) : m_tempo(tempo) {}

    double tempo() override { return m_tempo; }
    void applySync(const vey::refptr<vey::SyncInfo>& info, bool isMaster, int frames) override
    {
        // Throws before anything is recorded, so a failed call leaves applied and the last values
        // as they were.
        if (throwOnApply)
            throw std::runtime_error("test member failed");
        applied.fetch_add(1, std::memory_order_relaxed);
        lastBeat = info->currentBeat;
        lastTempo = info->tempo;
        lastWasMaster = isMaster;
        lastFrames = frames;
    }
    void provideSync(vey::refptr<vey::SyncInfo>& info) override
    {
        provided.fetch_add(1, std::memory_order_relaxed);
        // Just the tempo is filled in; currentBeat keeps what the info already holds.
        info->tempo = m_tempo;
    }
    void resetPhaseTo(const double& beat) override
    {
        resets.fetch_add(1, std::memory_order_relaxed);
        lastResetBeat = beat;
    }

    std::atomic<int> applied{0};
    std::atomic<int> provided{0};
    std::atomic<int> resets{0};
    double lastBeat = 0.0;
    double lastTempo = 0.0;
    bool lastWasMaster = false;
    int lastFrames = 0;
    double lastResetBeat = 0.0;
    bool throwOnApply = false;

private:
    double m_tempo;
};

} // namespace enginetest

/*
 * Takes every active sync group through one audio block in two halves around the mix. Before it,
 * the master's beat and tempo go into the group's shared info, the group clock takes the result
 * and the members apply it; after it, the members advance by the same frames. Both halves take the
 * publications first, so the active slots are current.
 */
#include "engine/root/SyncStep.h"

#include <engine/sync/SyncUpdater.h>

#include <cmath>
#include <exception>

namespace {

void stepGroup(vey::SyncGroup& group, int frames, double sampleRate)
{
    group.takePublication();
    vey::SyncGroup::Slot& slot = group.activeSlot();
    vey::Syncable* master = slot.master.get();
    if (master)
        master->provideSync(slot.info);
    vey::SyncInfo& info = *slot.info;
    // Without a master, or with one that advances by tempo, the beat is counted on from the group
    // clock: 480 frames at 120 BPM and 48000 Hz add 0.02 beats.
    if (!master || master->advanceByTempo())
        info.setCurrentBeat(group.groupBeat() + frames * info.tempo / (sampleRate * 60.0));
    // A reset stays pending until the group has a master.
    if (group.resetPending() && master) {
        master->resetPhaseTo(group.resetBeat());
        group.clearResetPending();
    }
    group.setBlockResult(info.currentBeat, info.tempo, std::fabs(group.groupBeat() - info.currentBeat));
    for (const vey::refptr<vey::Syncable>& member : slot.members)
        member->applySync(slot.info, member.get() == master, frames);
}

} // namespace

int runSyncStep(vey::SyncUpdater& updater, int frames, double sampleRate)
{
    updater.takePublication();
    int failed = 0;
    for (const vey::refptr<vey::SyncGroup>& group : updater.activeGroups()) {
        if (!group)
            continue;
        // An uncaught throw here would end the program from the audio thread.
        try {
            stepGroup(*group, frames, sampleRate);
        } catch (const std::exception&) {
            ++failed;
        }
    }
    return failed;
}

int runSyncPostMix(vey::SyncUpdater& updater, int frames)
{
    updater.takePublication();
    int failed = 0;
    for (const vey::refptr<vey::SyncGroup>& group : updater.activeGroups()) {
        if (!group)
            continue;
        // A throw also skips the group's remaining members.
        try {
            group->takePublication();
            vey::SyncGroup::Slot& slot = group->activeSlot();
            for (const vey::refptr<vey::Syncable>& member : slot.members)
                member->advance(slot.info, member.get() == slot.master.get(), frames);
        } catch (const std::exception&) {
            ++failed;
        }
    }
    return failed;
}

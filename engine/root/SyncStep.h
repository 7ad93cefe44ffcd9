#pragma once

namespace vey {
class SyncUpdater;
}

// The engine's per-block synchronisation step, run on the audio thread before any
// DSP: takes the updater's and each group's publication, lets each group's master
// lead, advances the group clock by the block and tells every member. A group whose
// step throws is skipped for this block; the others still run. Returns the number of
// groups that failed, for the caller to report off the audio thread.
int runSyncStep(vey::SyncUpdater& updater, int frames, double sampleRate);

// After the mix: every member of every group finishes the block (its advance operation).
// Returns the number of groups whose members threw.
int runSyncPostMix(vey::SyncUpdater& updater, int frames);

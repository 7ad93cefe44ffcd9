/*
 * Compares a stream's tempo and beat with those of a clock, corrects the stream and tells the node
 * what kind of change it was.
 */
#include "engine/root/BeatTickTracker.h"

#include <engine/nodes/Dsp.h>
#include <dsp/framework/wzStreamInfo.h>
#include <engine/sync/SyncInfo.h>

#include <cmath>

void BeatTickTracker::update(const vey::refptr<vey::SyncInfo>& info, int mode, wzStreamInfo* stream,
                             vey::Dsp* dsp)
{
    if (!stream || !info)
        return;
    bool tempoChanged = false;
    if (info->tempo != stream->tempo()) {
        stream->setTempo(info->tempo);
        tempoChanged = true;
    }
    if (mode == 2) {
        if (!tempoChanged)
            return;
        if (dsp)
            dsp->processTempo(32, 0.0);
    } else {
        const double offset = info->currentBeat - stream->beatPosition();
        // Smaller offsets are no jump: with equal tempos, beats 4.000 and 4.005 leave the stream
        // as it is.
        if (std::fabs(offset) > 0.01) {
            if (dsp)
                dsp->processTempo(tempoChanged ? 40 : 8, offset);
        } else if (tempoChanged) {
            if (dsp)
                dsp->processTempo(32, 0.0);
        } else {
            return;
        }
    }
    // Reached only after a change; mode 2 therefore takes over the beat only together with a new
    // tempo.
    stream->setBeatPosition(info->currentBeat);
}

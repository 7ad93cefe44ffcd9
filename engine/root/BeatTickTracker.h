#pragma once

#include <core/refcount/Refcounted.h>

class wzStreamInfo;

namespace vey {
class Dsp;
class SyncInfo;
} // namespace vey

// Brings a nested node's stream in line with a sync clock before the node renders.
class BeatTickTracker
{
public:
    // Mode 2 follows the tempo only; any other mode also follows the beat, telling
    // the node through processTempo (8 position jump, 32 tempo change, 40 both).
    static void update(const vey::refptr<vey::SyncInfo>& info, int mode, wzStreamInfo* stream, vey::Dsp* dsp);
};

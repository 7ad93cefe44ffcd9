// A unit whose construction runs out of memory part-way leaves nothing behind: every heap block
// taken before the failure is given back and the failure reaches the caller, who drops the part.

#include "engine/tests/AllocationCounter.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"

#include <dsp/framework/wzDSP.h>
#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

// Creates the type with allocation k of the construction failing (-1: none); true when the
// failure came back as bad_alloc. `leaked` is blocks taken minus blocks given back, `taken` the
// allocations made. A failing allocation may also be absorbed (a sort falls back to working in
// place without its buffer), so a creation that succeeds has not necessarily passed the end.
bool createFailingAt(const char* name, vey::INode* parent, wzStreamInfo* info, long k, long& leaked,
                     long& taken)
{
    bool threw = false;
    alloccount::Scope scope;
    scope.failAt(k);
    try {
        if (wzDSP* unit = x7CreateUnit(name, parent, info))
            unit->release();
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    leaked = scope.allocations() - scope.frees();
    taken = scope.allocations();
    return threw;
}

} // namespace

TEST(UnitCreationFailure, EveryStepOfConstructionUnwindsCleanly)
{
    wzStreamInfo info;
    info.setSampleRate(48000.0f);
    info.setBlockSize(128);
    X7Patch patch;
    // A few of each base: plain units, effects, synthesisers, MIDI parts and the large units.
    const char* names[] = {"ElectricPianoModel", "Metronome", "StereoReverb", "Dyn3Compressor",
                           "DJDualFilter",       "Sampler",   "SuperAnalog",  "DJSampler",
                           "VocalSynth",         "DJRiser",   "DJStretcher",  "RiserSynth"};
    for (const char* name : names)
        for (vey::INode* parent : {static_cast<vey::INode*>(nullptr), static_cast<vey::INode*>(&patch)}) {
            SCOPED_TRACE(std::string(name) + (parent ? " in a patch" : " alone"));
            // Once whole first: rows and tables built on first use stay for the process.
            long leaked = 0, whole = 0, taken = 0;
            ASSERT_FALSE(createFailingAt(name, parent, &info, -1, leaked, whole));
            ASSERT_GT(whole, 0);
            int failures = 0;
            for (long k = 0; k < whole; ++k) {
                failures += createFailingAt(name, parent, &info, k, leaked, taken);
                ASSERT_EQ(leaked, 0) << "blocks left behind when allocation " << k << " of " << whole
                                     << " failed";
            }
            EXPECT_GT(failures, whole / 2) << "most allocations of a construction are not optional";
        }
}

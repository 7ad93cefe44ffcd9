// Every parameter of the utility, drive and dynamics-side units at both ends, one at a time:
// the output stays finite and bounded, and rendering never touches the heap.

#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/EffectDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace effects;

// Renders the same noise through a fresh instance of each listed unit, once for each parameter at
// 0 and at 1, while the other parameters keep the values the unit was created with. The buffers
// and the stream info are shared by all renders, so the noise is written anew before each one.
// Allocations are summed over the blocks, then the samples are scanned.
TEST(UnitExtremes, OutputStaysFiniteAndBoundedWithoutAllocating)
{
    const char* units[] = {"StereoPanTrim",   "StereoWidth",   "SurroundPan",     "StereoSurroundPan",
                           "SurroundDownmix", "ChannelRouter", "SurroundTester",  "AudioInput",
                           "AudioRecorder",   "Oscilloscope",  "TuningReference", "Metronome",
                           "Enhancer",        "Pumper",        "AmpSimulator",    "Distortion",
                           "TubeDrive",       "FuzzWah"};
    const int frames = 2048, block = 128;
    Stream stream(44100.0f, block, 137.0);
    // The two rates must stay reciprocal: at 137 BPM about 19313.9 samples make one beat.
    stream.info.setBeatsPerSample(137.0 / 60.0 / 44100.0);
    stream.info.setSamplesPerBeat(44100.0 * 60.0 / 137.0);
    std::vector<std::vector<float>> buffers(8, std::vector<float>(frames));
    for (const char* name : units) {
        Unit probe = make(name, &stream.info);
        // A failed creation ends the whole test, so later names are not tried.
        ASSERT_TRUE(probe) << name;
        const int count = probe->parameterCount(true);
        for (int p = 0; p < count; ++p) {
            for (float x : {0.0f, 1.0f}) {
                Unit unit = make(name, &stream.info);
                unit->setParameterValue(p, x);
                unit->setStreamInfo(&stream.info);
                unsigned seed = 7;
                for (auto& ch : buffers)
                    for (float& s : ch) {
                        seed = seed * 1664525u + 1013904223u;
                        // The shift leaves 23 bits, so the int is never negative; the remainder
                        // 0..2000 becomes -1..1.
                        s = static_cast<float>(static_cast<int>(seed >> 9) % 2001 - 1000) / 1000.0f;
                    }
                buffers[0][100] = buffers[1][100] = 1.0f;
                float* ch[8];
                for (int c = 0; c < 8; ++c)
                    ch[c] = buffers[c].data();
                long allocations = 0;
                for (int at = 0; at < frames; at += block) {
                    stream.info.setBeatPosition(static_cast<double>(at) * stream.info.beatsPerSample());
                    // Set again for each block because process gets a pointer and may change it.
                    int flags = 0x700000;
                    alloccount::Scope scope;
                    // Input and output are the same buffers, so the noise is overwritten in place.
                    unit->process(ch, ch, block, &flags, at);
                    allocations += scope.allocations();
                }
                EXPECT_EQ(allocations, 0) << name << " " << p << " at " << x;
                for (int c = 0; c < 6; ++c)
                    for (int i = 0; i < frames; ++i) {
                        const float v = buffers[c][i];
                        // NaN fails every comparison, so the bound alone would let it through.
                        if (!std::isfinite(v) || std::fabs(v) > 1e4f) {
                            ADD_FAILURE() << name << " row " << p << " at " << x << ": channel " << c
                                          << " frame " << i << " = " << v;
                            // Ends the outer loop too, so a bad render reports one sample, not
                            // thousands.
                            c = 6;
                            break;
                        }
                    }
            }
        }
    }
}

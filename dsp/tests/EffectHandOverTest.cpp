// Effect parameters set from the control side while the render side plays the unit: the thread
// sanitizer sees every value the two share, and the targets end where the last values put them.

#include "dsp/tests/EffectDriver.h"
#include "dsp/units/effects/Chorus.h"
#include "dsp/units/effects/StereoWidth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace effects;

namespace {

// A null target limits the case to the finite-output check.
struct Case
{
    const char* type;
    // A value the render side derived, compared with a unit set up afresh from the same values.
    std::function<float(const Unit&)> target;
};

} // namespace

TEST(EffectHandOver, ParametersSetWhileTheRenderSidePlaysReachTheirTargets)
{
    const Case cases[] = {
        {"AudioInput", nullptr},
        {"Chorus", [](const Unit& u) { return as<Chorus>(u)->feedbackTarget(); }},
        {"StereoWidth", [](const Unit& u) { return as<StereoWidth>(u)->delayTarget(); }},
        {"Ensemble", nullptr},
        {"MultiChorus", nullptr},
        {"VintageChorus", nullptr},
        {"VintageFlanger", nullptr},
        {"VintagePhaser", nullptr},
        {"Distortion", nullptr},
        {"Enhancer", nullptr},
        {"FrequencyShifter", nullptr},
        {"Vinyl", nullptr},
        {"Spectral", nullptr},
        {"TranceGate", nullptr},
        {"BeatCutter", nullptr},
        {"Metronome", nullptr},
        {"EconomyReverb", nullptr},
        {"NonLinearReverb", nullptr},
        {"SpringReverb", nullptr},
        {"FilterTapDelay", nullptr},
        {"MultiTapDelay", nullptr},
        {"TapeDelay", nullptr},
        {"VacuumDelay", nullptr},
        {"Delay", nullptr},
        {"GrainCloud", nullptr},
        {"StereoPanTrim", nullptr},
        {"TuningReference", nullptr},
        {"TubeDrive", nullptr},
        {"Harmonizer", nullptr},
        {"Pumper", nullptr},
        {"Compressor", nullptr},
        {"TalkBox", nullptr},
        {"AudioRecorder", nullptr},
        {"Flanger", nullptr},
        {"Phaser", nullptr},
        {"VintageTremolo", nullptr},
        {"RotarySpeaker", nullptr},
        {"Decimator", nullptr},
        {"FuzzWah", nullptr},
        {"SurroundPan", nullptr},
        {"StereoSurroundPan", nullptr},
        {"AmpSimulator", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Stream stream(48000.0f, 64);
        Unit unit = make(c.type, &stream.info);
        ASSERT_TRUE(unit);
        unit->setStreamInfo(&stream.info);
        const int rows = unit->parameterCount(false);
        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        // A plain bool is enough: while the thread runs only it touches the flag, and the test
        // reads it after join().
        bool finite = true;
        std::thread audio([&] {
            // Six channels, as a surround patch hands them; a stereo unit reads the first two.
            std::vector<float> data[6];
            float* channels[6];
            // Here c is the channel and hides the outer case. The vectors are not resized
            // afterwards, so the pointers stay valid for the whole loop.
            for (int c = 0; c < 6; ++c)
                channels[c] = (data[c] = std::vector<float>(64)).data();
            int flags = 0;
            while (!stop.load()) {
                // Rendering is in place, so the input has to be written again before each block or
                // the unit would process its own output.
                for (int c = 0; c < 6; ++c)
                    std::fill(data[c].begin(), data[c].end(), c % 2 ? -0.25f : 0.25f);
                flags &= ~wzDSP::InputSilent;
                unit->process(channels, channels, 64, &flags, 0);
                // Only the last sample of each channel is looked at, and one bad value keeps the
                // flag false for good.
                for (int c = 0; c < 6; ++c)
                    finite = finite && std::isfinite(data[c][63]);
                blocks.fetch_add(1);
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waits for the first block so that the parameter changes overlap rendering; the deadline
        // keeps a stalled thread from hanging the test here.
        while (blocks.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Makes at least 2000 changes and goes on until 50 blocks have been rendered, with the
        // inner break as the upper bound if the thread is slow.
        for (int i = 0; i < 2000 || blocks.load() < 50; ++i) {
            // Steps through the rows while the value jumps about: i = 0, 1, 2, 3 gives 0.0, 0.7,
            // 0.3, 1.0. As 7 and 11 share no factor, eleven calls cover every tenth from 0 to 1.
            unit->setParameterValue(i % rows, float((i * 7) % 11) / 10.0f);
            if (i > 200000)
                break;
        }
        stop = true;
        audio.join();
        EXPECT_TRUE(finite);
        if (!c.target)
            continue;
        Render r(64);
        // The last changes may have come after the thread's final block, so one more block runs
        // before the target is read.
        r.run(*unit, 64);
        Unit fresh = make(c.type, &stream.info);
        for (int row = 0; row < rows; ++row)
            fresh->setParameterValue(row, unit->getParameterValue(row));
        fresh->setStreamInfo(&stream.info);
        // The fresh unit is never rendered, so its target must be in place after the setters and
        // setStreamInfo. The comparison is exact, with no tolerance for a different order of
        // changes.
        EXPECT_EQ(c.target(unit), c.target(fresh));
    }
}

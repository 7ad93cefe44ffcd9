// Both decks through the whole engine, with the player's own device configuration and the mixer
// as it starts: the same file must come out of the main output at the same level from either
// deck, and the crossfader's ends must open one deck and close the other.

#include "engine/tests/EngineRig.h"

#include "core/statetree/KeyValueTextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

using namespace enginetest;

namespace {

constexpr unsigned Frames = 512;

// The player's configuration on a device of eight channels, routed as the client routes it:
// the main output is the first pair, and every deck also has a pair of its own.
struct LevelRig : EngineRig
{
    LevelRig()
        : EngineRig({2, "QM25", {".flac"}, [](StateMap& map) {
                         EXPECT_TRUE(loadStateTextFile(QStringLiteral(QM25_DEVICE_CONFIGURATION), &map, {}));
                     }})
    {
        for (auto& channel : channels)
            channel.resize(Frames);
    }

    // RMS of the main output over `blocks` blocks, after `settle` blocks that are not counted.
    double render(int blocks, int settle = 8)
    {
        double squares = 0.0;
        long count = 0;
        for (int b = 0; b < settle + blocks; ++b) {
            float* outputs[8];
            for (size_t c = 0; c < channels.size(); ++c) {
                std::fill(channels[c].begin(), channels[c].end(), 0.0f);
                outputs[c] = channels[c].data();
            }
            engine->processBlock({outputs[0], outputs[1]}, outputs, {}, {}, {}, nullptr, nullptr, Frames);
            engine->idle();
            if (b < settle)
                continue;
            for (int c = 0; c < 2; ++c)
                for (float v : channels[size_t(c)])
                    squares += double(v) * v;
            count += 2 * Frames;
        }
        return std::sqrt(squares / double(count));
    }
    // A touch on the deck's PLAY button.
    void press(int i)
    {
        deckprops::setOn(at(deck(i, "Track/PlayPause")), true);
        deckprops::setOn(at(deck(i, "Track/PlayPause")), false);
    }
    // Pauses deck i; true once the output has gone silent, within a second.
    bool pause(int i)
    {
        press(i);
        for (int b = 0; b < 90; ++b)
            if (render(1, 0) < 1e-7)
                return true;
        return false;
    }
    double decibels(double level, double reference) { return 20.0 * std::log10(level / reference); }
    // The main output's left channel over `blocks` blocks, one after the other.
    std::vector<float> record(int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            render(1, 0);
            out.insert(out.end(), channels[0].begin(), channels[0].end());
        }
        return out;
    }
    // The largest change from one sample to the next, starting from `before`.
    static float largestStep(const std::vector<float>& samples, float before)
    {
        float step = 0.0f;
        for (float v : samples) {
            step = std::max(step, std::fabs(v - before));
            before = v;
        }
        return step;
    }

    std::array<std::vector<float>, 8> channels;
};

} // namespace

TEST(DeckLevelTest, BothDecksPlayTheSameFileAtTheSameLevelAndTheCrossfaderEndsSwitchThem)
{
    LevelRig rig;
    ASSERT_TRUE(rig.load(0, 8));
    ASSERT_TRUE(rig.load(1, 8));

    // Each deck alone from the start of the file: the same samples, so the same level.
    rig.press(0);
    const double first = rig.render(48);
    ASSERT_TRUE(rig.pause(0));
    rig.press(1);
    const double second = rig.render(48);
    ASSERT_TRUE(rig.pause(1));
    ASSERT_GT(first, 0.05);
    EXPECT_NEAR(rig.decibels(second, first), 0.0, 0.1);

    struct End
    {
        int position;
        int open;
    };
    // Deck 1 is on the left side of the crossfader, deck 2 on the right.
    for (const End end : {End{0, 0}, End{127, 1}, End{64, -1}}) {
        deckprops::setInteger(rig.at("/Engine/Mixer/CrossfaderPosition"), end.position);
        for (int i = 0; i < 2; ++i) {
            rig.press(i);
            const double level = rig.render(24);
            ASSERT_TRUE(rig.pause(i));
            if (end.open == -1 || end.open == i)
                EXPECT_NEAR(rig.decibels(level, first), 0.0, 0.5)
                    << "deck " << i + 1 << " at crossfader " << end.position;
            else
                EXPECT_LT(level, first * 1e-3) << "deck " << i + 1 << " at crossfader " << end.position;
        }
    }
}

// A paused deck's channel rests (its settled stages are skipped while it is silent); played again
// it wakes without a click: no step in the output larger than the music's own.
TEST(DeckLevelTest, ADeckWakingFromRestDoesNotClick)
{
    LevelRig rig;
    ASSERT_TRUE(rig.load(0, 8));
    rig.press(0);
    rig.render(8);
    const std::vector<float> playing = rig.record(40);
    const float musicStep = LevelRig::largestStep(playing, playing.front());
    ASSERT_GT(musicStep, 1e-3f);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(rig.pause(0));
        // Two seconds at rest: every stage of the channel settles and is skipped.
        const std::vector<float> resting = rig.record(170);
        EXPECT_LT(LevelRig::largestStep(resting, 0.0f), 1e-6f);
        rig.press(0);
        const std::vector<float> woken = rig.record(24);
        EXPECT_LE(LevelRig::largestStep(woken, 0.0f), musicStep * 1.1f);
        const double level = std::sqrt(std::inner_product(woken.begin() + woken.size() / 2, woken.end(),
                                                          woken.begin() + woken.size() / 2, 0.0) /
                                       double(woken.size() / 2));
        EXPECT_GT(level, 0.05) << "the deck did not play again";
    }
}

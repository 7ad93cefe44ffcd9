// The time-stretch kit over Rubber Band, driven as the deck's reader drives it: where the
// stretched audio lands against the input the kit says its output stands for, after a reset
// and after the ratio changed while running.

#include <platform/timestretch/RubberBandKit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr double Rate = 44100.0;
// A burst every 200 ms of input.
constexpr double Spacing = 8820.0;
constexpr double FirstBurst = 4410.0;
// Rubber Band's analysis window at this rate: a burst shorter than it lands where the phase
// vocoder puts it within a quarter of it.
constexpr double Window = 2048.0;

// A 2 kHz burst under a narrow Gaussian on every burst position: symmetric, so the centre of
// its energy is its position whatever the stretcher does to its edges.
float burst(double p)
{
    const double k = std::max(0.0, std::round((p - FirstBurst) / Spacing));
    const double d = p - (FirstBurst + k * Spacing);
    if (std::fabs(d) > 400.0)
        return 0.0f;
    return float(0.8 * std::exp(-d * d / (2.0 * 60.0 * 60.0)) * std::cos(2.0 * M_PI * 2000.0 * d / Rate));
}

struct Stretched
{
    // Output ready right after the pre-process.
    int preProduced = 0;
    std::vector<float> out;
    // For each output frame, the input frame the kit says it stands for.
    std::vector<double> claimed;
};

// Feeds `frames` of the bursts at `first` stretch (output frames per input frame), switching
// to `then` once `changeAt` input frames have gone in; output is taken in small pieces and
// each piece is placed by the kit's consumed-input count.
Stretched stretch(double first, double then, double changeAt, int frames, double rate = Rate)
{
    std::unique_ptr<ElastiqueKit> kit;
    EXPECT_EQ(createRubberBandKit(kit, 2, float(rate), 1, 0.05f), 0);
    std::vector<float> input(size_t(frames + kit->framesPerBlock()));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = burst(double(i));
    std::vector<float> left(64), right(64);
    float* pieces[2] = {left.data(), right.data()};
    Stretched run;
    double placed = 0.0;
    const auto take = [&](int n) {
        const double consumed = double(kit->consumedInput());
        for (int i = 0; i < n; ++i) {
            run.out.push_back(left[size_t(i)]);
            run.claimed.push_back(placed + (consumed - placed) * i / n);
        }
        placed = consumed;
    };

    kit->setFactors(float(first), 1.0f);
    kit->reset();
    int fed = kit->preFramesNeeded();
    EXPECT_LE(fed, kit->framesPerBlock());
    const float* channels[2] = {input.data(), input.data()};
    take(kit->preProcess(channels, fed, pieces, 64));
    for (int n; (n = kit->processedOutput(pieces, 64)) > 0;)
        take(n);
    run.preProduced = int(run.out.size());
    bool changed = false;
    while (fed < frames) {
        if (!changed && fed >= changeAt) {
            kit->setFactors(float(then), 1.0f);
            changed = true;
        }
        const int m = kit->inputFramesNeeded();
        EXPECT_LE(m, kit->framesPerBlock());
        channels[0] = channels[1] = input.data() + fed;
        EXPECT_EQ(kit->processData(channels, m), 0);
        fed += m;
        for (int n; (n = kit->processedOutput(pieces, 64)) > 0;)
            take(n);
    }
    return run;
}

// For each burst whose input position is at least `from`: how many output frames after the
// place the kit claims for that position the centre of its energy sounds.
std::vector<double> offsets(const Stretched& run, double from, double stretchAtEnd)
{
    std::vector<double> result;
    const double reach = std::min(1000.0, Spacing * std::min(1.0, stretchAtEnd) / 2.0);
    for (double at = FirstBurst; at < run.claimed.back() - 2.0 * Spacing; at += Spacing) {
        if (at < from)
            continue;
        const auto it = std::lower_bound(run.claimed.begin(), run.claimed.end(), at);
        const double claim = double(it - run.claimed.begin());
        double energy = 0.0, moment = 0.0;
        const auto last = std::min<double>(double(run.out.size()), claim + reach);
        for (double y = std::max(0.0, claim - reach); y < last; ++y) {
            const double e = double(run.out[size_t(y)]) * run.out[size_t(y)];
            energy += e;
            moment += e * y;
        }
        if (energy > 1e-3)
            result.push_back(moment / energy - claim);
    }
    return result;
}

double mean(const std::vector<double>& x)
{
    return x.empty() ? 0.0 : std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
}

} // namespace

TEST(RubberBandKit, StretchedBurstsLandWhereTheConsumedInputSaysAtEveryDeckSpeed)
{
    constexpr int Frames = int(6 * Rate);
    constexpr double ChangeAt = 2 * Rate;
    constexpr double Settled = 3.5 * Rate;
    // At speed 1 the stretcher passes its input through: the count must be exact there.
    const std::vector<double> straight = offsets(stretch(1.0, 1.0, 1e18, Frames), 0.0, 1.0);
    ASSERT_GE(straight.size(), 20u);
    for (double off : straight)
        EXPECT_NEAR(off, 0.0, 1.0);

    for (double speed : {0.5, 0.92, 1.06, 1.5, 2.0}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        const double s = 1.0 / speed;
        // After a reset at this speed: output at once, and the bursts within the vocoder's own
        // spread of where the count puts them.
        const Stretched fresh = stretch(s, s, 1e18, Frames);
        EXPECT_GE(fresh.preProduced, 256) << "a restart plays from its first frame on";
        const std::vector<double> afterReset = offsets(fresh, FirstBurst, s);
        ASSERT_GE(afterReset.size(), 20u);
        EXPECT_LT(std::fabs(mean(afterReset)), Window / 4.0);
        for (double off : afterReset)
            EXPECT_LT(std::fabs(off), Window / 4.0);

        // Reached from speed 1 while running: the count follows the chunks the stretcher ran
        // at either ratio, so the bursts land as they do after a reset at this speed.
        const std::vector<double> afterChange = offsets(stretch(1.0, s, ChangeAt, Frames), Settled, s);
        ASSERT_GE(afterChange.size(), 8u);
        EXPECT_NEAR(mean(afterChange), mean(afterReset), 16.0);

        // And back to speed 1 from this speed: exact again.
        const std::vector<double> back = offsets(stretch(s, 1.0, ChangeAt, Frames), Settled, 1.0);
        ASSERT_GE(back.size(), 8u);
        for (double off : back)
            EXPECT_NEAR(off, 0.0, 1.0);
    }
}

TEST(RubberBandKit, ARestartHandsOutOutputAtOnceAtEveryRateAndSpeed)
{
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        for (double speed : {0.5, 1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, speed " << speed);
            // Output to play until the reader's next feed lands (the kit asks for a quarter of
            // the stretcher's window: 12 ms at 44.1 kHz, whatever the rate).
            const Stretched fresh = stretch(1.0 / speed, 1.0 / speed, 1e18, int(rate / 2), rate);
            EXPECT_GE(fresh.preProduced, int(rate * 0.005));
        }
    }
}

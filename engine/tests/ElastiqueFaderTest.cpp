#include <engine/deck/track/ElastiqueFader.h>
#include <engine/deck/track/SampleProviders.h>
#include <platform/timestretch/ElastiqueKit.h>
#include <platform/timestretch/RubberBandKit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A track whose frame at position p is value(p) on both channels.
class FakeProvider : public ElastiqueSampleProvider
{
public:
    explicit FakeProvider(std::function<float(double)> value, double rate = 44100.0)
        : m_value(std::move(value)), m_rate(rate)
    {
    }
    void readFrames(float** channels, int channelCount, int64_t first, int count) override
    {
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < channelCount; ++c)
                channels[c][i] = m_value(double(first + i));
        }
    }
    int readFrameAt(int64_t frame, int n, float* out) override
    {
        for (int c = 0; c < n; ++c)
            out[c] = m_value(double(frame));
        return 1;
    }
    void readInterpolated(int n, float* out, double position) override
    {
        for (int c = 0; c < n; ++c)
            out[c] = m_value(position);
    }
    double sampleRate() override { return m_rate; }
    double lengthInFrames() override { return 1e9; }
    void prefetch(double) override {}
    bool hasSource() override { return true; }
    int numChannels() override { return 2; }
    void setDirection(int, double) override {}
    double forwardPosition(double p) override { return p; }

private:
    std::function<float(double)> m_value;
    double m_rate;
};

// A pass-through kit whose output frames are all `level`, in blocks of 64 frames
// processed in three single steps.
struct FakeKitLog
{
    int resets = 0;
    int steps = 0;
    float stretch = 0.0f;
    float pitch = 0.0f;
    int failStepAfter = -1;
};

class FakeKit : public ElastiqueKit
{
public:
    FakeKit(FakeKitLog& log, float level) : m_log(log), m_level(level) {}
    int framesPerBlock() const override { return 64; }
    void setFactors(float stretch, float pitch) override
    {
        m_log.stretch = stretch;
        m_log.pitch = pitch;
    }
    int inputFramesNeeded() override { return 64; }
    int preFramesNeeded() override { return 32; }
    int preProcess(const float* const*, int frames, float* const* out, int capacity) override
    {
        const int n = std::min(frames, capacity);
        for (int c = 0; c < 2; ++c)
            std::fill(out[c], out[c] + n, m_level);
        return n;
    }
    int processData(const float* const*, int frames) override
    {
        m_pending += frames;
        m_consumed += frames;
        return 0;
    }
    int processingSteps() override { return 3; }
    int processStep() override
    {
        ++m_log.steps;
        return m_log.failStepAfter >= 0 && m_log.steps > m_log.failStepAfter ? -7 : 0;
    }
    int processedOutput(float* const* out, int capacity) override
    {
        const int n = std::min(m_pending, capacity);
        for (int c = 0; c < 2; ++c)
            std::fill(out[c], out[c] + n, m_level);
        m_pending -= n;
        return n;
    }
    int64_t consumedInput() const override { return m_consumed; }
    void reset() override
    {
        ++m_log.resets;
        m_pending = 0;
        m_consumed = 0;
    }

private:
    FakeKitLog& m_log;
    float m_level;
    int m_pending = 0;
    int64_t m_consumed = 0;
};

ElastiqueKitCreator fakeKit(FakeKitLog& log, float level = 1.0f)
{
    return [&log, level](std::unique_ptr<ElastiqueKit>& kit, int, float, int, float) {
        kit = std::make_unique<FakeKit>(log, level);
        return 0;
    };
}

struct Rig
{
    explicit Rig(float plainLevel = 0.0f, float stretchedLevel = 1.0f)
        : provider([plainLevel](double) { return plainLevel; }),
          fader(&provider, 2, fakeKit(log, stretchedLevel))
    {
        fader.setSampleRate(44100.0);
    }
    float frame(double position)
    {
        float out[2];
        fader.read(position, 2, out);
        return out[0];
    }
    FakeKitLog log;
    FakeProvider provider;
    ElastiqueFader fader;
};

} // namespace

TEST(ElastiqueFader, PlainToStretchedCrossfadesOverOneHundredFrames)
{
    Rig rig; // plain reads 0, stretched reads 1: the output is the weight itself
    double x = 1000.0;
    EXPECT_EQ(rig.frame(x++), 0.0f);
    rig.fader.stretchedRequested = true;
    for (int k = 1; k < 100; ++k) {
        ASSERT_EQ(rig.fader.mode(),
                  k == 1 ? ElastiqueFader::Mode::Plain : ElastiqueFader::Mode::PlainToStretched);
        EXPECT_NEAR(rig.frame(x++), 0.01 * k, 1e-6) << k;
    }
    EXPECT_NEAR(rig.frame(x++), 1.0, 1e-6);
    EXPECT_EQ(rig.fader.mode(), ElastiqueFader::Mode::PlainToStretched);
    EXPECT_EQ(rig.frame(x++), 1.0f);
    EXPECT_EQ(rig.fader.mode(), ElastiqueFader::Mode::Stretched);
    EXPECT_TRUE(rig.fader.isStretched());
    EXPECT_FALSE(rig.fader.stretchedRequested);
    // Steady stretched playback keeps delivering the kit's output across blocks.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(rig.frame(x++), 1.0f) << i;

    // And back: 100 frames the other way.
    rig.fader.plainRequested = true;
    for (int k = 1; k < 100; ++k)
        EXPECT_NEAR(rig.frame(x++), 1.0 - 0.01 * k, 1e-6) << k;
    EXPECT_EQ(rig.frame(x++), 0.0f);
    EXPECT_EQ(rig.fader.mode(), ElastiqueFader::Mode::Plain);
    EXPECT_FALSE(rig.fader.isStretched());
}

TEST(ElastiqueFader, AJumpOfTenFramesResetsTheReader)
{
    Rig rig;
    rig.fader.stretchedRequested = true;
    double x = 500.0;
    for (int i = 0; i < 300; ++i)
        rig.frame(x++);
    ASSERT_EQ(rig.fader.mode(), ElastiqueFader::Mode::Stretched);
    const int resets = rig.log.resets;
    rig.frame(x + 9); // reader expects x: 9 away
    EXPECT_EQ(rig.log.resets, resets);
    x += 10;
    rig.frame(x + 10);
    EXPECT_EQ(rig.log.resets, resets + 1);
    EXPECT_EQ(rig.fader.restartPosition(), 0.0) << "only restarts of the fader move it";
}

TEST(ElastiqueFader, StretchFollowsTheRatioWithinLimits)
{
    struct Row
    {
        double ratio;
        double stretch;
    };
    for (const Row& r : {Row{0.3, 1.0 / 0.3}, Row{3.0, 0.45}, Row{1.05, 1.0 / 1.05}}) {
        Rig rig;
        rig.fader.requestedRatio = r.ratio;
        rig.fader.stretchedRequested = true;
        double x = 2000.0;
        for (int i = 0; i < 200; ++i)
            rig.frame(x += r.ratio);
        EXPECT_NEAR(rig.fader.reader().ratio, r.stretch, 1e-9) << r.ratio;
        EXPECT_NEAR(rig.log.stretch, r.stretch, 1e-5) << r.ratio;
    }
    Rig bypassed;
    bypassed.fader.requestedRatio = 1.3;
    bypassed.fader.bypass = true;
    bypassed.fader.stretchedRequested = true;
    for (int i = 0; i < 50; ++i)
        bypassed.frame(100.0 + i);
    EXPECT_EQ(bypassed.fader.effectiveRatio(), 1.0);
}

TEST(ElastiqueFader, RestartFadesTheTailIntoTheNewPosition)
{
    // Plain output is the position, so the tail and the new place can be told apart.
    FakeKitLog log;
    FakeProvider provider([](double p) { return float(p); });
    ElastiqueFader fader(&provider, 2, fakeKit(log));
    fader.setSampleRate(44100.0);
    float out[2];
    for (double x = 100; x < 110; ++x)
        fader.read(x, 2, out);
    fader.restartRequested = true;
    const double target = 5000.0;
    fader.read(target, 2, out);
    EXPECT_EQ(fader.mode(), ElastiqueFader::Mode::RestartPlain);
    // First frame: 1% of the new place, 99% of the tail that continued from 109.
    EXPECT_NEAR(out[0], 0.99 * 110.0 + 0.01 * target, 0.05);
    for (int i = 1; i < 100; ++i)
        fader.read(target + i, 2, out);
    fader.read(target + 100, 2, out);
    EXPECT_EQ(fader.mode(), ElastiqueFader::Mode::Plain);
    EXPECT_EQ(out[0], float(target + 100));
}

TEST(ElastiqueFader, HoldLetsTheStretcherRunOnWhileThePlainSignalFadesIn)
{
    Rig rig;
    rig.fader.stretchedRequested = true;
    double x = 100.0;
    for (int i = 0; i < 250; ++i)
        rig.frame(x++);
    ASSERT_EQ(rig.fader.mode(), ElastiqueFader::Mode::Stretched);
    rig.fader.holdRequested = true;
    EXPECT_EQ(rig.frame(x++), 1.0f) << "this frame still plays stretched";
    EXPECT_EQ(rig.fader.mode(), ElastiqueFader::Mode::Hold);
    EXPECT_NEAR(rig.frame(x++), 0.99, 1e-6);
    for (int i = 0; i < 120; ++i)
        rig.frame(x++);
    EXPECT_EQ(rig.fader.mode(), ElastiqueFader::Mode::Plain);
}

TEST(ElastiqueFader, AFailedStepFallsBackToPlainInsteadOfEndingTheProgram)
{
    Rig rig(0.25f, 1.0f);
    rig.log.failStepAfter = 2;
    rig.fader.stretchedRequested = true;
    double x = 100.0;
    for (int i = 0; i < 400; ++i)
        rig.frame(x++);
    EXPECT_EQ(rig.fader.mode(), ElastiqueFader::Mode::Plain);
    EXPECT_TRUE(rig.fader.bypass);
    EXPECT_EQ(rig.frame(x++), 0.25f);
    rig.fader.reportErrors();
}

TEST(ElastiqueFader, CreationFailureThrows)
{
    FakeProvider provider([](double) { return 0.0f; });
    ElastiqueFader fader(&provider, 2,
                         [](std::unique_ptr<ElastiqueKit>&, int, float, int, float) { return 3; });
    EXPECT_THROW(fader.setSampleRate(44100.0), std::runtime_error);
}

// Rubber Band underneath: a key-locked 1 kHz sine played 5% fast stays at 1 kHz.
TEST(ElastiqueFader, RubberBandKeepsThePitchOfAKeyLockedSine)
{
    constexpr double Rate = 44100.0;
    FakeProvider provider([](double p) { return float(0.5 * std::sin(2.0 * M_PI * 1000.0 * p / Rate)); });
    ElastiqueFader fader(&provider, 2);
    fader.setSampleRate(Rate);
    ASSERT_EQ(fader.reader().outputCapacity(), int(fader.reader().blockFrames() / 2 / 0.05) + 100);
    fader.requestedRatio = 1.05;
    fader.stretchedRequested = true;
    const int frames = int(Rate);
    std::vector<float> out(static_cast<size_t>(frames));
    double x = 10000.0;
    for (int i = 0; i < frames; ++i) {
        float f[2];
        fader.read(x, 2, f);
        out[size_t(i)] = f[0];
        x += 1.05;
    }
    ASSERT_EQ(fader.mode(), ElastiqueFader::Mode::Stretched);
    // Rising zero crossings over the last half second.
    int crossings = 0;
    int first = -1, last = -1;
    for (int i = frames / 2; i < frames; ++i) {
        if (out[size_t(i) - 1] < 0.0f && out[size_t(i)] >= 0.0f) {
            ++crossings;
            if (first < 0)
                first = i;
            last = i;
        }
    }
    ASSERT_GT(crossings, 100);
    const double frequency = (crossings - 1) * Rate / (last - first);
    EXPECT_NEAR(frequency, 1000.0, 10.0) << "plain playback would give 1050 Hz";
}

// Rubber Band underneath: key-locked clicks stay on their beats at whatever speed, also after
// the speed changed since the stretcher started, so that a key-locked deck stays in phase. At
// speed 1 the stretcher is exact; elsewhere its phase vocoder moves a click by up to half its
// window times how far the stretch is from 1 (the analysis window that first catches a click
// puts it down), the same whether the speed was reached by a restart or by a change.
TEST(ElastiqueFader, RubberBandKeepsKeyLockedClicksOnTheirBeats)
{
    constexpr double Rate = 44100.0;
    constexpr double Beat = 22050.0;
    constexpr double HalfWindow = 1024.0;
    FakeProvider provider([](double p) {
        const double since = std::fmod(p, Beat);
        if (p < 0.0 || since >= 441.0)
            return 0.0f;
        return float(0.8 * std::sin(2.0 * M_PI * 2000.0 * since / Rate) * std::exp(-since / 132.0));
    });
    // How far from its beat each click after the first second sounds, in output frames, once
    // the fader plays at `speed`: restarted at `start` (a jump), then changed to `speed`.
    const auto offsets = [&](double start, double speed) {
        ElastiqueFader fader(&provider, 2);
        fader.setSampleRate(Rate);
        fader.requestedRatio = start;
        fader.stretchedRequested = true;
        double x = 0.0;
        float frame[2];
        for (int i = 0; i < int(Rate); ++i, x += start)
            fader.read(x, 2, frame);
        fader.restartRequested = true;
        x = 40 * Beat;
        for (int i = 0; i < int(Rate / 2); ++i, x += start)
            fader.read(x, 2, frame);
        fader.requestedRatio = speed;
        std::vector<double> result;
        size_t quiet = 0;
        for (int i = 0; i < int(5 * Rate); ++i, x += speed) {
            fader.read(x, 2, frame);
            if (std::fabs(frame[0]) > 0.2f) {
                if (quiet >= 4410 && i > int(Rate))
                    result.push_back((x - std::round(x / Beat) * Beat) / speed);
                quiet = 0;
            } else if (std::fabs(frame[0]) < 0.05f) {
                ++quiet;
            }
        }
        return result;
    };
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0.0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    struct Case
    {
        double start;
        double speed;
        double bound; // output frames; at speed 1 the reader's dead band of 5 frames
    };
    const double ms6 = 0.006 * Rate;
    for (const Case& c :
         {Case{1.0, 0.5, HalfWindow * (2.0 - 1.0) + ms6}, Case{1.0, 0.92, ms6}, Case{1.0, 1.08, ms6},
          Case{1.0, 2.0, HalfWindow * (1.0 - 0.5) + ms6}, Case{1.5, 1.0, 6.0}, Case{0.75, 1.25, ms6}}) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.speed);
        const std::vector<double> changed = offsets(c.start, c.speed);
        ASSERT_GE(changed.size(), 4u);
        for (double off : changed)
            EXPECT_LT(std::fabs(off), c.bound);
        const std::vector<double> restarted = offsets(c.speed, c.speed);
        ASSERT_GE(restarted.size(), 4u);
        EXPECT_NEAR(mean(changed), mean(restarted), 0.0015 * Rate) << "as after a restart at this speed";
    }
}

// Rubber Band underneath: a jump on a key-locked deck plays on from the new place at once, with
// no gap while the stretcher fills, at any speed.
TEST(ElastiqueFader, RubberBandPlaysOnFromAJumpWithoutAGap)
{
    constexpr double Rate = 44100.0;
    FakeProvider provider([](double p) { return float(0.5 * std::sin(2.0 * M_PI * 440.0 * p / Rate)); });
    for (double speed : {0.5, 0.92, 1.0, 1.06, 2.0}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        ElastiqueFader fader(&provider, 2);
        fader.setSampleRate(Rate);
        fader.requestedRatio = speed;
        fader.stretchedRequested = true;
        double x = 1000.0;
        float frame[2];
        for (int i = 0; i < int(Rate / 2); ++i, x += speed)
            fader.read(x, 2, frame);
        fader.restartRequested = true;
        const double target = 200000.0;
        x = target;
        std::vector<float> out;
        for (int i = 0; i < 8192; ++i, x += speed) {
            fader.read(x, 2, frame);
            out.push_back(frame[0]);
        }
        // Past the 100-frame crossfade, every stretch of 128 frames carries the tone (the phase
        // vocoder's own beating dips a pure tone by up to 12 dB now and then; a gap is silence).
        for (size_t from = ElastiqueFader::TailFrames; from + 128 <= out.size(); from += 128) {
            double energy = 0.0;
            for (size_t i = from; i < from + 128; ++i)
                energy += double(out[i]) * out[i];
            EXPECT_GT(std::sqrt(energy / 128.0), 0.1 * 0.5 / std::sqrt(2.0)) << "at frame " << from;
        }
        if (speed == 1.0) {
            // And at speed 1 it is the file from the jump's target on, to the frame (a frame off
            // would leave a likeness of 0.998).
            for (size_t from = ElastiqueFader::TailFrames + 1; from + 512 <= out.size(); from += 512) {
                double dot = 0.0, o2 = 0.0, r2 = 0.0;
                for (size_t i = from; i < from + 512; ++i) {
                    const double r = std::sin(2.0 * M_PI * 440.0 * (target + double(i)) / Rate);
                    dot += out[i] * r;
                    o2 += double(out[i]) * out[i];
                    r2 += r * r;
                }
                EXPECT_GT(dot / std::sqrt(o2 * r2), 0.999) << "at frame " << from;
            }
        }
    }
}

namespace {

// Rubber Band's kit under a log of how the reader drives it: the steps run and the frames fed in
// each audio block.
class CountingKit : public ElastiqueKit
{
public:
    CountingKit(std::unique_ptr<ElastiqueKit> kit, int& steps, int& fedBlocks, int& stepsPerFeed)
        : m_kit(std::move(kit)), m_steps(steps), m_fedBlocks(fedBlocks), m_stepsPerFeed(stepsPerFeed)
    {
    }
    int framesPerBlock() const override { return m_kit->framesPerBlock(); }
    void setFactors(float stretch, float pitch) override { m_kit->setFactors(stretch, pitch); }
    int inputFramesNeeded() override { return m_kit->inputFramesNeeded(); }
    int preFramesNeeded() override { return m_kit->preFramesNeeded(); }
    int preProcess(const float* const* in, int frames, float* const* out, int capacity) override
    {
        return m_kit->preProcess(in, frames, out, capacity);
    }
    int processData(const float* const* in, int frames) override
    {
        ++m_fedBlocks;
        const int rc = m_kit->processData(in, frames);
        m_stepsPerFeed = std::min(m_stepsPerFeed, m_kit->processingSteps());
        return rc;
    }
    int processingSteps() override { return m_kit->processingSteps(); }
    int processStep() override
    {
        ++m_steps;
        return m_kit->processStep();
    }
    int processedOutput(float* const* out, int capacity) override
    {
        return m_kit->processedOutput(out, capacity);
    }
    int64_t consumedInput() const override { return m_kit->consumedInput(); }
    void reset() override { m_kit->reset(); }
    bool takesPitch(float pitch) const override { return m_kit->takesPitch(pitch); }

private:
    std::unique_ptr<ElastiqueKit> m_kit;
    int& m_steps;
    int& m_fedBlocks;
    int& m_stepsPerFeed;
};

// The largest step from one frame to the next over [from, to): a click (the waveform jumping)
// stands out of a tone's own steepest slope; a crossfade between two tones does not.
float steepest(const std::vector<float>& x, size_t from, size_t to)
{
    float worst = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < x.size(); ++i)
        worst = std::max(worst, std::fabs(x[i] - x[i - 1]));
    return worst;
}

// The largest second difference over [from, to), outside the frames marked: a kink stands out of
// a tone's own curvature; the marked frames are a restart's, whose crossfade bends the line by
// design and after which the stretcher settles for a window.
float sharpest(const std::vector<float>& x, const std::vector<bool>& skip, size_t from, size_t to)
{
    float worst = 0.0f;
    for (size_t i = std::max<size_t>(from, 2); i < to && i < x.size(); ++i)
        if (!skip[i] && !skip[i - 1] && !skip[i - 2])
            worst = std::max(worst, std::fabs(x[i] - 2.0f * x[i - 1] + x[i - 2]));
    return worst;
}

double frequencyOf(const std::vector<float>& x, size_t from, size_t to, double rate)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to && i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    return crossings > 1 ? (crossings - 1) * rate / double(last - first) : 0.0;
}

} // namespace

// A key-locked deck's stretcher does the work of each fed block one chunk at a time, spread over
// the audio blocks that play the block before it, never all at once in one of them.
TEST(ElastiqueFader, RubberBandSpreadsAFedBlocksChunksOverTheAudioBlocks)
{
    constexpr double Rate = 44100.0;
    FakeProvider provider([](double p) { return float(0.5 * std::sin(2.0 * M_PI * 440.0 * p / Rate)); });
    for (double speed : {0.92, 1.06}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        int steps = 0, fedBlocks = 0, stepsPerFeed = 1000;
        ElastiqueFader fader(
            &provider, 2, [&](std::unique_ptr<ElastiqueKit>& kit, int c, float r, int m, float f) {
                std::unique_ptr<ElastiqueKit> inner;
                const int rc = createRubberBandKit(inner, c, r, m, f);
                kit = std::make_unique<CountingKit>(std::move(inner), steps, fedBlocks, stepsPerFeed);
                return rc;
            });
        fader.setSampleRate(Rate);
        fader.requestedRatio = speed;
        fader.stretchedRequested = true;
        double x = 1000.0;
        float frame[2];
        int busiest = 0;
        for (int block = 0; block < 400; ++block) {
            const int before = steps;
            for (int i = 0; i < 128; ++i, x += speed)
                fader.read(x, 2, frame);
            if (block > 10)
                busiest = std::max(busiest, steps - before);
        }
        ASSERT_EQ(fader.mode(), ElastiqueFader::Mode::Stretched);
        EXPECT_GT(fedBlocks, 30);
        EXPECT_GE(stepsPerFeed, 2) << "a fed block is more than one chunk of the stretcher's";
        EXPECT_EQ(busiest, 1) << "steps of one audio block";
    }
}

// A key change while key-locked: the stretcher takes the new key under a crossfade, without a
// click, and plays without its pitch resampler again (a restart too) once the key is back.
TEST(ElastiqueFader, RubberBandChangesTheKeyWithoutAClick)
{
    constexpr double Rate = 44100.0;
    constexpr float Semitone = 1.0594631f;
    FakeProvider provider([](double p) { return float(0.5 * std::sin(2.0 * M_PI * 440.0 * p / Rate)); });
    ElastiqueFader fader(&provider, 2);
    fader.setSampleRate(Rate);
    fader.requestedRatio = 1.06;
    fader.stretchedRequested = true;
    std::vector<float> out;
    // Frames of a restart's crossfade and of the window after it, and the restarts.
    std::vector<bool> crossfading;
    int restarts = 0;
    int settling = 0;
    double x = 1000.0;
    const auto play = [&](double seconds) {
        float frame[2];
        for (int i = 0; i < int(seconds * Rate); ++i, x += 1.06) {
            fader.read(x, 2, frame);
            out.push_back(frame[0]);
            const bool restarting = fader.mode() == ElastiqueFader::Mode::RestartStretched;
            if (restarting && settling == 0)
                ++restarts;
            settling = restarting ? 2048 : std::max(0, settling - 1);
            crossfading.push_back(settling > 0);
        }
    };
    play(1.0);
    const size_t shifted = out.size();
    fader.setPitch(Semitone);
    play(1.0);
    const size_t back = out.size();
    fader.setPitch(1.0);
    play(1.0);
    ASSERT_EQ(fader.mode(), ElastiqueFader::Mode::Stretched);

    const float steady = steepest(out, size_t(0.5 * Rate), shifted);
    ASSERT_GT(steady, 0.0f);
    // The shifted tone is a semitone steeper; the restart's crossfade adds a little to that.
    EXPECT_LT(steepest(out, shifted, back), 1.3f * Semitone * steady) << "going up";
    EXPECT_LT(steepest(out, back, out.size()), 1.3f * Semitone * steady) << "coming back";
    const float curved = sharpest(out, crossfading, size_t(0.5 * Rate), shifted);
    EXPECT_LT(sharpest(out, crossfading, shifted, back), 1.3f * Semitone * Semitone * curved) << "going up";
    EXPECT_LT(sharpest(out, crossfading, back, out.size()), 1.3f * Semitone * Semitone * curved)
        << "coming back";
    EXPECT_EQ(restarts, 2) << "one restart for each change of the stretcher's pitch method";
    EXPECT_NEAR(frequencyOf(out, back - size_t(0.5 * Rate), back, Rate), 440.0 * Semitone, 3.0);
    EXPECT_NEAR(frequencyOf(out, out.size() - size_t(0.5 * Rate), out.size(), Rate), 440.0, 3.0);
}

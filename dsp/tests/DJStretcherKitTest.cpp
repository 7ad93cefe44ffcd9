// A sampler pad on its stretch paths, driven as the sampler drives it: parameters set, Play
// pressed, blocks rendered. A fake kit (fixed latency, linear resampling of what it is fed,
// inverted so that its signal is told apart from the pad's direct read) shows which path is
// heard at every frame.

#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/WaveformOverview.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7File.h"
#include "dsp/units/dj/DJStretcher.h"

#include <dsp/framework/wzStreamInfo.h>
#include <platform/timestretch/RubberBandKit.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace ContentTest;

namespace {

constexpr int Block = 512;
constexpr int Rate = 44100;
constexpr int Fade = Rate / 10;

struct KitLog
{
    int restarts = 0, firstCycles = 0, feeds = 0, steps = 0, fetches = 0;
    float stretch = 0.0f, pitch = 0.0f;
    float leastStretch = 100.0f;
};

class FakeKit : public ElastiqueKit
{
public:
    // drift < 1: the kit says it has played less input than it took, as a kit that falls behind.
    FakeKit(KitLog& log, int latency, int feedError = 0, double drift = 1.0)
        : m_log(log), m_latency(latency), m_feedError(feedError), m_drift(drift)
    {
    }
    int framesPerBlock() const override { return 1024; }
    void setFactors(float stretch, float pitch) override
    {
        m_log.stretch = stretch;
        m_log.pitch = pitch;
        m_log.leastStretch = std::min(m_log.leastStretch, stretch);
    }
    int inputFramesNeeded() override { return 512; }
    int preFramesNeeded() override { return 512; }
    int preProcess(const float* const* input, int frames, float* const* output, int capacity) override
    {
        ++m_log.firstCycles;
        m_collected += frames;
        return resample(input, frames, output, capacity);
    }
    int processData(const float* const* input, int frames) override
    {
        ++m_log.feeds;
        m_pending.assign(input[0], input[0] + frames);
        m_stepsLeft = 2;
        return m_feedError;
    }
    int processingSteps() override { return m_stepsLeft; }
    int processStep() override
    {
        ++m_log.steps;
        --m_stepsLeft;
        return 0;
    }
    int processedOutput(float* const* output, int capacity) override
    {
        ++m_log.fetches;
        const float* in[1] = {m_pending.data()};
        const int n = resample(in, int(m_pending.size()), output, capacity);
        m_collected += double(m_pending.size());
        m_pending.clear();
        return n;
    }
    int64_t consumedInput() const override { return int64_t(m_collected * m_drift); }
    void reset() override
    {
        ++m_log.restarts;
        m_collected = 0.0;
    }
    int latency() const override { return m_latency; }

private:
    int resample(const float* const* input, int frames, float* const* output, int capacity) const
    {
        const double stretch = m_log.stretch > 0.0f ? m_log.stretch : 1.0;
        const int n = std::min(capacity, int(frames * stretch));
        for (int j = 0; j < n; ++j) {
            const double p = j / stretch;
            const int i = std::min(frames - 1, int(p));
            const int k = std::min(frames - 1, i + 1);
            output[0][j] = -float(input[0][i] + (input[0][k] - input[0][i]) * (p - i));
        }
        return n;
    }
    KitLog& m_log;
    int m_latency;
    int m_feedError;
    double m_drift;
    double m_collected = 0.0;
    std::vector<float> m_pending;
    int m_stepsLeft = 0;
};

struct PadRig : ::testing::Test
{
    QTemporaryDir dir;
    X7ContentCache cache{new DefaultX7PathHandler};
    wzStreamInfo stream;
    std::unique_ptr<DJStretcher> pad;
    KitLog log;
    std::vector<float> heard;

    void SetUp() override
    {
        stream.setSampleRate(float(Rate));
        stream.setBlockSize(Block);
        stream.setTempo(120.0);
        pad = std::make_unique<DJStretcher>(nullptr, &stream);
        pad->setContentCache(&cache);
        pad->setParameterValue(DJStretcher::Level, 0.5f); // unity gain
    }
    void useFakeKit(int latency, int feedError = 0, double drift = 1.0)
    {
        pad->setKitCreator(
            [this, latency, feedError, drift](std::unique_ptr<ElastiqueKit>& kit, int, float, int, float) {
                kit = std::make_unique<FakeKit>(log, latency, feedError, drift);
                return 0;
            });
    }
    // A looped mono sample: constant 0.5, or a sine of the given frequency.
    void load(double hz = 0.0, int frames = 2 * Rate)
    {
        Bytes pcm;
        for (int f = 0; f < frames; ++f) {
            const double v = hz > 0.0 ? 0.5 * std::sin(2.0 * M_PI * hz * f / Rate) : 0.5;
            putLe(pcm, uint16_t(int16_t(std::lround(v * 32768.0))), 2);
        }
        const Bytes bytes = wavFile(cat({chunk("fmt ", fmtBody(1, 1, Rate, 16)), chunk("data", pcm)}));
        const std::string path = dir.filePath("pad.wav").toStdString();
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        file.close();
        ASSERT_TRUE(pad->setChunk(DJStretcher::ContentPath, path.c_str(), int(path.size()) + 1));
    }
    void render(int blocks)
    {
        std::vector<float> l(Block), r(Block);
        float* o[2] = {l.data(), r.data()};
        for (int b = 0; b < blocks; ++b) {
            int flags = wzDSP::OutputSilent;
            pad->process(nullptr, o, Block, &flags, 0);
            stream.advance(Block);
            heard.insert(heard.end(), l.begin(), l.end());
        }
    }
    // Goertzel power of one frequency over a span.
    static double power(const std::vector<float>& v, size_t from, size_t to, double hz)
    {
        const double w = 2.0 * M_PI * hz / Rate, c = 2.0 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (size_t i = from; i < to; ++i) {
            const double s0 = v[i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - c * s1 * s2;
    }
    static int risingCrossings(const std::vector<float>& v, size_t from, size_t to)
    {
        int n = 0;
        for (size_t i = from + 1; i < to; ++i)
            n += v[i - 1] < 0.0f && v[i] >= 0.0f;
        return n;
    }
};

} // namespace

TEST_F(PadRig, KitVoicePlaysTheDirectReadDuringTheLatencyThenCrossfadesOver100ms)
{
    const int latency = 700;
    useFakeKit(latency);
    load();
    pad->setParameterValue(DJStretcher::TempoSync, 0.0f);
    pad->setParameterValue(DJStretcher::Speed, 0.55f);          // 110 %
    pad->setParameterValue(DJStretcher::UserMode, 1.0f / 3.0f); // ElastiquePro
    pad->idle();
    ASSERT_TRUE(pad->hasKit());
    EXPECT_FALSE(pad->unityRate());

    pad->setParameterValue(DJStretcher::Play, 1.0f);
    render(40);
    EXPECT_EQ(log.restarts, 1);
    EXPECT_EQ(log.firstCycles, 1);
    EXPECT_NEAR(log.stretch, 1.0f / 1.1f, 1e-3) << "stretch = 1 / speed, give or take a trim";
    EXPECT_GT(log.steps, 10) << "later cycles run in spread sub-steps";
    EXPECT_EQ(log.fetches, log.feeds - (log.feeds > log.fetches ? 1 : 0));

    // Frame by frame: direct read (0.5), the linear crossfade, then the kit (-0.5) alone.
    const struct
    {
        int frame;
        float expected;
    } table[] = {{0, 0.5f},
                 {latency - 1, 0.5f},
                 {latency + Fade / 4, 0.25f},
                 {latency + Fade / 2, 0.0f},
                 {latency + 3 * Fade / 4, -0.25f},
                 {latency + Fade + 10, -0.5f},
                 {20000, -0.5f}};
    for (const auto& row : table)
        EXPECT_NEAR(heard[size_t(row.frame)], row.expected, 2e-3) << "frame " << row.frame;
    for (size_t i = size_t(latency + Fade + 10); i < heard.size(); ++i)
        ASSERT_NEAR(heard[i], -0.5f, 1e-3) << "no gap between kit cycles at frame " << i;
}

TEST_F(PadRig, UnityPlaysTheDirectReadFromTheFirstFrameAndLeavesItWithoutRestart)
{
    useFakeKit(700);
    load();
    pad->setParameterValue(DJStretcher::Tempo, 0.12f);
    pad->setParameterValue(DJStretcher::UserMode, 1.0f / 3.0f);
    pad->idle();
    ASSERT_TRUE(pad->unityRate()) << "synced at the sample's own tempo, Pitch 0";

    pad->setParameterValue(DJStretcher::Play, 1.0f);
    render(10);
    EXPECT_EQ(pad->directMix(), 1.0f);
    EXPECT_NEAR(pad->getParameterValue(DJStretcher::PlayPos), 10.0 * Block / (2.0 * Rate), 1e-3);
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_NEAR(heard[i], 0.5f, 1e-4) << "direct read from frame " << i;

    // The deck speeds up by 5 %: the pad leaves unity and crossfades into the kit.
    stream.setTempo(126.0);
    const size_t from = heard.size();
    render(20);
    EXPECT_FALSE(pad->unityRate());
    EXPECT_EQ(pad->directMix(), 0.0f);
    EXPECT_EQ(log.restarts, 1) << "the voice was not restarted";
    EXPECT_NEAR(heard[from + Fade / 2], 0.0f, 2e-3);
    EXPECT_NEAR(heard[from + Fade + 100], -0.5f, 1e-3);

    // Back to the sample's tempo: into the direct read again.
    stream.setTempo(120.0);
    render(20);
    EXPECT_TRUE(pad->unityRate());
    EXPECT_NEAR(heard.back(), 0.5f, 1e-3);
}

TEST_F(PadRig, DeckTempoZeroHoldsTheLast100msWithin100msAndReturns)
{
    load(441.0);
    pad->setParameterValue(DJStretcher::Tempo, 0.12f);
    pad->setParameterValue(DJStretcher::Play, 1.0f);
    render(20);
    ASSERT_FALSE(pad->holdActive());

    stream.setTempo(0.0);
    const size_t stop = heard.size();
    render(20);
    EXPECT_TRUE(pad->holdActive());
    EXPECT_NEAR(pad->speed(), 0.05f, 1e-6);
    // Past 100 ms the pad repeats its captured 441 Hz instead of the live read crawling at 5 %.
    const size_t held = stop + size_t(pad->holdLength());
    EXPECT_NEAR(risingCrossings(heard, held, held + 4410), 44, 2);
    double peak = 0;
    for (size_t i = held; i < held + 4410; ++i)
        peak = std::max(peak, double(std::fabs(heard[i])));
    EXPECT_GT(peak, 0.4);

    // A press while held is ignored.
    pad->setParameterValue(DJStretcher::Play, 1.0f);
    EXPECT_TRUE(pad->running());

    // The tempo coming back: within 100 ms the live signal again, and the hold ends.
    stream.setTempo(120.0);
    render(10);
    EXPECT_FALSE(pad->holdActive()) << "the hold ended within 100 ms";
    EXPECT_NEAR(pad->speed(), 1.0f, 1e-6);
    EXPECT_TRUE(pad->running());
    EXPECT_GT(std::fabs(heard.back()) + std::fabs(heard[heard.size() - 25]), 0.1);

    // Held again and let go: the frozen loop fades out over 100 ms, and the pad stays silent
    // when the tempo returns.
    stream.setTempo(0.0);
    render(12);
    pad->setParameterValue(DJStretcher::Play, 0.0f);
    const size_t released = heard.size();
    render(12);
    double after = 0;
    for (size_t i = released + size_t(pad->holdLength()); i < heard.size(); ++i)
        after = std::max(after, double(std::fabs(heard[i])));
    EXPECT_LT(after, 1e-4);
    stream.setTempo(120.0);
    render(10);
    EXPECT_FALSE(pad->running());
    EXPECT_EQ(heard.back(), 0.0f);

    // A deck stopping while the pad is silent holds silence, not what the pad played before.
    // (Stop Immediately: a quantised stop would wait for the beat.)
    pad->setParameterValue(DJStretcher::StopMode, 0.0f);
    pad->setParameterValue(DJStretcher::Play, 1.0f);
    render(10);
    pad->setParameterValue(DJStretcher::Play, 0.0f);
    render(2);
    ASSERT_FALSE(pad->running());
    stream.setTempo(0.0);
    const size_t idle = heard.size();
    render(20);
    for (size_t i = idle; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], 0.0f) << i;
}

TEST_F(PadRig, RubberBandKitPadStretchesWithoutFault)
{
    load(220.0);
    pad->setParameterValue(DJStretcher::TempoSync, 0.0f);
    pad->setParameterValue(DJStretcher::Speed, 0.4f); // 80 %
    pad->setParameterValue(DJStretcher::UserMode, 1.0f / 3.0f);
    pad->idle();
    ASSERT_TRUE(pad->hasKit());
    pad->setParameterValue(DJStretcher::Play, 1.0f);
    double low = 1.0, high = 1.0;
    for (int b = 0; b < 130; ++b) {
        render(1);
        low = std::min(low, pad->kitCorrection());
        high = std::max(high, pad->kitCorrection());
    }
    EXPECT_GT(low, 0.98) << "the kit's own position keeps the trim small";
    EXPECT_LT(high, 1.02);
    ASSERT_GT(heard.size(), size_t(20000 + Rate));
    double energy = 0;
    for (size_t i = 20000; i < heard.size(); ++i) {
        ASSERT_TRUE(std::isfinite(heard[i]));
        energy += double(heard[i]) * heard[i];
    }
    const double rms = std::sqrt(energy / double(heard.size() - 20000));
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.1) << "the stretched tone keeps its level";
    // The key is kept: about 220 rising crossings per second of output.
    EXPECT_NEAR(risingCrossings(heard, 20000, 20000 + Rate), 220, 8);
}

TEST_F(PadRig, GrainPadKeepsTheKeyAtAnotherSpeedAndCrossfadesIntoUnity)
{
    // The pad's sample with its analyses on it, as the pad's loading leaves it.
    load(220.0);
    const std::string path = dir.filePath("pad.wav").toStdString();
    auto* sample = static_cast<Sample*>(content::load(&cache, path.c_str(), true, false));
    ASSERT_NE(sample, nullptr);
    const std::vector<float> mono =
        mixToMono(sample->data, sample->bitDepth, sample->channels, sample->frames);
    sample->metadata = new BeatAnalysis(mono.data(), *sample, sample->metadata, true);
    sample->metadata = new PitchAnalysis(mono.data(), sample->frames, sample->metadata, sample->sampleRate);
    X7ContentItem::release(sample);

    pad->setParameterValue(DJStretcher::TempoSync, 0.0f);
    pad->setParameterValue(DJStretcher::UserMode, 2.0f / 3.0f); // Drum/Perc: grains
    pad->setParameterValue(DJStretcher::Speed, 0.4f);           // 80 %
    pad->idle();
    EXPECT_FALSE(pad->hasKit());
    pad->setParameterValue(DJStretcher::Play, 1.0f);
    render(60);
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_TRUE(std::isfinite(heard[i])) << "frame " << i;
    EXPECT_EQ(pad->directMix(), 0.0f);
    // A plain read at 80 % would play 176 Hz; the grains keep 220 Hz.
    EXPECT_GT(power(heard, 4410, 4410 + Rate / 2, 220.0), 20.0 * power(heard, 4410, 4410 + Rate / 2, 176.0));

    // Back to 100 %: the direct read fades in over 100 ms, the voice goes on.
    pad->setParameterValue(DJStretcher::Speed, 0.5f);
    render(1);
    EXPECT_GT(pad->directMix(), 0.0f);
    EXPECT_LT(pad->directMix(), 0.2f);
    render(12);
    EXPECT_EQ(pad->directMix(), 1.0f);
    EXPECT_TRUE(pad->running());
}

TEST_F(PadRig, KitFailuresAreCountedOnTheAudioThreadAndReportedByIdle)
{
    useFakeKit(0, 7);
    load();
    pad->setParameterValue(DJStretcher::TempoSync, 0.0f);
    pad->setParameterValue(DJStretcher::Speed, 0.55f);
    pad->setParameterValue(DJStretcher::UserMode, 1.0f / 3.0f);
    pad->idle();
    pad->setParameterValue(DJStretcher::Play, 1.0f);
    render(10);
    EXPECT_GT(pad->kitFailures(), 0);
    EXPECT_TRUE(pad->running()) << "the pad plays on";
    pad->idle();
    EXPECT_EQ(pad->kitFailures(), 0) << "reported and cleared on the control side";
}

TEST_F(PadRig, SwitchingToTheKitWhilePlayingGoesOnFromWhereThePadIs)
{
    useFakeKit(0);
    load();
    pad->setParameterValue(DJStretcher::TempoSync, 0.0f);
    pad->setParameterValue(DJStretcher::Speed, 0.55f);
    pad->setParameterValue(DJStretcher::UserMode, 2.0f / 3.0f); // Drum/Perc
    pad->idle();
    pad->setParameterValue(DJStretcher::Play, 1.0f);
    render(20);
    const float before = pad->getParameterValue(DJStretcher::PlayPos);
    EXPECT_GT(before, 0.1f);
    EXPECT_EQ(log.restarts, 0);

    pad->setParameterValue(DJStretcher::UserMode, 1.0f / 3.0f); // ElastiquePro
    pad->idle();
    ASSERT_TRUE(pad->hasKit());
    render(20);
    EXPECT_TRUE(pad->running());
    EXPECT_EQ(log.restarts, 1) << "the voice moved onto the kit";
    EXPECT_GT(pad->getParameterValue(DJStretcher::PlayPos), before)
        << "from where it was, not from the start";
    EXPECT_NEAR(heard.back(), -0.5f, 1e-3) << "the kit is heard";
}

TEST_F(PadRig, SyncedPadStartsOnTheDeckPhaseAndIsKeptThere)
{
    load(220.0, 4 * Rate); // 8 beats at its 120 bpm, 22050 frames a beat
    pad->setParameterValue(DJStretcher::Tempo, 0.12f);
    ASSERT_NEAR(pad->beatsInUse(), 8.0, 1e-9);
    stream.setPlaying(true);
    stream.setBeatPosition(1.5);
    pad->setParameterValue(DJStretcher::Play, 1.0f);
    render(1);
    const double frames = 4.0 * Rate;
    // Jump In on a 1-beat grid half a beat in: the pad starts half a beat into its sample.
    EXPECT_NEAR(pad->getParameterValue(DJStretcher::PlayPos), (11025.0 + Block) / frames, 1e-4);

    // A grain voice (Pitch off unity) is moved when it is 0.006 beat out of phase, not at 0.003.
    pad->setParameterValue(DJStretcher::Pitch, 0.5f + std::sqrt(1.0f / 96.0f)); // +1 semitone
    render(4);
    const struct
    {
        double shift;
        bool moves;
    } table[] = {{0.003, false}, {0.006, true}, {-0.006, true}};
    for (const auto& row : table) {
        const double before = pad->getParameterValue(DJStretcher::PlayPos) * frames;
        stream.setBeatPosition(stream.beatPosition() + row.shift);
        render(1);
        const double moved = pad->getParameterValue(DJStretcher::PlayPos) * frames - before - Block;
        EXPECT_NEAR(moved, row.moves ? row.shift * 22050.0 : 0.0, 1.0) << row.shift;
        // Back in phase for the next row.
        stream.setBeatPosition(stream.beatPosition() - (row.moves ? 0.0 : row.shift));
        render(1);
    }

    // A stopped transport does not hold the pad: it runs on at its speed.
    stream.setPlaying(false);
    const double before = pad->getParameterValue(DJStretcher::PlayPos) * frames;
    stream.setBeatPosition(stream.beatPosition() + 0.25);
    render(1);
    EXPECT_NEAR(pad->getParameterValue(DJStretcher::PlayPos) * frames - before, Block, 1.0);
}

TEST_F(PadRig, AKitFallingBehindIsTrimmedWithinLimitsAndAFarDriftIsLeftAlone)
{
    const struct
    {
        double drift;
        bool trimmed;
    } table[] = {{1.0, false}, {0.997, true}, {0.9, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.drift);
        log = KitLog{};
        SetUp();
        useFakeKit(0, 0, row.drift);
        load();
        pad->setParameterValue(DJStretcher::TempoSync, 0.0f);
        pad->setParameterValue(DJStretcher::Speed, 0.55f);
        pad->setParameterValue(DJStretcher::UserMode, 1.0f / 3.0f);
        pad->idle();
        pad->setParameterValue(DJStretcher::Play, 1.0f);
        double most = 1.0;
        for (int b = 0; b < 60; ++b) {
            render(1);
            most = std::max(most, pad->kitCorrection());
            EXPECT_GE(pad->kitCorrection(), 0.5);
            EXPECT_LE(pad->kitCorrection(), 2.0);
        }
        if (row.trimmed) {
            EXPECT_GT(most, 1.0) << "the kit is sped up to catch up";
            EXPECT_LT(log.leastStretch, 1.0f / 1.1f - 1e-4f) << "the kit got the shorter stretch";
        } else {
            EXPECT_LT(most, 1.01) << "in place, or too far off to trim";
        }
    }
}

TEST_F(PadRig, ThePadsFilterAndEnvelopeShapeWhatItPlays)
{
    // Repitch at unity: the direct read is the whole sound, so only filter and envelope act.
    load(5000.0);
    pad->setParameterValue(DJStretcher::UserMode, 0.0f);
    pad->setParameterValue(DJStretcher::TempoSync, 0.0f);
    pad->idle();
    auto loudness = [this](size_t from, size_t to) { return power(heard, from, to, 5000.0); };
    const auto play = [this](int blocks) {
        heard.clear();
        pad->setParameterValue(DJStretcher::Play, 127.0f / 127.0f);
        render(blocks);
        pad->setChunk(DJStretcher::Stop, nullptr, 0);
        render(40);
    };
    play(20);
    const double open = loudness(2048, 4096);
    ASSERT_GT(open, 0.0);

    // The low pass turned down takes a 5 kHz tone away; the high pass keeps it.
    struct Case
    {
        float mode, cutoff;
        bool heard;
    } cases[] = {{0.0f, 0.2f, false}, {0.0f, 1.0f, true}, {2.0f / 3.0f, 0.2f, true}};
    pad->setParameterValue(DJStretcher::FiltOn, 1.0f);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.mode << " " << k.cutoff);
        pad->setParameterValue(DJStretcher::FiltMode, k.mode);
        pad->setParameterValue(DJStretcher::Cutoff, k.cutoff);
        play(20);
        const double ratio = loudness(2048, 4096) / open;
        if (k.heard)
            EXPECT_GT(ratio, 0.3);
        else
            EXPECT_LT(ratio, 0.001);
    }
    pad->setParameterValue(DJStretcher::FiltOn, 0.0f);

    // A slow attack starts quiet and rises; a decay to half sustain settles lower.
    pad->setParameterValue(DJStretcher::Attack, 0.5f); // 1 s
    play(60);
    EXPECT_LT(loudness(0, 1024), 0.01 * open / 2);
    EXPECT_GT(loudness(14336, 15360), 10.0 * loudness(0, 1024));
    pad->setParameterValue(DJStretcher::Attack, 0.0f);
    pad->setParameterValue(DJStretcher::Decay, 0.2f);
    pad->setParameterValue(DJStretcher::Sustain, 0.5f);
    play(100);
    const double settled = loudness(40960, 43008) / open;
    EXPECT_LT(settled, 0.2); // half the level squared, a quarter of the power at most
    EXPECT_GT(settled, 0.01);
}

TEST_F(PadRig, LevelAndPanCurvesFollowTheVoiceAlongTheSample)
{
    load(); // constant 0.5, two seconds
    pad->setParameterValue(DJStretcher::UserMode, 0.0f);
    pad->setParameterValue(DJStretcher::TempoSync, 0.0f);
    pad->idle();
    std::vector<float> right;
    const auto play = [&](int blocks) {
        heard.clear();
        right.clear();
        pad->setParameterValue(DJStretcher::Play, 1.0f);
        std::vector<float> l(Block), r(Block);
        float* o[2] = {l.data(), r.data()};
        for (int b = 0; b < blocks; ++b) {
            int flags = wzDSP::OutputSilent;
            pad->process(nullptr, o, Block, &flags, 0);
            stream.advance(Block);
            heard.insert(heard.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
        }
        pad->setChunk(DJStretcher::Stop, nullptr, 0);
        render(40);
    };
    play(4);
    EXPECT_NEAR(heard[1000], 0.5f, 1e-3);
    EXPECT_NEAR(right[1000], 0.5f, 1e-3);

    // Panned hard right: the left side is silent and the right carries both.
    const CurveMap::Point hardRight[1] = {{1, 1.0f}};
    ASSERT_TRUE(pad->setChunk(DJStretcher::PanCurve, hardRight, sizeof hardRight));
    play(4);
    EXPECT_NEAR(heard[1000], 0.0f, 1e-4);
    EXPECT_NEAR(right[1000], 1.0f, 2e-3);
    ASSERT_TRUE(pad->setChunk(DJStretcher::PanCurve, nullptr, 0));

    // The level fades to nothing across the first second; a malformed table changes nothing.
    const CurveMap::Point fade[2] = {{2, 0.5f}, {Rate, 0.0f}};
    ASSERT_TRUE(pad->setChunk(DJStretcher::LevelCurve, fade, sizeof fade));
    EXPECT_FALSE(pad->setChunk(DJStretcher::LevelCurve, fade, 12));
    int size = 0;
    ASSERT_TRUE(pad->getChunk(DJStretcher::LevelCurve, size));
    EXPECT_EQ(size, 16);
    play(100);
    EXPECT_NEAR(heard[1000], 0.5f * std::pow(1.0f - 1000.0f / Rate, 2.0f), 0.02f);
    EXPECT_NEAR(heard[Rate / 2], 0.5f * 0.25f, 0.02f);
    EXPECT_LT(std::fabs(heard[Rate + 1000]), 1e-3f);
}

TEST_F(PadRig, ThePadsOverviewIsItsSamplesOverview)
{
    int size = -1;
    EXPECT_EQ(pad->getChunk(DJStretcher::Overview, size), nullptr);
    EXPECT_EQ(size, 0);
    load(0.0, Rate); // one second, mono
    const void* answer = pad->getChunk(DJStretcher::Overview, size);
    ASSERT_TRUE(answer);
    ASSERT_EQ(size, int(sizeof(void*)));
    const auto* overview = *static_cast<const WaveformOverview* const*>(answer);
    ASSERT_TRUE(overview);
    EXPECT_EQ(overview->binCount(), Rate / 40 + 1);
    EXPECT_NEAR(overview->scale(), std::sqrt(2.0f), 0.01f); // a constant half
}

/*
 * Checks the beat and pitch analyses of a sample on signals built in memory, where the right
 * answer is known in advance. Bursts at chosen positions test slicing, pad roles and tempo, and
 * sines of known period test the pitch track and the loop end search. The tempo helpers in
 * beatgrid are also called directly with small hand-made lists. Both analyses can be turned into a
 * tagged record, and the tests feed that record to a second sample to see that it restores the
 * same results.
 */
#include "dsp/content/SampleAnalysis.h"

#include <gtest/gtest.h>

#include <string>

#include <cstdio>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr float Rate = 44100.0f;

// A sample over the given mono floats, as the reader would hold it.
std::unique_ptr<Sample> sampleOf(const std::vector<float>& mono, float tempo = 0.0f)
{
    // The floats are copied into a buffer of the sample's own at four bytes a frame, in line with
    // a depth of 32 bits and one channel. Changing the vector later does not change the sample.
    auto s = std::make_unique<Sample>("analysed.wav");
    s->sampleRate = Rate;
    s->channels = 1;
    s->frames = int32_t(mono.size());
    s->bitDepth = 32;
    s->tempo = tempo;
    auto* bytes = new uint8_t[mono.size() * 4];
    std::memcpy(bytes, mono.data(), mono.size() * 4);
    s->setData(bytes, int32_t(mono.size() * 4));
    return s;
}

// A short decaying burst at each position: a low thump, or bright noise.
void addHit(std::vector<float>& mono, int at, bool low, std::mt19937& random)
{
    // The generator is passed by reference, so successive bursts differ, while the fixed seeds in
    // the tests keep a run repeatable.
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    float previous = 0.0f;
    const int length = low ? 6000 : 1500;
    // A burst that would run past the end of the signal is cut off there.
    for (int i = 0; i < length && at + i < int(mono.size()); ++i) {
        // The thump decays over 1500 samples and lasts four times that, ending near 2 percent. The
        // noise decays over 250 and lasts six times that, so neither stops with an audible step
        // that could pass for another onset.
        const float envelope = std::exp(-float(i) / (low ? 1500.0f : 250.0f));
        float v;
        if (low) {
            v = std::sin(2.0f * float(M_PI) * 55.0f * float(i) / Rate);
        } else {
            const float n = noise(random);
            v = n - previous; // differenced noise: the top octaves
            previous = n;
        }
        // Added to what is there, so bursts that overlap sum up instead of cutting each other off.
        mono[size_t(at + i)] += 0.8f * envelope * v;
    }
}

} // namespace

TEST(SampleAnalysis, FramesAreHopsOfTheSampleAndShortSamplesGetNone)
{
    std::vector<float> two(88200, 0.0f);
    auto s = sampleOf(two);
    BeatAnalysis a(two.data(), *s, nullptr, false);
    EXPECT_EQ(a.hop, 128);
    // 88200 / 128 is 689.06, so 689 whole hops fit.
    EXPECT_EQ(a.frameCount, 689) << "the partial hop at the end is dropped";

    // Under 20 hops: no frames, slice 0 and the final entry only.
    std::vector<float> tiny(2000, 0.1f);
    auto t = sampleOf(tiny);
    BeatAnalysis b(tiny.data(), *t, nullptr, false);
    EXPECT_EQ(b.frameCount, 0);
    ASSERT_EQ(b.sliceCount, 1);
    // The entry after the last slice marks the end of the sample, so a slice's length can be taken
    // from the next onset even for the last one. 2000 samples are only 15.6 hops.
    EXPECT_EQ(b.slices[1].onset, 2000);
}

TEST(SampleAnalysis, HitsBecomeSlicesWithinOneHop)
{
    std::mt19937 random(7);
    std::vector<float> mono(int(Rate * 4), 0.0f);
    const std::vector<int> hits = {13000, 40000, 71000, 99000, 130000, 150000};
    // Even positions in the list are thumps. Slice 0 begins at the start of the sample, ahead of
    // the first hit, so thumps become slices 1, 3 and 5 and noise bursts 2, 4 and 6.
    for (size_t i = 0; i < hits.size(); ++i)
        addHit(mono, hits[i], i % 2 == 0, random);
    auto s = sampleOf(mono);
    BeatAnalysis a(mono.data(), *s, nullptr, false);
    ASSERT_EQ(a.sliceCount, int(hits.size()) + 1) << "slice 0 and one per hit";
    EXPECT_EQ(a.slices[0].onset, 0);
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_NEAR(a.slices[i + 1].onset, hits[i], 128) << i;
    EXPECT_EQ(a.slices.back().onset, int(mono.size()));

    // The thumps are the kick, the noise bursts the hats; pads beyond the slices stay empty.
    EXPECT_EQ(a.slices[size_t(a.roleKick)].flags & BeatAnalysis::Low, BeatAnalysis::Low);
    EXPECT_EQ(a.roleKick % 2, 1) << "a thump (slices 1, 3, 5)";
    EXPECT_EQ(a.roleHat % 2, 0) << "a noise burst (slices 2, 4, 6)";
    // Slice 0 is even too, so the parity check alone would accept it as a hat.
    EXPECT_NE(a.roleHat, 0);
    // There are only seven slices, so the twelfth pad has none to play and holds -1.
    EXPECT_EQ(a.padSlots[11], -1);

    // The tuning tables: one row per frame, one per slice, then the end.
    std::string text;
    {
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        // Called before a stream is set: this has to be harmless, and the line count below covers
        // only the second call.
        a.dumpCsv();
        a.debugStream = stream;
        a.dumpCsv();
        // Going back to the start is needed to read what was written, and C also asks for a
        // repositioning between writing to a stream and reading from it.
        std::rewind(stream);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
            text.append(buffer, n);
        std::fclose(stream);
    }
    std::vector<std::string> lines;
    // Only text closed by a line break counts as a line, so an unfinished last row would show up
    // as a wrong count.
    for (size_t from = 0, to; (to = text.find('\n', from)) != std::string::npos; from = to + 1)
        lines.push_back(text.substr(from, to - from));
    // Row 0 is the first heading and the frames follow it. The second heading is at frameCount +
    // 3, the slices start one row later, and the end entry comes right after them, third from the
    // last row.
    ASSERT_EQ(lines.size(), size_t(a.frameCount) + size_t(a.sliceCount) + 7);
    EXPECT_EQ(lines[0], "63,125,250,500,1k,2k,4k,8k,16k,Env,Att");
    EXPECT_EQ(lines[size_t(a.frameCount) + 3], "63,125,250,500,1k,2k,4k,8k,16k,Peak,Pos,Slice");
    EXPECT_EQ(lines[size_t(a.frameCount) + 4].substr(lines[size_t(a.frameCount) + 4].rfind(',')), ",0");
    const std::string& end = lines[lines.size() - 3];
    // The field between the first two commas is the missing peak; then come the end's onset, here
    // 176400, and the word Total.
    const std::string tail = ",," + std::to_string(mono.size()) + ",Total";
    EXPECT_EQ(end.substr(end.size() - tail.size()), tail) << "nine bands, no peak, the end's onset";
}

TEST(SampleAnalysis, TempoCandidatesMergeWithinThreePercentAndStopAtSixteen)
{
    std::vector<TempoCandidate> c;
    struct Step
    {
        // `kept` is the expected return value, true for a merge as well as for a new entry.
        // `count` is the list size after the step and is what tells the two apart.
        double start, period, score, weight;
        bool kept;
        size_t count;
    } steps[] = {
        {0, 100.0, 0.5, 1.0, true, 1},  {0, 102.9, 0.7, 0.5, true, 1}, // merges: best score, summed weight
        {0, 97.1, 0.2, 0.5, true, 1},   {0, 103.1, 0.4, 1.0, true, 2}, // 3.1% off: a new one
        {10, 100.0, 0.4, 1.0, true, 3},                                // other offset: a new one
    };
    for (const Step& s : steps) {
        EXPECT_EQ(beatgrid::addCandidate(c, s.start, s.period, s.score, s.weight), s.kept) << s.period;
        EXPECT_EQ(c.size(), s.count) << s.period;
    }
    // A merge leaves the first period in place rather than averaging. The score is the best of
    // 0.5, 0.7 and 0.2, and the weight is 1.0 + 0.5 + 0.5.
    EXPECT_DOUBLE_EQ(c[0].period, 100.0);
    EXPECT_DOUBLE_EQ(c[0].score, 0.7);
    EXPECT_DOUBLE_EQ(c[0].weight, 2.0);
    // Starts at 3 because the steps above left three candidates. Each new one has an offset of its
    // own, so none of them merges and the list fills up.
    for (int i = 3; i < beatgrid::MaxCandidates; ++i)
        EXPECT_TRUE(beatgrid::addCandidate(c, 1000.0 * i, 100.0, 0.5, 1.0));
    EXPECT_FALSE(beatgrid::addCandidate(c, 99999.0, 100.0, 0.5, 1.0)) << "the seventeenth is dropped";
    EXPECT_EQ(c.size(), size_t(beatgrid::MaxCandidates));
    EXPECT_TRUE(beatgrid::addCandidate(c, 0, 101.0, 0.9, 1.0)) << "a full list still merges";
}

TEST(SampleAnalysis, GridFitScoresOnsetsByTheirPhase)
{
    // Gives the onsets equal strength and no band values, so that position alone decides the
    // score.
    auto onsets = [](std::initializer_list<int> positions) {
        std::vector<BeatOnset> out;
        for (int p : positions)
            out.push_back({p, 1.0f, {}});
        return out;
    };
    const std::vector<BeatOnset> onGrid = onsets({50, 150, 250, 350});
    // The arguments after the list are the index of the last onset to use, the grid's start and
    // its period. Starting at 50 with a period of 100, the grid meets all four onsets exactly.
    EXPECT_DOUBLE_EQ(beatgrid::gridFitScore(onGrid, 3, 50, 100), 1.0);
    EXPECT_DOUBLE_EQ(beatgrid::gridFitScore(onGrid, 3, 0, 100), 0.0) << "half a period off";
    // Every onset is 10 frames from its nearest grid line, a tenth of the period, and that already
    // costs 0.4 of the score.
    EXPECT_DOUBLE_EQ(beatgrid::gridFitScore(onGrid, 3, 40, 100), 0.6);
    EXPECT_DOUBLE_EQ(beatgrid::gridFitScore(onGrid, 0, 0, 100), 0.0) << "only up to the last onset";
    EXPECT_DOUBLE_EQ(beatgrid::gridFitScore({}, 0, 0, 100), 0.0) << "no onsets";
    EXPECT_DOUBLE_EQ(beatgrid::gridFitScore(onGrid, 3, 50, 0), 0.0) << "no unit";

    // Onsets on sixteenths of an 800-frame bar fit its subdivision and become a candidate.
    std::vector<TempoCandidate> c;
    // A sixteenth of 800 is 50 frames, and the onsets are 0, 1, 2 and 5 of these. The single onset
    // at 25 in the next call falls halfway between two sixteenths, so nothing is added.
    EXPECT_TRUE(beatgrid::testSubdivisions(c, onsets({0, 50, 100, 250}), 3, 0, 800, 1.0));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_DOUBLE_EQ(c[0].score, 1.0);
    EXPECT_FALSE(beatgrid::testSubdivisions(c, onsets({25}), 0, 0, 800, 1.0)) << "off every subdivision";
    EXPECT_EQ(c.size(), 1u);
}

TEST(SampleAnalysis, TempoFromAClickTrackAndFromTheLength)
{
    // Four bars of 120 BPM, a click every half second, and a tail: the length alone would
    // suggest 106.7 BPM.
    std::mt19937 random(3);
    std::vector<float> clicks(int(Rate * 9), 0.0f);
    for (int beat = 0; beat < 16; ++beat)
        addHit(clicks, beat * 22050, beat % 4 == 0, random);
    auto s = sampleOf(clicks);
    BeatAnalysis a(clicks.data(), *s, nullptr, false);
    EXPECT_GT(a.sliceCount, 12);
    // Nine seconds taken as four bars of four beats: 16 x 60 / 9 = 106.67. The clicks have to win
    // over this guess.
    EXPECT_NEAR(a.lengthTempo, 106.67f, 0.01f);
    EXPECT_NEAR(a.tempo, 120.0f, 0.5f);
    uint32_t tag = 0;
    int32_t size = 0;
    const uint8_t* record = a.getRecord(tag, size);
    EXPECT_EQ(tag, x7Tag("B3ta"));
    // An entry takes 60 bytes, and the closing entry is stored along with the slices.
    EXPECT_EQ(size, (a.sliceCount + 1) * 60);

    // The stored record restores its slices and tempo on another sample.
    Sample restored("copy.wav");
    // The length is set before the record is attached, so it is known when the analysis is
    // rebuilt.
    restored.frames = s->frames;
    restored.addMetadata(tag, size, record, false);
    auto* back = dynamic_cast<BeatAnalysis*>(restored.findMetadata(x7Tag("B3ta")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->sliceCount, a.sliceCount);
    EXPECT_FLOAT_EQ(back->tempo, a.tempo);
    EXPECT_EQ(back->slices[3].onset, a.slices[3].onset);

    // A drum pattern at 128 BPM: thumps on the beats, noise on the off-beats, a tail after.
    std::vector<float> groove(size_t(Rate * 8), 0.0f);
    const double beatFrames = Rate * 60.0 / 128.0;
    // 32 eighths at 128 BPM last 7.5 s of the 8. Each position is rounded from the exact product,
    // so the error stays within half a frame instead of adding up; a beat is 20671.875 frames.
    for (int eighth = 0; eighth < 32; ++eighth)
        addHit(groove, int(std::lround(eighth * beatFrames / 2)), eighth % 2 == 0, random);
    auto g = sampleOf(groove);
    BeatAnalysis grooveAnalysis(groove.data(), *g, nullptr, false);
    // Eight seconds read as two bars of four beats give 8 x 60 / 8 = 60, far from the tempo being
    // played.
    EXPECT_NEAR(grooveAnalysis.lengthTempo, 60.0f, 0.01f);
    EXPECT_NEAR(grooveAnalysis.tempo, 128.0f, 0.5f);

    // Matching a file tempo: the length guess scaled by a simple factor, else the guess.
    struct Case
    {
        float fileTempo, guess, expected;
    };
    for (const Case& c :
         {Case{140.0f, 70.0f, 140.0f}, Case{128.0f, 100.0f, 100.0f}, Case{0.0f, 90.0f, 90.0f}}) {
        // One bar of four beats at the guessed tempo lasts 240 / guess seconds: 151200 samples at
        // 70 BPM. The signal is silent, so no onsets can sway the result.
        std::vector<float> quiet(size_t(std::lround(Rate * 240.0f / c.guess)), 0.0f);
        auto q = sampleOf(quiet, c.fileTempo);
        BeatAnalysis m(quiet.data(), *q, nullptr, true);
        EXPECT_NEAR(m.lengthTempo, c.guess, 0.01f);
        // 140 is twice 70, so the file tempo is taken. 128 / 100 is no simple factor, so the guess
        // stays, and a file tempo of 0 leaves the guess alone as well.
        EXPECT_NEAR(m.tempo, c.expected, 0.01f) << c.fileTempo << " against " << c.guess;
    }
}

TEST(SampleAnalysis, TheSamplesOwnSlicesAreKeptAtLeastFiftyMillisecondsApart)
{
    std::vector<float> mono(44100, 0.0f);
    auto s = sampleOf(mono);
    s->markerCount = 3;
    // Four entries for a count of three: the last is the end of the sample. At 44.1 kHz 50 ms is
    // 2205 frames, so the marker at 11000, only 1000 after its neighbour, is too close. The signal
    // is silent, so the slices can only come from the markers.
    s->markers = {{0, 0.0f}, {10000, 1.0f}, {11000, 1.5f}, {44100, 4.0f}};
    BeatAnalysis a(mono.data(), *s, nullptr, false);
    ASSERT_EQ(a.sliceCount, 2) << "the slice 23 ms after another is dropped";
    EXPECT_EQ(a.slices[1].onset, 10000);
    EXPECT_EQ(a.slices[1].value, 1.0f);
    EXPECT_EQ(a.slices[2].onset, 44100);
}

TEST(SampleAnalysis, ALoopEndMovesToWhereTheSignalMirrorsItself)
{
    // A 100 Hz sine: a peak every 441 frames mirrors the wave around itself.
    std::vector<float> sine(44100);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = std::sin(2.0f * float(M_PI) * 100.0f * float(i) / Rate);
    auto s = sampleOf(sine);
    int32_t end = 40000;
    // No mono floats are given, so the search has to work from the sample's own data. The end is
    // passed by reference and comes back moved.
    const float fade = findLoopEnd(nullptr, *s, 0, end, Rate, 64);
    // The result is 0.2 s as a fraction of the region up to the new end, about 0.22 here.
    EXPECT_NEAR(fade, 0.2f * Rate / float(end), 1e-4);
    // The end lies half a window past a crest or trough (every 220.5 frames from 110.25).
    const double phase = std::fmod(double(end - 32) - 110.25, 220.5);
    // The remainder wraps at 220.5, so an end just short of a peak gives a value near 220.5 and
    // one just past it a value near 0. Both are within one frame.
    EXPECT_TRUE(phase <= 1.0 || phase >= 219.5) << end;
    EXPECT_GT(end, 40000 - 32 - int(0.05f * Rate)) << "searched within 50 ms";

    int32_t shortEnd = 150;
    // Three windows of 64 are 192 frames, more than the 150 on offer, so the fade is 0 and the end
    // stays put.
    EXPECT_EQ(findLoopEnd(sine.data(), *s, 0, shortEnd, Rate, 64), 0.0f);
    EXPECT_EQ(shortEnd, 150) << "a region under three windows is left";
}

TEST(SampleAnalysis, APitchTrackInterpolatesExceptAcrossAMarkedJump)
{
    // 1000 frames: 1000 / 256 + 2 = 5 entries. Entry 1 is marked: its successor halves.
    const float track[5][2] = {{200, 0.9f}, {200, -0.8f}, {100, 0.9f}, {120, 0.9f}, {120, 0.9f}};
    std::vector<uint8_t> bytes(sizeof track);
    std::memcpy(bytes.data(), track, sizeof track);
    Sample sample("voice.wav");
    sample.frames = 1000;
    sample.addMetadata(x7Tag("PitA"), int32_t(bytes.size()), bytes.data(), false);
    auto* pitch = dynamic_cast<PitchAnalysis*>(sample.findMetadata(x7Tag("PitA")));
    ASSERT_NE(pitch, nullptr);
    EXPECT_EQ(pitch->trackCount(), 4);
    EXPECT_FLOAT_EQ(pitch->periodAt(128.0), 200.0f);
    // Blending would give about 102 here, 250 / 256 of the way from 200 to 100, a period that
    // neither side of the jump has.
    EXPECT_FLOAT_EQ(pitch->periodAt(256.0 + 250.0), 200.0f) << "no interpolation across the jump";
    // Halfway between entries 2 and 3, so halfway between 100 and 120.
    EXPECT_FLOAT_EQ(pitch->periodAt(512.0 + 128.0), 110.0f);
    EXPECT_FLOAT_EQ(pitch->periodAt(1e9), 120.0f) << "positions past the end use the last entry";
}

namespace {

std::vector<float> sine(double period, int32_t frames, int32_t from = 0, std::vector<float> into = {})
{
    // Frames before `from` keep what `into` held. The phase counts from frame 0 whatever `from`
    // is, so a tone started later still lines up with one started at 0.
    into.resize(size_t(frames), 0.0f);
    for (int32_t i = from; i < frames; ++i)
        into[size_t(i)] = float(0.5 * std::sin(2.0 * M_PI * double(i) / period));
    return into;
}

} // namespace

TEST(SampleAnalysis, PitchTrackFindsTheSinePeriodWithinOnePercent)
{
    struct Case
    {
        float rate;
        double period;
    };
    // Long and short analysers at the high rates (decimation 6), the direct path at 8 kHz.
    const Case cases[] = {{44100, 220.5}, {44100, 441.0}, {44100, 1000.0}, {44100, 60.0},
                          {48000, 300.0}, {8000, 40.0},   {8000, 100.0}};
    for (const Case& c : cases) {
        const int32_t frames = int32_t(2 * c.rate);
        const std::vector<float> mono = sine(c.period, frames);
        PitchAnalysis pitch(mono.data(), frames, nullptr, c.rate);
        ASSERT_EQ(pitch.trackCount(), frames / 256 + 1);
        int checked = 0;
        // Leaves out the first four entries and the last quarter, where the analysis windows have
        // less of the signal around them.
        for (int e = 4; e < pitch.trackCount() * 3 / 4; ++e, ++checked) {
            EXPECT_NEAR(pitch.period(e), c.period, 0.01 * c.period)
                << c.rate << " Hz, period " << c.period << ", entry " << e;
            EXPECT_GT(pitch.confidence(e), 0.8f) << c.rate << " Hz, period " << c.period << ", entry " << e;
        }
        // Guards against a track so short that the loop above checked next to nothing.
        EXPECT_GT(checked, 10);
        EXPECT_NEAR(pitch.periodAt(frames / 2 + 100.0), c.period, 0.01 * c.period);
    }
}

TEST(SampleAnalysis, PitchTrackMarksAHalvingPeriodAndHoldsItsEntry)
{
    const int32_t frames = 88200, half = 44100;
    std::vector<float> mono = sine(200.0, half);
    mono.resize(size_t(frames));
    // The phase restarts at the join. The first half ends after 220.5 periods, also at a zero
    // crossing, so the signal has no step there and only the period changes.
    for (int32_t i = half; i < frames; ++i)
        mono[size_t(i)] = float(0.5 * std::sin(2.0 * M_PI * double(i - half) / 100.0));
    PitchAnalysis pitch(mono.data(), frames, nullptr, Rate);
    int marked = -1;
    for (int e = 0; e < pitch.trackCount(); ++e) {
        // Takes the first marked entry. The later checks use it as an index, which is why the test
        // stops if none was found.
        if (pitch.confidence(e) < 0) {
            marked = e;
            break;
        }
    }
    ASSERT_GE(marked, 0) << "the jump is marked";
    EXPECT_NEAR(pitch.period(marked), 200.0f, 2.0f);
    EXPECT_NEAR(pitch.period(marked + 1), 100.0f, 1.0f);
    // One frame before the next entry, where blending would already have reached almost 100.
    EXPECT_FLOAT_EQ(pitch.periodAt(marked * 256.0 + 255.0), pitch.period(marked))
        << "held up to the next entry";
    EXPECT_NEAR(pitch.periodAt(20000.0), 200.0f, 2.0f);
    EXPECT_NEAR(pitch.periodAt(70000.0), 100.0f, 1.0f);
}

TEST(SampleAnalysis, PitchRecordSizeSilenceAndRoundTrip)
{
    // Too short for the long analyser: the default period, copied through, at confidence 0.
    const std::vector<float> tiny = sine(100.0, 1000);
    PitchAnalysis shortOne(tiny.data(), 1000, nullptr, Rate);
    uint32_t tag = 0;
    int32_t size = 0;
    const uint8_t* record = shortOne.getRecord(tag, size);
    EXPECT_EQ(tag, x7Tag("PitA"));
    // 1000 frames give five entries, and each holds two floats: 5 x 8 = 40 bytes.
    EXPECT_EQ(size, 40);
    // Runs up to and including trackCount, because the record holds one closing entry more than
    // the count.
    for (int e = 0; e <= shortOne.trackCount(); ++e) {
        EXPECT_FLOAT_EQ(shortOne.period(e), 450.0f);
        EXPECT_FLOAT_EQ(shortOne.confidence(e), 0.0f);
    }

    const std::vector<float> silence(20000, 0.0f);
    // The two rates take different paths through the analysis, as in the sine test. Silence has no
    // energy to divide by, so the periods are checked to be finite on both.
    for (float rate : {44100.0f, 8000.0f}) {
        PitchAnalysis quiet(silence.data(), 20000, nullptr, rate);
        for (int e = 0; e <= quiet.trackCount(); ++e) {
            EXPECT_EQ(quiet.confidence(e), 0.0f) << rate;
            EXPECT_TRUE(std::isfinite(quiet.period(e))) << rate;
        }
    }

    const std::vector<float> voice = sine(220.5, 30000);
    PitchAnalysis analysed(voice.data(), 30000, nullptr, Rate);
    record = analysed.getRecord(tag, size);
    Sample restored("voice.wav");
    restored.frames = 30000;
    restored.addMetadata(tag, size, record, false);
    auto* back = dynamic_cast<PitchAnalysis*>(restored.findMetadata(x7Tag("PitA")));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->trackCount(), analysed.trackCount());
    for (int e = 0; e <= back->trackCount(); ++e) {
        // Compared exactly, since storing and restoring the record must not round or recompute the
        // values.
        EXPECT_EQ(back->period(e), analysed.period(e));
        EXPECT_EQ(back->confidence(e), analysed.confidence(e));
    }
}

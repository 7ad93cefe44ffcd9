// The talk box and the vocoder driven as a patch drives them: created by name, parameters set
// by name, a carrier and a modulator rendered through them and the bands found in the audio.

#include "dsp/tests/EffectDriver.h"
#include "dsp/units/effects/TalkBox.h"
#include "dsp/units/effects/Vocoder.h"

#include <dsp/framework/wzParameterType.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

using namespace effects;

namespace {

// White noise from a fixed sequence, so that every run hears the same carrier.
struct Noise
{
    uint32_t state = 12345u;
    float next()
    {
        // The unsigned state wraps modulo 2^32 by design. Each new Noise starts from the same
        // seed, and the carrier-mix test relies on that to regenerate its expected signal.
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly. They map 0 to -1 and
        // 16777215 to just under 1.
        return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
};

// Mean power of s[from, end) between lo and hi Hz, by a plain DFT every 25 Hz.
double bandPower(const std::vector<float>& s, std::size_t from, double rate, double lo, double hi)
{
    const std::size_t n = s.size() - from;
    double total = 0.0;
    int bins = 0;
    // Both ends are included, so 600 to 1100 Hz is 21 bins. Dividing by the bin count makes bands
    // of different widths comparable.
    for (double f = lo; f <= hi; f += 25.0, ++bins) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double w = 6.283185307179586 * f * static_cast<double>(i) / rate;
            re += s[from + i] * std::cos(w);
            im -= s[from + i] * std::sin(w);
        }
        // Dividing by n squared removes the dependence on length: a sine of amplitude A that falls
        // on a bin contributes about A * A / 4.
        total += (re * re + im * im) / static_cast<double>(n * n);
    }
    return total / bins;
}

std::string shown(wzDSP& unit, int index)
{
    char text[wzParameterType::TextSize];
    unit.parameterInfo(index)->type->toText(text, unit.getParameterValue(index));
    return text;
}

struct Observed : wzObserver
{
    int kind2 = 0, index = -1;
    void notify(wzDSP*, int event, int i, float, int, int) override
    {
        if (event == 2) {
            // Counts this one kind of event and keeps the index from the latest, so a test can
            // tell both how often and for which row it came.
            ++kind2;
            index = i;
        }
    }
    void deliverPending() override {}
    bool receivesImmediately() const override { return true; }
};

// Every row at 0 and at 1 in turn, from the defaults, with noise in both channels: the output
// must stay finite and below the bound.
void expectExtremesBounded(const char* type, float rate, float bound, const char* mode = nullptr,
                           float modeValue = 0)
{
    // Made just to learn the number of rows; every case below gets a fresh unit, so one extreme
    // can't leak into the next.
    Unit probe = make(type);
    const int rows = probe->parameterCount(true);
    for (float extreme : {0.0f, 1.0f}) {
        for (int row = 0; row < rows; ++row) {
            Stream stream(rate, 128);
            Unit u = make(type);
            if (mode)
                set(*u, mode, modeValue);
            // Set after the mode, so when the row is the mode itself the extreme wins. All values
            // are in place before the unit receives its stream.
            u->setParameterValue(row, extreme);
            u->setStreamInfo(&stream.info);
            Render r(static_cast<int>(rate));
            Noise noise;
            for (std::size_t i = 0; i < r.left.size(); ++i) {
                r.left[i] = 0.5f * std::sin(6.2831853f * 220.0f * static_cast<float>(i) / rate);
                r.right[i] = noise.next();
            }
            r.run(*u, 128);
            for (std::size_t i = 0; i < r.left.size(); ++i) {
                ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i]))
                    << type << " row " << row << " at " << extreme << " rate " << rate;
                // The two channels are bounded together: with a bound of 8 their magnitudes must
                // add up to less than 16, so one may exceed 8 if the other is low enough.
                ASSERT_LT(std::fabs(r.left[i]) + std::fabs(r.right[i]), 2.0f * bound)
                    << type << " row " << row << " at " << extreme << " rate " << rate;
            }
        }
    }
}

} // namespace

TEST(TalkBox, StreamSetUpFollowsTheRate)
{
    const struct
    {
        float rate;
        // The control period stays near 0.73 ms at every rate: 32 / 44100, 35 / 48000 and 140 /
        // 192000. The stretch equals 14700 * interleave / rate, for example 14700 * 12 / 192000 =
        // 0.91875.
        int interleave, period;
        float stretch;
    } cases[] = {
        {44100.0f, 3, 32, 1.0f},     {48000.0f, 3, 35, 0.91875f},    {88200.0f, 6, 64, 1.0f},
        {96000.0f, 6, 70, 0.91875f}, {192000.0f, 12, 140, 0.91875f},
    };
    for (const auto& c : cases) {
        Stream stream(c.rate);
        Unit unit = make("TalkBox");
        unit->setStreamInfo(&stream.info);
        TalkBox* box = as<TalkBox>(unit);
        EXPECT_EQ(box->interleave(), c.interleave) << c.rate;
        EXPECT_EQ(box->controlPeriod(), c.period) << c.rate;
        EXPECT_FLOAT_EQ(box->formantStretch(), c.stretch) << c.rate;
    }
}

TEST(TalkBox, DefaultsTableAndVowelWrap)
{
    Unit unit = make("TalkBox");
    EXPECT_EQ(shown(*unit, 0), "AH");
    EXPECT_EQ(shown(*unit, 4), "Sine");

    const struct
    {
        int entry;
        float head[5];
    } telling[] = {
        {0, {0.1016f, -0.6600f, -0.9070f, 0.1208f, 0.4104f}},
        {13, {0.4289f, -0.7532f, 0.2225f, -0.0078f, -0.2406f}},
        {41, {0.1149f, -0.5209f, -0.8502f, -0.2266f, 0.6703f}},
    };
    for (const auto& t : telling)
        for (int j = 0; j < 5; ++j)
            EXPECT_FLOAT_EQ(TalkBox::entry(t.entry)[j], t.head[j]) << t.entry << " " << j;
    // Starts at 1: element 0 of an entry is not held to this limit.
    for (int e = 0; e < TalkBox::Entries; ++e)
        for (int j = 1; j <= TalkBox::Order; ++j)
            ASSERT_LT(std::fabs(TalkBox::entry(e)[j]), 1.0f) << e << " " << j;

    // Vowel 1.0 is the table's start again, and the display reads the position back.
    Stream stream(48000.0f);
    set(*unit, "Vowel", 1.0f);
    unit->setStreamInfo(&stream.info);
    // A byte comparison, so the wrapped position must give entry 0 exactly, with no rounding left
    // over from interpolation.
    EXPECT_EQ(0, std::memcmp(as<TalkBox>(unit)->coefficients(), TalkBox::entry(0), 21 * sizeof(float)));
    int size = 0;
    const void* chunk = unit->getChunk(TalkBox::PositionTag, size);
    ASSERT_EQ(size, 4);
    // The reported position stays 1.0 although the coefficients have wrapped to the start.
    EXPECT_FLOAT_EQ(*static_cast<const float*>(chunk), 1.0f);
    // An unknown tag gives null and also resets size, which still held 4 from the call above.
    EXPECT_EQ(unit->getChunk(13, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(TalkBox, FormantsFollowTheVowel)
{
    // At 44.1 kHz the table is used as made; noise through "AH" and through "EE".
    const float rate = 44100.0f;
    auto render = [rate](float vowel) {
        Stream stream(rate);
        Unit unit = make("TalkBox");
        set(*unit, "Vowel", vowel);
        unit->setStreamInfo(&stream.info);
        Render r(8192);
        Noise noise;
        for (std::size_t i = 0; i < r.left.size(); ++i)
            r.left[i] = r.right[i] = 0.25f * noise.next();
        r.run(*unit, 128);
        // The first 4096 samples are left out so that the filter has settled. Returning the ratio
        // of the two bands cancels the overall gain, which may differ between vowels.
        const double f1 = bandPower(r.left, 4096, rate, 600.0, 1100.0);
        const double f2 = bandPower(r.left, 4096, rate, 2000.0, 2600.0);
        EXPECT_NEAR(as<TalkBox>(unit)->position(), vowel, 1e-6f);
        return f2 / f1;
    };
    // The vowels sit at twelfths of the range: 3/12 is "AH" and 7/12 is "EE".
    const double ah = render(3.0f / 12.0f);
    const double ee = render(7.0f / 12.0f);
    EXPECT_GT(ee, 10.0 * ah) << "AH " << ah << " EE " << ee;
}

TEST(TalkBox, MixZeroPassesTheInputAndSilenceSkips)
{
    Stream stream(48000.0f);
    Unit unit = make("TalkBox");
    set(*unit, "Mix", 0.0f);
    unit->setStreamInfo(&stream.info);
    Render r(1024);
    Noise noise;
    for (std::size_t i = 0; i < r.left.size(); ++i)
        r.left[i] = r.right[i] = 0.5f * noise.next();
    const std::vector<float> in = r.left;
    r.run(*unit, 128);
    // With Mix at 0 the output is the input plus a constant 1e-8, which matters to the comparison
    // when a sample is close to zero.
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ(r.left[i], in[i] + 1e-8f) << i;

    // After the tail a flagged-silent block is left alone, and the free LFO keeps time.
    TalkBox* box = as<TalkBox>(unit);
    Render silent(48000);
    // Half a second of flagged silence lets the tail run out. The 0.25 written afterwards is a
    // marker: the next block is still flagged silent, so finding 0.25 untouched proves that the
    // unit skipped it.
    silent.run(*unit, 128, 0, 24000, wzDSP::InputSilent);
    std::fill(silent.left.begin(), silent.left.end(), 0.25f);
    const float before = box->phase();
    silent.run(*unit, 128, 24000, 128, wzDSP::InputSilent);
    EXPECT_TRUE(silent.flags & wzDSP::OutputSilent);
    EXPECT_EQ(silent.left[24000], 0.25f);
    // The skipped 128 frames still count as 128 / 35, about 3.66 control periods at 48 kHz, and
    // the phase wraps at 1.
    EXPECT_NEAR(box->phase(), std::fmod(before + box->phaseIncrement() * 128.0f / 35.0f, 1.0f), 1e-6f);
    EXPECT_EQ(box->envelope(), 0.0f);
}

TEST(TalkBox, SyncedLfoRelocksToTheSongPosition)
{
    Stream stream(48000.0f);
    Unit unit = make("TalkBox");
    auto* observed = new Observed;
    unit->setObserver(observed);
    set(*unit, "LfoSync", 1.0f);
    // Switching the sync changes how the rate row reads, so one event of kind 2 arrives for row 3,
    // the rate, and not for the switch itself.
    EXPECT_EQ(observed->kind2, 1);
    EXPECT_EQ(observed->index, 3);
    set(*unit, "LfoRate", 9.0f / 15.0f); // "4": one cycle per beat
    EXPECT_EQ(shown(*unit, 3), "4");
    unit->setStreamInfo(&stream.info);
    TalkBox* box = as<TalkBox>(unit);

    // Single frames, so that no control tick moves the phase after the first one.
    const struct
    {
        double beat;
        float phase;
    } steps[] = {
        {0.25, 0.25f}, {0.5, 0.5f}, {0.95, 0.95f}, {-0.25, 0.75f}, {1.02, 0.02f}, {-3.5, 0.5f},
    };
    Render r(8);
    stream.info.setBeatPosition(0.0);
    // The first frame takes the control tick. The single frames that follow stay well inside the
    // 35-frame period, so the phases read below come straight from the song position.
    r.run(*unit, 1, 0, 1);
    // The phase is the beat's fraction, folded upwards for negative positions: -0.25 gives 0.75
    // and -3.5 gives 0.5.
    for (const auto& s : steps) {
        stream.info.setBeatPosition(s.beat);
        r.run(*unit, 1, 1, 1);
        EXPECT_NEAR(box->phase(), s.phase, 1e-5f) << s.beat;
    }
    // A jump back of more than 0.9 is taken as the cycle's end, so the next tick sees it.
    stream.info.setBeatPosition(0.97);
    r.run(*unit, 1, 1, 1);
    stream.info.setBeatPosition(1.03);
    r.run(*unit, 1, 1, 1);
    // Going from 0.97 to 0.03 would be a fall of 0.94, so the phase is kept as 1.03. In the steps
    // above, 0.75 to 0.02 falls by just 0.73 and is taken as it is.
    EXPECT_NEAR(box->phase(), 1.03f, 1e-5f);

    // One cycle per beat, stepped once per control period; a new tempo re-derives it.
    EXPECT_NEAR(box->phaseIncrement(), 35.0 * 120.0 / (60.0 * 48000.0), 1e-7);
    stream.info.setTempo(240.0);
    unit->tempoChanged(0);
    // One frame is rendered after the tempo notice before the increment is read again; it should
    // then have doubled.
    r.run(*unit, 1, 1, 1);
    EXPECT_NEAR(box->phaseIncrement(), 35.0 * 240.0 / (60.0 * 48000.0), 1e-7);

    set(*unit, "LfoSync", 0.0f);
    EXPECT_EQ(observed->kind2, 2);
    EXPECT_NE(shown(*unit, 3), "4");
}

TEST(Vocoder, DecimationFollowsTheRateAndLowRatesStillRun)
{
    const struct
    {
        float rate;
        // Each value equals the rate divided by 22000, rounded down but at least 1: 96000 gives 4,
        // 44100 gives 2, and 21999 is still 1.
        int b;
    } cases[] = {{8000.0f, 1}, {16000.0f, 1}, {21999.0f, 1}, {44100.0f, 2}, {48000.0f, 2}, {96000.0f, 4}};
    for (const auto& c : cases) {
        for (float mode : {0.0f, 1.0f}) {
            Stream stream(c.rate);
            Unit unit = make("Vocoder");
            set(*unit, "Mode", mode);
            unit->setStreamInfo(&stream.info);
            EXPECT_EQ(as<Vocoder>(unit)->decimation(), c.b) << c.rate;
            Render r(static_cast<int>(c.rate / 2));
            Noise noise;
            for (std::size_t i = 0; i < r.left.size(); ++i) {
                r.left[i] = 0.5f * std::sin(6.2831853f * 300.0f * static_cast<float>(i) / c.rate);
                r.right[i] = 0.5f * noise.next();
            }
            r.run(*unit, 128);
            float top = 0.0f;
            for (std::size_t i = 0; i < r.left.size(); ++i) {
                ASSERT_TRUE(std::isfinite(r.left[i])) << c.rate << " mode " << mode << " at " << i;
                top = std::max(top, std::fabs(r.left[i]));
            }
            // Finite samples alone would also be met by a silent output, so some signal has to
            // come through, in both engines and even at 8 kHz.
            EXPECT_GT(top, 1e-3f) << c.rate << " mode " << mode;
        }
    }
}

TEST(Vocoder, BandsFollowTheModulatorInBothEngines)
{
    const float rate = 48000.0f;
    for (float mode : {0.0f, 1.0f}) {
        auto render = [&](float hz) {
            Stream stream(rate);
            Unit unit = make("Vocoder");
            set(*unit, "Mode", mode);
            set(*unit, "VocHigh", 0.0f);
            unit->setStreamInfo(&stream.info);
            Render r(24000);
            Noise noise;
            for (std::size_t i = 0; i < r.left.size(); ++i) {
                // By default the left channel is the modulator and the right one the carrier. The
                // sine opens the bands near its frequency, and the noise has energy in all of them
                // to let through.
                r.left[i] = 0.5f * std::sin(6.2831853f * hz * static_cast<float>(i) / rate);
                r.right[i] = 0.5f * noise.next();
            }
            r.run(*unit, 128);
            // Exact equality: the vocoded signal is the same in both channels, so measuring the
            // left one is enough.
            EXPECT_EQ(r.left, r.right);
            return bandPower(r.left, 12000, rate, 300.0, 500.0) /
                   bandPower(r.left, 12000, rate, 2400.0, 2600.0);
        };
        const double low = render(400.0f);
        const double high = render(2500.0f);
        // Each render returns low-band power over high-band power, so the 400 Hz modulator should
        // give a large ratio and the 2500 Hz one a small ratio.
        EXPECT_GT(low, 30.0 * high) << "mode " << mode << ": " << low << " vs " << high;
    }
}

TEST(Vocoder, FormantShiftMovesTheBandsInBothEngines)
{
    // An octave up: a 400 Hz modulator lights the carrier at 800 Hz instead.
    const float rate = 48000.0f;
    for (float mode : {0.0f, 1.0f}) {
        auto render = [&](float formant) {
            Stream stream(rate);
            Unit unit = make("Vocoder");
            set(*unit, "Mode", mode);
            set(*unit, "VocHigh", 0.0f);
            set(*unit, "Formant", formant);
            unit->setStreamInfo(&stream.info);
            Render r(24000);
            Noise noise;
            for (std::size_t i = 0; i < r.left.size(); ++i) {
                r.left[i] = 0.5f * std::sin(6.2831853f * 400.0f * static_cast<float>(i) / rate);
                r.right[i] = 0.5f * noise.next();
            }
            r.run(*unit, 128);
            return bandPower(r.left, 12000, rate, 750.0, 850.0) /
                   bandPower(r.left, 12000, rate, 350.0, 450.0);
        };
        // Formant 0.5 is the neutral setting, with the carrier lit around 400 Hz; 1.0 is the
        // octave up, which moves the power to around 800 Hz and raises the ratio.
        const double plain = render(0.5f);
        const double up = render(1.0f);
        EXPECT_GT(up, 10.0 * plain) << "mode " << mode << ": " << up << " vs " << plain;
    }
}

TEST(Vocoder, RightSwapsTheInputsAndCarrierMixAloneIsTheCarrier)
{
    const float rate = 48000.0f;
    auto render = [&](bool right, bool carrierOnly) {
        Stream stream(rate);
        Unit unit = make("Vocoder");
        if (right)
            set(*unit, "Modulator", 1.0f);
        if (carrierOnly) {
            set(*unit, "VocMix", 0.0f);
            set(*unit, "VocHigh", 0.0f);
            set(*unit, "CarMix", 0.5f); // unity
        }
        unit->setStreamInfo(&stream.info);
        Render r(9600);
        Noise noise;
        for (std::size_t i = 0; i < r.left.size(); ++i) {
            const float voice = 0.5f * std::sin(6.2831853f * 300.0f * static_cast<float>(i) / rate);
            const float carrier = 0.5f * noise.next();
            // The signals change channels together with the Modulator setting, so both renders
            // describe the same job and must agree bit for bit.
            r.left[i] = right ? carrier : voice;
            r.right[i] = right ? voice : carrier;
        }
        r.run(*unit, 128);
        return r;
    };
    const Render left = render(false, false);
    const Render right = render(true, false);
    EXPECT_EQ(left.left, right.left);
    EXPECT_EQ(left.right, right.right);

    for (bool swapped : {false, true}) {
        const Render carrier = render(swapped, true);
        // A fresh Noise repeats the carrier used inside render(), because both draw one value per
        // frame from the same seed. Drawing another value in either loop would break the match.
        Noise noise;
        for (std::size_t i = 0; i < carrier.left.size(); ++i) {
            const float expected = 0.5f * noise.next();
            // Sample i is compared with input i, so the carrier path must add no delay as well as
            // have unity gain.
            ASSERT_NEAR(carrier.left[i], expected, 1e-5f) << i;
            ASSERT_EQ(carrier.left[i], carrier.right[i]) << i;
        }
    }
}

TEST(Vocoder, EngineSwitchClearsTheOtherEngineAndBandChanges)
{
    const float rate = 48000.0f;
    Stream stream(rate);
    Unit unit = make("Vocoder");
    set(*unit, "Mode", 1.0f);
    set(*unit, "Bands", 4.0f / 20.0f); // 8 bands
    unit->setStreamInfo(&stream.info);
    Vocoder* v = as<Vocoder>(unit);
    Render r(4800);
    Noise noise;
    auto fill = [&](Render& x) {
        for (std::size_t i = 0; i < x.left.size(); ++i) {
            // Rendering overwrites the buffers in place, so they are filled anew before each run
            // that needs input. The noise sequence continues from one fill to the next.
            x.left[i] = 0.5f * noise.next();
            x.right[i] = 0.5f * noise.next();
        }
    };
    fill(r);
    r.run(*unit, 128);
    ASSERT_EQ(v->bandsInUse(), 8);
    for (int b = 0; b < 8; ++b)
        ASSERT_GT(v->bandEnvelope(b), 1e-4f) << b;

    // More bands: the new ones start from silence, the old ones go on.
    set(*unit, "Bands", 8.0f / 20.0f); // 12 bands
    // Read before the band count takes effect. Band 2 exists in both layouts, while band 10 is
    // among the four added when 8 bands become 12.
    const float kept = v->bandEnvelope(2);
    Render one(1);
    one.left[0] = one.right[0] = 0.0f;
    // One silent frame is enough to apply the new count, and short enough that the old envelope
    // loses no more than 5%.
    one.run(*unit, 1);
    EXPECT_EQ(v->bandsInUse(), 12);
    EXPECT_NEAR(v->bandEnvelope(2), kept, 0.05f * kept);
    EXPECT_LT(v->bandEnvelope(10), 1e-6f);

    // Release at the top holds the envelopes when the modulator stops.
    set(*unit, "Release", 1.0f);
    fill(r);
    r.run(*unit, 128);
    const float held = v->bandEnvelope(3);
    Render quiet(4800);
    for (std::size_t i = 0; i < quiet.left.size(); ++i)
        quiet.right[i] = 0.5f * noise.next();
    quiet.run(*unit, 128);
    EXPECT_NEAR(v->bandEnvelope(3), held, 1e-3f * held);

    // To digital: one band record cleared per block, from the top.
    set(*unit, "Mode", 0.0f);
    fill(r);
    r.run(*unit, 128, 0, 128);
    // Clearing runs downwards, so after one block band 0 still holds its envelope. The next 23
    // blocks, 24 in all, reach it.
    EXPECT_GT(v->bandEnvelope(0), 0.0f);
    r.run(*unit, 128, 128, 23 * 128);
    for (int b = 0; b < Vocoder::MaxBands; ++b)
        EXPECT_EQ(v->bandEnvelope(b), 0.0f) << b;
    fill(r);
    r.run(*unit, 128);
    // The digital engine must first have filled its buffers, or the zeros found later would prove
    // nothing. Position 10 lies within the 45 samples rendered next and position 100 beyond them.
    ASSERT_NE(v->frameValue(0, 10), 0.0f);
    ASSERT_NE(v->frameValue(2, 100), 0.0f);

    // Back to analog: the first 45 positions of every frame buffer, one per sample.
    set(*unit, "Mode", 1.0f);
    Render block(45);
    block.run(*unit, 45);
    for (int buffer = 0; buffer < 4; ++buffer) {
        for (int i = 0; i < 45; ++i)
            ASSERT_EQ(v->frameValue(buffer, i), 0.0f) << buffer << " " << i;
    }
    // Position 100 still holds its old value, which shows that clearing advances with the samples
    // rendered rather than wiping the buffers at the switch.
    EXPECT_NE(v->frameValue(2, 100), 0.0f);
}

TEST(VoiceEffectsExtremes, EveryRowAtItsEndsKeepsTheOutputFiniteAndBounded)
{
    expectExtremesBounded("TalkBox", 48000.0f, 8.0f);
    expectExtremesBounded("TalkBox", 96000.0f, 8.0f);
    // The two rates run the vocoder with decimation 1 and 2, and each is tried from both engines.
    for (float rate : {16000.0f, 48000.0f}) {
        expectExtremesBounded("Vocoder", rate, 64.0f, "Mode", 0.0f);
        expectExtremesBounded("Vocoder", rate, 64.0f, "Mode", 1.0f);
    }
}

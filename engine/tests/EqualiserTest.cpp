/*
 * Checks the channel equaliser's filters in two ways: by computing the frequency response from a
 * section's coefficients, and by running samples through the filters. The response helpers need no
 * audio, so a gain is first forced to its final value and its coefficients computed by hand. Where
 * samples are run, the expected output mostly comes from a second filter or from hand-wired
 * sections fed the same input, because the sections carry state from sample to sample. The last
 * two tests compare exactly, without a tolerance: block and per-sample processing must agree, and
 * a decayed tail must end in zeros.
 */
#include <engine/cores/BiquadBand.h>
#include <engine/cores/ChannelDualFilterDsp.h>
#include <engine/cores/CrossoverMaps.h>
#include <engine/cores/IsolatorFilter.h>
#include <engine/cores/ShelvingFilter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Magnitude of a stored section (feedback stored negated) at hz.
double response(float b0, float b1, float b2, float a1, float a2, double hz, double rate)
{
    // Evaluates the transfer function on the unit circle. At 0 Hz z1 is 1, so the gain is (b0 + b1
    // + b2) / (1 - a1 - a2); at half the sample rate z1 is -1, so b1 and a1 change sign.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    // Widening to double before the sums matters at low cutoffs: for the 100 Hz section in the
    // crossover rows below, 1 - a1 - a2 is only about 0.0002, the difference of numbers near 2 and
    // 1.
    return std::abs((double(b0) + double(b1) * z1 + double(b2) * z2) /
                    (1.0 - double(a1) * z1 - double(a2) * z2));
}

double response(const BiquadBand& b, double hz, double rate = 44100.0)
{
    return response(b.b0, b.b1, b.b2, b.a1, b.a2, hz, rate);
}

ShelvingFilter mixerShelving()
{
    // The rate must stay equal to the default rate of response(), or the frequencies the tests ask
    // about would be shifted.
    return ShelvingFilter(44100.0f, {360.0f, 360.0f, 2000.0f, 2500.0f});
}

// resetTo() puts the gain at its end value without a glide, but the stored coefficients follow
// only when they are computed. Without the second call response() would still see the old ones.
void setGainNow(ShelvingFilter& eq, int band, float db)
{
    eq.gain(band).resetTo(db);
    eq.computeCoefficients(band);
}

} // namespace

TEST(ShelvingFilter, ZeroDecibelsPassesUnchanged)
{
    auto eq = mixerShelving();
    for (int b = 0; b < 4; ++b) {
        // With feedback stored negated, the denominator is 1 - a1*z1 - a2*z2. When b0 is 1, b1 is
        // -a1 and b2 is -a2, the numerator is the same polynomial and the two cancel at every
        // frequency, even though a1 and a2 need not be zero.
        const BiquadBand& band = eq.band(b);
        EXPECT_FLOAT_EQ(band.b0, 1.0f);
        EXPECT_NEAR(band.b1, -band.a1, 1e-6f);
        EXPECT_NEAR(band.b2, -band.a2, 1e-6f);
    }
    std::vector<float> l{0.3f, -0.2f, 0.9f, 0.0f}, r{-0.3f, 0.2f, -0.9f, 1.0f};
    std::vector<float> ol(4), orr(4);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    eq.process(in, out, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(ol[i], l[i], 1e-5f);
        EXPECT_NEAR(orr[i], r[i], 1e-5f);
    }
}

TEST(ShelvingFilter, ShelfGainsAtTheEnds)
{
    struct Row
    {
        int band;
        float db;
        double dc;
        double nyquist;
    };
    // 6 dB as a linear factor, about 1.995; the cuts expect its inverse, about 0.501.
    const double up = std::pow(10.0, 6.0 / 20.0);
    // Band 0 must act at the bottom only and band 3 at the top only, so each row expects the full
    // gain at one end and exactly unity at the other.
    const Row rows[] = {
        {0, 6.0f, up, 1.0},
        {0, -6.0f, 1.0 / up, 1.0},
        {3, 6.0f, 1.0, up},
        {3, -6.0f, 1.0, 1.0 / up},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "band " << r.band << " at " << r.db << " dB");
        auto eq = mixerShelving();
        setGainNow(eq, r.band, r.db);
        EXPECT_NEAR(response(eq.band(r.band), 0.0), r.dc, 1e-4);
        EXPECT_NEAR(response(eq.band(r.band), 22050.0), r.nyquist, 1e-4);
    }
}

// +9 dB is a factor of about 2.82 and -9 dB about 0.355, so their product is 1 wherever both bands
// act fully, and also where neither does. Only between the two frequencies, at 900 Hz, does the
// boost of band 1 outweigh the cut of band 2.
TEST(ShelvingFilter, MidPairIsNeutralOutsideItsRange)
{
    auto eq = mixerShelving();
    setGainNow(eq, 1, 9.0f);
    setGainNow(eq, 2, -9.0f);
    const double low = response(eq.band(1), 20.0) * response(eq.band(2), 20.0);
    const double high = response(eq.band(1), 20000.0) * response(eq.band(2), 20000.0);
    const double mid = response(eq.band(1), 900.0) * response(eq.band(2), 900.0);
    EXPECT_NEAR(low, 1.0, 0.01);
    EXPECT_NEAR(high, 1.0, 0.05);
    EXPECT_GT(mid, 1.5);
}

TEST(ShelvingFilter, GlidingGainRecomputesUntilSettled)
{
    auto eq = mixerShelving();
    // Only the target is set and no coefficients are computed here, so process() itself must
    // recompute them while the gain moves. The block is long enough for the glide to end within
    // it, and the last recompute must use the settled 6 dB, not a value just short of it.
    eq.gain(0).setTarget(6.0f);
    std::vector<float> l(4096, 0.0f), r(4096, 0.0f);
    float* io[2] = {l.data(), r.data()};
    const unsigned frames = 4096;
    eq.process(io, io, frames);
    EXPECT_TRUE(eq.gain(0).isSettled());
    EXPECT_NEAR(response(eq.band(0), 0.0), std::pow(10.0, 6.0 / 20.0), 1e-4);
}

TEST(CrossoverMaps, TellingEntries)
{
    struct Row
    {
        int map;
        uint32_t hz;
        float b0, b1, a1, a2;
    };
    // The rows for map 1 have b1 = -2 * b0 and b2 = b0, which sums to zero at 0 Hz: a high-pass.
    // The rows for maps 0 and 2 have b1 = 2 * b0, which cancels at half the sample rate: a
    // low-pass.
    const Row rows[] = {
        {0, 100, 5.003472e-05f, 1.000694e-04f, 1.971706f, -0.9719061f},
        {1, 800, 0.8949674f, -1.789935f, 1.784109f, -0.7957609f},
        {2, 8000, 0.1525318f, 0.3050636f, 0.4377872f, -0.04791441f},
        {1, 160, 0.9775868f, -2.0f * 0.9775868f, 1.954920f, -0.9554277f},
        {1, 140, 0.9803472f, -2.0f * 0.9803472f, 1.960499f, -0.9608895f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "map " << r.map << " at " << r.hz << " Hz");
        const auto& map = crossoverMap(r.map);
        ASSERT_EQ(map.size(), 19u);
        const auto it = map.find(r.hz);
        // Must stop the test here, since the lines below dereference the iterator.
        ASSERT_NE(it, map.end());
        // The feedforward tolerance scales with the value: at 100 Hz b0 is about 5e-5, and a fixed
        // 2e-6 would let an error of 4 percent pass. The feedback values are large enough for a
        // fixed one.
        EXPECT_NEAR(it->second.b0, r.b0, std::fabs(r.b0) * 2e-6f);
        EXPECT_NEAR(it->second.b1, r.b1, std::fabs(r.b1) * 2e-6f);
        EXPECT_EQ(it->second.b2, it->second.b0);
        EXPECT_NEAR(it->second.a1, r.a1, 2e-6f);
        EXPECT_NEAR(it->second.a2, r.a2, 2e-6f);
    }
}

TEST(IsolatorFilter, SelectBandTableCopiesOnlyKnownKeys)
{
    IsolatorFilter iso(44100.0f, 250, 2500);
    BiquadBand& band = iso.band(1);
    // Non-zero states, so that a table change which cleared the filter memory would be noticed.
    // Keeping them lets a crossover frequency change while audio runs without restarting the
    // section.
    band.leftX1 = 0.5f;
    band.rightY2 = -0.25f;
    ASSERT_TRUE(iso.selectBandTable(1, 280, crossoverMap(1)));
    const CrossoverSection& s = crossoverMap(1).at(280);
    EXPECT_EQ(band.b0, s.b0);
    EXPECT_EQ(band.b1, s.b1);
    EXPECT_EQ(band.b2, s.b2);
    EXPECT_EQ(band.a1, s.a1);
    EXPECT_EQ(band.a2, s.a2);
    EXPECT_EQ(band.leftX1, 0.5f) << "states stay";
    EXPECT_EQ(band.rightY2, -0.25f);

    // A key the map lacks changes nothing.
    EXPECT_FALSE(iso.selectBandTable(1, 281, crossoverMap(1)));
    EXPECT_FALSE(iso.selectBandTable(1, 9000, crossoverMap(1)));
    EXPECT_EQ(band.b0, s.b0);
}

TEST(IsolatorFilter, RecombinesThreeWays)
{
    IsolatorFilter iso(44100.0f, 250, 2500);
    // Gain 1 is left as constructed; the expected sum below has no term for it.
    for (int g : {0, 2, 3})
        iso.gain(g).resetTo(1.0f);
    // Reference sections run side by side.
    BiquadBand ref[4];
    for (int b = 0; b < 4; ++b) {
        // Sections 0 and 1 share the lower crossover and sections 2 and 3 the upper one, each read
        // from the map of its own index.
        const CrossoverSection& s = crossoverMap(b).at(b < 2 ? 250u : 2500u);
        ref[b].b0 = s.b0;
        ref[b].b1 = s.b1;
        ref[b].b2 = s.b2;
        ref[b].a1 = s.a1;
        ref[b].a2 = s.a2;
    }
    std::vector<float> l(256), r(256), ol(256), orr(256);
    for (int i = 0; i < 256; ++i) {
        l[i] = std::sin(i * 0.1f);
        r[i] = std::cos(i * 0.37f);
    }
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    iso.process(in, out, 256);
    for (int i = 0; i < 256; ++i) {
        // The middle path runs through section 1 and then section 2, and enters the sum negated.
        // Each reference section must be called once per sample and channel, because a call also
        // advances its state.
        const float el = ref[0].left(l[i]) - ref[2].left(ref[1].left(l[i])) + ref[3].left(l[i]);
        const float er = ref[0].right(r[i]) - ref[2].right(ref[1].right(r[i])) + ref[3].right(r[i]);
        ASSERT_FLOAT_EQ(ol[i], el) << i;
        ASSERT_FLOAT_EQ(orr[i], er) << i;
    }
}

TEST(ChannelDualFilterDsp, SectionGainTargets)
{
    struct Row
    {
        uint8_t lowPassSide;
        uint32_t lowPass, highPass;
        int32_t extra;
        uint8_t farEnd;
        float target;
        bool computed;
    };
    // With extra at 0 the neutral end gives target 0 and no coefficients. A non-zero extra keeps
    // the section working even there, at 1.0, or at 0.7 in the high-pass rows with farEnd set. The
    // pair at 17414 shows that farEnd makes the section count as neutral below 20000 too.
    const Row rows[] = {
        {1, 60, 20000, 0, 0, 0.0f, false}, // low-pass at its neutral end
        {1, 60, 20000, 1, 0, 1.0f, true},  {1, 913, 20000, 0, 0, 1.0f, true},
        {0, 60, 20000, 0, 0, 0.0f, false}, // high-pass at its neutral end
        {0, 60, 20000, 1, 1, 0.7f, true},  {0, 60, 20000, 1, 0, 1.0f, true},
        {0, 60, 17414, 0, 1, 0.0f, false}, {0, 60, 17414, 1, 1, 0.7f, true},
        {0, 60, 999, 0, 0, 1.0f, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.lowPassSide) << " " << r.lowPass << " " << r.highPass << " "
                                        << r.extra << " " << int(r.farEnd));
        ChannelDualFilterDsp f;
        f.prepare(44100.0f);
        f.lowPassSide = r.lowPassSide;
        f.lowPassCutoff = r.lowPass;
        f.highPassCutoff = r.highPass;
        f.extra = r.extra;
        f.farEnd = r.farEnd;
        f.updateCoefficients();
        EXPECT_EQ(f.gainC.target(), r.target);
        const auto& s = r.lowPassSide ? f.lowPass() : f.highPass();
        // A section that was skipped still has b0 at 1.0 from the fresh filter, so any other value
        // shows that coefficients were computed. This is why each row builds a new filter.
        EXPECT_EQ(s.b0 != 1.0f, r.computed) << "coefficients only when not neutral";
    }
}

TEST(ChannelDualFilterDsp, SectionsHaveTheirResponse)
{
    ChannelDualFilterDsp f;
    f.prepare(44100.0f);
    f.lowPassSide = 1;
    f.lowPassCutoff = 1000;
    f.updateCoefficients();
    const auto& lp = f.lowPass();
    EXPECT_NEAR(response(lp.b0, lp.b1, lp.b2, lp.a1, lp.a2, 0.0, 44100.0), 1.0, 1e-4);
    // These limits need a second-order slope. A decade above the cutoff such a section leaves
    // roughly 0.01, a first-order one only about 0.1; for the high-pass below, 50 Hz gives (50 /
    // 1000)² = 0.0025.
    EXPECT_LT(response(lp.b0, lp.b1, lp.b2, lp.a1, lp.a2, 10000.0, 44100.0), 0.05);
    // Q = resonance at the cutoff.
    EXPECT_NEAR(response(lp.b0, lp.b1, lp.b2, lp.a1, lp.a2, 1000.0, 44100.0), 0.7, 0.01);

    f.lowPassSide = 0;
    f.highPassCutoff = 1000;
    f.updateCoefficients();
    const auto& hp = f.highPass();
    EXPECT_NEAR(response(hp.b0, hp.b1, hp.b2, hp.a1, hp.a2, 22050.0, 44100.0), 1.0, 1e-4);
    EXPECT_LT(response(hp.b0, hp.b1, hp.b2, hp.a1, hp.a2, 50.0, 44100.0), 0.01);
}

TEST(ChannelDualFilterDsp, TransitionMovesFromLowPassToHighPass)
{
    ChannelDualFilterDsp f;
    f.prepare(44100.0f);
    f.lowPassSide = 1;
    f.lowPassCutoff = 500;
    f.updateCoefficients();
    // Both sides are updated in turn so that both sections have coefficients before the blend,
    // which needs the two outputs at once.
    f.lowPassSide = 0;
    f.highPassCutoff = 5000;
    f.updateCoefficients();
    f.blendB.resetTo(0.0f);
    f.blendB.setTarget(1.0f);
    // Comes after the blend has its new target, since the transition step is wanted only while the
    // blend is still moving.
    f.selectStepFunction();
    ASSERT_EQ(f.stepFunction(), &ChannelDualFilterDsp::transitionStep);

    // A reference pair of the same sections shows where the output stands.
    ChannelDualFilterDsp lp = f, hp = f;
    // The copies took over the transition step along with the coefficients and states, so each is
    // pinned to a single section.
    lp.setStepFunction(&ChannelDualFilterDsp::lowPassStep);
    hp.setStepFunction(&ChannelDualFilterDsp::highPassStep);
    int steps = 0;
    float firstBlend = -1.0f;
    // The step limit keeps a blend that never settles from hanging the test; the checks after the
    // loop would then fail.
    while (f.stepFunction() == &ChannelDualFilterDsp::transitionStep && steps < 100000) {
        const float x = std::sin(steps * 0.3f);
        const float yl = lp.process(0, x);
        const float yh = hp.process(0, x);
        const float y = f.process(0, x);
        // The blend is read after f.process(), so it is the value this sample was mixed with. At
        // 0.25 the output is three quarters low-pass and one quarter high-pass.
        ASSERT_NEAR(y, yl + (yh - yl) * f.blendB.value(), 1e-5f);
        if (firstBlend < 0.0f)
            firstBlend = f.blendB.value();
        ++steps;
    }
    EXPECT_LT(firstBlend, 0.01f) << "starts on the low-pass signal";
    EXPECT_EQ(f.blendB.value(), 1.0f);
    // The filter must leave the transition step by itself once the blend arrives.
    EXPECT_EQ(f.stepFunction(), &ChannelDualFilterDsp::highPassStep);
}

// A block with every gain at rest takes a faster road than a gliding one; the two must give
// the same samples, and a filter must carry its states from one road to the other.
TEST(ChannelEqualiserCores, RestingAndGlidingBlocksGiveTheSameSamples)
{
    struct Case
    {
        const char* name;
        std::function<void(float**in, float**out, unsigned frames, bool glide)> resting, gliding;
    };
    IsolatorFilter isoA(44100.0f, 250, 2500), isoB(44100.0f, 250, 2500);
    ShelvingFilter eqA = mixerShelving(), eqB = mixerShelving();
    const float isoGains[4] = {0.7f, 1.0f, 1.3f, 0.4f};
    const float eqGains[4] = {-6.0f, 3.0f, -12.0f, 4.5f};
    for (int b = 0; b < 4; ++b) {
        isoA.gain(b).resetTo(isoGains[b]);
        isoB.gain(b).resetTo(isoGains[b]);
        // A target equal to the value leaves the smoother unsettled until its first step:
        // B's first block runs sample by sample.
        isoB.gain(b).setTarget(isoGains[b]);
        setGainNow(eqA, b, eqGains[b]);
        setGainNow(eqB, b, eqGains[b]);
        eqB.gain(b).setTarget(eqGains[b]);
    }
    // These glides start from the resting gains above: the isolator's gain 2 goes from 1.3 to 0.1,
    // the shelving filter's gain 1 from 3 to -9 dB.
    const auto glideIso = [](IsolatorFilter& f) { f.gain(2).setTarget(0.1f); };
    const auto glideEq = [](ShelvingFilter& f) { f.gain(1).setTarget(-9.0f); };
    const Case cases[] = {
        {"isolator",
         [&](float** in, float** out, unsigned n, bool glide) {
             if (glide)
                 glideIso(isoA);
             isoA.process(in, out, n);
         },
         [&](float** in, float** out, unsigned n, bool glide) {
             if (glide)
                 glideIso(isoB);
             isoB.process(in, out, n);
         }},
        {"shelving",
         [&](float** in, float** out, unsigned n, bool glide) {
             if (glide)
                 glideEq(eqA);
             eqA.process(in, out, n);
         },
         [&](float** in, float** out, unsigned n, bool glide) {
             if (glide)
                 glideEq(eqB);
             eqB.process(in, out, n);
         }},
    };
    constexpr unsigned Frames = 400;
    std::vector<float> l(Frames), r(Frames);
    for (unsigned i = 0; i < Frames; ++i) {
        l[i] = std::sin(i * 0.1f) * 0.8f;
        r[i] = std::cos(i * 0.37f) * 0.5f;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> al(Frames), ar(Frames), bl(Frames), br(Frames);
        // A: three resting blocks of 100, then a gliding one; B: 300 frames sample by sample,
        // then the same gliding block.
        for (unsigned start = 0; start < Frames; start += 100) {
            float* in[2] = {l.data() + start, r.data() + start};
            float* out[2] = {al.data() + start, ar.data() + start};
            c.resting(in, out, 100, start == 300);
        }
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {bl.data(), br.data()};
        // One call for all 300 frames: the smoothers settle on their first step, so a second,
        // shorter block would find the gains at rest and B would no longer take the slow road.
        c.gliding(in, out, 300, false);
        float* inLast[2] = {l.data() + 300, r.data() + 300};
        float* outLast[2] = {bl.data() + 300, br.data() + 300};
        c.gliding(inLast, outLast, 100, true);
        for (unsigned i = 0; i < Frames; ++i) {
            // Exact equality, because even a rounding difference would be kept in the feedback
            // states and carried into later blocks.
            ASSERT_EQ(al[i], bl[i]) << "left " << i;
            ASSERT_EQ(ar[i], br[i]) << "right " << i;
        }
    }
}

TEST(ChannelEqualiserCores, ATailInSilenceEndsInExactSilence)
{
    IsolatorFilter iso(44100.0f, 250, 2500);
    ShelvingFilter eq = mixerShelving();
    for (int b = 0; b < 4; ++b) {
        iso.gain(b).resetTo(1.0f);
        // Band 0 gets a real boost, so the shelving filter has a tail to ring out; at 0 dB
        // throughout it would pass the input unchanged.
        setGainNow(eq, b, b == 0 ? 6.0f : 0.0f);
    }
    const std::pair<const char*, std::function<void(float**, float**, unsigned)>> cases[] = {
        {"isolator", [&](float** in, float** out, unsigned n) { iso.process(in, out, n); }},
        {"shelving", [&](float** in, float** out, unsigned n) { eq.process(in, out, n); }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        std::vector<float> l(128), r(128);
        float* io[2] = {l.data(), r.data()};
        for (unsigned i = 0; i < 128; ++i) {
            l[i] = 0.8f * std::sin(i * 0.05f);
            r[i] = 0.5f * std::cos(i * 0.11f);
        }
        run(io, io, 128);
        // Five seconds of silence: the bands ring out, and then nothing is left.
        for (int b = 0; b < 1750; ++b) {
            // The filters work in place, so the buffers hold the last output. Without the refill
            // the tail would be fed back in as new input.
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            run(io, io, 128);
        }
        for (unsigned i = 0; i < 128; ++i) {
            // A recursive filter fades towards zero without having to reach it, and tiny leftovers
            // can be slow denormal numbers. Hence the comparison with exact zero; only the last
            // block is checked.
            ASSERT_EQ(l[i], 0.0f) << "left " << i;
            ASSERT_EQ(r[i], 0.0f) << "right " << i;
        }
    }
}

// The rotating speakers: the two-rotor model driven by its Speed switch as a performer turns
// it, and the convolution cabinet with a response set loaded through a patch's content cache.

#include "dsp/tests/ContentFixtures.h"
#include "dsp/tests/EffectDriver.h"
#include "dsp/tests/PatchFixtures.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/units/X7PatchServices.h"
#include "dsp/units/effects/ConvolutionLeslie.h"
#include "dsp/units/effects/RotarySpeaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace effects;
using namespace ContentTest;

namespace {

constexpr float kPi = 3.14159265f;

// Fills both channels with the same tone, starting at phase zero, so any left-right difference in
// the output was made by the unit under test.
void sine(Render& r, float hz, float rate, float amplitude = 0.25f)
{
    for (std::size_t i = 0; i < r.left.size(); ++i)
        r.left[i] = r.right[i] = amplitude * std::sin(2.0f * kPi * hz * static_cast<float>(i) / rate);
}

// Leaves out the first `from` samples so that filters and rotors can settle before the level is
// taken. `from` has to be below the size, or the division is by zero.
double rms(const std::vector<float>& s, std::size_t from)
{
    double e = 0.0;
    for (std::size_t i = from; i < s.size(); ++i)
        e += double(s[i]) * s[i];
    return std::sqrt(e / double(s.size() - from));
}

// Renders blocks of low noise (never flagged silent) until the condition holds; the number of
// samples it took, or -1 past the deadline.
template <typename Done> int renderUntil(wzDSP& unit, float rate, float seconds, Done done)
{
    // One block is reused throughout, so the output of each pass is overwritten by the next input.
    // The sine argument counts on from `frames`, which keeps the tone continuous across block
    // edges.
    Render r(128);
    int frames = 0;
    while (frames < static_cast<int>(seconds * rate)) {
        for (std::size_t i = 0; i < r.left.size(); ++i)
            r.left[i] = r.right[i] = 1e-3f * std::sin(0.1f * static_cast<float>(frames + int(i)));
        // Clears whatever the previous block left in the flags, so that the coming block does not
        // start with them.
        r.flags = 0;
        r.run(unit, 128);
        frames += 128;
        if (done())
            return frames;
    }
    // Tests that only want time to pass give a condition that is never true and ignore this -1.
    // Time advances in whole blocks: 0.01 s at 48 kHz is 480 samples, which takes four blocks, or
    // 512 samples.
    return -1;
}

} // namespace

TEST(RotarySpeaker, StopBringsBothRotorsToRestAtTheirAngles)
{
    Stream stream(48000.0f);
    Unit unit = make("RotarySpeaker", &stream.info);
    unit->setStreamInfo(&stream.info);
    auto* rotary = as<RotarySpeaker>(unit);
    ASSERT_NE(rotary, nullptr);
    renderUntil(*unit, 48000.0f, 1.0f, [] { return false; });
    // Speeds are per sample. The Fast target checked in the next test, 1669.12 a second, is about
    // 0.0348 at 48 kHz, so 0.03 is passed only near full speed.
    EXPECT_GT(rotary->hornSpeed(), 0.03f) << "default Fast";

    set(*unit, "Speed", entry(*unit, "Speed", 1)); // Stop
    renderUntil(*unit, 48000.0f, 20.0f, [] { return false; });
    EXPECT_EQ(rotary->hornTarget(), 0.0f);
    EXPECT_EQ(rotary->drumTarget(), 0.0f);
    // A change of 22000 per second squared, turned into a change per sample: divided by the rate
    // squared it is about 9.5e-6. The speed at rest may be off by two such steps.
    const float hornStep = 22000.0f / (48000.0f * 48000.0f);
    EXPECT_NEAR(rotary->hornSpeed(), 0.0f, 2.0f * hornStep);
    EXPECT_NEAR(rotary->hornPosition(), 2.2f, 0.01f);
    EXPECT_NEAR(rotary->drumPosition(), 0.33f, 0.01f);

    // A stopped cabinet set up anew stands at its rest angles at once.
    unit->setStreamInfo(&stream.info);
    // The condition is true at once, so exactly one block of 128 samples runs. The angles
    // therefore have to be right within that block, with no time for a slow approach.
    renderUntil(*unit, 48000.0f, 0.01f, [] { return true; });
    EXPECT_NEAR(rotary->hornPosition(), 2.2f, 1e-3f);
    EXPECT_NEAR(rotary->drumPosition(), 0.33f, 1e-3f);
}

TEST(RotarySpeaker, SlowToFastTakesAboutOneSecondForTheHornAndFourForTheDrum)
{
    Stream stream(48000.0f);
    Unit unit = make("RotarySpeaker", &stream.info);
    set(*unit, "Speed", entry(*unit, "Speed", 0)); // Slow
    // Set-up follows the switch setting, so the rotors begin at Slow and the later change to Fast
    // is measured from there.
    unit->setStreamInfo(&stream.info);
    auto* rotary = as<RotarySpeaker>(unit);
    // The first two blocks after set-up take the speeds at once; ramps start after them.
    renderUntil(*unit, 48000.0f, 0.01f, [] { return false; });
    // Slow at the default 1 Hz setting: the horn turns 0.85 times a second, the drum 1.42.
    EXPECT_NEAR(rotary->hornSpeed() * 48000.0f, 217.6f, 1e-2f);
    // The two speeds use different units per turn: 217.6 is 0.85 x 256 for the horn, and 22.72 is
    // 1.42 x 16 for the drum.
    EXPECT_NEAR(rotary->drumSpeed() * 48000.0f, 22.72f, 1e-3f);

    set(*unit, "Speed", entry(*unit, "Speed", 2)); // Fast
    int frames = 0, hornAt = -1;
    // The condition runs once after each block, so its own `frames` count keeps step with the one
    // inside renderUntil. That lets a single pass time both rotors, as long as the horn arrives no
    // later than the drum, whose arrival ends the rendering.
    const int drumAt = renderUntil(*unit, 48000.0f, 8.0f, [&] {
        frames += 128;
        // Only the first block at 99 percent of the target is recorded. If the horn never got
        // there, hornAt would stay -1 and the time check below would fail.
        if (hornAt < 0 && rotary->hornSpeed() >= 0.99f * rotary->hornTarget())
            hornAt = frames;
        return rotary->drumSpeed() >= 0.99f * rotary->drumTarget();
    });
    // A drum that misses the 8 second deadline gives -1 and stops the test here, before the times
    // are compared.
    ASSERT_GT(drumAt, 0);
    // At 256 units a turn, 1669.12 is 6.52 turns a second.
    EXPECT_NEAR(rotary->hornTarget() * 48000.0f, 1669.12f, 0.1f);
    EXPECT_NEAR(hornAt / 48000.0f, 1.05f, 0.15f);
    EXPECT_NEAR(drumAt / 48000.0f, 3.7f, 0.4f);
}

TEST(RotarySpeaker, LatticeInterleavesMoreCopiesAtHigherRates)
{
    // The number of sets doubles with the rate, 3, 6, 12, while the gain depends on the rate
    // family: 0.3556 for 44.1 and 88.2 kHz, 0.4028 for 48, 96 and 192 kHz.
    struct Case
    {
        float rate;
        int sets;
        float gain;
    } cases[] = {{44100.0f, 3, 0.3556f},
                 {48000.0f, 3, 0.4028f},
                 {96000.0f, 6, 0.4028f},
                 {88200.0f, 6, 0.3556f},
                 {192000.0f, 12, 0.4028f}};
    for (const Case& c : cases) {
        Stream stream(c.rate);
        Unit unit = make("RotarySpeaker", &stream.info);
        set(*unit, "Model", 1.0f);
        unit->setStreamInfo(&stream.info);
        auto* rotary = as<RotarySpeaker>(unit);
        EXPECT_EQ(rotary->lattice().sets(), c.sets) << c.rate;
        EXPECT_FLOAT_EQ(rotary->latticeGain(), c.gain) << c.rate;
        // The first coefficient goes with the gain, so 0.4 serves as the divider between the two
        // families: 0.4028 picks -0.470516 and 0.3556 picks -0.486413.
        EXPECT_FLOAT_EQ(rotary->lattice().coefficient(0), c.gain > 0.4f ? -0.470516f : -0.486413f);
        // The line covers 50 ms, cut to whole samples: 2205 at 44.1 kHz and 2400 at 48 kHz.
        EXPECT_EQ(rotary->lineLength(), static_cast<int>(0.05f * c.rate));
        Render r(8192);
        sine(r, 2000.0f, c.rate);
        r.run(*unit, 128);
        // Only the second half of the 8192 samples is measured, and the bound is a low one: it
        // shows that sound comes through, not how loud it should be.
        EXPECT_GT(rms(r.left, 4096), 1e-3) << "model B sounds at " << c.rate;
    }
}

TEST(RotarySpeaker, WidthBalanceAndDriveShapeTheResult)
{
    const float rate = 48000.0f;
    // Each call builds its own stream and unit, so no rotor angle or filter state carries over
    // from one setting to the next. The values are set before set-up, and half a second is
    // rendered; most checks below use its second half.
    auto render = [&](std::initializer_list<std::pair<const char*, float>> values, float hz,
                      float amplitude) {
        Stream stream(rate);
        Unit unit = make("RotarySpeaker", &stream.info);
        for (const auto& v : values)
            set(*unit, v.first, v.second);
        unit->setStreamInfo(&stream.info);
        Render r(24000);
        sine(r, hz, rate, amplitude);
        r.run(*unit, 128);
        return r;
    };

    // Width 0 folds the two microphones to mono.
    const Render mono = render({{"Width", 0.0f}}, 1000.0f, 0.25f);
    // Checked from the very first sample, because the fold to mono has to hold during start-up as
    // well.
    for (std::size_t i = 0; i < mono.left.size(); ++i)
        ASSERT_NEAR(mono.left[i], mono.right[i], 1e-6f) << i;
    const Render wide = render({{"Width", 1.0f}}, 1000.0f, 0.25f);
    double diff = 0.0;
    for (std::size_t i = 12000; i < wide.left.size(); ++i)
        diff += std::fabs(wide.left[i] - wide.right[i]);
    // The sum covers 12000 samples, so this is the mean left-right difference. It needs to be at
    // least a thousand times the 1e-6 allowed at width 0.
    EXPECT_GT(diff / 12000.0, 1e-3);

    // Balance: 0 keeps the drum (the low band) only, 1 the horn only.
    const double drumLow = rms(render({{"Balance", 0.0f}}, 100.0f, 0.25f).left, 12000);
    const double drumHigh = rms(render({{"Balance", 0.0f}}, 6000.0f, 0.25f).left, 12000);
    const double hornLow = rms(render({{"Balance", 1.0f}}, 100.0f, 0.25f).left, 12000);
    const double hornHigh = rms(render({{"Balance", 1.0f}}, 6000.0f, 0.25f).left, 12000);
    // A factor of ten is 20 dB between the band a rotor carries and the band it should reject.
    // Comparing levels from the same rotor makes its overall gain drop out.
    EXPECT_GT(drumLow, 10.0 * drumHigh);
    EXPECT_GT(hornHigh, 10.0 * hornLow);
    // An absolute limit as well: the input tone has an RMS of 0.25 / sqrt(2), about 0.177, so the
    // horn has to hold 100 Hz roughly 25 dB below it.
    EXPECT_LT(hornLow, 1e-2);

    // Drive 0 is linear: twice the input, twice the output. Full drive is not.
    for (float drive : {0.0f, 1.0f}) {
        const Render a = render({{"Drive", drive}}, 300.0f, 0.2f);
        const Render b = render({{"Drive", drive}}, 300.0f, 0.4f);
        // The largest gap between the loud output and twice the soft one. For a linear path it is
        // only rounding, hence 1e-4. With full drive it has to exceed 1e-2, which shows that the
        // drive really bends the signal.
        double worst = 0.0;
        for (std::size_t i = 12000; i < a.left.size(); ++i)
            worst = std::max(worst, std::fabs(double(b.left[i]) - 2.0 * a.left[i]));
        if (drive == 0.0f)
            EXPECT_LT(worst, 1e-4);
        else
            EXPECT_GT(worst, 1e-2);
    }
}

TEST(RotarySpeaker, EveryExtremeStaysFiniteAndBoundedAtEveryRate)
{
    const char* rows[] = {"Speed", "Slow", "Fast",  "Xover",  "Balance",  "Drive",
                          "Width", "Mix",  "Model", "Chorus", "FlaDepth", "ChoDepth"};
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        for (float extreme : {0.0f, 1.0f}) {
            for (float model : {0.0f, 1.0f}) {
                Stream stream(rate, 512);
                Unit unit = make("RotarySpeaker", &stream.info);
                // This loop also moves Model to the extreme. The separate setting after it
                // decides, so both models meet both extremes: 5 rates x 2 extremes x 2 models give
                // 20 runs.
                for (const char* row : rows)
                    set(*unit, row, extreme);
                set(*unit, "Model", model);
                unit->setStreamInfo(&stream.info);
                Render r(static_cast<int>(rate));
                for (std::size_t i = 0; i < r.left.size(); ++i) {
                    // A repeatable full-scale signal without a random generator. 7919 leaves 119
                    // modulo 200, which shares no factor with 200, so all 200 levels from -1 to
                    // 0.99 occur before the pattern repeats: -1, 0.19, -0.62 and so on.
                    r.left[i] = (i * 7919 % 200) / 100.0f - 1.0f;
                    // Opposite channels are the widest stereo input there is; their mono sum is
                    // zero.
                    r.right[i] = -r.left[i];
                }
                r.run(*unit, 512);
                for (std::size_t i = 0; i < r.left.size(); ++i) {
                    ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i]))
                        << rate << " " << extreme << " " << model << " at " << i;
                    // The bound is loose on purpose. With inputs no larger than 1 it catches a
                    // feedback path that runs away, not a level that is a little high.
                    ASSERT_LT(std::fabs(r.left[i]) + std::fabs(r.right[i]), 100.0f);
                }
            }
        }
    }
}

TEST(RotarySpeaker, SilentInputLeavesTheBlockAloneWhileTheHornTurnsOn)
{
    Stream stream(48000.0f);
    Unit unit = make("RotarySpeaker", &stream.info);
    unit->setStreamInfo(&stream.info);
    auto* rotary = as<RotarySpeaker>(unit);
    Render r(48000);
    r.run(*unit, 128, 0, 24000, wzDSP::InputSilent); // runs the 200 ms tail out
    // A marker value. The next block is announced as silent although the buffer holds 0.5, so a
    // unit that cleared, processed or added to the buffer would change it.
    std::fill(r.left.begin(), r.left.end(), 0.5f);
    const float before = rotary->hornPosition();
    r.run(*unit, 128, 24000, 128, wzDSP::InputSilent);
    EXPECT_TRUE(r.flags & wzDSP::OutputSilent);
    EXPECT_EQ(r.left[24000], 0.5f) << "buffers untouched";
    // Skipping the audio must not freeze the rotor, or it would continue from a stale angle when
    // sound returns.
    EXPECT_NE(rotary->hornPosition(), before);
}

// --- the convolution cabinet ------------------------------------------------------------------

namespace {

// Resolves content paths inside one folder, as the device's content location does.
class FolderHandler : public X7PathHandler
{
public:
    // Takes the folder without a trailing slash, since openRead puts one between it and the path.
    explicit FolderHandler(std::string folder) : m_folder(std::move(folder)) {}
    X7File* openRead(const char* path) override
    {
        // A path starting with a slash is opened as it stands; others are joined to the folder.
        // The joined string is a temporary that lives until the call returns, so its pointer is
        // good only for the length of that call.
        return x7OpenFile(path[0] == '/' ? path : (m_folder + "/" + path).c_str(), 0);
    }

private:
    std::string m_folder;
};

// A patch stand-in that offers its instance's content cache.
struct ContentPatch : wzDSP, X7PatchServices
{
    // Keeps a bare pointer without owning the cache, so the cache has to outlive this object. The
    // base gets null for both its arguments, and the other two services return null: a unit can
    // get content here and nothing else.
    explicit ContentPatch(X7ContentCache* cache) : wzDSP(nullptr, nullptr), cache(cache) {}
    X7RenderContext* renderContext() override { return nullptr; }
    veyPlugin::IDSPInterface* playTarget() override { return nullptr; }
    X7ContentCache* contentCache() override { return cache; }
    X7ContentCache* cache;
};

// Scales by 2^23 and writes the low three bytes, little-endian: 0.5 becomes 4194304, or 0x400000,
// stored as 00 00 40. The mask keeps the two's complement bits of negative values. Values must
// stay below 1.0, which would land on 0x800000 and read as -1.
Bytes pcm24Of(const std::vector<float>& values)
{
    Bytes b;
    for (float v : values)
        putLe(b, uint32_t(int32_t(std::lround(v * 8388608.0f))) & 0xFFFFFF, 3);
    return b;
}

class Cabinet : public ::testing::Test
{
protected:
    // A mono 24-bit (or 16-bit) response set: rows of `length` values, looped over one row.
    void writeSet(const std::vector<float>& values, int loopLength, int bits = 24)
    {
        Bytes samples;
        if (bits == 16)
            for (float v : values)
                putLe(samples, uint16_t(int16_t(std::lround(v * 32768.0f))), 2);
        else
            samples = pcm24Of(values);
        Bytes chunks = cat({chunk("fmt ", fmtBody(1, 1, 48000, bits)), chunk("data", samples)});
        // The loop end in the file is the last sample played, so a loop of 8 is stored as 0 to 7.
        // A length of 0 leaves the chunk out, which gives a file without a loop.
        if (loopLength > 0)
            chunks = cat({chunks, chunk("smpl", smplBody(60, 0, 1, 0, uint32_t(loopLength - 1)))});
        const std::string path = dir.path().toStdString() + "/" + ConvolutionLeslie::ResponsePath;
        // Opening a file for writing does not create missing folders, so those in the response
        // path are made first.
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        QFile f(QString::fromStdString(path));
        // A failed assertion here leaves only this helper; the calling test goes on and meets the
        // missing file later.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const Bytes file = wavFile(chunks);
        f.write(reinterpret_cast<const char*>(file.data()), qint64(file.size()));
    }
    // The references the cache's item has besides the cache's own listing.
    int holders()
    {
        X7ContentItem* item = cache.find(ConvolutionLeslie::ResponsePath, true);
        if (!item)
            return -1;
        // find has itself added a reference, which is the one subtracted. The count is read before
        // the release, while the item is still held. A result of -1 means there is no item, unlike
        // 0, an item nobody holds.
        const int count = item->refCount - 1;
        X7ContentItem::release(item);
        return count;
    }

    // The order of these members matters. The cache's handler needs the folder's path and the
    // patch needs the cache's address, so each is built after what it uses. Destruction runs
    // backwards, which removes the folder last.
    QTemporaryDir dir;
    X7ContentCache cache{new FolderHandler(dir.path().toStdString())};
    ContentPatch patch{&cache};
    Stream stream{48000.0f};
};

} // namespace

TEST_F(Cabinet, ResponseRowFollowsTheRotorAtSpeed)
{
    // Row 0 passes the newest input at 0.5; row 1 answers two samples later at 0.25.
    std::vector<float> rows(16, 0.0f);
    // Index 1 of a row answers without delay, so index 3 answers two samples later. The set holds
    // two rows of eight, and 8 + 3 is index 3 of row 1.
    rows[1] = 0.5f;
    rows[8 + 3] = 0.25f;
    writeSet(rows, 8);
    Unit unit = make("ConvolutionLeslie", &patch, &stream.info);
    auto* cabinet = as<ConvolutionLeslie>(unit);
    ASSERT_TRUE(cabinet->hasResponses());
    EXPECT_EQ(cabinet->responseLength(), 8);
    EXPECT_EQ(cabinet->positions(), 2);
    EXPECT_EQ(holders(), 1);

    // Speed 1: (R + 1) x 10 rows a second, row 1 from sample 1599 to 3198 at 48 kHz.
    set(*unit, "Speed", 1.0f);
    unit->setStreamInfo(&stream.info);
    // With two rows, (2 + 1) x 10 is 30 rows a second, or 1600 samples a row. The impulse at 100
    // meets row 0, and the one at 2000 is at 2000 / 1600 = 1.25, in row 1.
    EXPECT_FLOAT_EQ(cabinet->speed(), 30.0f / 48000.0f);
    Render r(4000);
    r.left[100] = 1.0f;
    r.left[2000] = 1.0f;
    r.run(*unit, 128);
    // The dry impulse of 1 plus a tenth of the response: 0.5 x 0.1 = 0.05. The right channel had
    // no input, so it shows the response alone.
    EXPECT_NEAR(r.left[100], 1.05f, 1e-5f);
    EXPECT_NEAR(r.right[100], 0.05f, 1e-5f);
    EXPECT_NEAR(r.right[102], 0.0f, 1e-5f);
    // Row 1 has nothing at zero delay, so only the dry impulse is left here. Its response follows
    // two samples later in both channels, at 0.25 x 0.1 = 0.025.
    EXPECT_NEAR(r.left[2000], 1.0f, 1e-5f);
    EXPECT_NEAR(r.right[2002], 0.025f, 1e-5f);
    EXPECT_NEAR(r.left[2002], 0.025f, 1e-5f);

    // Speed 0: the rotor stands on row 0.
    set(*unit, "Speed", 0.0f);
    unit->setStreamInfo(&stream.info);
    Render still(4000);
    still.left[2000] = 1.0f;
    still.run(*unit, 128);
    // The same impulse time that met row 1 at speed 1 now gets the answer of row 0: 0.05 at once
    // and nothing two samples later.
    EXPECT_NEAR(still.right[2000], 0.05f, 1e-5f);
    EXPECT_NEAR(still.right[2002], 0.0f, 1e-5f);

    unit.reset();
    EXPECT_EQ(holders(), 0) << "the item is released with the unit";
}

TEST_F(Cabinet, SixteenBitSetsAreReadAsTheirFloatValues)
{
    std::vector<float> rows(8, 0.0f);
    rows[1] = 0.5f;
    writeSet(rows, 8, 16);
    Unit unit = make("ConvolutionLeslie", &patch, &stream.info);
    ASSERT_TRUE(as<ConvolutionLeslie>(unit)->hasResponses());
    EXPECT_EQ(as<ConvolutionLeslie>(unit)->positions(), 1);
    unit->setStreamInfo(&stream.info);
    Render r(256);
    r.left[10] = 1.0f;
    r.run(*unit, 128);
    // The impulse went to the left only, so the right channel holds just the response: 0.5 x 0.1,
    // as with the 24-bit set.
    EXPECT_NEAR(r.right[10], 0.05f, 1e-5f);
}

TEST_F(Cabinet, MissingOrMalformedSetsLeaveTheAudioAndFlagsAlone)
{
    // Each case breaks one thing. The set with a loop of 1100 has two full rows, so only its loop
    // length can be the reason for refusing it; the last has 6 values where one row needs 8.
    struct Case
    {
        const char* what;
        int values;
        int loop; // 0: no loop in the file
        bool write;
    } cases[] = {
        {"no file", 0, 0, false},
        {"no loop", 64, 0, true},
        {"loop longer than the history", 2200, 1100, true},
        {"fewer frames than one loop", 6, 8, true},
    };
    for (const Case& c : cases) {
        // The cases share one path, so the file of the case before has to go; otherwise a case
        // that writes nothing would find it.
        QFile::remove(dir.path() + "/" + ConvolutionLeslie::ResponsePath);
        if (c.write)
            writeSet(std::vector<float>(static_cast<std::size_t>(c.values), 0.25f), c.loop);
        Unit unit = make("ConvolutionLeslie", &patch, &stream.info);
        ASSERT_NE(unit, nullptr) << c.what;
        EXPECT_FALSE(as<ConvolutionLeslie>(unit)->hasResponses()) << c.what;
        if (c.write)
            EXPECT_EQ(holders(), 0) << c.what << ": the refused item is released";
        unit->setStreamInfo(&stream.info);
        for (int flags : {0, int(wzDSP::InputSilent)}) {
            Render r(256);
            std::fill(r.left.begin(), r.left.end(), 0.5f);
            // The extra bit 0x80 travels with the flags and must come back, so a unit that rewrote
            // them rather than leaving them alone would be noticed.
            r.flags = flags | 0x80;
            r.run(*unit, 128, 0, -1, flags);
            EXPECT_EQ(r.flags, flags | 0x80) << c.what;
            EXPECT_EQ(r.left[10], 0.5f) << c.what;
            // Input is on the left only, so any response that was applied after all would show up
            // in the right channel.
            EXPECT_EQ(r.right[10], 0.0f) << c.what;
        }
        cache.idle();
    }
    // Outside any patch there is no content to ask for.
    Unit alone = make("ConvolutionLeslie", &stream.info);
    EXPECT_FALSE(as<ConvolutionLeslie>(alone)->hasResponses());
}

// The road a patch takes: the part is created inside an instance's patch and reaches the
// instance's content cache through it.
TEST(CabinetInPatch, LoadsTheSetFromItsInstancesCache)
{
    PatchTest::registerUnits();
    PatchTest::Stream stream(48000.0f, 128);
    X7Instance instance(nullptr, &stream.info);
    instance.setStreamInfo(&stream.info);
    // Registered under the very path the cabinet asks for, so the set comes from memory and no
    // file is needed. 64 frames with a loop of 16 make the four positions expected below.
    auto* sample = new Sample(ConvolutionLeslie::ResponsePath);
    sample->channels = 1;
    sample->bitDepth = 32;
    sample->frames = 64;
    sample->loopLength = 16;
    sample->setData(new uint8_t[64 * sizeof(float)](), 64 * sizeof(float));
    // Registering hands back a reference that the test does not need. Letting it go at once means
    // that the count checked at the end contains the part's reference alone.
    X7ContentItem::release(instance.contentCache()->registerItem(sample, true, true));

    const std::string document = "<X7Patch><X7Part Type=\"ConvolutionLeslie\" Name=\"Cab\"/></X7Patch>";
    X7Patch* patch = instance.loadPatch(document.data(), static_cast<int>(document.size()));
    ASSERT_NE(patch, nullptr);
    instance.addPatch(patch);
    std::vector<std::vector<float>> host(2, std::vector<float>(128));
    float* outputs[2] = {host[0].data(), host[1].data()};
    instance.process(nullptr, outputs, 128, nullptr, 0);
    auto* cabinet = PatchTest::unitNamed<ConvolutionLeslie>(*patch, "Cab");
    ASSERT_NE(cabinet, nullptr);
    EXPECT_TRUE(cabinet->hasResponses());
    EXPECT_EQ(cabinet->responseLength(), 16);
    EXPECT_EQ(cabinet->positions(), 4);
    EXPECT_EQ(sample->refCount, 1) << "held by the part";
}

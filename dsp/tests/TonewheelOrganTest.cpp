// The organ played as a patch plays it: drawbars and leakage set, notes, bends and controllers
// in, blocks rendered and their pitch and level measured; damaged wheel data refused.

#include "dsp/units/instruments/TonewheelOrgan.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int TableFrames = 4410;
constexpr float WheelAmplitude = 10000.0f;

void put32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

// A wheel data block whose wheel k of class c is a sine of its note's pitch, rounded to whole
// cycles per table (10 Hz steps for 4410 frames at 44.1 kHz), at the given log table rate.
std::vector<uint8_t> wheelBlock(float logRate = 0.0f)
{
    const size_t header = 112, perClass = size_t(TableFrames) * 8;
    std::vector<uint8_t> b(header + 12 * perClass * 2);
    std::memcpy(b.data() + 4, &logRate, 4);
    auto* samples = reinterpret_cast<int16_t*>(b.data() + header);
    for (int c = 0; c < 12; ++c) {
        put32(b, 16 + 4 * size_t(c), int32_t(header / 2 + c * perClass));
        put32(b, 64 + 4 * size_t(c), int32_t(perClass));
        for (int k = 0; k < 8; ++k) {
            const int note = TonewheelOrgan::LowestNote + 12 * k + c;
            const double cycles = std::round(440.0 * std::exp2((note - 69) / 12.0) * TableFrames / 44100.0);
            for (int i = 0; i < TableFrames; ++i)
                samples[size_t(c) * perClass + size_t(i) * 8 + size_t(k)] =
                    int16_t(std::lround(WheelAmplitude * std::sin(2.0 * M_PI * cycles * i / TableFrames)));
        }
    }
    return b;
}

X7ContentItem* itemOf(const std::vector<uint8_t>& block)
{
    auto* item = new X7ContentItem("wheels.bin");
    auto* bytes = new uint8_t[block.size()];
    std::memcpy(bytes, block.data(), block.size());
    item->setData(bytes, int32_t(block.size()));
    return item;
}

struct Rig
{
    wzStreamInfo stream;
    TonewheelOrgan organ{nullptr, &stream};
    std::vector<float> left, right;

    explicit Rig(float sampleRate = 44100.0f, int block = 256)
    {
        stream.setSampleRate(sampleRate);
        stream.setBlockSize(block);
        stream.setOutputChannels(2);
        organ.setStreamInfo(&stream);
    }
    void drawbarsOnly(int drawbar)
    {
        for (int d = 0; d < 9; ++d)
            organ.setParameterValue(d, d == drawbar ? 1.0f : 0.0f);
    }
    void send(uint8_t status, uint8_t d1, uint8_t d2)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, status, d1, d2);
        organ.midiEvent(&e, 0);
    }
    void bend(float amount)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, 0x30, 2, 2);
        NoteEvent::setFloat(e.bytes, NoteEvent::TransposeAt, amount);
        NoteEvent::setFloat(e.bytes, NoteEvent::FineAt, 0.0f);
        organ.midiEvent(&e, 0);
    }
    // Renders whole blocks; true when any block cleared the silence flag.
    bool render(int frames)
    {
        const int block = stream.blockSize();
        left.assign(size_t(frames), 0.0f);
        right.assign(size_t(frames), 0.0f);
        bool sounded = false;
        for (int at = 0; at < frames; at += block) {
            float* out[2] = {left.data() + at, right.data() + at};
            int flags = wzDSP::OutputSilent;
            organ.process(nullptr, out, std::min(block, frames - at), &flags, 0);
            sounded = sounded || !(flags & wzDSP::OutputSilent);
        }
        return sounded;
    }
    // Mean frequency from the rising zero crossings of the left channel after the first tenth.
    double frequency() const
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (size_t i = left.size() / 10 + 1; i < left.size(); ++i)
            if (left[i - 1] < 0.0f && left[i] >= 0.0f) {
                const double at = double(i - 1) + left[i - 1] / (left[i - 1] - left[i]);
                if (first < 0.0)
                    first = at;
                last = at;
                ++crossings;
            }
        return crossings > 1 ? (crossings - 1) * double(stream.sampleRate()) / (last - first) : 0.0;
    }
    float peak() const
    {
        float p = 0.0f;
        for (float v : left)
            p = std::max(p, std::fabs(v));
        return p;
    }
};

} // namespace

TEST(TonewheelOrgan, PitchFollowsNoteFootageTableRateAndBend)
{
    struct Case
    {
        const char* what;
        int drawbar;
        float logRate, sampleRate, bend;
        double hz;
    } cases[] = {
        {"8' plays the key", 2, 0.0f, 44100.0f, 0.0f, 440.0},
        {"16' an octave down", 0, 0.0f, 44100.0f, 0.0f, 220.0},
        {"4' an octave up", 3, 0.0f, 44100.0f, 0.0f, 880.0},
        {"output rate differs from the tables'", 2, 0.0f, 48000.0f, 0.0f, 440.0},
        {"tables at twice the output rate", 2, float(M_LN2), 44100.0f, 0.0f, 880.0},
        {"tables at four times the output rate", 2, float(M_LN2), 22050.0f, 0.0f, 880.0},
        {"full upward bend: two semitones", 2, 0.0f, 44100.0f, 1.0f, 440.0 * std::exp2(2.0 / 12.0)},
        {"half downward bend slows the wheels", 2, 0.0f, 44100.0f, -0.5f,
         440.0 * std::exp2(-1.0 / 12.0) * 0.505},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.sampleRate);
        ASSERT_TRUE(rig.organ.installContent(itemOf(wheelBlock(c.logRate)), "wheels.bin"));
        rig.drawbarsOnly(c.drawbar);
        if (c.bend != 0.0f)
            rig.bend(c.bend);
        rig.send(0x90, 69, 100);
        ASSERT_TRUE(rig.render(int(c.sampleRate)));
        EXPECT_NEAR(rig.frequency(), c.hz, c.hz * 0.01);
        // Weight 1120 on one wheel, two half steps a frame.
        EXPECT_NEAR(rig.peak(), 2.0f * 1e-9f * 1120.0f * WheelAmplitude, 0.003f);
        for (size_t i = 0; i < rig.left.size(); ++i)
            ASSERT_EQ(rig.left[i], rig.right[i]);
    }
}

TEST(TonewheelOrgan, LeakageWeightsEveryWheelAndSurvivesAllNotesOff)
{
    Rig rig;
    ASSERT_TRUE(rig.organ.installContent(itemOf(wheelBlock()), "wheels.bin"));
    rig.send(0x90, 60, 100);
    rig.send(0x90, 64, 100);
    rig.send(0x90, 67, 100);
    ASSERT_TRUE(rig.render(4096));

    // All notes off leaves nothing (once the ring's couple of mixed frames are read).
    rig.send(0xB0, 123, 0);
    rig.render(256);
    EXPECT_FALSE(rig.render(4096));
    EXPECT_LT(rig.peak(), 1e-6f);

    rig.organ.setParameterValue(9, 1.0f);
    EXPECT_EQ(rig.organ.leakageWeight(), 50);
    EXPECT_TRUE(rig.render(4096));
    for (int c = 0; c < 12; ++c)
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(rig.organ.wheelWeight(c, k), 50) << c << " " << k;
    rig.organ.setParameterValue(9, 0.0f);
    EXPECT_EQ(rig.organ.leakageWeight(), 0);

    // A released key stops sounding; velocity 0 is a release.
    rig.send(0x90, 69, 100);
    rig.render(1024);
    rig.send(0x90, 69, 0);
    rig.render(256);
    EXPECT_FALSE(rig.render(1024));
}

TEST(TonewheelOrgan, DamagedWheelDataIsRefusedAndLeavesTheOrganSilent)
{
    const std::function<void(std::vector<uint8_t>&)> damages[] = {
        [](std::vector<uint8_t>& b) { b.resize(100); },
        [](std::vector<uint8_t>& b) { put32(b, 16 + 4 * 3, 10); },                   // inside the header
        [](std::vector<uint8_t>& b) { put32(b, 64 + 4 * 11, TableFrames * 8 + 8); }, // past the end
        [](std::vector<uint8_t>& b) { put32(b, 64 + 4 * 5, 12); },                   // not whole frames
        [](std::vector<uint8_t>& b) { put32(b, 64, 0); },                            // empty table
        [](std::vector<uint8_t>& b) { put32(b, 16, -8); },                           // negative start
        [](std::vector<uint8_t>& b) {
            const float nan = NAN;
            std::memcpy(b.data() + 4, &nan, 4);
        },
    };
    for (size_t i = 0; i < std::size(damages); ++i) {
        SCOPED_TRACE(i);
        Rig rig;
        ASSERT_TRUE(rig.organ.installContent(itemOf(wheelBlock()), "good.bin"));
        int size = 0;
        EXPECT_STREQ(static_cast<const char*>(rig.organ.getChunk(11, size)), "good.bin");
        EXPECT_EQ(size, 9);

        std::vector<uint8_t> block = wheelBlock();
        damages[i](block);
        EXPECT_FALSE(rig.organ.installContent(itemOf(block), "bad.bin"));
        EXPECT_FALSE(rig.organ.hasContent());
        EXPECT_EQ(rig.organ.getChunk(11, size), nullptr);
        EXPECT_EQ(size, 0);
        rig.send(0x90, 69, 100);
        rig.organ.setParameterValue(9, 1.0f);
        EXPECT_FALSE(rig.render(1024));
        EXPECT_EQ(rig.peak(), 0.0f);
    }
    Rig rig;
    EXPECT_FALSE(rig.organ.setChunk(11, "", 1));
    EXPECT_FALSE(rig.organ.setChunk(12, "x", 2));
    X7MidiEvent e{};
    NoteEvent::make(e.bytes, 0x91, 60, 100);
    EXPECT_FALSE(rig.organ.processMidi(&e, 0));
}

TEST(TonewheelOrgan, BlocksLongerThanTheStreamBlockAndExtremeSettingsStayFinite)
{
    Rig rig(22050.0f, 64);
    ASSERT_TRUE(rig.organ.installContent(itemOf(wheelBlock(float(M_LN2))), "wheels.bin"));
    for (int d = 0; d < 11; ++d)
        rig.organ.setParameterValue(d, 1.0f);
    for (int n = 0; n < 128; ++n)
        rig.send(0x90, uint8_t(n), 127);
    rig.bend(1.0f);
    std::vector<float> l(5000), r(5000);
    float* out[2] = {l.data(), r.data()};
    int flags = wzDSP::OutputSilent;
    rig.organ.process(nullptr, out, 5000, &flags, 0);
    EXPECT_FALSE(flags & wzDSP::OutputSilent);
    for (float v : l)
        ASSERT_TRUE(std::isfinite(v));
}

// "Key Click" on adds a short bright tick at each key press and nothing else: the difference
// between an organ with it and one without is the click alone, at the press and not at the
// release, about as loud as the key's wheels, and gone within a few milliseconds.
TEST(TonewheelOrgan, KeyClickTicksAtEachPressOnly)
{
    Rig off, on;
    for (Rig* rig : {&off, &on}) {
        ASSERT_TRUE(rig->organ.installContent(itemOf(wheelBlock()), "wheels.bin"));
        rig->drawbarsOnly(2);
    }
    on.organ.setParameterValue(10, 1.0f);
    const size_t clickFrames = size_t(TonewheelOrgan::ClickSeconds * 44100.0f);
    // Weight 1120 on one wheel at full Key Click meets a full-scale wheel of that weight.
    const float fullScaleWheel = 2.0f * 1e-9f * 1120.0f * 32767.0f;

    struct Step
    {
        const char* what;
        bool allNotesOffFirst;
        uint8_t status, note, velocity;
        bool clicks;
    } steps[] = {
        {"first key", false, 0x90, 69, 100, true},
        {"second key while the first is held", false, 0x90, 72, 100, true},
        {"the same key again", false, 0x90, 72, 100, false},
        {"release", false, 0x80, 72, 0, false},
        {"release as velocity 0", false, 0x90, 69, 0, false},
        {"key after all notes off", true, 0x90, 60, 100, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        for (Rig* rig : {&off, &on}) {
            if (s.allNotesOffFirst)
                rig->send(0xB0, 123, 0);
            rig->send(s.status, s.note, s.velocity);
        }
        off.render(2048);
        on.render(2048);
        float atPress = 0.0f, after = 0.0f;
        for (size_t i = 0; i < on.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(on.left[i]));
            ASSERT_EQ(on.left[i], on.right[i]);
            float& peak = i < clickFrames ? atPress : after;
            peak = std::max(peak, std::fabs(on.left[i] - off.left[i]));
        }
        EXPECT_EQ(after, 0.0f) << "the click is over within its few milliseconds";
        if (s.clicks) {
            EXPECT_GT(atPress, 0.3f * fullScaleWheel);
            EXPECT_LT(atPress, 1.2f * fullScaleWheel);
        } else {
            EXPECT_EQ(atPress, 0.0f);
        }
    }

    // With every drawbar in, a key closes on nothing and does not click either.
    Rig silent;
    ASSERT_TRUE(silent.organ.installContent(itemOf(wheelBlock()), "wheels.bin"));
    silent.drawbarsOnly(-1);
    silent.organ.setParameterValue(10, 1.0f);
    silent.send(0x90, 69, 100);
    EXPECT_FALSE(silent.render(1024));
    EXPECT_EQ(silent.peak(), 0.0f);
}

#include "dsp/tests/PatchFixtures.h"

#include "dsp/units/midi/MidiTransformer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

using namespace PatchTest;

namespace {

// A transformer over one recorder, played through the patch in 256-frame blocks at 44.1 kHz.
class Transformer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerUnits();
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        const std::string document = "<X7Patch><X7Part Type=\"MidiTransformer\" Name=\"T\" Children=\"1\"/>"
                                     "<X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>";
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch->setStreamInfo(&stream.info);
        patch->commitPendingParts();
        transformer = unitNamed<MidiTransformer>(*patch, "T");
        child = unitNamed<Recorder>(*patch, "R");
        ASSERT_TRUE(transformer && child);
    }
    // Choices as the screen sets them: step k of a list of n.
    void choose(int index, int k, int n) { transformer->setParameterValue(index, float(k) / float(n - 1)); }
    void render(int blocks)
    {
        float left[256] = {}, right[256] = {};
        float* channels[2] = {left, right};
        for (int b = 0; b < blocks; ++b)
            patch->process(nullptr, channels, 256, nullptr, 0);
    }
    void send(uint8_t a, uint8_t b, uint8_t c)
    {
        const uint8_t m[3] = {a, b, c};
        patch->midiEvent(m);
    }
    // (kind or status, data 1, data 2) of what the child received.
    std::vector<std::array<int, 3>> seen() const
    {
        std::vector<std::array<int, 3>> out;
        for (const Received& r : child->received)
            out.push_back({r.bytes[0], r.bytes[1], r.bytes[2]});
        return out;
    }

    Stream stream{44100.0f, 256};
    std::unique_ptr<X7Patch> patch;
    MidiTransformer* transformer = nullptr;
    Recorder* child = nullptr;
};

constexpr int kInput = 0, kSmooth = 2, kConvert = 3, kOutput = 4, kX0 = 5, kY1 = 8;

} // namespace

TEST_F(Transformer, NoteVelocitiesFollowTheCurveAndLeaveItsEndsOut)
{
    send(0x90, 60, 100);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0][0], 0x10);
    EXPECT_EQ(seen()[0][2], 100) << "the straight curve keeps the velocity";

    transformer->setParameterValue(kY1, 0.6f);
    send(0x90, 61, 64); // (64 - 1) / 126 = 0.5: segment 1, 0.6 + 0.1 x 0.5
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[1][2], int(127.0f * 0.65f + 0.5f));

    transformer->setParameterValue(kX0, 0.2f);
    send(0x90, 62, 10);
    EXPECT_EQ(seen().size(), 2u) << "below X0 the note is dropped";
    send(0xB0, 1, 90);
    ASSERT_EQ(seen().size(), 3u) << "other kinds pass unchanged";
    EXPECT_EQ(seen()[2], (std::array<int, 3>{0xB0, 1, 90}));

    int size = 0;
    EXPECT_STREQ(static_cast<const char*>(transformer->getChunk(MidiTransformer::LastEventChunk, size)),
                 "Controller 1 = 90");
    EXPECT_EQ(size, 18);
}

TEST_F(Transformer, ConvertOnSendsTheOutputInsteadOfTheNote)
{
    choose(kConvert, 1, 4);
    send(0x90, 60, 127);
    EXPECT_EQ(seen(), (std::vector<std::array<int, 3>>{{0xB0, 1, 127}})) << "controller 1, no note";

    // A controller in, a note out: velocity from the curve value, note 60.
    choose(kInput, 5, 9);  // Expression
    choose(kOutput, 1, 9); // Note Vel
    child->received.clear();
    send(0xB0, 7, 127);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0], (std::array<int, 3>{0x10, 60, 127}));
}

TEST_F(Transformer, SmoothingGlidesTheOutputOnceABlockUntilItArrives)
{
    // Mod wheel in, expression out, over 1 s.
    choose(kInput, 4, 9);
    choose(kOutput, 5, 9);
    choose(kConvert, 1, 4);
    transformer->setParameterValue(kSmooth, 0.1f);
    send(0xB0, 1, 127);
    EXPECT_FLOAT_EQ(transformer->target(), 1.0f);
    EXPECT_FLOAT_EQ(transformer->smoothed(), 0.0f);
    render(400);
    std::vector<int> values;
    for (const auto& m : seen()) {
        ASSERT_EQ(m[0], 0xB0);
        ASSERT_EQ(m[1], 7);
        values.push_back(m[2]);
    }
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), 127);
    // 44101 frames at 256 a block: 173 steps, then it stops; the first came with the wheel.
    EXPECT_EQ(values.size(), 1u + 173u);
    EXPECT_FLOAT_EQ(transformer->smoothed(), 1.0f);

    // A glide onto a note kind moves the value but sends nothing of its own.
    choose(kOutput, 0, 9);
    child->received.clear();
    send(0xB0, 1, 0);
    const size_t afterWheel = seen().size();
    render(10);
    EXPECT_EQ(seen().size(), afterWheel);
    EXPECT_LT(transformer->smoothed(), 1.0f);
}

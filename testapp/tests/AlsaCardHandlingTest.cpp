/*
 * Checks the helpers behind the special ALSA cards on plain numbers, without opening a device. The
 * first test covers how a card is recognised by its id, which rates, buffers and channels are
 * offered, and the error texts. The other two feed made-up samples through the rate doubler and
 * the unpacking of capture words.
 */
#include "QFFramework/DisplayPort/AlsaCardHandling.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace QF::AlsaCards;

TEST(AlsaCards, CardsRatesChannelsAndTexts)
{
    EXPECT_EQ(KindOf("hw:CARD=QV64,DEV=0"), CardKind::PackedInput);
    EXPECT_EQ(KindOf("hw:CARD=QV63,DEV=0"), CardKind::DoubleRate);
    EXPECT_EQ(KindOf("hw:CARD=QV63,DEV=1"), CardKind::Generic) << "exact ids only";

    // With doubling on, each hardware rate is reported halved. Below, without it, 12345 is dropped
    // as an unknown rate.
    EXPECT_EQ(ReportedRates({48000, 96000, 192000}, true), (std::vector<double>{24000, 48000, 96000}));
    EXPECT_EQ(ReportedRates({44100, 48000, 12345}, false), (std::vector<double>{44100, 48000}));
    // Rate 0 leaves the choice open: 22050 and 32000 are passed over as below 44100.
    EXPECT_EQ(ChooseRate(0, {22050, 32000, 48000}), 48000);
    EXPECT_EQ(ChooseBufferSize(0), 128);
    EXPECT_EQ(ChooseBufferSize(256), 256);
    EXPECT_EQ(ReportedMaxInputChannels(2, true), 4);
    EXPECT_EQ(EvenChannelMask(0b1), 0b11u) << "{0} opens {0, 1}";
    EXPECT_EQ(EvenChannelMask(0b1010), 0b1010u) << "highest index odd: unchanged";
    // The highest index is 4, so 5 is added to make the count even; the gap at 3 stays.
    EXPECT_EQ(EvenChannelMask(0b10100), 0b110100u);

    EXPECT_EQ(OpenErrorText("hw:X", true, -16, ""),
              "The device \"hw:X\" is busy (another application is using it).");
    EXPECT_EQ(OpenErrorText("hw:X", false, -2, ""), "The device \"hw:X\" is not available.");
    EXPECT_EQ(OpenErrorText("hw:X", false, -22, "Invalid argument"),
              "Could not open output device \"hw:X\": Invalid argument (-22)");
}

TEST(AlsaCards, DoubleRateFilterDoublesAndSettles)
{
    DoubleRateInterpolator filter;
    filter.Prepare(128);
    std::vector<float> in(128, 1.0f), out(256);
    filter.Process(in.data(), 128, out.data());
    // After 24 frames of history both phases are constant.
    EXPECT_NEAR(out[200], 1.0000279, 1e-6);
    EXPECT_NEAR(out[201], 1.0003152, 1e-6);
    filter.Process(nullptr, 128, out.data()); // a missing channel: zeros in
    EXPECT_NEAR(out[255], 0.0, 1e-9);
}

TEST(AlsaCards, CaptureWordsUnpack)
{
    int32_t ch[4];
    UnpackPackedFrame(0x123456AB, 0x89ABCDEF, ch);
    // The first word's low byte and the second's top 12 bits give 0xAB89A000. The second's low 20
    // bits make channel 1, 0xBCDEF000.
    EXPECT_EQ(static_cast<uint32_t>(ch[0]), ((0x89ABCDEFu >> 8) & 0x00FFF000u) | (0x123456ABu << 24));
    EXPECT_EQ(static_cast<uint32_t>(ch[1]), 0x89ABCDEFu << 12);
    EXPECT_EQ(static_cast<uint32_t>(ch[2]), 0x12345600u);

    // Two frames; the first group places the tags 2, 0, 3, 1.
    const int32_t words[8] = {0x40000002, 0x10000000, 0x7F000003, 0x20000001,
                              0x40000102, 0x10000100, 0x7F000103, 0x20000101};
    std::vector<float> a(2), b(2), c(2), d(2);
    float* out[4] = {a.data(), b.data(), c.data(), d.data()};
    EXPECT_TRUE(UnpackDoubleRateInput(words, 2, 4, out));
    EXPECT_FLOAT_EQ(a[0], Int32ToFloat(0x10000000));
    EXPECT_FLOAT_EQ(c[1], Int32ToFloat(0x40000100)) << "low 8 bits cleared";
    EXPECT_FLOAT_EQ(d[0], Int32ToFloat(0x7F000000));
    const int32_t untagged[4] = {0, 0, 0, 0};
    EXPECT_FALSE(UnpackDoubleRateInput(untagged, 1, 2, out)) << "channel 1's tag is missing";
    // b[0] held a sample from the call before, so the zero was written by this one.
    EXPECT_EQ(b[0], 0.0f);
}

} // namespace

// The audio input unit with a stand-in render context: device channel order, level, DC
// removal and the meter.

#include "dsp/tests/EffectDriver.h"
#include "dsp/tests/FakePatch.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effects;

TEST(AudioInput, DeviceChannelsLandInProgramOrderAndTheMeterReadsOnce)
{
    Stream stream(48000.0f, 64);
    FakePatch patch(64);
    patch.context.setDevice(6, 64);
    for (int d = 0; d < 6; ++d)
        patch.context.device[d].assign(64, 0.1f * static_cast<float>(d + 1));
    Unit unit = make("AudioInput", &patch, &stream.info);
    unit->setStreamInfo(&stream.info);
    std::vector<std::vector<float>> buffers(8, std::vector<float>(64, 0.0f));
    float* ch[8];
    for (int c = 0; c < 8; ++c)
        ch[c] = buffers[c].data();
    int flags = wzDSP::InputSilent | wzDSP::OutputSilent;
    unit->process(ch, ch, 64, &flags, 0);
    // Six device channels: device 1 on the centre (slot 4), device 2 on the right.
    EXPECT_NEAR(buffers[4][0], 0.2f, 3e-3f);
    EXPECT_NEAR(buffers[1][0], 0.3f, 3e-3f);
    EXPECT_NEAR(buffers[0][0], 0.1f, 3e-3f);
    EXPECT_NEAR(buffers[5][0], 0.6f, 3e-3f);
    // DC removal: the constant decays slowly (a one-pole near 20 Hz).
    EXPECT_LT(buffers[4][63], buffers[4][0]);
    EXPECT_EQ(flags & 0xF00000, 0xF00000);
    EXPECT_FALSE(flags & wzDSP::OutputSilent);

    // The peak of the block was 0.6: the meter reads 1 + 0.15 ln 0.6, then the same again.
    int size = 0;
    const float first = *static_cast<const float*>(unit->getChunk(2, size));
    EXPECT_EQ(size, 4);
    EXPECT_NEAR(first, 1.0f + 0.15f * std::log(0.6f), 1e-4f);
    EXPECT_EQ(*static_cast<const float*>(unit->getChunk(2, size)), first);

    // Without a device input the buffers stay as they are.
    Unit alone = make("AudioInput", nullptr, &stream.info);
    alone->setStreamInfo(&stream.info);
    Render r(64);
    r.left.assign(64, 0.25f);
    const Render in = r;
    r.run(*alone, 64);
    EXPECT_EQ(r.left, in.left);
}

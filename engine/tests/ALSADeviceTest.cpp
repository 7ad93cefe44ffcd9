#include "engine/tests/AlsaTestSupport.h"
#include "core/tests/TestSupport.h"

#include "engine/host/ALSADevice.h"

#include <gtest/gtest.h>

namespace {

TEST(ALSADevice, OpensTheNullPcmWithBoundedChannels)
{
    auto device = vey::makeRefcounted<ALSAOutDevice>("Null", "null");
    EXPECT_EQ(boost::any_cast<std::string>(device->property("SUBSYSTEM")), "ALSA");
    ASSERT_TRUE(device->open());
    // The null PCM reports about 1e9 channels and accepts the engine's count: it runs with that.
    EXPECT_GT(device->info().channelsMax, ALSADevice::MaxChannels);
    EXPECT_EQ(device->channelCount(), ALSADevice::EngineChannels);
    EXPECT_FALSE(device->supportedSampleRates().empty());
    EXPECT_EQ(device->supportedBufferSizes().size(), 10u);

    ASSERT_TRUE(device->start());
    EXPECT_TRUE(device->isConfigured());
    EXPECT_EQ(device->channelCount(), ALSADevice::EngineChannels) << "as configured";
    EXPECT_EQ(device->bufferSize(), 256u);
    EXPECT_EQ(device->ringBufferSize(), 512u);

    // Same rate, unlisted rate and same size change nothing.
    EXPECT_FALSE(device->setSampleRate(44100));
    EXPECT_FALSE(device->setSampleRate(12345));
    EXPECT_FALSE(device->setBufferSize(256));
    EXPECT_TRUE(device->isConfigured());
    EXPECT_TRUE(device->setBufferSize(450));
    EXPECT_EQ(device->bufferSize(), 450u);
    device->stop();
    device->stop();
}

TEST(ALSADevice, ChannelCountForTheReportedRange)
{
    const struct
    {
        unsigned minimum, maximum, runs;
    } cases[] = {
        {2, 8, 8},          // a card: all its channels
        {1, 2, 2},          // a stereo card
        {1, 32, 8},         // a sound server's plugin, opened for a stereo output
        {1, 1000000000, 8}, // the null PCM
        {16, 16, 16},       // an interface that only runs with all its channels
        {10, 64, ALSADevice::MaxChannels},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ALSADevice::preferredChannels(c.minimum, c.maximum), c.runs)
            << c.minimum << ".." << c.maximum;
}

// A device that grants a smaller period than asked: every later set-up still asks for the
// configured size, so the period does not shrink with each restart.
TEST(ALSADevice, EverySetUpAsksForTheConfiguredBufferSize)
{
    PcmInjection injection;
    alsaPcm().hwParams = &PcmInjection::stingyHwParams;
    PcmInjection::s_askedPeriods.clear();
    auto device = vey::makeRefcounted<ALSAOutDevice>("Server", "null");
    ASSERT_TRUE(device->open());
    ASSERT_TRUE(device->setBufferSize(512));
    EXPECT_EQ(device->bufferSize(), 341u) << "what the device granted is used";
    EXPECT_EQ(device->requestedBufferSize(), 512u);
    for (int restart = 0; restart < 4; ++restart) {
        ASSERT_TRUE(device->start());
        device->stop();
        ASSERT_TRUE(device->init());
    }
    ASSERT_TRUE(device->setSampleRate(48000));
    EXPECT_FALSE(device->setBufferSize(512)) << "the same request again changes nothing";
    EXPECT_EQ(PcmInjection::s_askedPeriods,
              std::vector<unsigned long>(PcmInjection::s_askedPeriods.size(), 512));
    EXPECT_GE(PcmInjection::s_askedPeriods.size(), 6u);
    EXPECT_EQ(device->bufferSize(), 341u);
    EXPECT_EQ(device->ringBufferSize(), 682u);
}

// The watcher stops and opens a device again; a handle left open would leak and keep a hw
// device busy for good.
TEST(ALSADevice, ReopenClosesTheHandleStillHeld)
{
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "after start and stop" : "opened twice");
        PcmInjection injection;
        PcmInjection::countHandles();
        auto device = vey::makeRefcounted<ALSAOutDevice>("Null", "null");
        ASSERT_TRUE(device->open());
        if (started) {
            ASSERT_TRUE(device->start());
            device->stop();
        }
        ASSERT_TRUE(device->open());
        EXPECT_EQ(PcmInjection::heldHandles(), 1);
        EXPECT_TRUE(device->start()) << "the new handle is the one in use";
        device->stop();
        device.reset();
        // The last release ends on the collector thread.
        EXPECT_TRUE(
            qm25test::waitUntil([] { return PcmInjection::heldHandles() == 0; }, std::chrono::seconds(10)));
    }
}

TEST(ALSADevice, FailuresAreLoggedAndLeaveNoHandle)
{
    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
    PcmInjection injection;
    {
        alsaPcm().open = &PcmInjection::busyOpen;
        auto device = vey::makeRefcounted<ALSAOutDevice>("Busy", "null");
        EXPECT_FALSE(device->open());
        EXPECT_EQ(device->pcm(), nullptr);
        EXPECT_EQ(log.count("Could not open device"), 1);
        EXPECT_FALSE(device->prepare());
        EXPECT_GE(log.count("NO PCM"), 1);
    }
    alsaPcm() = AlsaPcmFunctions();
    alsaPcm().hwParams = &PcmInjection::failingHwParams;
    auto device = vey::makeRefcounted<ALSAOutDevice>("Refusing", "null");
    ASSERT_TRUE(device->open());
    EXPECT_FALSE(device->start());
    EXPECT_EQ(device->pcm(), nullptr);
    EXPECT_EQ(log.count("snd_pcm_hw_params "), 1);
    EXPECT_GE(log.count("failed"), 1);
    EXPECT_GE(log.count("Could not set parameters"), 1);
}

} // namespace

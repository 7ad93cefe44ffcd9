#include "AlsaTestSupport.h"
#include "TestSupport.h"

#include "host/ALSADevice.h"

#include <gtest/gtest.h>

namespace {

TEST(ALSADevice, OpensTheNullPcmWithBoundedChannels)
{
    auto device = vey::makeRefcounted<ALSAOutDevice>("Null", "null");
    EXPECT_EQ(boost::any_cast<std::string>(device->property("SUBSYSTEM")), "ALSA");
    ASSERT_TRUE(device->open());
    // The null PCM reports about 1e9 channels; running with all of them would fail.
    EXPECT_GT(device->info().channelsMax, ALSADevice::MaxChannels);
    EXPECT_EQ(device->channelCount(), ALSADevice::MaxChannels);
    EXPECT_FALSE(device->supportedSampleRates().empty());
    EXPECT_EQ(device->supportedBufferSizes().size(), 10u);

    ASSERT_TRUE(device->start());
    EXPECT_TRUE(device->isConfigured());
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

TEST(ALSADevice, ReopenClosesTheHandleStillHeld)
{
    PcmInjection injection;
    alsaPcm().close = &PcmInjection::countingClose;
    auto device = vey::makeRefcounted<ALSAOutDevice>("Null", "null");
    ASSERT_TRUE(device->open());
    ASSERT_TRUE(device->start());
    device->stop();
    ASSERT_TRUE(device->open());
    EXPECT_EQ(PcmInjection::s_closes.load(), 1);
    device.reset();
    // The last release ends on the collector thread.
    EXPECT_TRUE(
        qm25test::waitUntil([] { return PcmInjection::s_closes.load() == 2; }, std::chrono::seconds(10)));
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

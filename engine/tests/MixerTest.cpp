#include "CollectorWait.h"

#include <mixer/Mixer.h>

#include "dsp/AudioDelegate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Adds a channel-dependent saw of its own amplitude to what it is given.
class ToneNode : public vey::Dsp
{
public:
    explicit ToneNode(float amplitude) : m_amplitude(amplitude) {}
    static float tone(float amplitude, int channel, long frame)
    {
        return amplitude * float(channel + 1) * float(frame % 11 - 5) * 0.01f;
    }
    void process(int, float** inputs, int, float** outputs, int frames, int*, float**) override
    {
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < frames; ++f)
                outputs[c][f] = (inputs ? inputs[c][f] : 0.0f) + tone(m_amplitude, c, m_frame + f);
        m_frame += frames;
    }
    void processEvents() override {}
    void processTempo(int, double) override {}

private:
    float m_amplitude;
    long m_frame = 0;
};

struct Pair
{
    explicit Pair(unsigned frames, float value = 0.0f) : left(frames, value), right(frames, value) {}
    ChannelPair pair() { return {left.data(), right.data()}; }
    std::vector<float> left, right;
};

vey::refptr<Mixer> mixerWithTones(unsigned channels, float previewAmplitude = 0.0f)
{
    auto mixer = vey::makeRefcounted<Mixer>(channels);
    mixer->setSampleRate(44100.0);
    for (unsigned i = 0; i < mixer->channelCount(); ++i)
        mixer->channel(i).setNode(vey::makeRefcounted<ToneNode>(float(i + 1)).get(), 0);
    if (previewAmplitude != 0.0f)
        mixer->preview().setNode(vey::makeRefcounted<ToneNode>(previewAmplitude).get(), 0);
    return mixer;
}

float channelSum(unsigned channels, int channel, long frame)
{
    float sum = 0.0f;
    for (unsigned i = 0; i < channels; ++i)
        sum += ToneNode::tone(float(i + 1), channel, frame);
    return sum;
}

} // namespace

TEST(MixerTest, SerialInternalMixAddsTheOutputChainIntoTheMainPair)
{
    auto mixer = mixerWithTones(3);
    Pair main(256, 0.25f);
    const ChannelPair none{nullptr, nullptr};
    mixer->render(main.pair(), nullptr, none, none, none, none, 256);
    for (long f : {0L, 7L, 255L}) {
        EXPECT_FLOAT_EQ(main.left[size_t(f)], 0.25f + channelSum(3, 0, f));
        EXPECT_FLOAT_EQ(main.right[size_t(f)], 0.25f + channelSum(3, 1, f));
    }

    // One buffer for both sides: half of each.
    auto mono = mixerWithTones(2);
    std::vector<float> one(64, 0.0f);
    mono->render({one.data(), one.data()}, nullptr, none, none, none, none, 64);
    for (long f : {0L, 3L, 63L})
        EXPECT_NEAR(one[size_t(f)], 0.5f * channelSum(2, 0, f) + 0.5f * channelSum(2, 1, f), 1e-6);
}

TEST(MixerTest, ThreadedVariantsAreBitIdenticalToSerial)
{
    const ChannelPair none{nullptr, nullptr};
    for (unsigned n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        auto serial = mixerWithTones(n);
        auto threaded = mixerWithTones(n);
        threaded->setVariant(Mixer::InternalThreaded);
        for (int block = 0; block < 5; ++block) {
            Pair a(512), b(512);
            serial->render(a.pair(), nullptr, none, none, none, none, 512);
            threaded->render(b.pair(), nullptr, none, none, none, none, 512);
            ASSERT_EQ(a.left, b.left);
            ASSERT_EQ(a.right, b.right);
        }
        // The external variants agree the same way, channel by channel.
        auto external = mixerWithTones(n);
        auto externalThreaded = mixerWithTones(n);
        external->setVariant(Mixer::External);
        externalThreaded->setVariant(Mixer::ExternalThreaded);
        std::vector<Pair> x, y;
        for (unsigned i = 0; i < n; ++i) {
            x.emplace_back(256);
            y.emplace_back(256);
        }
        std::vector<ChannelPair> xs, ys;
        for (unsigned i = 0; i < n; ++i) {
            xs.push_back(x[i].pair());
            ys.push_back(y[i].pair());
        }
        external->render(none, xs.data(), none, none, none, none, 256);
        externalThreaded->render(none, ys.data(), none, none, none, none, 256);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_EQ(x[i].left, y[i].left) << i;
    }
}

TEST(MixerTest, ExternalMixingRoutesChannelsAndThePreview)
{
    const ChannelPair none{nullptr, nullptr};
    auto mixer = mixerWithTones(3, 10.0f);
    mixer->setVariant(Mixer::External);
    mixer->setPreviewChannelIndex(1);
    std::vector<Pair> pairs{Pair(128), Pair(128), Pair(128)};
    std::vector<ChannelPair> outputs{pairs[0].pair(), pairs[1].pair(), pairs[2].pair()};
    mixer->render(none, outputs.data(), none, none, none, none, 128);
    for (unsigned i = 0; i < 3; ++i) {
        const float preview = i == 1 ? ToneNode::tone(10.0f, 0, 9) : 0.0f;
        EXPECT_FLOAT_EQ(pairs[i].left[9], ToneNode::tone(float(i + 1), 0, 9) + preview) << i;
    }

    // A preview index without a pair is skipped: beyond the channels, or a pair the device
    // does not have.
    mixer->setPreviewChannelIndex(7);
    std::vector<Pair> again{Pair(128), Pair(128), Pair(128)};
    std::vector<ChannelPair> outputs2{again[0].pair(), again[1].pair(), again[2].pair()};
    mixer->render(none, outputs2.data(), none, none, none, none, 128);
    EXPECT_FLOAT_EQ(again[1].left[9], ToneNode::tone(2.0f, 0, 128 + 9));
    mixer->setPreviewChannelIndex(1);
    std::vector<Pair> third{Pair(128), Pair(128), Pair(128)};
    std::vector<ChannelPair> outputs3{third[0].pair(), none, third[2].pair()};
    mixer->render(none, outputs3.data(), none, none, none, none, 128);
    for (unsigned i : {0u, 2u})
        EXPECT_FLOAT_EQ(third[i].left[9], ToneNode::tone(float(i + 1), 0, 256 + 9)) << i;
}

TEST(MixerTest, LongBlocksRenderInSubBlocksAndChannelCountsAreClamped)
{
    const ChannelPair none{nullptr, nullptr};
    auto mixer = mixerWithTones(2);
    mixer->setVariant(Mixer::InternalThreaded);
    ASSERT_EQ(mixer->capacity(), 1024u);
    Pair main(3000);
    mixer->render(main.pair(), nullptr, none, none, none, none, 3000);
    for (long f : {0L, 1023L, 1024L, 2999L})
        EXPECT_FLOAT_EQ(main.left[size_t(f)], channelSum(2, 0, f)) << f;

    auto wide = vey::makeRefcounted<Mixer>(6);
    EXPECT_EQ(wide->channelCount(), 4u);
    EXPECT_EQ(wide->threadCount(), 3u);
    wide->setVariant(Mixer::InternalThreaded);
    Pair block(256);
    wide->render(block.pair(), nullptr, none, none, none, none, 256);
    // Destroying a mixer whose threads wait for the next block ends them (they are woken).
    std::vector<vey::WeakHandle<Mixer>> gone(1);
    vey::makeWeakRef(gone[0], wide.get());
    wide = nullptr;
    EXPECT_TRUE(decktest::waitUntilCollected(gone));
}

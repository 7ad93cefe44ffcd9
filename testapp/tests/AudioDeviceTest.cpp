// The streaming audio device over a fake device type whose callback the
// test drives: listing, refusal codes, channel maps and the FIFO/ring
// sequencing (pre-fill, block k played by callback k + 2, shortfall).

#include "tests/support/AssertionRecorder.h"

#include "QFFramework/MidiAndAudio/Audio/AudioDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace QF;

// State of the fake hardware, kept outside the device because the code under test creates and owns
// the device objects and the test has no pointer to them. All fake devices share it, so when two
// exist the last call wins.
struct FakeState
{
    int inputs = 2, outputs = 2;
    double rate = 48000.0;
    bool refuseRate = false;
    uint64_t activeIn = 0, activeOut = 0;
    int bufferSize = 0;
    bool open = false;
    AudioIODeviceCallback* callback = nullptr;
};
FakeState gFake;

class FakeDevice : public AudioIODevice
{
public:
    StringArrayT GetOutputChannelNames() override { return Names(gFake.outputs); }
    StringArrayT GetInputChannelNames() override { return Names(gFake.inputs); }
    Array<double> GetAvailableSampleRates() override
    {
        Array<double> rates;
        rates.Add(44100.0);
        rates.Add(48000.0);
        return rates;
    }
    Array<int> GetAvailableBufferSizes() override
    {
        Array<int> sizes;
        sizes.Add(256);
        return sizes;
    }
    int GetDefaultBufferSize() override { return 256; }
    // Returns an empty error text even if the rate is refused. The refusal shows only when the
    // rate is read back: 48000 is asked for and 44100 reported.
    String Open(const uint64_t& in, const uint64_t& out, double rate, int size) override
    {
        gFake.open = true;
        gFake.rate = gFake.refuseRate ? 44100.0 : rate;
        // Keeps only channels the device has. With 2 inputs the mask is 0b11, so a request for
        // 0b111 becomes 0b011. The channel count must stay below 64 for the shift to be defined.
        gFake.activeIn = in & ((uint64_t(1) << gFake.inputs) - 1);
        gFake.activeOut = out & ((uint64_t(1) << gFake.outputs) - 1);
        // Size 0 asks for the default, which matches GetDefaultBufferSize.
        gFake.bufferSize = size ? size : 256;
        return String();
    }
    void Close() override { gFake.open = false; }
    bool IsOpen() override { return gFake.open; }
    // Starts no thread: the start notice is given before this returns, and after that audio moves
    // only when a test invokes the stored callback.
    void Start(AudioIODeviceCallback* callback) override
    {
        gFake.callback = callback;
        callback->AudioDeviceAboutToStart(this);
    }
    // The callback is told first and forgotten afterwards, so a second Stop finds null and sends
    // no second notice.
    void Stop() override
    {
        if (gFake.callback)
            gFake.callback->AudioDeviceStopped();
        gFake.callback = nullptr;
    }
    bool IsPlaying() override { return gFake.callback != nullptr; }
    String GetLastError() override { return String(); }
    int GetCurrentBufferSizeSamples() override { return gFake.bufferSize; }
    double GetCurrentSampleRate() override { return gFake.rate; }
    int GetCurrentBitDepth() override { return 32; }
    uint64_t GetActiveOutputChannels() override { return gFake.activeOut; }
    uint64_t GetActiveInputChannels() override { return gFake.activeIn; }
    int GetOutputLatencyInSamples() override { return 0; }
    int GetInputLatencyInSamples() override { return 0; }

private:
    static StringArrayT Names(int n)
    {
        StringArrayT names;
        for (int i = 0; i < n; ++i)
            names.Add(String(("ch" + std::to_string(i)).c_str()));
        return names;
    }
};

class FakeType : public AudioIODeviceType
{
public:
    FakeType() : AudioIODeviceType(String("ALSA")) {}
    void ScanForDevices() override {}
    // "card" is in both lists, "mic" only among the inputs and "speaker" only among the outputs.
    // The capability cases in the listing test rest on this.
    StringArrayT GetDeviceNames(bool input) override
    {
        StringArrayT names;
        names.Add(String("card"));
        names.Add(String(input ? "mic" : "speaker"));
        return names;
    }
    int GetDefaultDeviceIndex(bool) override { return 0; }
    int GetIndexOfDevice(AudioIODevice*, bool) override { return 0; }
    bool HasSeparateInputsAndOutputs() override { return true; }
    // Ignores both names, so that every listed name yields a working device. The caller takes
    // ownership of it.
    AudioIODevice* CreateDevice(const String&, const String&) override { return new FakeDevice; }
};

// Writes back, for every captured block, the block's first input sample
// as a constant block; pre-fills two blocks of -1 and -2.
class EchoReceiver : public LAudioDeviceCallbackReceiver
{
public:
    // Keeps a plain reference. A counted one would form a cycle with the device, which holds its
    // receiver, and setting the test's pointer to null would then not release the device.
    explicit EchoReceiver(LAudioDevice& device) : mDevice(device) {}
    void RenderSamples(int, int frames, const BufferSet& inputs) override
    {
        // Reads one sample only, so the first input channel must exist and hold at least one
        // frame.
        Write(static_cast<const float*>(inputs.GetData()[0]->GetData())[0], frames);
    }
    void AudioDeviceAboutToStart(AudioIODevice*) override
    {
        // Two blocks of 256 fill the 512 frames of a FIFO two blocks deep. They are what the first
        // two callbacks play, and so they set the delay of two blocks.
        Write(-1.0f, 256);
        Write(-2.0f, 256);
    }
    void RenderDataLate(int missing) override { late.push_back(missing); }
    void Write(float value, int frames)
    {
        // The buffers are sized in bytes, hence 4 for each float sample. Both channels get the
        // same value.
        BufferSet block;
        for (int c = 0; c < 2; ++c) {
            block.Add(CreateByteBuffer(static_cast<uint32_t>(frames) * 4, 0, 1));
            float* f = static_cast<float*>(block.GetData()[c]->GetData());
            for (int i = 0; i < frames; ++i)
                f[i] = value;
        }
        mDevice.WriteOutput(0, frames, block);
    }
    std::vector<int> late;

private:
    LAudioDevice& mDevice;
};

struct AudioDeviceFixture : testing::Test
{
    AudioDeviceFixture()
    {
        // Resets the shared state, so that changes such as outputs = 0 or refuseRate do not leak
        // from one test to the next.
        gFake = FakeState();
        SetAudioIODeviceTypeFactory([](const String&) -> AudioIODeviceType* { return new FakeType; });
    }
    // Runs after the test body's local variables are gone, so a device held there is released
    // while the factory is still set.
    ~AudioDeviceFixture() override { SetAudioIODeviceTypeFactory(nullptr); }

    // One callback with input value v; returns the first and last output samples of channel 0.
    std::pair<float, float> Callback(float v, int frames = 256)
    {
        // The outputs start at 99, a value no test plays, so samples the device failed to write
        // cannot pass for silence.
        std::vector<float> in(frames, v), out0(frames, 99.0f), out1(frames, 99.0f);
        const float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {out0.data(), out1.data()};
        gFake.callback->AudioDeviceIOCallback(inputs, 2, outputs, 2, frames);
        return {out0.front(), out0.back()};
    }
};

TEST_F(AudioDeviceFixture, ListingAndQueriesWithoutDevices)
{
    SetAudioIODeviceTypeFactory([](const String&) -> AudioIODeviceType* { return nullptr; }); // no sound devices
    Array<LAudioDevice::AudioDeviceID> ids;
    // The old entry shows that listing replaces the array's contents and does not add to them.
    ids.Add(LAudioDevice::AudioDeviceID{String("stale"), LAudioDevice::ALSA});
    LAudioDevice::ListDevices(ids);
    EXPECT_EQ(ids.GetCount(), 0);
    EXPECT_EQ(LAudioDevice::GetDevices(LAudioDevice::ASIO, ids, AudioIODeviceType::Output), QF_E_UNAVAILABLE);
    EXPECT_FALSE(LAudioDevice::Create(LAudioDevice::AudioDeviceID{String("card"), LAudioDevice::ALSA}));

    SetAudioIODeviceTypeFactory([](const String&) -> AudioIODeviceType* { return new FakeType; });
    struct Case
    {
        int capability;
        std::vector<std::string> names;
    };
    // InputAndOutput keeps the names found in both lists, which leaves "card". InputOrOutput joins
    // the lists and names "card" only once.
    for (const Case& c :
         {Case{AudioIODeviceType::Output, {"card", "speaker"}},
          Case{AudioIODeviceType::Input, {"card", "mic"}}, Case{AudioIODeviceType::InputAndOutput, {"card"}},
          Case{AudioIODeviceType::InputOrOutput, {"card", "mic", "speaker"}}}) {
        ASSERT_EQ(LAudioDevice::GetDevices(LAudioDevice::ALSA, ids, c.capability), 0);
        std::vector<std::string> names;
        for (int i = 0; i < ids.GetCount(); ++i)
            names.push_back(ids[i].mName.GetCString());
        EXPECT_EQ(names, c.names) << c.capability;
    }
    // The factory supplies a type for whatever name it is asked, yet ASIO is still refused, and
    // the names left by the last case are cleared.
    EXPECT_EQ(LAudioDevice::GetDevices(LAudioDevice::ASIO, ids, AudioIODeviceType::Output), QF_E_UNAVAILABLE);
    EXPECT_EQ(ids.GetCount(), 0);

    LAudioDevice::AudioDeviceID chosen;
    EXPECT_EQ(LAudioDevice::GetDefaultOutputDevice(chosen), 0);
    EXPECT_EQ(chosen.mName, String("card"));
    // Without output channels no candidate qualifies. The call fails but has already written to
    // its argument, so a caller must check the result before using the name.
    gFake.outputs = 0;
    EXPECT_EQ(LAudioDevice::GetDefaultOutputDevice(chosen), QF_E_FAIL);
    EXPECT_EQ(chosen.mName, String("speaker")) << "the last candidate";

    RCPtr<LAudioDevice> device = LAudioDevice::Create(LAudioDevice::AudioDeviceID{String("card"), 6});
    EXPECT_TRUE(device->IsSampleRateAvailable(48000.0));
    // The rate is compared closely enough that a difference of a thousandth counts as another
    // rate.
    EXPECT_FALSE(device->IsSampleRateAvailable(48000.001));
    EXPECT_TRUE(device->IsBufferSizeAvailable(256));
    EXPECT_FALSE(device->IsBufferSizeAvailable(255));
}

TEST_F(AudioDeviceFixture, ChannelMapTable)
{
    struct Case
    {
        uint64_t active, selected;
        std::vector<int> map;
        bool asserts;
    };
    // The map has one entry for each active channel, holding its position among the selected
    // channels or -1. Active 0b1011 means channels 0, 1 and 3; with 0 and 1 selected this gives 0,
    // 1, -1. In the second case channel 2 is selected but not active, so nothing maps and the
    // assertion fires.
    const Case cases[] = {
        {0b1011, 0b0011, {0, 1, -1}, false},
        {0b0011, 0b0100, {-1, -1}, true},
        {0b1111, 0b1010, {-1, 0, -1, 1}, false},
        {~uint64_t(0), uint64_t(1) << 63, {}, false},
    };
    for (const Case& c : cases) {
        qm25ta::AssertionRecorder assertions;
        Array<int> map;
        LAudioDevice::BuildChannelMap(map, c.active, c.selected);
        // An empty expected map marks the 64-channel case, where only the length and the last
        // entry are checked. Bit 63 is the sole selected channel, so its position is 0.
        if (!c.map.empty()) {
            std::vector<int> got(map.GetData(), map.GetData() + map.GetCount());
            EXPECT_EQ(got, c.map);
        } else {
            EXPECT_EQ(map.GetCount(), 64);
            EXPECT_EQ(map[63], 0);
        }
        EXPECT_EQ(assertions.Has("MidiAndAudio/Audio/AudioDevice", 1089), c.asserts);
    }
}

TEST_F(AudioDeviceFixture, OpenAndStartRefusals)
{
    RCPtr<LAudioDevice> device = LAudioDevice::Create(LAudioDevice::AudioDeviceID{String("card"), 6});
    ASSERT_TRUE(device);
    uint64_t stereo = 3;
    EXPECT_EQ(device->Start(stereo, stereo, 256, 2), -201) << "before Open";
    ASSERT_EQ(device->Open(48000.0), 0);
    EXPECT_EQ(device->GetSampleRate(), 48000.0);

    // Bit 2 names a third input, which the fake lacks. The start is refused, but the device stays
    // open for another try.
    uint64_t inactive = 0b100;
    EXPECT_EQ(device->Start(inactive, stereo, 256, 2), -205);
    EXPECT_TRUE(device->IsOpen());
    EXPECT_FALSE(device->IsPlaying());

    qm25ta::AssertionRecorder assertions;
    RCPtr<LAudioDevice> second = LAudioDevice::Create(LAudioDevice::AudioDeviceID{String("card"), 6});
    ASSERT_EQ(second->Open(48000.0), 0);
    // A depth of one block is raised to two with an assertion, and the start still succeeds.
    EXPECT_EQ(second->Start(stereo, stereo, 256, 1), 0);
    EXPECT_EQ(second->GetFifoDepth(), 2u);
    EXPECT_TRUE(assertions.Has("MidiAndAudio/Audio/AudioDevice", 619));
    // A start while playing gets its own code, even with a depth that would be accepted.
    EXPECT_EQ(second->Start(stereo, stereo, 256, 2), -202);
    second->Stop();

    // The fake still opens without an error here, so the failure has to come from comparing the
    // reported 44100 with the requested 48000.
    gFake.refuseRate = true;
    EXPECT_EQ(second->Open(48000.0), QF_E_FAIL) << "not opened at the rate";
}

TEST_F(AudioDeviceFixture, BlocksArePlayedTwoCallbacksLaterSampleExact)
{
    RCPtr<LAudioDevice> device = LAudioDevice::Create(LAudioDevice::AudioDeviceID{String("card"), 6});
    ASSERT_EQ(device->Open(48000.0), 0);
    RCPtr<EchoReceiver> receiver(new EchoReceiver(*device));
    // Set before Start, because the pre-fill is written in the start notice and would otherwise be
    // missed. Wrapping the raw pointer again relies on the count being kept in the object itself.
    device->SetCallbackReceiver(RCPtr<LAudioDeviceCallbackReceiver>(receiver.Get()));
    uint64_t stereo = 3;
    ASSERT_EQ(device->Start(stereo, stereo, 256, 2), 0);
    EXPECT_EQ(device->GetOutputAvailable(), 512) << "two-block pre-fill";

    // The worker thread renders each block; wait for it before the next callback.
    auto settle = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (device->GetOutputAvailable() < 512 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_EQ(device->GetOutputAvailable(), 512);
    };
    std::vector<std::pair<float, float>> played;
    for (int k = 0; k < 5; ++k) {
        played.push_back(Callback(float(k + 1)));
        settle();
    }
    EXPECT_EQ(played[0], std::make_pair(-1.0f, -1.0f));
    EXPECT_EQ(played[1], std::make_pair(-2.0f, -2.0f));
    // Callback k is fed k + 1 and plays the block captured two callbacks earlier, so callback 2
    // plays 1.0, the input of callback 0.
    for (int k = 2; k < 5; ++k)
        EXPECT_EQ(played[k], std::make_pair(float(k - 1), float(k - 1))) << "block " << k - 2;

    // Released while streaming: stopped and closed before its worker and buffers go.
    device = nullptr;
    EXPECT_EQ(gFake.callback, nullptr);
    EXPECT_FALSE(gFake.open);
}

// Writes nothing back, so the ring holds only what the test puts there and each shortfall can be
// worked out exactly.
class LateRecorder : public LAudioDeviceCallbackReceiver
{
public:
    void RenderSamples(int, int, const BufferSet&) override {}
    void RenderDataLate(int missing) override { late.push_back(missing); }
    std::vector<int> late;
};

TEST_F(AudioDeviceFixture, RingLimitsShortfallAndCounterWrap)
{
    RCPtr<LAudioDevice> device = LAudioDevice::Create(LAudioDevice::AudioDeviceID{String("card"), 6});
    ASSERT_EQ(device->Open(48000.0), 0);
    uint64_t stereo = 3;
    // No receiver is set yet, so there is no pre-fill and the ring starts empty.
    ASSERT_EQ(device->Start(stereo, stereo, 256, 2), 0);
    EchoReceiver writer(*device); // writes only, never set as receiver

    // Only 100 of the 256 frames the next callback needs. Samples 0 to 99 play 5.0, the other 156
    // are silence and are reported as late. The read position still moves on by 256, which leaves
    // -156 available.
    writer.Write(5.0f, 100);
    RCPtr<LateRecorder> recorder(new LateRecorder);
    device->SetCallbackReceiver(RCPtr<LAudioDeviceCallbackReceiver>(recorder.Get()));
    std::vector<float> in(256, 0.0f), out0(256, 9.0f), out1(256, 9.0f);
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out0.data(), out1.data()};
    gFake.callback->AudioDeviceIOCallback(inputs, 2, outputs, 2, 256);
    EXPECT_EQ(recorder->late, std::vector<int>{156});
    EXPECT_EQ(out0[99], 5.0f);
    EXPECT_EQ(out0[100], 0.0f);
    EXPECT_EQ(out1[255], 0.0f);
    EXPECT_EQ(device->GetOutputAvailable(), -156);

    // The late frames are dropped; the rest of the block is kept.
    writer.Write(7.0f, 256);
    EXPECT_EQ(device->GetOutputAvailable(), 100);

    // Unexpected block sizes are clamped, never written past a buffer.
    qm25ta::AssertionRecorder assertions;
    // The callback claims 1024 frames on a device started with blocks of 256. Index 256 is the
    // first frame past the block and must keep its 9.0.
    std::vector<float> big(1024, 1.0f), bigOut0(1024, 9.0f), bigOut1(1024, 9.0f);
    const float* bigIn[2] = {big.data(), big.data()};
    float* bigOut[2] = {bigOut0.data(), bigOut1.data()};
    gFake.callback->AudioDeviceIOCallback(bigIn, 2, bigOut, 2, 1024);
    EXPECT_TRUE(assertions.Has("MidiAndAudio/Audio/AudioDevice", 817));
    EXPECT_EQ(bigOut0[256], 9.0f) << "frames beyond the block untouched";

    device->SetCallbackReceiver(nullptr);
    device->Stop();

    // A fresh start: 600 frames into the empty 512-frame ring, then a full ring.
    ASSERT_EQ(device->Start(stereo, stereo, 256, 2), 0);
    BufferSet block;
    for (int c = 0; c < 2; ++c)
        block.Add(CreateByteBuffer(600 * 4, 0, 1));
    // WriteOutput returns the frames it took: 512 of the 600 fit, and the second call finds no
    // room and returns 0. A caller has to check for a short write.
    EXPECT_EQ(device->WriteOutput(0, 600, block), 512);
    EXPECT_EQ(device->WriteOutput(0, 600, block), 0);

    // One block before the counter reaches 2 to the power of 27. The callback adds one, and
    // 134217728 divided by the depth of 2 leaves 0, so the count stays in step with the FIFO's
    // slots across the wrap.
    device->SetFifoCounters(0x07FFFFFFu);
    gFake.callback->AudioDeviceIOCallback(inputs, 2, outputs, 2, 256);
    EXPECT_EQ(device->GetFifoWriteCount(), 0u) << "134217728 modulo the depth";
    device->Stop();
}

} // namespace

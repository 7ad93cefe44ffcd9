// The JUCE audio adapter over a fake JUCE device type named "ALSA", and a
// smoke run through ALSA's null PCM from a private configuration.

#include "QFFramework/MidiAndAudio/Audio/JuceAudioDevice.h"
#include "tests/support/ScopedRealDevices.h"
#include "Engine/TestAppCommon/AudioSignalOutTest.h"
#include "core/sysroot/SysRoot.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QF;

// Exercises the adapter that presents JUCE audio devices through the QF device interface. A fake
// manager supplies one fake device type, which lists fixed names and creates a fake device that
// remembers the channel masks and callback handed to it. The first two tests drive device listing,
// creation, opening and streaming through these fakes, calling the audio callbacks by hand so that
// no audio thread is involved. The last two instead stream to ALSA's null PCM, which must be
// hinted in a private HOME before the device scan and stay configured until the devices are
// released.
class FakeJuceDevice : public juce::AudioIODevice
{
public:
    FakeJuceDevice() : juce::AudioIODevice("B", "ALSA") {}
    juce::StringArray getOutputChannelNames() override { return {"left", "right"}; }
    juce::StringArray getInputChannelNames() override { return {"in"}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {128, 256}; }
    int getDefaultBufferSize() override { return 256; }
    // Both masks are kept even though opening is refused, so the test can check the error text and
    // the mask conversion with a single call.
    juce::String open(const juce::BigInteger& in, const juce::BigInteger& out, double, int) override
    {
        inputs = in;
        outputs = out;
        return "refused";
    }
    void close() override {}
    bool isOpen() override { return false; }
    // Keeps the pointer without calling back; the test plays JUCE's part and invokes the adapter's
    // callbacks directly.
    void start(juce::AudioIODeviceCallback* callback) override { started = callback; }
    void stop() override { started = nullptr; }
    bool isPlaying() override { return started != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    juce::BigInteger inputs, outputs;
    juce::AudioIODeviceCallback* started = nullptr;
};

class FakeJuceType : public juce::AudioIODeviceType
{
public:
    FakeJuceType() : juce::AudioIODeviceType("ALSA") {}
    void scanForDevices() override { ++scans; }
    // The two lists overlap only in "B", so inputs and outputs, their intersection (B) and their
    // union (A, B, C) all give different results.
    juce::StringArray getDeviceNames(bool input) const override
    {
        return input ? juce::StringArray{"A", "B"} : juce::StringArray{"B", "C"};
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice*, bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller owns the new device. "C" is listed as an output yet gives null here, which lets a
    // test reach the case of a listed device that cannot be created.
    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String&) override
    {
        return output == "B" ? new FakeJuceDevice : nullptr;
    }
    int scans = 0;
};

class FakeManager : public juce::AudioDeviceManager
{
public:
    // Replaces JUCE's own set of device types with the fake, so the result does not depend on the
    // machine's hardware. The OwnedArray takes ownership of the new object.
    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add(new FakeJuceType);
    }
};

std::vector<std::string> Names(const Array<AudioDeviceID>& ids)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < ids.GetCount(); ++i)
        names.push_back(ids[i].mName.GetCString());
    return names;
}

class Recorder : public AudioIODeviceCallback
{
public:
    // Adds the frame count rather than one per call; the tests pass one frame at a time, so the
    // total equals the number of callbacks received.
    void AudioDeviceIOCallback(const float**, int, float**, int, int frames) override { blocks += frames; }
    void AudioDeviceAboutToStart(AudioIODevice* device) override { startedWith = device; }
    void AudioDeviceStopped() override {}
    std::atomic<int> blocks{0};
    AudioIODevice* startedWith = nullptr;
};

TEST(JuceAudioAdapter, CapabilityListsAndUnknownTypes)
{
    JuceAudioIODeviceType type(std::make_unique<FakeManager>());
    EXPECT_TRUE(type.GetTypeName() == "JuceAudio");
    EXPECT_EQ(type.FindJuceTypeIndex("ALSA"), 0);
    Array<AudioDeviceID> ids;
    const struct
    {
        int capability;
        std::vector<std::string> names;
    } cases[] = {{AudioIODeviceType::InputAndOutput, {"B"}},
                 {AudioIODeviceType::InputOrOutput, {"A", "B", "C"}},
                 {AudioIODeviceType::Output, {"B", "C"}},
                 {AudioIODeviceType::Input, {"A", "B"}}};
    // The same array is passed in each round, so names left over from the previous capability
    // would make the comparison fail.
    for (const auto& c : cases) {
        type.GetDevices(LAudioDevice::ALSA, ids, c.capability);
        EXPECT_EQ(Names(ids), c.names) << c.capability;
        EXPECT_EQ(ids[0].mType, LAudioDevice::ALSA);
    }
    // The array still holds A and B from the last round when this call throws. The zero count
    // checked afterwards therefore shows that the list is emptied before the capability is
    // rejected.
    try {
        type.GetDevices(LAudioDevice::ALSA, ids, 4);
        ADD_FAILURE() << "capability 4 must throw";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Logic Error : Unhandled IOCapability specified :  : "
                               "MidiAndAudio/Audio/JuceAudioDevice : Line 299");
    }
    EXPECT_EQ(ids.GetCount(), 0);
    type.GetDevices(LAudioDevice::JACK, ids, AudioIODeviceType::Output);
    EXPECT_EQ(ids.GetCount(), 0) << "no JUCE type of that name: empty, no error";

    // Two ways to get null: the ALSA type exists but makes no device for "C", and for JACK there
    // is no JUCE type to ask although "B" is a valid name elsewhere.
    EXPECT_EQ(type.CreateDevice(AudioDeviceID{String("C"), LAudioDevice::ALSA}), nullptr);
    EXPECT_EQ(type.CreateDevice(AudioDeviceID{String("B"), LAudioDevice::JACK}), nullptr);
}

TEST(JuceAudioAdapter, DeviceConvertsAndForwardsToTheCurrentCallback)
{
    JuceAudioIODeviceType type(std::make_unique<FakeManager>());
    std::unique_ptr<AudioIODevice> device(type.CreateDevice(AudioDeviceID{String("B"), LAudioDevice::ALSA}));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetOutputChannelNames().GetCount(), 2);
    EXPECT_EQ(device->GetAvailableSampleRates()[1], 48000.0);
    EXPECT_EQ(device->GetAvailableBufferSizes()[0], 128);

    // Sets the top and bottom bits, 63 and 0. A conversion to or from juce::BigInteger that went
    // through 32 bits or stopped one bit early would lose the upper one.
    const uint64_t high = (uint64_t(1) << 63) | 1u;
    // The input mask comes first: 2 selects input channel 1 alone and must come back from the
    // input getter, while the high mask goes to the outputs. Swapped arguments would fail both
    // checks.
    EXPECT_TRUE(device->Open(2, high, 48000.0, 256) == "refused") << "the error text comes back";
    EXPECT_EQ(device->GetActiveOutputChannels(), high) << "all 64 bits survive the round trip";
    EXPECT_EQ(device->GetActiveInputChannels(), 2u);

    // Casts down to the adapter class first and then up to its JUCE callback base, so the pointer
    // is adjusted for that base and is the one JUCE itself would call.
    auto* juceDevice =
        static_cast<juce::AudioIODeviceCallback*>(static_cast<JuceAudioIODevice*>(device.get()));
    Recorder first, second;
    device->Start(&first);
    // JUCE's device argument is null here, yet the recorder must receive the QF device: the
    // adapter passes itself on instead of what JUCE gave it.
    juceDevice->audioDeviceAboutToStart(nullptr);
    EXPECT_EQ(first.startedWith, device.get());
    float sample = 0.0f;
    float* outputs[1] = {&sample};
    juceDevice->audioDeviceIOCallbackWithContext(nullptr, 0, outputs, 1, 1, {});
    device->Stop();
    device->Start(&second);
    // The second block arrives after the callback was swapped. Each recorder ending at 1 proves
    // that the first is no longer called and the second gets the block.
    juceDevice->audioDeviceIOCallbackWithContext(nullptr, 0, outputs, 1, 1, {});
    EXPECT_EQ(first.blocks, 1);
    EXPECT_EQ(second.blocks, 1);
}

// ALSA's null PCM, hinted in a private configuration read through HOME,
// for the life of the scope.
class HintedNullPcm
{
public:
    HintedNullPcm()
    {
        std::string pattern = qm25::sysroot::root() + "/alsa-XXXXXX";
        // On failure mHome stays empty and HOME is untouched; Made() then reports false and the
        // destructor has nothing to undo.
        if (!mkdtemp(pattern.data()))
            return;
        mHome = pattern;
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // ALSA reads the configuration.
        std::ofstream(mHome + "/.asoundrc")
            << "pcm.qftest { type null  hint { show on  description \"QF test null device\" } }\n";
        // The old value is copied before setenv, which may invalidate the pointer from getenv. The
        // flag separates an unset HOME from an empty one, so the destructor can restore either.
        const char* oldHome = std::getenv("HOME");
        mHadHome = oldHome != nullptr;
        mSavedHome = oldHome ? oldHome : "";
        setenv("HOME", mHome.c_str(), 1);
        snd_config_update_free_global(); // read the configuration again, with this HOME
    }
    ~HintedNullPcm()
    {
        if (mHome.empty())
            return;
        if (mHadHome)
            setenv("HOME", mSavedHome.c_str(), 1);
        else
            unsetenv("HOME");
        // HOME is already restored at this point, so the next ALSA call loads the usual
        // configuration. The file has to go before its folder, since rmdir removes only empty
        // directories.
        snd_config_update_free_global();
        std::remove((mHome + "/.asoundrc").c_str());
        rmdir(mHome.c_str());
    }
    bool Made() const { return !mHome.empty(); }
    // The null PCM as the ALSA scan lists it; an empty ID when it is not.
    static AudioDeviceID Find()
    {
        Array<AudioDeviceID> ids;
        // A result of 0 means the scan succeeded. The match is on the hint's description, which is
        // the name the device is listed under, not on "qftest".
        if (LAudioDevice::GetDevices(LAudioDevice::ALSA, ids, AudioIODeviceType::Output) == 0)
            for (int32_t i = 0; i < ids.GetCount(); ++i)
                if (ids[i].mName == "QF test null device")
                    return ids[i];
        return AudioDeviceID();
    }

private:
    std::string mHome, mSavedHome;
    bool mHadHome = false;
};

// Seen through JUCE's own "ALSA" type and streamed through LAudioDevice.
TEST(JuceAudioAdapter, NullPcmSmoke)
{
    qm25ta::ScopedRealDevices real;
    // Locals are destroyed in reverse order, so the device declared below is released while the
    // private configuration is still in place.
    HintedNullPcm pcm;
    ASSERT_TRUE(pcm.Made());
    const AudioDeviceID id = HintedNullPcm::Find();
    ASSERT_FALSE(id.mName.IsEmpty()) << "the hinted null PCM is listed under ALSA";

    RCPtr<LAudioDevice> device = LAudioDevice::Create(id);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Open(48000.0), 0);
    EXPECT_EQ(device->Start(0, 3, 256, 2), 0) << device->GetLastError().GetCString();
    EXPECT_TRUE(device->IsStarted());
    device->Stop();
    device->Close();
}

// The audio-out test's signal streams to a real ALSA PCM and stops cleanly,
// with no sound card.
TEST(JuceAudioAdapter, SignalOutTestOnTheNullPcm)
{
    qm25ta::ScopedRealDevices real;
    HintedNullPcm pcm;
    ASSERT_TRUE(pcm.Made());
    const AudioDeviceID id = HintedNullPcm::Find();
    ASSERT_FALSE(id.mName.IsEmpty());

    RCPtr<LAudioSignalOutTest> test = LAudioSignalOutTest::Create(id, 256, 48000.0);
    ASSERT_TRUE(test);
    ASSERT_EQ(test->Start(), 0);
    // Holds a reference of the test's own, so the device can still be asked for its state after
    // Stop() has made the signal test drop it.
    const RCPtr<LAudioDevice> device = test->GetDevice();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->IsStarted());
    EXPECT_EQ(test->GetBufferSize(), 256);
    // Both settings are changed while the stream is running.
    test->SetOutputMask(3);
    test->SetSignalType(LAudioSignalOutTest::WhiteNoise);
    test->Stop();
    EXPECT_FALSE(device->IsStarted());
    EXPECT_FALSE(test->GetDevice()) << "the test lets its device go";
}

} // namespace

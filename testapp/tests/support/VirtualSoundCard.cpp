/*
 * Implements an audio device layer in memory, whose devices move samples when a test pumps them.
 * The constructor installs a factory that makes a VirtualType for "ALSA" or "JACK", and that type
 * makes VirtualDevice objects by name. These hold just the name: their state lives in the card's
 * map, which the test reads and changes through the same entries. Once a device is opened and
 * started, Pump calls its callback and appends the output to `rendered`, from which Period cuts
 * one period. The card must outlive the devices made from it.
 */
#include "tests/support/VirtualSoundCard.h"

#include <algorithm>

namespace qm25ta {

using namespace QF;

// The names serve both as the device list shown to the program and as the keys of the card's map.
const char* const VirtualSoundCard::kRawDevice =
    "QM21 USB Audio, Direct hardware device without any conversions";
const char* const VirtualSoundCard::kPlugDevice = "QM21 USB Audio, plug with rate and format conversion";
const char* const VirtualSoundCard::kJackDevice = "system";

namespace {

// Lets the factory's devices find the card. A second card would take this pointer over, so one
// exists at a time.
VirtualSoundCard* gCard = nullptr;

uint64_t Channels(int n)
{
    // Mask of the lowest n channels: 2 gives 3, 6 gives 63. From 64 on the shift would be
    // undefined, hence the separate case.
    return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

class VirtualDevice : public AudioIODevice
{
public:
    explicit VirtualDevice(std::string name) : mName(std::move(name)) {}
    // Looked up at each use, so a test's change to the entry shows at once in a device that
    // already exists.
    VirtualSoundCard::Device& D() { return (*gCard)[mName]; }

    StringArrayT GetOutputChannelNames() override { return Names(D().outputs, "out"); }
    StringArrayT GetInputChannelNames() override { return Names(D().inputs, "in"); }
    Array<double> GetAvailableSampleRates() override
    {
        Array<double> rates;
        for (double r : D().rates)
            rates.Add(r);
        return rates;
    }
    Array<int> GetAvailableBufferSizes() override
    {
        Array<int> sizes;
        for (int s : D().bufferSizes)
            sizes.Add(s);
        return sizes;
    }
    int GetDefaultBufferSize() override { return D().defaultBufferSize; }
    String Open(const uint64_t& in, const uint64_t& out, double rate, int size) override
    {
        VirtualSoundCard::Device& d = D();
        // Refused attempts count too. With failOpenFrom at 1, attempt 0 may pass while attempt 1
        // and later ones are refused. A refusal leaves the rate, size and masks of the last good
        // open.
        const int attempt = d.opens++;
        if (d.failOpenFrom >= 0 && attempt >= d.failOpenFrom)
            return String("refused");
        if (std::find(d.rates.begin(), d.rates.end(), rate) == d.rates.end())
            return String("rate not supported");
        d.open = true;
        d.rate = rate;
        // Bits beyond the device's channels are dropped: a request for 0xFF on 2 inputs leaves 3.
        d.activeIn = in & Channels(d.inputs);
        d.activeOut = out & Channels(d.outputs);
        const bool listed =
            std::find(d.bufferSizes.begin(), d.bufferSizes.end(), size) != d.bufferSizes.end();
        // An unlisted size is no error. Asking for 300 where 256 and 512 are listed gives the
        // default, 512.
        d.bufferSize = listed ? size : d.defaultBufferSize;
        return String();
    }
    void Close() override { D().open = false; }
    bool IsOpen() override { return D().open; }
    void Start(AudioIODeviceCallback* callback) override
    {
        // Stored before the call, so the device already counts as playing while the callback
        // prepares.
        D().callback = callback;
        callback->AudioDeviceAboutToStart(this);
    }
    void Stop() override
    {
        if (AudioIODeviceCallback* callback = D().callback) {
            // Cleared before the callback is told, so IsPlaying is false inside AudioDeviceStopped
            // and a second Stop does nothing.
            D().callback = nullptr;
            callback->AudioDeviceStopped();
        }
    }
    bool IsPlaying() override { return D().callback != nullptr; }
    String GetLastError() override { return String(); }
    int GetCurrentBufferSizeSamples() override { return D().bufferSize; }
    double GetCurrentSampleRate() override { return D().rate; }
    int GetCurrentBitDepth() override { return 32; }
    uint64_t GetActiveOutputChannels() override { return D().activeOut; }
    uint64_t GetActiveInputChannels() override { return D().activeIn; }
    int GetOutputLatencyInSamples() override { return 0; }
    int GetInputLatencyInSamples() override { return 0; }

private:
    static StringArrayT Names(int n, const char* prefix)
    {
        StringArrayT names;
        for (int i = 0; i < n; ++i)
            names.Add(String((std::string(prefix) + std::to_string(i)).c_str()));
        return names;
    }
    std::string mName;
};

class VirtualType : public AudioIODeviceType
{
public:
    explicit VirtualType(const String& type, std::vector<std::string> names)
        : AudioIODeviceType(type), mNames(std::move(names))
    {
    }
    void ScanForDevices() override {}
    StringArrayT GetDeviceNames(bool) override
    {
        StringArrayT names;
        for (const std::string& n : mNames)
            names.Add(String(n.c_str()));
        return names;
    }
    int GetDefaultDeviceIndex(bool) override { return 0; }
    int GetIndexOfDevice(AudioIODevice*, bool) override { return 0; }
    bool HasSeparateInputsAndOutputs() override { return false; }
    AudioIODevice* CreateDevice(const String& output, const String&) override
    {
        const std::string name = output.GetCString();
        if (std::find(mNames.begin(), mNames.end(), name) == mNames.end())
            return nullptr;
        // The caller receives a raw pointer to a new object. Several devices of one name share one
        // map entry.
        return new VirtualDevice(name);
    }

private:
    std::vector<std::string> mNames;
};

} // namespace

VirtualSoundCard::VirtualSoundCard()
{
    gCard = this;
    // Indexing creates the entry with its default settings, so the three devices exist before a
    // test configures them.
    mDevices[kRawDevice];
    mDevices[kPlugDevice];
    mDevices[kJackDevice];
    SetAudioIODeviceTypeFactory([](const String& type) -> AudioIODeviceType* {
        if (type == String("ALSA"))
            return new VirtualType(type, {kRawDevice, kPlugDevice});
        if (type == String("JACK"))
            return new VirtualType(type, {kJackDevice});
        return nullptr;
    });
}

VirtualSoundCard::~VirtualSoundCard()
{
    // The factory goes first, so no new device can be made once the card pointer is null.
    SetAudioIODeviceTypeFactory(nullptr);
    gCard = nullptr;
}

VirtualSoundCard* VirtualSoundCard::Current()
{
    return gCard;
}

bool VirtualSoundCard::Pump(const std::string& name, int periods)
{
    Device& d = mDevices[name];
    for (int p = 0; p < periods; ++p) {
        // Tested again for each period, since a callback may stop or close the device in the
        // middle of a run. Periods done before that stay in `rendered`.
        if (!d.callback || !d.open)
            return false;
        const int frames = d.bufferSize;
        // Buffers are passed for active channels only, packed together: an output mask of 5 gives
        // two buffers, for channels 0 and 2.
        const int nIn = __builtin_popcountll(d.activeIn);
        const int nOut = __builtin_popcountll(d.activeOut);
        std::vector<std::vector<float>> in(nIn, std::vector<float>(frames, 0.0f));
        // A value far outside the normal sample range marks what the callback left unwritten,
        // which zeros would pass off as silence.
        std::vector<std::vector<float>> out(nOut, std::vector<float>(frames, 99.0f));
        // The pointers are taken once the buffers have their final number and size, as growing a
        // vector could move its samples.
        std::vector<const float*> inputs;
        std::vector<float*> outputs;
        for (auto& c : in)
            inputs.push_back(c.data());
        for (auto& c : out)
            outputs.push_back(c.data());
        d.callback->AudioDeviceIOCallback(inputs.data(), nIn, outputs.data(), nOut, frames);
        if (d.rendered.size() < out.size())
            d.rendered.resize(out.size());
        // Channel c here is the position among the active outputs, and Period's `channel` counts
        // the same way.
        for (size_t c = 0; c < out.size(); ++c)
            d.rendered[c].insert(d.rendered[c].end(), out[c].begin(), out[c].end());
        // Other callback types have no worker step and are left at the callback itself.
        if (auto* device = dynamic_cast<LAudioDevice*>(d.callback))
            device->DoWork();
    }
    return true;
}

std::vector<float> VirtualSoundCard::Period(const std::string& name, int channel, int period)
{
    Device& d = mDevices[name];
    if (channel >= static_cast<int>(d.rendered.size()) || d.bufferSize <= 0)
        return {};
    const auto& all = d.rendered[static_cast<size_t>(channel)];
    const size_t begin = static_cast<size_t>(period) * static_cast<size_t>(d.bufferSize);
    // A period not yet rendered in full gives an empty result. At 512 samples, period 2 starts at
    // 1024 and needs 1536. The offset uses the current buffer size, so it fits recordings made at
    // that size throughout.
    if (begin + static_cast<size_t>(d.bufferSize) > all.size())
        return {};
    return std::vector<float>(all.begin() + static_cast<long>(begin),
                              all.begin() + static_cast<long>(begin + static_cast<size_t>(d.bufferSize)));
}

} // namespace qm25ta

// The player's ALSA device type under JUCE: the port's ALSA layer, which
// knows the three special sound cards, behind JUCE's "ALSA" device type.
// Compiled inside JUCE's audio devices module in place of its ALSA file.

#include "QFFramework/DisplayPort/AlsaDevice.h"

namespace juce {

namespace {
// Folds JUCE's bit set into the 64-bit mask that thread.Open takes: channels 0 and 2 become 0b101.
// The loop ends when findNextSetBit returns -1, and channels from 64 up are dropped because the
// mask has no room for them.
uint64_t channelMask(const BigInteger& channels)
{
    uint64_t mask = 0;
    for (int i = channels.findNextSetBit(0); i >= 0 && i < 64; i = channels.findNextSetBit(i + 1))
        mask |= uint64_t(1) << i;
    return mask;
}

// The way back from channelMask: 0b110 gives a set holding channels 1 and 2, and a mask of 0 gives
// an empty set.
BigInteger channelBits(uint64_t mask)
{
    BigInteger bits;
    for (int i = 0; i < 64; ++i)
        if ((mask >> i) & 1u)
            bits.setBit(i);
    return bits;
}

// Names count from 1 while channel bits count from 0, so "Output 1" belongs to bit 0. A count of 0
// gives an empty list.
StringArray channelNames(const char* prefix, int count)
{
    StringArray names;
    for (int i = 1; i <= count; ++i)
        names.add(prefix + String(i));
    return names;
}
} // namespace

// One JUCE device over an ALSAThread. The object registers itself as the thread's callback and
// passes each period on to the client's callback; the base is private so that only this class can
// make that registration.
class ALSAAudioIODevice : public AudioIODevice, private QF::Port::AlsaAudioCallback
{
public:
    // Either id may be empty, which leaves that direction out. Probing happens here, so channel
    // names and rates can be asked for before open().
    ALSAAudioIODevice(const String& deviceName, const String& inputDeviceId, const String& outputDeviceId)
        : AudioIODevice(deviceName, "ALSA"), inputId(inputDeviceId), outputId(outputDeviceId),
          thread(inputDeviceId.toStdString(), outputDeviceId.toStdString())
    {
        if (inputId.isNotEmpty())
            inputProperties = QF::Port::ProbeAlsaDevice(inputId.toStdString());
        if (outputId.isNotEmpty())
            outputProperties = QF::Port::ProbeAlsaDevice(outputId.toStdString());

        // The output's rates decide whenever there is an output; the input's list is used only for
        // a capture-only device.
        for (auto rate : (outputId.isNotEmpty() ? outputProperties : inputProperties).rates)
            rates.push_back(rate);
    }

    // Stops the thread while the members that AudioCallback uses still exist.
    ~ALSAAudioIODevice() override { close(); }

    StringArray getOutputChannelNames() override
    {
        return channelNames("Output ", outputProperties.maxOutputChannels);
    }
    StringArray getInputChannelNames() override
    {
        return channelNames("Input ", inputProperties.maxInputChannels);
    }

    Array<double> getAvailableSampleRates() override
    {
        Array<double> list;
        for (auto rate : rates)
            list.add(rate);
        return list;
    }

    Array<int> getAvailableBufferSizes() override { return {32, 64, 128, 256, 512, 1024, 2048}; }
    int getDefaultBufferSize() override { return 128; }

    String open(const BigInteger& inputChannels, const BigInteger& outputChannels, double sampleRate,
                int bufferSizeSamples) override
    {
        // Ends any stream from an earlier open(), which also detaches its client, so the device
        // can be reopened with other settings.
        close();
        lastError.clear();

        // Returns the thread's error text on failure, which is kept for getLastError(); an empty
        // string means success to JUCE.
        if (!thread.Open(channelMask(inputChannels), channelMask(outputChannels), sampleRate,
                         bufferSizeSamples, rates)) {
            lastError = thread.GetError();
            return lastError;
        }

        opened = true;
        return {};
    }

    void close() override
    {
        // The client is detached and told of the stop before the streams go away.
        stop();
        thread.Close();
        opened = false;
    }

    bool isOpen() override { return opened; }
    // True between start() and stop(), whatever the thread itself is doing.
    bool isPlaying() override { return callback != nullptr; }

    void start(AudioIODeviceCallback* newCallback) override
    {
        // Starting with the callback already in use changes nothing. A null callback while another
        // is playing passes this test and acts as a stop.
        if (!opened || newCallback == callback)
            return;

        stop();

        if (newCallback != nullptr) {
            // The client prepares itself before the first period can arrive. The member is set
            // before the thread learns of this object, because AudioCallback uses it without a
            // null check.
            newCallback->audioDeviceAboutToStart(this);
            callback = newCallback;
            thread.SetCallback(this);
        }
    }

    void stop() override
    {
        // Once the thread's callback is cleared, no period is still inside ours.
        thread.SetCallback(nullptr);

        // The member is cleared before the client is told, so a stop() made from inside
        // audioDeviceStopped finds null and does not notify twice.
        if (auto* old = std::exchange(callback, nullptr))
            old->audioDeviceStopped();
    }

    String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return thread.GetBufferSize(); }
    double getCurrentSampleRate() override { return thread.GetSampleRate(); }
    int getCurrentBitDepth() override { return 32; }
    BigInteger getActiveOutputChannels() const override { return channelBits(thread.GetOutputChannels()); }
    BigInteger getActiveInputChannels() const override { return channelBits(thread.GetInputChannels()); }
    int getOutputLatencyInSamples() override
    {
        // There is no stream object before open() or after close(); the latency is then 0.
        return thread.Output() != nullptr ? thread.Output()->GetLatency() : 0;
    }
    int getInputLatencyInSamples() override
    {
        return thread.Input() != nullptr ? thread.Input()->GetLatency() : 0;
    }

    // Public because the device type's getIndexOfDevice looks these ids up in its lists.
    const String inputId, outputId;

private:
    void AudioCallback(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                       int frames) override
    {
        // Runs for the thread, only while registered through SetCallback, so callback is set here.
        // The empty context carries no time stamp.
        callback->audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, frames, {});
    }

    QF::Port::ALSAThread thread;
    QF::Port::AlsaDeviceProperties inputProperties, outputProperties;
    std::vector<double> rates;
    AudioIODeviceCallback* callback = nullptr;
    String lastError;
    bool opened = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ALSAAudioIODevice)
};

//==============================================================================
class ALSAAudioIODeviceType : public AudioIODeviceType
{
public:
    ALSAAudioIODeviceType() : AudioIODeviceType("ALSA") {}

    void scanForDevices() override
    {
        inputIds.clear();
        outputIds.clear();

        void** hints = nullptr;
        // Card -1 asks for the hints of all cards; the array ends with a null entry.
        if (snd_device_name_hint(-1, "pcm", &hints) == 0 && hints != nullptr) {
            for (void** hint = hints; *hint != nullptr; ++hint) {
                // The hint strings are allocated for the caller and may be null, so they are
                // copied into Strings and then freed.
                char* name = snd_device_name_get_hint(*hint, "NAME");
                char* ioid = snd_device_name_get_hint(*hint, "IOID");
                const String id(CharPointer_UTF8(name != nullptr ? name : ""));
                const String direction(CharPointer_UTF8(ioid != nullptr ? ioid : ""));
                ::free(name);
                ::free(ioid);

                if (id.isEmpty())
                    continue;

                // ALSA gives no IOID for a PCM that works in both directions, so an empty
                // direction goes into both lists.
                if (direction.isEmpty() || direction == "Input")
                    inputIds.addIfNotAlreadyThere(id);
                if (direction.isEmpty() || direction == "Output")
                    outputIds.addIfNotAlreadyThere(id);
            }

            snd_device_name_free_hint(hints);
        }

        // Set even when ALSA gave no hints; the lists are then simply empty.
        scanned = true;
    }

    StringArray getDeviceNames(bool wantInputNames) const override
    {
        jassert(scanned); // call scanForDevices() first
        return wantInputNames ? inputIds : outputIds;
    }

    int getDefaultDeviceIndex(bool forInput) const override
    {
        // indexOf gives -1 when there is no "default" entry, and jmax turns that into the first
        // device.
        return jmax(0, (forInput ? inputIds : outputIds).indexOf("default"));
    }

    bool hasSeparateInputsAndOutputs() const override { return true; }

    int getIndexOfDevice(AudioIODevice* device, bool asInput) const override
    {
        // A null or foreign device gives -1. So does a direction the device was made without,
        // since its id is empty and the scan never lists empty ids.
        if (auto* alsa = dynamic_cast<ALSAAudioIODevice*>(device))
            return asInput ? inputIds.indexOf(alsa->inputId) : outputIds.indexOf(alsa->outputId);

        return -1;
    }

    AudioIODevice* createDevice(const String& outputDeviceName, const String& inputDeviceName) override
    {
        if (outputDeviceName.isEmpty() && inputDeviceName.isEmpty())
            return nullptr;

        // The output names the device when both are given. The constructor takes the input id
        // first, the reverse of this method's order.
        return new ALSAAudioIODevice(outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName,
                                     inputDeviceName, outputDeviceName);
    }

private:
    StringArray inputIds, outputIds;
    bool scanned = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ALSAAudioIODeviceType)
};

// Both factory functions make the same type, because one scan of ALSA's hints fills the lists.
static inline AudioIODeviceType* createAudioIODeviceType_ALSA_Soundcards()
{
    return new ALSAAudioIODeviceType();
}
static inline AudioIODeviceType* createAudioIODeviceType_ALSA_PCMDevices()
{
    return new ALSAAudioIODeviceType();
}

} // namespace juce

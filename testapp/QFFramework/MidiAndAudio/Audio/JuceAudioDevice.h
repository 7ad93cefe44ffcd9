/*
 * Two adapters that stand between the framework and JUCE. The type keeps its JUCE objects in a
 * private record and does its real work in the calls that deal in AudioDeviceID. The device is a
 * framework device and a JUCE callback at once: control calls go down to the JUCE device it owns,
 * and audio and state changes come back up through the same object to the receiver.
 */
#pragma once

// The framework's audio device interfaces over JUCE's device types: one
// adapter type that finds devices through every JUCE type of this build,
// and one device wrapper that forwards JUCE's callbacks.

#include "QFFramework/MidiAndAudio/Audio/AudioDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace QF {

class JuceAudioIODeviceType : public AudioIODeviceType
{
public:
    JuceAudioIODeviceType();
    // Tests hand in a manager whose createAudioDeviceTypes makes fake JUCE types.
    explicit JuceAudioIODeviceType(std::unique_ptr<juce::AudioDeviceManager> manager);
    ~JuceAudioIODeviceType() override;

    void ScanForDevices() override;
    // These queries give fixed answers without asking any JUCE type, and creation by two names
    // yields null. Devices are reached through GetDevices, whose entries go to the CreateDevice
    // that takes an AudioDeviceID.
    StringArrayT GetDeviceNames(bool) override { return StringArrayT(); }
    int GetDefaultDeviceIndex(bool) override { return 0; }
    int GetIndexOfDevice(AudioIODevice*, bool) override { return 0; }
    bool HasSeparateInputsAndOutputs() override { return true; }
    AudioIODevice* CreateDevice(const String&, const String&) override { return nullptr; }
    void GetDevices(int32_t type, IArray<AudioDeviceID>& out, int capability) override;
    AudioIODevice* CreateDevice(const AudioDeviceID& id) override;

    // JUCE's own name of a LAudioDevice::AudioType ("" for others).
    static juce::String GetJuceTypeName(int32_t type);
    int FindJuceTypeIndex(const juce::String& name) const;

private:
    // Members are destroyed in reverse order, which would drop the manager before the types; the
    // outer destructor follows the same order explicitly.
    struct Record
    {
        juce::OwnedArray<juce::AudioIODeviceType> mJuceTypes;
        std::unique_ptr<juce::AudioDeviceManager> mDeviceManager;
    };
    std::unique_ptr<Record> mRecord;
};

class JuceAudioIODevice : public AudioIODevice, public juce::AudioIODeviceCallback
{
public:
    // Takes ownership of the device, which must not be null: the forwarding methods below use it
    // without a check.
    explicit JuceAudioIODevice(juce::AudioIODevice* device) : mDevice(device) {}
    ~JuceAudioIODevice() override;

    StringArrayT GetOutputChannelNames() override;
    StringArrayT GetInputChannelNames() override;
    Array<double> GetAvailableSampleRates() override;
    Array<int> GetAvailableBufferSizes() override;
    int GetDefaultBufferSize() override { return mDevice->getDefaultBufferSize(); }
    String Open(const uint64_t& inputs, const uint64_t& outputs, double sampleRate, int bufferSize) override;
    void Close() override { mDevice->close(); }
    bool IsOpen() override { return mDevice->isOpen(); }
    void Start(QF::AudioIODeviceCallback* callback) override;
    // Leaves mCallback set, so that an audioDeviceStopped raised while stopping still reaches the
    // receiver. The receiver therefore has to outlive the stop.
    void Stop() override { mDevice->stop(); }
    bool IsPlaying() override { return mDevice->isPlaying(); }
    String GetLastError() override;
    int GetCurrentBufferSizeSamples() override { return mDevice->getCurrentBufferSizeSamples(); }
    double GetCurrentSampleRate() override { return mDevice->getCurrentSampleRate(); }
    int GetCurrentBitDepth() override { return mDevice->getCurrentBitDepth(); }
    uint64_t GetActiveOutputChannels() override;
    uint64_t GetActiveInputChannels() override;
    int GetOutputLatencyInSamples() override { return mDevice->getOutputLatencyInSamples(); }
    int GetInputLatencyInSamples() override { return mDevice->getInputLatencyInSamples(); }

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numFrames,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError(const juce::String& message) override;

private:
    // Owned; deleted by the destructor.
    juce::AudioIODevice* mDevice;
    // Not owned. Null until Start, which is why the callbacks test it.
    QF::AudioIODeviceCallback* mCallback = nullptr;
};

} // namespace QF

#pragma once

#include "engine/host/veyDevice.h"

#include <atomic>
#include <string>
#include <vector>

typedef struct _snd_pcm snd_pcm_t;

// What the hardware offers, probed when the device is opened.
struct ALSADeviceInfo
{
    // Throws the negative ALSA error code when probing fails.
    void fill(snd_pcm_t* pcm);

    std::string name;
    std::string deviceString;
    std::string description;
    std::vector<int> formats;
    std::vector<unsigned> sampleRates;
    unsigned long bufferSizeMin = 0;
    unsigned long bufferSizeMax = 0;
    unsigned long periodSizeMin = 0;
    unsigned long periodSizeMax = 0;
    unsigned channelsMin = 0;
    unsigned channelsMax = 0;
};

// One ALSA PCM stream. "Buffer size" is frames per period; the ring buffer is twice that.
class ALSADevice : public veyAudioDevice
{
public:
    // Devices that report absurd channel counts (the null PCM says about 1e9) run with this many.
    static constexpr unsigned MaxChannels = 32;
    // Four decks of two channels: the most outputs the engine routes. A device that offers more
    // but accepts this many (a sound server's plugin) is opened with it.
    static constexpr unsigned EngineChannels = 8;
    // The channel count a device of that range runs with: all its channels up to the engine's
    // count, else the engine's count when the range holds it, else at most MaxChannels.
    static unsigned preferredChannels(unsigned minimum, unsigned maximum);

    ~ALSADevice() override;

    std::string name() const override { return m_name; }
    std::string deviceString() const override { return m_deviceString; }
    unsigned channelCount() const override;
    unsigned sampleRate() const override { return m_sampleRate; }
    unsigned bufferSize() const override { return m_bufferSize; }
    unsigned requestedBufferSize() const override { return unsigned(m_requestedBufferSize); }
    std::vector<unsigned> supportedSampleRates() const override { return m_info.sampleRates; }
    std::vector<unsigned> supportedBufferSizes() const override;
    bool setSampleRate(unsigned rate) override;
    bool setBufferSize(unsigned frames) override;
    bool start() override;
    void stop() override;
    bool isDefaultDevice() const override { return m_default; }
    void setIsDefaultDevice(bool isDefault) override;

    bool open();
    bool init();
    bool prepare();
    // For the audio threads once they run: the stream prepared or started again after an xrun,
    // without a log line and without configuring (false when the device is not configured).
    bool prepareStream();
    bool startStream();
    bool ConfigureHwParams(unsigned rate, unsigned ringBufferFrames, unsigned bufferFrames);
    bool ConfigureSwParams();
    void checkState();

    const ALSADeviceInfo& info() const { return m_info; }
    snd_pcm_t* pcm() const { return m_pcm; }
    unsigned long ringBufferSize() const { return m_ringBufferSize; }
    bool isConfigured() const { return m_configured; }
    // Set when configuring ended in an exception.
    bool hadException() const { return m_exception; }
    // Set by an audio thread that gave the device up; the watcher clears it.
    std::atomic<bool> failed{false};

protected:
    ALSADevice(const std::string& name, const std::string& deviceString, Type type, unsigned channels,
               unsigned sampleRate, unsigned bufferSize);

private:
    void closePcm();

    std::string m_name;
    std::string m_deviceString;
    int m_stream;
    unsigned m_sampleRate = 44100;
    bool m_default = false;
    bool m_started = false;
    ALSADeviceInfo m_info;
    bool m_configured = false;
    bool m_exception = false;
    // The count the hardware was configured with; 0 before the first configuration.
    unsigned m_channels = 0;
    snd_pcm_t* m_pcm = nullptr;
    // What the hardware granted; every configuration asks for the requested size again, so a
    // device that grants less never shrinks the period step by step.
    unsigned long m_bufferSize = 256;
    unsigned long m_ringBufferSize = 512;
    unsigned long m_requestedBufferSize = 256;
};

class ALSAOutDevice : public ALSADevice
{
public:
    ALSAOutDevice(const std::string& name, const std::string& deviceString)
        : ALSADevice(name, deviceString, AudioOut, 2, 44100, 256)
    {
    }
    Type type() const override { return AudioOut; }
};

class ALSAInDevice : public ALSADevice
{
public:
    ALSAInDevice(const std::string& name, const std::string& deviceString)
        : ALSADevice(name, deviceString, AudioIn, 2, 44100, 256)
    {
    }
    Type type() const override { return AudioIn; }
};

#pragma once

// The port's ALSA device layer: one open PCM stream (ALSADevice) and the audio
// thread that drives a capture and a playback stream (ALSAThread). The three
// special sound cards get their own stream set-up, read and write paths.

#include "QFFramework/DisplayPort/AlsaCardHandling.h"

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace QF {
namespace Port {

class ALSADevice
{
public:
    // Opens the PCM blocking; on failure the error text is set and the
    // stream stays closed. pcmName, when given, is opened in place of the id
    // (tests run a special card's paths on the "null" PCM).
    ALSADevice(const std::string& deviceId, bool forInput, const std::string& pcmName = {});
    ~ALSADevice();
    ALSADevice(const ALSADevice&) = delete;
    ALSADevice& operator=(const ALSADevice&) = delete;

    bool IsOpen() const { return mHandle != nullptr; }
    snd_pcm_t* Handle() const { return mHandle; }
    const std::string& GetError() const { return mError; }

    // Rate and period are the logical ones (a double-rate card runs its
    // hardware at twice both). A failure closes the stream and keeps the text.
    bool SetParameters(unsigned int sampleRate, int numChannels, int periodFrames);

    // Channels the callback sees: the requested count on a special card's
    // capture stream, else the hardware's.
    int GetNumChannels() const { return mNumChannels; }
    int GetHardwareChannels() const { return mHardwareChannels; }
    unsigned int GetHardwareRate() const { return mHardwareRate; }
    int GetHardwarePeriod() const { return static_cast<int>(mHardwarePeriod); }
    int GetLatency() const { return mLatency; }
    bool IsInterleaved() const { return mInterleaved; }
    int GetNumPollDescriptors() const { return mNumPollDescriptors; }

    // Audio thread only; no allocation. Missing channels (null) are silent.
    bool WritePeriod(const float* const* data, int numChannels, int frames);
    bool ReadPeriod(float* const* data, int numChannels, int frames);
    // Closes the PCM; used by the closing sequence and at destruction.
    void Close();

private:
    bool Fail(const std::string& text);
    snd_pcm_sframes_t ReadFrames(int frames); // one read into the scratch buffer
    void ToHardware(const float* const* data, int numChannels, int frames, void* out) const;
    void FromHardware(const void* in, int frames, float* const* data, int numChannels) const;

    std::string mId;
    bool mInput;
    AlsaCards::CardKind mKind;
    snd_pcm_t* mHandle = nullptr;
    std::string mError;
    snd_pcm_format_t mFormat = SND_PCM_FORMAT_UNKNOWN;
    bool mInterleaved = true;
    int mNumChannels = 0;
    int mHardwareChannels = 0;
    unsigned int mHardwareRate = 0;
    snd_pcm_uframes_t mHardwarePeriod = 0;
    int mLatency = 0;
    int mNumPollDescriptors = 0;
    std::vector<char> mScratch;            // one hardware period
    std::vector<void*> mChannelPointers;   // non-interleaved access
    std::vector<std::vector<float>> mWork; // double rate: 2n per channel
    std::vector<AlsaCards::DoubleRateInterpolator> mInterpolators;
};

// What a device offers, as the device type lists it: the probed rates (a
// double-rate card's halved) and the channel counts (4 inputs on a special
// card). The streams are opened non-blocking for the probe.
struct AlsaDeviceProperties
{
    std::vector<double> rates;
    int maxInputChannels = 0;
    int maxOutputChannels = 0;
    bool ok = false; // at least one direction could be opened
};
AlsaDeviceProperties ProbeAlsaDevice(const std::string& deviceId);

// What the audio thread calls once per period.
class AlsaAudioCallback
{
public:
    virtual ~AlsaAudioCallback() = default;
    virtual void AudioCallback(const float* const* inputs, int numInputs, float* const* outputs,
                               int numOutputs, int frames) = 0;
};

// The audio thread runs at priority 9 on the 0..10 scale of the audio
// layer: round-robin real-time scheduling at nine tenths of the way from the
// policy's lowest to its highest priority; 0 is normal scheduling.
struct ThreadScheduling
{
    int policy;
    int priority;
};
constexpr int kAudioThreadPriority = 9;
ThreadScheduling SchedulingForPriority(int level, int rrMin, int rrMax);

// Sets a thread's priority (0..10). The system's applies the scheduling
// above, or, with QM25_REALTIME=0, skips it with one warning; a refusal is
// reported once and the thread runs on. Tests install a recorder, since
// raising a thread needs rights. The opening thread applies it, so the audio
// thread itself never takes the setter's lock.
using ThreadPrioritySetter = std::function<void(pthread_t thread, int level)>;
void SetThreadPrioritySetter(ThreadPrioritySetter setter); // empty: the system's
void ApplyThreadPriority(pthread_t thread, int level);

class ALSAThread
{
public:
    ALSAThread(const std::string& inputId, const std::string& outputId);
    ~ALSAThread() { Close(); }

    // Channel masks are bit sets of channel indices; rate 0 or less takes the
    // first reported rate of at least 44100 from reportedRates; buffer size 0
    // or less means 128 frames.
    bool Open(uint64_t inputChannels, uint64_t outputChannels, double sampleRate, int bufferSize,
              const std::vector<double>& reportedRates = {44100, 48000});
    void Close();
    bool IsRunning() const { return mThread.joinable(); }
    const std::string& GetError() const { return mError; }

    // Swapped under the callback lock; the audio thread never waits for it.
    void SetCallback(AlsaAudioCallback* callback);
    uint64_t GetCycleCount() const { return mCycles.load(); }
    double GetSampleRate() const { return mSampleRate; }
    int GetBufferSize() const { return mBufferSize; }
    uint64_t GetInputChannels() const { return mInputMask; }
    uint64_t GetOutputChannels() const { return mOutputMask; }
    ALSADevice* Output() const { return mOutput.get(); }
    ALSADevice* Input() const { return mInput.get(); }

private:
    void Run();
    bool WaitForInput();

    std::string mInputId;
    std::string mOutputId;
    std::string mError;
    std::unique_ptr<ALSADevice> mInput;
    std::unique_ptr<ALSADevice> mOutput;
    uint64_t mInputMask = 0;
    uint64_t mOutputMask = 0;
    double mSampleRate = 0;
    int mBufferSize = 0;
    int mWakeFd = -1;
    std::thread mThread;
    std::atomic<bool> mExit{false};
    std::atomic<bool> mEnded{false};
    std::atomic<bool> mInsideStream{false};
    std::atomic<uint64_t> mCycles{0};
    std::atomic_flag mCallbackLock = ATOMIC_FLAG_INIT;
    AlsaAudioCallback* mCallback = nullptr;
    std::vector<std::vector<float>> mInputBuffers;
    std::vector<std::vector<float>> mOutputBuffers;
    std::vector<float*> mInputPointers;
    std::vector<float*> mOutputPointers;
    std::vector<struct pollfd> mPollFds;
};

} // namespace Port
} // namespace QF

#pragma once

#include "engine/host/ALSADevice.h"
#include "engine/host/veyCombinedDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace vey {
class Resampler;
}

// The chosen playback device and at most one capture device, with the audio threads:
// playback (the program's audio thread), capture, and a watcher that restarts a device
// whose thread gave up.
class ALSACombinedDevice : public veyCombinedDevice
{
public:
    explicit ALSACombinedDevice(veyDeviceCallback* callback);
    ~ALSACombinedDevice() override;

    bool setSampleRate(unsigned rate) override;
    bool setUpSampleRate(unsigned rate) override;
    bool setBufferSize(unsigned frames) override;
    unsigned sampleRate() const override { return m_engineSampleRate; }
    std::vector<unsigned> sampleRates() const override;
    std::vector<unsigned> upSampleRates() const override { return {96000}; }
    std::vector<unsigned> bufferSizes() const override;
    bool containsDevice(const veyDevice* device) const override;
    bool start() override;
    void stop() override;
    bool addDevice(const vey::refptr<veyDevice>& device, bool makeCurrent = false) override;
    bool removeDevice(const vey::refptr<veyDevice>& device) override;

    unsigned outputChannelCount() const { return m_outputChannels; }
    unsigned inputChannelCount() const { return m_inputChannels; }
    bool isPlaybackRunning() const { return m_playbackRunning.load(); }
    bool isCaptureRunning() const { return m_captureRunning.load(); }
    vey::refptr<ALSAOutDevice> playbackDevice() const { return m_playback; }
    vey::refptr<ALSAInDevice> captureDevice() const { return m_capture; }
    // The hardware runs at 96000 Hz and the engine's blocks are up-sampled to it.
    bool isUpSampling() const { return m_upSampling; }
    // The rate the engine renders at; the hardware's may differ while up-sampling.
    unsigned engineSampleRate() const { return m_engineSampleRate; }

    // Float channels to interleaved S32: x * 2147483647.5, truncated, saturating.
    static void toInterleaved(float* const* channels, unsigned channelCount, unsigned frames, int32_t* out);
    static void fromInterleaved(const int32_t* in, unsigned channelCount, unsigned frames,
                                float* const* channels);

    // The capture thread waits this long before its first read (5 s in the player).
    void setCaptureStartDelay(std::chrono::milliseconds delay) { m_captureStartDelay = delay; }

private:
    void processOutput();
    void processInput();
    void processWatcher();
    static void setupThread(int cpu, int priority);
    void stopThreads();
    void freeBuffers();
    bool startLocked();
    // Writes what the audio threads counted since the last call; they never log in their
    // period loops.
    void logDeferred();
    // Built with the playback device's channels and period, after it is opened.
    void buildResampler();
    // Every member to this hardware rate (members that do not offer it keep theirs).
    void applyHardwareRate(unsigned rate);
    // The resampler goes and the hardware returns to the engine rate.
    void dropUpSampling();

    veyDeviceCallback* m_callback;
    std::thread m_playbackThread;
    std::thread m_captureThread;
    std::thread m_watcherThread;
    std::atomic<bool> m_stopPlayback{false};
    std::atomic<bool> m_stopCapture{false};
    std::atomic<bool> m_stopWatcher{false};
    unsigned long m_maxFrames = 0;
    unsigned m_inputChannels = 0;
    unsigned m_outputChannels = 0;
    float** m_inputBuffers = nullptr;
    float** m_outputBuffers = nullptr;
    vey::refptr<ALSAInDevice> m_capture;
    vey::refptr<ALSAOutDevice> m_playback;
    int32_t m_captureXruns = 0;
    std::atomic<bool> m_playbackRunning{false};
    std::atomic<bool> m_captureRunning{false};
    unsigned m_engineSampleRate = 44100;
    unsigned m_requestedDeviceRate = 44100;
    std::chrono::milliseconds m_captureStartDelay{5000};
    // Why an audio thread gave up; the watcher writes it.
    enum GaveUp : int
    {
        Running,
        PrepareFailed,
        PrewriteFailed,
        StartFailed,
        TooManyReadXruns,
    };
    std::atomic<int> m_availXruns{0};
    std::atomic<int> m_writeXruns{0};
    std::atomic<int> m_readXruns{0};
    std::atomic<int> m_longReads{0};
    std::atomic<long> m_longReadFrames{0};
    std::atomic<int> m_playbackGaveUp{Running};
    std::atomic<int> m_captureGaveUp{Running};
    bool m_upSampling = false;
    std::unique_ptr<vey::Resampler> m_resampler;
    // "-showEngineRenderTimes": the audio thread times each engine block of the resampler and
    // hands a summary per 1000 blocks to the watcher, which logs it.
    bool m_timeRenders = false;
    std::atomic<bool> m_renderTimesReady{false};
    std::atomic<double> m_renderAverageMs{0.0};
    std::atomic<double> m_renderMaximumMs{0.0};
    std::atomic<double> m_renderBlockMs{0.0};

    // Serialises the control side and the watcher's restarts; never taken on an audio thread.
    mutable std::recursive_mutex m_control;
    // Lets the watcher's sleep end early when it is asked to stop.
    std::mutex m_sleepMutex;
    std::condition_variable m_sleep;
};

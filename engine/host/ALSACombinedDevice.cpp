#include "engine/host/ALSACombinedDevice.h"

#include "core/thread/Thread.h"
#include "core/util/LoggingCategories.h"
#include "dsp/units/Resampler.h"
#include "engine/host/AlsaPcm.h"
#include "engine/host/AudioGaps.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <pthread.h>
#include <sched.h>
#include <vector>

namespace {

const char* const kOutput = "void ALSACombinedDevice::processOutput()";
const char* const kInput = "void ALSACombinedDevice::processInput()";
const char* const kWatcher = "void ALSACombinedDevice::processWatcher()";
const char* const kSetup = "void ALSACombinedDevice::setupThread(int, int)";

// A thread that gave up has ended without seeing the request, so the wait ends with it too.
void waitCleared(std::atomic<bool>& request, const std::atomic<bool>& running)
{
    while (request.load() && running.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

ALSACombinedDevice::ALSACombinedDevice(veyDeviceCallback* callback) : m_callback(callback)
{
    m_watcherThread = std::thread([this] { processWatcher(); });
}

ALSACombinedDevice::~ALSACombinedDevice()
{
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_stopWatcher = true;
    }
    m_sleep.notify_all();
    if (m_watcherThread.joinable())
        m_watcherThread.join();
    std::lock_guard<std::recursive_mutex> lock(m_control);
    if (isRunning())
        stopThreads();
    freeBuffers();
    m_playback.reset();
    m_capture.reset();
    m_resampler.reset();
}

void ALSACombinedDevice::toInterleaved(float* const* channels, unsigned channelCount, unsigned frames,
                                       int32_t* out)
{
    for (unsigned c = 0; c < channelCount; ++c) {
        const float* in = channels[c];
        int32_t* o = out + c;
        for (unsigned f = 0; f < frames; ++f, o += channelCount) {
            const double v = double(in[f]) * 2147483647.5;
            *o = v >= 2147483647.0    ? std::numeric_limits<int32_t>::max()
                 : v <= -2147483648.0 ? std::numeric_limits<int32_t>::min()
                                      : int32_t(v);
        }
    }
}

void ALSACombinedDevice::fromInterleaved(const int32_t* in, unsigned channelCount, unsigned frames,
                                         float* const* channels)
{
    for (unsigned c = 0; c < channelCount; ++c) {
        float* out = channels[c];
        const int32_t* i = in + c;
        for (unsigned f = 0; f < frames; ++f, i += channelCount)
            out[f] = float(double(*i) / 2147483647.5);
    }
}

std::vector<unsigned> ALSACombinedDevice::sampleRates() const
{
    return m_playback ? m_playback->supportedSampleRates() : std::vector<unsigned>();
}

std::vector<unsigned> ALSACombinedDevice::bufferSizes() const
{
    return m_playback ? m_playback->supportedBufferSizes() : std::vector<unsigned>();
}

bool ALSACombinedDevice::containsDevice(const veyDevice* device) const
{
    if (!device)
        return false;
    const std::string name = device->name();
    for (const vey::refptr<veyDevice>& d : members()) {
        if (d->name() == name)
            return true;
    }
    return false;
}

bool ALSACombinedDevice::addDevice(const vey::refptr<veyDevice>& device, bool makeCurrent)
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    auto* alsa = dynamic_cast<ALSADevice*>(device.get());
    if (!alsa)
        return false;
    const auto& all = members();
    const bool restart = isRunning() && std::find(all.begin(), all.end(), device) == all.end();
    if (restart)
        stop();
    // A replaced device leaves the members; kept, it would still be started with the others
    // and make containsDevice answer true for a device that no longer plays.
    if (auto* in = dynamic_cast<ALSAInDevice*>(alsa)) {
        if (m_capture && m_capture.get() != in)
            veyCombinedDevice::removeDevice(m_capture);
        m_capture = in;
    } else if (auto* out = dynamic_cast<ALSAOutDevice*>(alsa)) {
        if (m_playback && m_playback.get() != out)
            veyCombinedDevice::removeDevice(m_playback);
        m_playback = out;
    }
    const bool added = veyCombinedDevice::addDevice(device, makeCurrent);
    if (restart)
        startLocked();
    return added;
}

bool ALSACombinedDevice::removeDevice(const vey::refptr<veyDevice>& device)
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    if (m_capture == device)
        m_capture.reset();
    if (m_playback == device)
        m_playback.reset();
    return veyCombinedDevice::removeDevice(device);
}

void ALSACombinedDevice::freeBuffers()
{
    if (m_inputBuffers) {
        for (unsigned c = 0; c < m_inputChannels; ++c)
            delete[] m_inputBuffers[c];
        delete[] m_inputBuffers;
    }
    if (m_outputBuffers) {
        for (unsigned c = 0; c < m_outputChannels; ++c)
            delete[] m_outputBuffers[c];
        delete[] m_outputBuffers;
    }
    m_inputBuffers = nullptr;
    m_outputBuffers = nullptr;
}

bool ALSACombinedDevice::start()
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    return startLocked();
}

bool ALSACombinedDevice::startLocked()
{
    if (isRunning())
        stopThreads();
    if (!m_playback)
        return false;
    // A capture device with channels joined, or another playback device took over: that
    // hardware does not run at 96000, so up-sampling ends rather than play at the wrong speed.
    if (m_upSampling && ((m_capture && m_capture->channelCount() != 0) || m_playback->sampleRate() != 96000))
        dropUpSampling();
    if (m_capture)
        m_capture->init();
    m_playback->init();
    m_stopPlayback = false;
    m_stopCapture = false;
    // New threads: a flag left by the ones stopped would end the wait below before the new
    // playback thread runs.
    m_playback->failed = false;
    if (m_capture)
        m_capture->failed = false;

    freeBuffers();
    // A frame count beyond the ring buffer is never handed over.
    m_maxFrames = std::max(m_playback->ringBufferSize(), (unsigned long)m_playback->bufferSize());
    m_outputChannels = m_playback->channelCount();
    m_inputChannels = (m_capture && m_capture->channelCount()) ? m_capture->channelCount() : m_outputChannels;
    m_inputBuffers = new float*[m_inputChannels];
    for (unsigned c = 0; c < m_inputChannels; ++c)
        m_inputBuffers[c] = new float[m_maxFrames];
    m_outputBuffers = new float*[m_outputChannels];
    for (unsigned c = 0; c < m_outputChannels; ++c)
        m_outputBuffers[c] = new float[m_maxFrames];
    buildResampler();

    if (isRunning())
        return false;
    veyCombinedDevice::start();

    m_playbackThread = std::thread([this] { processOutput(); });
    while (!m_playbackRunning.load() && m_playbackThread.joinable() && !m_playback->failed.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!m_capture)
        return true;
    m_captureThread = std::thread([this] { processInput(); });
    while (!m_captureRunning.load() && !m_capture->failed.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void ALSACombinedDevice::stopThreads()
{
    if (m_playbackThread.joinable()) {
        m_stopPlayback = true;
        waitCleared(m_stopPlayback, m_playbackRunning);
        m_playbackThread.join();
        m_stopPlayback = false;
    }
    if (m_captureThread.joinable()) {
        m_stopCapture = true;
        waitCleared(m_stopCapture, m_captureRunning);
        m_captureThread.join();
        m_stopCapture = false;
    }
    freeBuffers();
    veyCombinedDevice::stop();
}

void ALSACombinedDevice::stop()
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    if (isRunning())
        stopThreads();
}

bool ALSACombinedDevice::setSampleRate(unsigned rate)
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    if (!isSampleRateSupported(rate) || (rate == m_engineSampleRate && !m_upSampling))
        return isSampleRateSupported(rate);
    const bool wasRunning = isRunning();
    if (wasRunning)
        stopThreads();
    for (const vey::refptr<veyDevice>& d : members()) {
        if (d->type() == veyDevice::AudioIn || d->type() == veyDevice::AudioOut) {
            if (auto* audio = dynamic_cast<veyAudioDevice*>(d.get()))
                audio->setSampleRate(rate);
        }
    }
    m_engineSampleRate = rate;
    // The resampler follows the new engine rate.
    if (m_upSampling)
        return setUpSampleRate(m_requestedDeviceRate);
    if (wasRunning)
        startLocked();
    return true;
}

bool ALSACombinedDevice::setUpSampleRate(unsigned rate)
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    qCWarning(lcDeviceManagerAlsa()) << "Upsampling requested:" << rate;
    if (isRunning())
        stopThreads();
    // Only the output is converted: a capture device with channels must run at the engine rate.
    const bool capturing = m_capture && m_capture->channelCount() != 0;
    if (rate == 96000 && m_playback && !capturing) {
        m_upSampling = true;
        m_requestedDeviceRate = rate;
        m_resampler.reset();
        applyHardwareRate(rate);
    } else {
        dropUpSampling();
    }
    return startLocked();
}

void ALSACombinedDevice::applyHardwareRate(unsigned rate)
{
    for (const vey::refptr<veyDevice>& d : members()) {
        if (auto* audio = dynamic_cast<veyAudioDevice*>(d.get())) {
            if (audio->sampleRate() != rate)
                audio->setSampleRate(rate);
        }
    }
}

void ALSACombinedDevice::dropUpSampling()
{
    // Without a resampler the hardware must run at the engine rate, or audio plays at the
    // wrong speed and pitch.
    m_upSampling = false;
    m_resampler.reset();
    m_requestedDeviceRate = m_engineSampleRate;
    applyHardwareRate(m_engineSampleRate);
}

void ALSACombinedDevice::buildResampler()
{
    m_resampler.reset();
    if (!m_upSampling || !m_playback)
        return;
    const unsigned channels = m_playback->channelCount();
    const unsigned block = unsigned(m_playback->bufferSize());
    m_timeRenders = QCoreApplication::arguments().contains(QStringLiteral("-showEngineRenderTimes"));
    vey::Resampler::PullFunction pull;
    if (!m_timeRenders) {
        pull = [this, channels](float** buffers, unsigned frames) {
            if (m_callback)
                m_callback->processAudio(nullptr, 0, nullptr, int(channels), buffers, frames);
            else
                for (unsigned c = 0; c < channels; ++c)
                    std::fill(buffers[c], buffers[c] + frames, 0.0f);
        };
    } else {
        pull = [this, channels, sum = 0.0, maximum = 0.0, count = uint64_t(0)](float** buffers,
                                                                               unsigned frames) mutable {
            const auto start = std::chrono::steady_clock::now();
            if (m_callback)
                m_callback->processAudio(nullptr, 0, nullptr, int(channels), buffers, frames);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            sum += ms;
            maximum = std::max(maximum, ms);
            if (++count > 1000) {
                // The watcher logs it; a summary not yet taken is replaced.
                m_renderAverageMs.store(sum / double(count));
                m_renderMaximumMs.store(maximum);
                m_renderBlockMs.store(double(frames) / double(m_engineSampleRate) * 1000.0);
                m_renderTimesReady.store(true, std::memory_order_release);
                sum = maximum = 0.0;
                count = 0;
            }
        };
    }
    m_resampler =
        std::make_unique<vey::Resampler>(channels, channels, block, float(m_engineSampleRate), 96000.0f,
                                         std::move(pull), vey::Resampler::FourPointClamped);
}

bool ALSACombinedDevice::setBufferSize(unsigned frames)
{
    std::lock_guard<std::recursive_mutex> lock(m_control);
    return veyCombinedDevice::setBufferSize(frames);
}

void ALSACombinedDevice::setupThread(int cpu, int priority)
{
    if (!vey::realtimeEnabled()) {
        static std::once_flag warned;
        std::call_once(warned, [] {
            qCWarning(lcDeviceManagerAlsa())
                << kSetup << "QM25_REALTIME=0: audio threads are not bound or raised";
        });
        return;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu >= 0 && cpu < 32)
        CPU_SET(cpu, &set);
    if (pthread_setaffinity_np(pthread_self(), sizeof(set), &set) != 0)
        qCCritical(lcDeviceManagerAlsa()) << kSetup << "Failed to set CPU affinity";
    if (pthread_getaffinity_np(pthread_self(), sizeof(set), &set) != 0)
        qCCritical(lcDeviceManagerAlsa()) << kSetup << "Failed retrieving CPU Affinity";
    else
        qCInfo(lcDeviceManagerAlsa()) << kSetup << "AUDIO THREAD: CPU Affinity set to:" << cpu;
    sched_param param{};
    int policy = 0;
    pthread_getschedparam(pthread_self(), &policy, &param);
    param.sched_priority = priority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
        qCCritical(lcDeviceManagerAlsa()) << kSetup << "Failed to set thread scheduling policy.";
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) {
        qCCritical(lcDeviceManagerAlsa()) << kSetup << "Failed to get thread scheduling policy.";
    } else {
        const char* name = policy == SCHED_FIFO    ? "SCHED_FIFO"
                           : policy == SCHED_RR    ? "SCHED_RR"
                           : policy == SCHED_OTHER ? "SCHED_OTHER"
                                                   : "???";
        qCInfo(lcDeviceManagerAlsa())
            << kSetup << "AUDIO THREAD: Policy: " << name << ", priority: " << param.sched_priority;
    }
}

void ALSACombinedDevice::processOutput()
{
    m_playbackRunning = true;
    vey::refptr<ALSAOutDevice> device = m_playback;
    const unsigned long block = device->bufferSize();
    const unsigned channels = m_outputChannels;
    std::vector<int32_t> interleaved(block * channels, 0);
    vey::flushDenormals();
    setupThread(3, 49);
    device->prepare();
    device->start();

    // After an xrun the stream restarts with silence ahead of the next block. One period less
    // than the ring leaves the same margin as the steady loop (a write returns with one period
    // free), so a recovery costs one period on a ring of two and two on a ring of three, where
    // filling the whole ring would cost the whole ring.
    const unsigned long ringBlocks = block > 0 ? device->ringBufferSize() / block : 0;
    const unsigned long silentBlocks = ringBlocks > 1 ? ringBlocks - 1 : ringBlocks;

    // Once running, the thread neither allocates, locks nor logs: xruns and the reason for
    // giving up are counted here and written by the watcher.
    const AlsaPcmFunctions& pcm = alsaPcm();
    int gaveUp = Running;
    // Every gap of the output is recorded, also an underrun that the device does not report: a
    // sound server's plugin plays silence then and keeps running. Between two checks the device
    // plays what it had queued less what it has now, plus the block written; what it should
    // have taken in that time and did not is a gap. The count starts once the device is seen
    // playing at its pace: a stream that has not started yet is no gap.
    const unsigned rate = device->sampleRate() ? device->sampleRate() : 44100;
    const long ring = long(device->ringBufferSize());
    const int64_t silentFrames = int64_t(silentBlocks * block);
    auto framesBetween = [rate](int64_t from, int64_t to) {
        return to > from ? (to - from) * int64_t(rate) / 1000000000 : 0;
    };
    // Less than this is the device taking its audio in chunks.
    const int64_t jitterFrames = std::max<int64_t>(int64_t(rate) / 1000, int64_t(block) / 4);
    // When the music stopped at an xrun, until the stream plays again.
    int64_t stoppedAt = 0;
    while (!m_stopPlayback.load()) {
        if (!device->prepareStream()) {
            gaveUp = PrepareFailed;
            break;
        }
        std::fill(interleaved.begin(), interleaved.end(), 0);
        for (unsigned long i = 0; i < silentBlocks; ++i) {
            if (pcm.writei(device->pcm(), interleaved.data(), block) < 0) {
                gaveUp = PrewriteFailed;
                break;
            }
        }
        if (gaveUp != Running)
            break;
        if (!device->startStream()) {
            gaveUp = StartFailed;
            break;
        }
        // After an xrun the output was silent from then until the pre-fill has played.
        if (stoppedAt != 0) {
            audioGaps().report(AudioGaps::DeviceXrun, framesBetween(stoppedAt, AudioGaps::now()) + silentFrames,
                               rate);
            stoppedAt = 0;
        }
        bool taking = false;
        int64_t lastCheck = 0;
        long lastQueued = 0;
        int64_t owed = 0;
        int64_t gap = 0;
        while (!m_stopPlayback.load()) {
            const snd_pcm_sframes_t avail = pcm.avail(device->pcm());
            const int64_t checked = AudioGaps::now();
            if (avail < 0) {
                ++m_availXruns;
                stoppedAt = lastCheck ? lastCheck + int64_t(lastQueued) * 1000000000 / int64_t(rate) : checked;
                break;
            }
            // The delay, not the free space: a sound server's plugin frees space in whole
            // periods as its server asks for them, while its delay follows the playing.
            snd_pcm_sframes_t delay = 0;
            const long queued = pcm.delay(device->pcm(), &delay) == 0
                                    ? std::clamp(long(delay), 0L, ring)
                                    : std::clamp(ring - long(avail), 0L, ring);
            if (lastCheck != 0) {
                const int64_t taken = int64_t(lastQueued) + int64_t(block) - int64_t(queued);
                if (taking) {
                    owed = std::max<int64_t>(0, owed + framesBetween(lastCheck, checked) - taken);
                    // The device went without when it fell short of its pace and has little more
                    // than the last block left; one that holds more is only late in telling what
                    // it played. A gap lasts over the checks that find it so and is recorded once
                    // the music is back, or once a second while it lasts.
                    const bool nearlyEmpty = int64_t(queued) <= int64_t(block) + jitterFrames;
                    const bool goingWithout = nearlyEmpty && owed > jitterFrames;
                    if (goingWithout)
                        gap += owed;
                    if (goingWithout || !nearlyEmpty)
                        owed = 0;
                    if (gap > 0 && (!goingWithout || gap >= int64_t(rate))) {
                        audioGaps().report(AudioGaps::DeviceXrun, gap, rate, true);
                        gap = 0;
                    }
                }
                const int64_t due = framesBetween(lastCheck, checked);
                taking = taking || (due >= int64_t(block) && 2 * taken >= due);
            }
            lastCheck = checked;
            lastQueued = queued;
            if (m_resampler)
                m_resampler->process(m_outputBuffers);
            else if (m_callback)
                m_callback->processAudio(nullptr, 0, nullptr, int(channels), m_outputBuffers,
                                         unsigned(block));
            else
                for (unsigned c = 0; c < channels; ++c)
                    std::fill(m_outputBuffers[c], m_outputBuffers[c] + block, 0.0f);
            toInterleaved(m_outputBuffers, channels, unsigned(block), interleaved.data());
            if (pcm.writei(device->pcm(), interleaved.data(), block) < 0) {
                ++m_writeXruns;
                stoppedAt = checked + int64_t(queued) * 1000000000 / int64_t(rate);
                break;
            }
        }
        if (gap > 0)
            audioGaps().report(AudioGaps::DeviceXrun, gap, rate, true);
    }
    if (gaveUp != Running) {
        m_playbackGaveUp.store(gaveUp);
        device->failed = true;
    }
    m_playbackRunning = false;
    m_stopPlayback = false;
}

void ALSACombinedDevice::processInput()
{
    m_captureRunning = true;
    // Polled, not waited on a condition: an audio thread takes no mutex it could block on.
    const auto readFrom = std::chrono::steady_clock::now() + m_captureStartDelay;
    while (!m_stopCapture.load() && std::chrono::steady_clock::now() < readFrom)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    vey::refptr<ALSAInDevice> device = m_capture;
    if (!device) {
        qCCritical(lcDeviceManagerAlsa()) << kInput << "No input device; returning...";
        m_captureRunning = false;
        return;
    }
    m_captureXruns = 0;
    const unsigned long block = device->bufferSize();
    const unsigned channels = m_inputChannels;
    std::vector<int32_t> interleaved(block * channels, 0);
    vey::flushDenormals();
    setupThread(2, 49);
    device->prepare();
    // As on the playback thread: from here on xruns are counted, not logged.
    const AlsaPcmFunctions& pcm = alsaPcm();
    for (;;) {
        if (m_stopCapture.load()) {
            m_captureRunning = false;
            m_stopCapture = false;
            return;
        }
        if (m_captureXruns > 100) {
            m_captureGaveUp.store(TooManyReadXruns);
            device->failed = true;
            m_captureXruns = 0;
            m_captureRunning = false;
            return;
        }
        device->prepareStream();
        std::fill(interleaved.begin(), interleaved.end(), 0);
        if (!device->startStream()) {
            m_captureGaveUp.store(StartFailed);
            device->failed = true;
            m_captureXruns = 0;
            m_captureRunning = false;
            return;
        }
        while (!m_stopCapture.load()) {
            const snd_pcm_sframes_t frames = pcm.readi(device->pcm(), interleaved.data(), block);
            if (frames < 0) {
                ++m_readXruns;
                ++m_captureXruns;
                break;
            }
            if ((unsigned long)frames > m_maxFrames || (unsigned long)frames > block) {
                m_longReadFrames.store(long(frames));
                ++m_longReads;
                break;
            }
            fromInterleaved(interleaved.data(), channels, unsigned(frames), m_inputBuffers);
            m_captureXruns = 0;
            if (m_callback)
                m_callback->processAudio(nullptr, int(channels), m_inputBuffers, 0, nullptr,
                                         unsigned(frames));
        }
    }
}

void ALSACombinedDevice::logDeferred()
{
    if (const int n = m_availXruns.exchange(0))
        qCWarning(lcDeviceManagerAlsa()) << kOutput << "xrun availableFrames"
                                         << "(" << n << "times )";
    if (const int n = m_writeXruns.exchange(0))
        qCWarning(lcDeviceManagerAlsa()) << kOutput << "xrun write"
                                         << "(" << n << "times )";
    if (const int n = m_readXruns.exchange(0))
        qCWarning(lcDeviceManagerAlsa()) << kInput << "xrun read"
                                         << "(" << n << "times )";
    if (m_renderTimesReady.exchange(false, std::memory_order_acquire))
        qCDebug(lcDeviceManagerAlsa()) << "T:" << m_renderAverageMs.load() << "ms"
                                       << "M:" << m_renderMaximumMs.load() << "R" << m_renderBlockMs.load()
                                       << m_renderBlockMs.load() - m_renderMaximumMs.load();
    if (const int n = m_longReads.exchange(0))
        qCWarning(lcDeviceManagerAlsa())
            << kInput << "read more frames than expected; expected:" << quint64(m_maxFrames)
            << "read:" << qint64(m_longReadFrames.load()) << "(" << n << "times )";
    switch (m_playbackGaveUp.exchange(Running)) {
    case PrepareFailed:
        qCCritical(lcDeviceManagerAlsa()) << kOutput << "not able to prepare the device";
        break;
    case PrewriteFailed:
        qCCritical(lcDeviceManagerAlsa()) << kOutput << "prewrite failed";
        break;
    case StartFailed:
        qCCritical(lcDeviceManagerAlsa()) << kOutput << "not able to start device";
        break;
    default:
        break;
    }
    if (m_captureGaveUp.exchange(Running) == TooManyReadXruns)
        qCWarning(lcDeviceManagerAlsa()) << kInput << "XRun occures 100 times; stopping()";
}

void ALSACombinedDevice::processWatcher()
{
    setupThread(2, 10);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_sleepMutex);
            if (m_sleep.wait_for(lock, std::chrono::milliseconds(1000),
                                 [this] { return m_stopWatcher.load(); }))
                break;
        }
        logDeferred();
        std::unique_lock<std::recursive_mutex> control(m_control, std::try_to_lock);
        if (!control.owns_lock() || !isRunning())
            continue;
        vey::refptr<ALSAInDevice> capture = m_capture;
        vey::refptr<ALSAOutDevice> playback = m_playback;
        const bool playbackDown = playback && !m_playbackRunning.load() && playback->failed.load();
        const bool captureDown = capture && !m_captureRunning.load() && capture->failed.load();
        if (!playbackDown && !captureDown)
            continue;
        for (int i = 0; i < int(playbackDown) + int(captureDown); ++i)
            qCWarning(lcDeviceManagerAlsa()) << kWatcher << "Restarting the audio output device";
        if (isRunning())
            stopThreads();
        if (playback) {
            playback->stop();
            playback->open();
            playback->failed = false;
        }
        if (capture) {
            capture->stop();
            capture->open();
            capture->failed = false;
        }
        startLocked();
    }
    logDeferred();
}

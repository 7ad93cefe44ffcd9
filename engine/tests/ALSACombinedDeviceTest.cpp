#include "engine/tests/AlsaTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/thread/Thread.h"
#include "engine/host/ALSACombinedDevice.h"
#include "engine/host/AudioGaps.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fills output channel c with values[c % 5]; counts the blocks of each direction.
class CountingCallback : public veyDeviceCallback
{
public:
    void processAudio(veyDevice*, int inputCount, float**, int outputCount, float** outputs,
                      unsigned frames) override
    {
        if (!vey::denormalsFlushed())
            unflushedBlocks.fetch_add(1);
        if (inputCount > 0)
            ++inputBlocks;
        for (int c = 0; c < outputCount; ++c)
            std::fill(outputs[c], outputs[c] + frames, values[c % 5]);
        if (outputCount > 0)
            ++outputBlocks;
    }
    void processMidi(veyDevice*, int, const veyMidiMessage*) override {}

    const float values[5] = {0.5f, -0.25f, 1.5f, -1.0f, -3.0f};
    std::atomic<int> outputBlocks{0};
    std::atomic<int> inputBlocks{0};
    // Blocks on a thread that would compute with subnormal numbers.
    std::atomic<int> unflushedBlocks{0};
};

template <class Device> vey::refptr<Device> opened(const std::string& pcm)
{
    auto device = vey::makeRefcounted<Device>("Card", pcm);
    EXPECT_TRUE(device->open());
    return device;
}

TEST(ALSACombinedDevice, PlaysAndConvertsToS32)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath("out.raw");
    CountingCallback callback;
    auto combined = vey::makeRefcounted<ALSACombinedDevice>(&callback);
    EXPECT_FALSE(combined->start()) << "no playback device";

    auto out = opened<ALSAOutDevice>("file:'" + raw.toStdString() + "',raw");
    ASSERT_TRUE(combined->addDevice(out, true));
    EXPECT_FALSE(combined->addDevice(out, true));
    ASSERT_TRUE(combined->start());
    EXPECT_TRUE(combined->isPlaybackRunning());
    EXPECT_FALSE(combined->isCaptureRunning());
    EXPECT_EQ(combined->inputChannelCount(), combined->outputChannelCount());
    ASSERT_TRUE(
        qm25test::waitUntil([&] { return callback.outputBlocks.load() >= 20; }, std::chrono::seconds(10)));
    combined->stop();
    EXPECT_FALSE(combined->isRunning());
    EXPECT_FALSE(combined->isPlaybackRunning());
    EXPECT_EQ(callback.unflushedBlocks.load(), 0) << "the audio thread flushes denormals, real-time or not";

    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const unsigned channels = combined->outputChannelCount();
    std::vector<int32_t> samples(size_t(bytes.size()) / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    // The silent pre-fill comes first; the first non-silent frame carries the callback's values.
    auto first = std::find_if(samples.begin(), samples.end(), [](int32_t s) { return s != 0; });
    ASSERT_NE(first, samples.end());
    const size_t frame = size_t(first - samples.begin()) / channels * channels;
    EXPECT_EQ(samples[frame + 0], int32_t(0.5 * 2147483647.5));
    EXPECT_EQ(samples[frame + 1], int32_t(-0.25 * 2147483647.5));
    EXPECT_EQ(samples[frame + 2], 2147483647);
    EXPECT_EQ(samples[frame + 3], -2147483647) << "truncated toward zero";
    EXPECT_EQ(samples[frame + 4], -2147483647 - 1);
}

TEST(ALSACombinedDevice, BufferSizeChangesOnlyForListedSizes)
{
    CountingCallback callback;
    auto combined = vey::makeRefcounted<ALSACombinedDevice>(&callback);
    auto out = opened<ALSAOutDevice>("null");
    combined->addDevice(out, true);
    ASSERT_TRUE(combined->start());
    const unsigned before = combined->bufferSize();
    EXPECT_FALSE(combined->setBufferSize(300));
    EXPECT_EQ(combined->bufferSize(), before);
    EXPECT_TRUE(combined->setBufferSize(450));
    EXPECT_EQ(combined->bufferSize(), 450u);
    EXPECT_TRUE(combined->isPlaybackRunning());
    const int blocks = callback.outputBlocks.load();
    EXPECT_TRUE(qm25test::waitUntil([&] { return callback.outputBlocks.load() > blocks + 10; },
                                    std::chrono::seconds(10)));
    EXPECT_FALSE(combined->setSampleRate(12345));
    EXPECT_EQ(combined->sampleRate(), 44100u);
    // The object dies later on the collector thread; the callback dies with this scope.
    combined->stop();
}

// The playback thread reads the call table without a lock, so it is set before the start and
// these switch between failing and the real calls.
std::atomic<bool> s_playbackFails{false};

int switchablePrepare(snd_pcm_t* pcm)
{
    return s_playbackFails.load() ? -EIO : snd_pcm_prepare(pcm);
}

snd_pcm_sframes_t switchableWrite(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t frames)
{
    return s_playbackFails.load() ? -EPIPE : snd_pcm_writei(pcm, buffer, frames);
}

TEST(ALSACombinedDevice, WatcherRestartsAPlaybackThreadThatGaveUp)
{
    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
    PcmInjection injection;
    PcmInjection::countHandles();
    s_playbackFails = false;
    alsaPcm().writei = &switchableWrite;
    alsaPcm().prepare = &switchablePrepare;
    CountingCallback callback;
    auto combined = vey::makeRefcounted<ALSACombinedDevice>(&callback);
    combined->addDevice(opened<ALSAOutDevice>("null"), true);
    ASSERT_TRUE(combined->start());
    ASSERT_TRUE(
        qm25test::waitUntil([&] { return callback.outputBlocks.load() > 5; }, std::chrono::seconds(10)));

    // A reference: the device stays the same across restarts, and GCC 12 warns of a null one.
    ALSAOutDevice& playback = *combined->playbackDevice();
    s_playbackFails = true;
    ASSERT_TRUE(qm25test::waitUntil([&] { return playback.failed.load(); }, std::chrono::seconds(10)));
    s_playbackFails = false;

    const int blocks = callback.outputBlocks.load();
    ASSERT_TRUE(qm25test::waitUntil([&] { return callback.outputBlocks.load() > blocks + 10; },
                                    std::chrono::seconds(5)));
    EXPECT_EQ(log.count("Restarting the audio output device"), 1);
    // The playback thread only counts its xruns and why it gave up; the watcher writes them.
    EXPECT_GE(log.count("xrun write"), 1);
    EXPECT_EQ(log.count("not able to prepare the device"), 1);
    EXPECT_FALSE(playback.failed.load());
    EXPECT_EQ(PcmInjection::heldHandles(), 1) << "the re-open closed the handle it replaced";
    combined->stop();
}

// The screen's restart, rate and buffer changes race the watcher's restarts of a device that
// keeps giving up: each runs whole, so no thread is joined twice, no buffer freed under a
// running thread, and the device ends in the state of the last operation.
TEST(ALSACombinedDevice, ControlOperationsAndWatcherRestartsAreSerialised)
{
    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
    PcmInjection injection;
    PcmInjection::countHandles();
    s_playbackFails = false;
    alsaPcm().writei = &switchableWrite;
    alsaPcm().prepare = &switchablePrepare;
    CountingCallback callback;
    auto combined = vey::makeRefcounted<ALSACombinedDevice>(&callback);
    combined->addDevice(opened<ALSAOutDevice>("null"), true);
    ASSERT_TRUE(combined->start());
    s_playbackFails = true;

    std::atomic<bool> done{false};
    auto pace = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    std::thread screen([&] {
        for (int i = 0; !done.load(); ++i) {
            combined->setBufferSize(i % 2 ? 450 : 256);
            pace(15);
            combined->setSampleRate(i % 2 ? 48000 : 44100);
            pace(15);
        }
    });
    // The host leaves the device running longer than stopped: the watcher only restarts a
    // running device.
    std::thread host([&] {
        while (!done.load()) {
            combined->stop();
            pace(15);
            combined->start();
            pace(60);
        }
    });
    // The watcher looks once a second and only when it gets the control lock, which the two
    // threads take every few ms: on a busy machine two restarts can take well over 20 s.
    const bool restarted = qm25test::waitUntil(
        [&] { return log.count("Restarting the audio output device") >= 2; }, std::chrono::seconds(90));
    done = true;
    screen.join();
    host.join();
    EXPECT_TRUE(restarted);

    s_playbackFails = false;
    ASSERT_TRUE(combined->start());
    EXPECT_TRUE(combined->isRunning());
    EXPECT_TRUE(combined->isPlaybackRunning());
    const int blocks = callback.outputBlocks.load();
    EXPECT_TRUE(qm25test::waitUntil([&] { return callback.outputBlocks.load() > blocks + 10; },
                                    std::chrono::seconds(10)));
    EXPECT_EQ(PcmInjection::heldHandles(), 1);
    combined->stop();
    EXPECT_FALSE(combined->isRunning());
    EXPECT_FALSE(combined->isPlaybackRunning());
}

// The playback thread's writes, recorded without allocating: frames, silence, and the one
// write that fails as an underrun would.
struct WriteRecord
{
    static constexpr int Size = 4096;
    std::atomic<int> count{0};
    std::atomic<int> failAt{-1};
    std::atomic<bool> steady{false};
    std::atomic<std::thread::id> thread{};
    long frames[Size] = {};
    bool silent[Size] = {};
    bool failed[Size] = {};
};
WriteRecord* s_writes = nullptr;

snd_pcm_sframes_t recordingWrite(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t frames)
{
    WriteRecord& r = *s_writes;
    const int i = r.count.fetch_add(1);
    r.thread = std::this_thread::get_id();
    const bool silent = static_cast<const int32_t*>(buffer)[0] == 0;
    if (i < WriteRecord::Size) {
        r.frames[i] = long(frames);
        r.silent[i] = silent;
        r.failed[i] = i == r.failAt.load();
    }
    if (!silent)
        r.steady = true;
    if (i == r.failAt.load())
        return -EPIPE;
    return snd_pcm_writei(pcm, buffer, frames);
}

// Every message, and whether the playback thread wrote it once it was playing.
struct ThreadLog
{
    ThreadLog() { previous = qInstallMessageHandler(&handler); }
    ~ThreadLog() { qInstallMessageHandler(previous); }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back(text.toStdString());
        if (s_writes && s_writes->steady.load() && std::this_thread::get_id() == s_writes->thread.load())
            fromAudioThread.push_back(text.toStdString());
    }
    static bool contains(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(text) != std::string::npos; });
    }
    QtMessageHandler previous;
    static inline std::mutex mutex;
    static inline std::vector<std::string> texts;
    static inline std::vector<std::string> fromAudioThread;
};

// One underrun while playing: the thread prepares the stream again, puts at most two periods of
// silence before the next block and logs nothing itself; the watcher reports the xrun.
TEST(ALSACombinedDevice, AnXrunCostsAtMostTwoPeriodsAndIsReportedOffTheAudioThread)
{
    struct Case
    {
        const char* name;
        int (*hwParams)(snd_pcm_t*, snd_pcm_hw_params_t*);
    };
    for (const Case c : {Case{"a ring of two periods", &snd_pcm_hw_params},
                         Case{"a ring of three periods", &PcmInjection::thirdsHwParams}}) {
        SCOPED_TRACE(c.name);
        PcmInjection injection;
        WriteRecord writes;
        writes.failAt = 40;
        s_writes = &writes;
        ThreadLog log;
        ThreadLog::texts.clear();
        ThreadLog::fromAudioThread.clear();
        alsaPcm().writei = &recordingWrite;
        alsaPcm().hwParams = c.hwParams;
        CountingCallback callback;
        auto combined = vey::makeRefcounted<ALSACombinedDevice>(&callback);
        combined->addDevice(opened<ALSAOutDevice>("null"), true);
        ASSERT_TRUE(combined->start());
        ASSERT_TRUE(qm25test::waitUntil([&] { return writes.count.load() > 200; }, std::chrono::seconds(10)));
        EXPECT_TRUE(
            qm25test::waitUntil([] { return ThreadLog::contains("xrun write"); }, std::chrono::seconds(5)));
        // A reference: GCC 12 warns of a null one.
        ALSAOutDevice& playback = *combined->playbackDevice();
        const long period = long(playback.bufferSize());
        const long ring = long(playback.ringBufferSize());
        combined->stop();
        s_writes = nullptr;

        EXPECT_GE(ring, 2 * period);
        // Silence written between the block the xrun lost and the next block of the callback.
        int i = writes.failAt + 1;
        long silence = 0;
        for (; i < WriteRecord::Size && writes.silent[i]; ++i)
            silence += writes.frames[i];
        ASSERT_LT(i, writes.count.load());
        EXPECT_GE(silence, period);
        EXPECT_LE(silence, 2 * period) << "period " << period << ", ring " << ring;
        EXPECT_FALSE(playback.failed.load());
        EXPECT_TRUE(ThreadLog::fromAudioThread.empty()) << ThreadLog::fromAudioThread.front();
    }
}

// A device that plays its ring at 44100 Hz as a sound server's plugin does: a write waits for
// room, and a ring that ran dry plays silence without an xrun, until the next write.
struct PacedDevice
{
    static constexpr int64_t Ring = 512;
    static inline int64_t written = 0;
    static inline double played = 0.0;
    static inline int64_t lastTime = 0;

    static void reset() { written = 0, played = 0.0, lastTime = 0; }
    static void advance()
    {
        const int64_t now = AudioGaps::now();
        if (lastTime != 0)
            played = std::min(double(written), played + double(now - lastTime) * 44100.0 / 1e9);
        lastTime = now;
    }
    static int64_t queued() { return written - int64_t(played); }
    static snd_pcm_sframes_t write(snd_pcm_t*, const void*, snd_pcm_uframes_t frames)
    {
        advance();
        while (queued() + int64_t(frames) > Ring) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            advance();
        }
        written += int64_t(frames);
        return snd_pcm_sframes_t(frames);
    }
    static snd_pcm_sframes_t avail(snd_pcm_t*)
    {
        advance();
        return snd_pcm_sframes_t(Ring - queued());
    }
    static int delay(snd_pcm_t*, snd_pcm_sframes_t* frames)
    {
        advance();
        *frames = snd_pcm_sframes_t(queued());
        return 0;
    }
};

// Fills blocks as CountingCallback does and takes too long over one of them.
class StallingCallback : public CountingCallback
{
public:
    void processAudio(veyDevice* device, int inputCount, float** inputs, int outputCount, float** outputs,
                      unsigned frames) override
    {
        if (outputCount > 0 && outputBlocks.load() == stallAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        CountingCallback::processAudio(device, inputCount, inputs, outputCount, outputs, frames);
    }
    int stallAt = -1;
};

// The output goes without music when the device reports an xrun and also when it does not (it
// played silence while the thread was late): both are recorded as device gaps of about their
// length, and the watcher's pass logs each.
TEST(ALSACombinedDevice, EveryGapOfTheDeviceIsRecordedWithItsLengthAndLogged)
{
    struct Case
    {
        const char* name;
        int failWriteAt;
        int stallAt;
        bool unreported;
        double shortestMs;
    };
    // A 256-frame period on a ring of two: an xrun costs at least the period of silence written
    // ahead; a 40 ms stall leaves the device dry for all but the 11.6 ms its ring held.
    for (const Case c : {Case{"a reported xrun", 40, -1, false, 5.0},
                         Case{"an underrun the device keeps quiet about", -1, 60, true, 20.0}}) {
        SCOPED_TRACE(c.name);
        PcmInjection injection;
        WriteRecord writes;
        writes.failAt = c.failWriteAt;
        s_writes = &writes;
        alsaPcm().writei = &recordingWrite;
        if (c.unreported) {
            PacedDevice::reset();
            alsaPcm().writei = &PacedDevice::write;
            alsaPcm().avail = &PacedDevice::avail;
            alsaPcm().delay = &PacedDevice::delay;
        }
        AudioGaps& gaps = audioGaps();
        gaps.takeNew(nullptr);
        const AudioGaps::Total before = gaps.total(AudioGaps::DeviceXrun);
        StallingCallback callback;
        callback.stallAt = c.stallAt;
        auto combined = vey::makeRefcounted<ALSACombinedDevice>(&callback);
        combined->addDevice(opened<ALSAOutDevice>("null"), true);
        ASSERT_TRUE(combined->start());
        // A busy machine may make a short gap of its own first: the case waits for the length.
        EXPECT_TRUE(qm25test::waitUntil(
            [&] { return gaps.total(AudioGaps::DeviceXrun).milliseconds - before.milliseconds >= c.shortestMs; },
            std::chrono::seconds(10)));
        combined->stop();
        s_writes = nullptr;

        const AudioGaps::Total after = gaps.total(AudioGaps::DeviceXrun);
        EXPECT_GE(after.milliseconds - before.milliseconds, c.shortestMs);
        // The null PCM does not pace the writes, so a busy machine may add gaps; the test's one
        // must be among them.
        qm25test::MessageCapture log;
        gaps.logNew();
        EXPECT_GE(log.count(c.unreported ? "Audio gap: device xrun (not reported by the device), "
                                         : "Audio gap: device xrun, "),
                  1)
            << testing::PrintToString(log.messages());
    }
}

std::atomic<int> s_reads{0};
std::atomic<int> s_goodReadAt{-1};
snd_pcm_sframes_t scriptedRead(snd_pcm_t*, void*, snd_pcm_uframes_t frames)
{
    const int n = s_reads++;
    return n == s_goodReadAt.load() ? snd_pcm_sframes_t(frames) : -EPIPE;
}

TEST(ALSACombinedDevice, CaptureGivesUpAtThe101stConsecutiveReadError)
{
    struct Case
    {
        int goodReadAt;
        int readsBeforeGivingUp;
    };
    // 101 errors end the thread; one good read after 100 errors starts the count again.
    for (const Case c : {Case{-1, 101}, Case{100, 202}}) {
        qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
        PcmInjection injection;
        s_reads = 0;
        s_goodReadAt = c.goodReadAt;
        alsaPcm().readi = &scriptedRead;
        CountingCallback callback;
        auto combined = vey::makeRefcounted<ALSACombinedDevice>(&callback);
        combined->setCaptureStartDelay(std::chrono::milliseconds(0));
        combined->addDevice(opened<ALSAOutDevice>("null"), true);
        combined->addDevice(opened<ALSAInDevice>("null"));
        ASSERT_TRUE(combined->start());
        ALSAInDevice& capture = *combined->captureDevice();
        ASSERT_TRUE(qm25test::waitUntil([&] { return capture.failed.load(); }, std::chrono::seconds(10)));
        EXPECT_EQ(s_reads.load(), c.readsBeforeGivingUp);
        EXPECT_EQ(callback.inputBlocks.load(), c.goodReadAt < 0 ? 0 : 1);
        // Written by the watcher, with the read errors counted before it.
        EXPECT_TRUE(qm25test::waitUntil([&] { return log.count("XRun occures 100 times; stopping()") == 1; },
                                        std::chrono::seconds(5)));
        EXPECT_GE(log.count("xrun read"), 1);
        combined->stop();
    }
}

} // namespace

TEST(ALSACombinedDevice, UpSamplesTheEngineBlocksTo96000)
{
    // Records the block sizes the engine is asked for.
    struct BlockCallback : CountingCallback
    {
        void processAudio(veyDevice* device, int inputCount, float** inputs, int outputCount, float** outputs,
                          unsigned frames) override
        {
            lastFrames.store(frames);
            CountingCallback::processAudio(device, inputCount, inputs, outputCount, outputs, frames);
        }
        std::atomic<unsigned> lastFrames{0};
    };
    QTemporaryDir dir;
    BlockCallback callback;
    auto combined = vey::makeRefcounted<ALSACombinedDevice>(&callback);
    auto out = opened<ALSAOutDevice>("file:'" + dir.filePath("out.raw").toStdString() + "',raw");
    ASSERT_TRUE(combined->addDevice(out, true));
    ASSERT_TRUE(combined->setSampleRate(48000) || combined->sampleRate() == 48000);
    ASSERT_TRUE(combined->setUpSampleRate(96000));
    EXPECT_TRUE(combined->isUpSampling());
    EXPECT_EQ(out->sampleRate(), 96000u);
    EXPECT_EQ(combined->sampleRate(), 48000u);
    ASSERT_TRUE(
        qm25test::waitUntil([&] { return callback.outputBlocks.load() >= 20; }, std::chrono::seconds(10)));
    // Half the hardware period, give or take the interpolation's one frame.
    const unsigned period = unsigned(out->bufferSize());
    EXPECT_LE(callback.lastFrames.load(), period / 2 + 1);
    EXPECT_GE(callback.lastFrames.load(), period / 2);

    // Any other rate drops the resampler and the hardware returns to the engine rate.
    ASSERT_TRUE(combined->setUpSampleRate(44100));
    EXPECT_FALSE(combined->isUpSampling());
    EXPECT_EQ(out->sampleRate(), 48000u);
    combined->stop();
}

// Whatever ends up-sampling, the hardware goes back to the engine rate: a resampler gone with
// the hardware still at 96000 plays at the wrong speed and pitch.
TEST(ALSACombinedDevice, EndingUpSamplingReturnsTheHardwareToTheEngineRate)
{
    CountingCallback callback;
    auto combined = vey::makeRefcounted<ALSACombinedDevice>(&callback);
    auto out = opened<ALSAOutDevice>("null");
    ASSERT_TRUE(combined->addDevice(out, true));
    ASSERT_TRUE(combined->setSampleRate(48000));
    ASSERT_TRUE(combined->setUpSampleRate(96000));
    ASSERT_TRUE(combined->isUpSampling());

    // A new engine rate keeps up-sampling, from the new rate.
    ASSERT_TRUE(combined->setSampleRate(44100));
    EXPECT_TRUE(combined->isUpSampling());
    EXPECT_EQ(out->sampleRate(), 96000u);
    EXPECT_EQ(combined->sampleRate(), 44100u);

    // A capture device with channels must run at the engine rate: up-sampling ends.
    auto in = opened<ALSAInDevice>("null");
    combined->setCaptureStartDelay(std::chrono::milliseconds(0));
    combined->addDevice(in);
    EXPECT_FALSE(combined->isUpSampling());
    EXPECT_EQ(out->sampleRate(), 44100u);
    EXPECT_EQ(in->sampleRate(), 44100u);
    EXPECT_TRUE(combined->isPlaybackRunning());

    // Asked again with the capture device present: refused, and the rate stays.
    ASSERT_TRUE(combined->setUpSampleRate(96000));
    EXPECT_FALSE(combined->isUpSampling());
    EXPECT_EQ(out->sampleRate(), 44100u);
    combined->stop();
}

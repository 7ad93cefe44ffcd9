// The audio block of the client must not allocate: malloc is wrapped here and counts while
// armed on the calling thread. Sanitizer builds bring their own allocator; the check then
// does not run.

#include "app/client/TesselClient.h"
#include "engine/host/ALSACombinedDevice.h"
#include "engine/host/veyClient.h"
#include "engine/host/veyHost.h"
#include "app/tests/RoutingFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QM25_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QM25_SANITIZED 1
#endif

#ifndef QM25_SANITIZED
namespace {
thread_local bool t_armed = false;
thread_local int t_allocations = 0;
} // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t size)
{
    if (t_armed)
        ++t_allocations;
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size)
{
    if (t_armed)
        ++t_allocations;
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size)
{
    if (t_armed)
        ++t_allocations;
    return __libc_realloc(p, size);
}
void free(void* p)
{
    if (t_armed && p)
        ++t_allocations;
    __libc_free(p);
}
}
#endif

namespace {

TEST(AudioBlock, RoutesWithoutAllocating)
{
#ifdef QM25_SANITIZED
    GTEST_SKIP() << "the sanitizer owns the allocator";
#else
    QTemporaryDir dir;
    auto map = makeRoutingStateMap(dir.path());
    auto host = vey::makeRefcounted<veyHost>(veyHost::FolderMap{}, map);
    auto client = vey::makeRefcounted<TesselClient>(host.get(), map, host->deviceManager());
    client->setEngine(vey::makeRefcounted<TesselEngine>());
    client->setAudioProbe(std::make_shared<veyFreezeDetector::Probe>(60000));

    std::array<std::array<float, 128>, 10> buffers{};
    std::array<float*, 10> channels{};
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i] = buffers[i].data();

    // The wrapper counts: an allocation while armed is seen.
    t_armed = true;
    void* probe = std::malloc(16);
    t_armed = false;
    std::free(probe);
    ASSERT_EQ(t_allocations, 1);

    t_allocations = 0;
    t_armed = true;
    for (int i = 0; i < 100; ++i) {
        client->processAudio(nullptr, 2, channels.data() + 8, 8, channels.data(), 128);
        client->processAudio(nullptr, 0, nullptr, 0, nullptr, 128);
        client->setSampleRate(48000);
    }
    t_armed = false;
    EXPECT_EQ(t_allocations, 0);
#endif
}

#ifndef QM25_SANITIZED
// Arms the counter on the playback thread after a warm-up and reads it after the last block,
// so everything the thread does between two blocks is counted: the host's split and stamp,
// the conversion and the write.
class ArmingClient : public veyClient
{
public:
    void processAudio(veyDevice*, int, float**, int, float**, unsigned) override
    {
        const int n = ++blocks;
        if (n == 20) {
            t_allocations = 0;
            t_armed = true;
        } else if (n == 220) {
            t_armed = false;
            counted = t_allocations;
        }
    }
    void processMidi(veyDevice*, int, const veyMidiMessage*) override {}
    bool setSampleRate(uint32_t) override { return true; }

    std::atomic<int> blocks{0};
    std::atomic<int> counted{-1};
};
#endif

TEST(AudioBlock, SteadyPlaybackLoopDoesNotAllocate)
{
#ifdef QM25_SANITIZED
    GTEST_SKIP() << "the sanitizer owns the allocator";
#else
    registerMappingTranslators();
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    auto host = vey::makeRefcounted<veyHost>(veyHost::FolderMap{}, map);
    auto combined = vey::makeRefcounted<ALSACombinedDevice>(host.get());
    host->deviceManager()->setCombinedDevice(combined);
    ArmingClient client;
    host->setClient(&client);
    auto out = vey::makeRefcounted<ALSAOutDevice>("Null", "null");
    ASSERT_TRUE(out->open());
    combined->addDevice(out, true);
    // Blocks over 1024 frames are split by the host.
    combined->setBufferSize(2048);
    ASSERT_TRUE(combined->start());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.counted.load() < 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    combined->stop();
    host->setClient(nullptr);
    EXPECT_EQ(client.counted.load(), 0);
#endif
}

} // namespace

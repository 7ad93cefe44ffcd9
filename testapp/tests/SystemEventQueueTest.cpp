/*
 * Tests the queue that merges posted functions with four descriptors that can become readable. A
 * test writes a byte to a pipe or posts a function, and DispatchNext then takes one piece of work;
 * its argument decides whether it returns at once or waits when there is none. The event thread
 * polls the descriptors and raises ready flags, and the dispatching thread runs the matching
 * handlers, which leave letters in a shared log. StartEventThread must therefore come before a
 * test relies on a descriptor, while the keyboard break tests do without that thread.
 */
#include "QFFramework/DisplayPort/SystemEventQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace QF::Port;

// Pipes stand in for the DRM, RGA, udev and libinput descriptors: a byte
// written makes the source readable, its handler reads it back.
struct PipeSources : SystemEventSources
{
    // Indexed by the value of ReadySource, so the order of the enumerators must match the
    // descriptor getters below: libinput, udev, DRM, RGA. Entry 0 of a pair is the read end and
    // entry 1 the write end.
    int pipes[4][2];
    std::string log;
    // Guards the log, which the dispatching thread extends while the test thread may be reading
    // it.
    std::mutex logLock;
    std::atomic<int> libinputDispatches{0};

    PipeSources()
    {
        // Non-blocking, so reading an empty pipe fails at once and Drain can report that there was
        // nothing to do.
        for (auto& p : pipes)
            EXPECT_EQ(::pipe2(p, O_NONBLOCK), 0);
    }
    ~PipeSources() override
    {
        for (auto& p : pipes) {
            ::close(p[0]);
            ::close(p[1]);
        }
    }
    void MakeReadable(ReadySource source)
    {
        ASSERT_EQ(::write(pipes[static_cast<int>(source)][1], "x", 1), 1);
    }
    bool Drain(ReadySource source, char tag)
    {
        char c;
        const bool read = ::read(pipes[static_cast<int>(source)][0], &c, 1) == 1;
        // The letter is logged just when a byte was really there, so a handler called without
        // cause leaves no trace in the log and returns false.
        if (read) {
            std::lock_guard<std::mutex> lock(logLock);
            log += tag;
        }
        return read;
    }
    std::string Log()
    {
        std::lock_guard<std::mutex> lock(logLock);
        return log;
    }
    int LibinputFd() const override { return pipes[0][0]; }
    int UdevFd() const override { return pipes[1][0]; }
    int DrmFd() const override { return pipes[2][0]; }
    int RgaFd() const override { return pipes[3][0]; }
    // Taking the byte ends the readiness. If it stayed in the pipe, poll would return again and
    // again and the count would pass 1.
    void DispatchLibinput() override
    {
        // libinput reads its descriptor itself on the event thread.
        char c;
        (void)!::read(pipes[0][0], &c, 1);
        ++libinputDispatches;
    }
    bool HandleDrmEvents() override { return Drain(ReadySource::Drm, 'D'); }
    bool HandleRgaEvents() override { return Drain(ReadySource::Rga, 'R'); }
    bool HandleUdevEvents() override { return Drain(ReadySource::Udev, 'U'); }
    // Reads nothing, because DispatchLibinput has already emptied the pipe; this is the later half
    // that runs on a dispatch call.
    bool HandleLibinputEvents(std::mutex&) override
    {
        std::lock_guard<std::mutex> lock(logLock);
        log += 'L';
        return true;
    }
};

// Repeats the condition for up to five seconds. It may have side effects: one test dispatches
// events inside it.
template <typename Condition> bool WaitFor(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(SystemEventQueue, ReturnsAtOnceWithNothingToDoAndWakesAWaitingDispatchOnPost)
{
    PipeSources sources;
    SystemEventQueue queue(sources);
    queue.StartEventThread();
    EXPECT_FALSE(queue.DispatchNext(true));

    std::atomic<bool> ran{false};
    auto waiting = std::async(std::launch::async, [&] { return queue.DispatchNext(false); });
    // The post may come before or after the other thread has begun to wait; the dispatch must
    // return true in both cases.
    ASSERT_TRUE(queue.Post([&] { ran = true; }));
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    EXPECT_TRUE(ran);
}

TEST(SystemEventQueue, ReadySourceWakesAWaitingDispatchAndItsHandlerRuns)
{
    PipeSources sources;
    SystemEventQueue queue(sources);
    queue.StartEventThread();
    auto waiting = std::async(std::launch::async, [&] { return queue.DispatchNext(false); });
    sources.MakeReadable(ReadySource::Drm);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(sources.Log(), "D");
}

TEST(SystemEventQueue, TakesOneSourcePerCallInPriorityAndAlternatesWithPostedMessages)
{
    PipeSources sources;
    SystemEventQueue queue(sources);
    queue.StartEventThread();
    sources.MakeReadable(ReadySource::Libinput);
    sources.MakeReadable(ReadySource::Udev);
    sources.MakeReadable(ReadySource::Rga);
    sources.MakeReadable(ReadySource::Drm);
    // Dispatching starts once all four flags are up. Otherwise the order in the log would depend
    // on which pipe the event thread noticed first.
    ASSERT_TRUE(WaitFor([&] {
        const std::array<bool, 4> flags = queue.ReadyFlags();
        return flags[0] && flags[1] && flags[2] && flags[3];
    }));
    EXPECT_EQ(sources.libinputDispatches.load(), 1);
    queue.Post([&] {
        std::lock_guard<std::mutex> lock(sources.logLock);
        sources.log += 'm';
    });
    queue.Post([&] {
        std::lock_guard<std::mutex> lock(sources.logLock);
        sources.log += 'n';
    });
    // Six letters are expected, four from the sources and two from the posted functions, with one
    // taken per successful call.
    ASSERT_TRUE(WaitFor([&] {
        queue.DispatchNext(true);
        return sources.Log().size() == 6;
    }));
    // Even turns try OS events first, odd turns posted messages first.
    EXPECT_EQ(sources.Log().substr(0, 1), "D");
    // Sources and messages are checked apart, each for its own order. The sources were made
    // readable in the reverse of "DRUL", so that result can come from priority but not from
    // arrival; the messages keep the order of posting.
    std::string sourcesOnly, messagesOnly;
    for (char c : sources.Log())
        (c == 'm' || c == 'n' ? messagesOnly : sourcesOnly) += c;
    EXPECT_EQ(sourcesOnly, "DRUL");
    EXPECT_EQ(messagesOnly, "mn");
}

TEST(SystemEventQueue, KeyboardBreakRefusesPostsAndEndsDispatchThroughTheHandler)
{
    PipeSources sources;
    SystemEventQueue queue(sources);
    int handlerRuns = 0;
    queue.SetKeyboardBreakHandler([&] { ++handlerRuns; });
    ASSERT_TRUE(queue.Post([] {}));
    queue.KeyboardBreak();
    // A function is still queued and the call is allowed to wait, yet the break wins: it returns
    // false, and the handler has run once.
    EXPECT_FALSE(queue.DispatchNext(false));
    EXPECT_TRUE(queue.ErrorOccurred());
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_FALSE(queue.Post([] {}));
    EXPECT_FALSE(queue.DispatchNext(true));
}

TEST(SystemEventQueue, InterruptSignalIsAKeyboardBreak)
{
    PipeSources sources;
    SystemEventQueue queue(sources);
    // Remembers the handler in place before the test, to compare with the one found after
    // uninstalling.
    struct sigaction before = {};
    ::sigaction(SIGINT, nullptr, &before);
    queue.InstallKeyboardBreakSignal();
    // raise returns after the signal handler has run, so the break is already noted when
    // DispatchNext is called.
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_FALSE(queue.DispatchNext(true));
    EXPECT_TRUE(queue.ErrorOccurred());
    queue.UninstallKeyboardBreakSignal();
    struct sigaction current = {};
    ::sigaction(SIGINT, nullptr, &current);
    EXPECT_EQ(current.sa_handler, before.sa_handler) << "the previous handler is back";
}

TEST(SystemEventQueue, PollSetLeavesOutFlaggedSourcesTheMessageThreadReads)
{
    const std::array<int, 4> fds = {10, 11, 12, -1}; // no RGA device
    // Flags and descriptors share one index order: libinput, udev, DRM, RGA. Descriptor 3 heads
    // every set whatever the flags say, and the -1 of an absent device is left out. The numbers
    // are merely compared, so nothing has to be open.
    auto polled = [&](std::array<bool, 4> flags) {
        std::vector<int> out;
        for (const pollfd& p : BuildPollSet(3, fds, flags).fds)
            out.push_back(p.fd);
        return out;
    };
    EXPECT_EQ(polled({false, false, false, false}), (std::vector<int>{3, 10, 11, 12}));
    // A raised DRM or udev flag would make poll return at once until taken.
    EXPECT_EQ(polled({false, true, true, false}), (std::vector<int>{3, 10}));
    // libinput is read by its own dispatch on the event thread: always polled.
    EXPECT_EQ(polled({true, false, false, false}), (std::vector<int>{3, 10, 11, 12}));
}

} // namespace

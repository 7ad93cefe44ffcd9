#pragma once

// The message loop of the player's screen port: one system event thread
// polls the input, display and accelerator descriptors and raises ready
// flags; the message thread dispatches those sources one per call, taking
// turns with the messages posted to it. The JUCE overlay maps its message
// manager's platform functions onto this class.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>

namespace QF {
namespace Port {

class PostedMessage
{
public:
    virtual ~PostedMessage() = default;
    virtual void MessageCallback() = 0;
};

// The OS event sources behind the queue. Descriptors below 0 are absent.
class SystemEventSources
{
public:
    virtual ~SystemEventSources() = default;
    virtual int LibinputFd() const { return -1; }
    virtual int UdevFd() const { return -1; }
    virtual int DrmFd() const { return -1; }
    virtual int RgaFd() const { return -1; }
    // Event thread, under the libinput lock.
    virtual void DispatchLibinput() {}
    // Message thread; each returns whether it handled something.
    virtual bool HandleDrmEvents() { return false; }
    virtual bool HandleRgaEvents() { return false; }
    virtual bool HandleUdevEvents() { return false; }
    // Drains the pending libinput events, taking libinputLock around each
    // fetch only: a handler may run a nested dispatch loop (a modal window).
    virtual bool HandleLibinputEvents(std::mutex& /*libinputLock*/) { return false; }
};

enum class ReadySource
{
    Libinput = 0,
    Udev = 1,
    Drm = 2,
    Rga = 3
};

// The descriptors the event thread polls: the wake-up descriptor, then the
// sources. A source whose flag is still raised is left out, since only the
// message thread reads it: polling it again would return at once, for ever.
// libinput stays in, its dispatch on the event thread empties it.
struct PollSet
{
    std::vector<pollfd> fds;
    std::vector<int> sources; // ReadySource of each entry after the first; -1 for the wake-up
};
PollSet BuildPollSet(int wakeFd, const std::array<int, 4>& sourceFds, const std::array<bool, 4>& flags);

class SystemEventQueue
{
public:
    // Without an eventfd the queue still dispatches posted messages; the
    // event thread then cannot be woken and is not started.
    explicit SystemEventQueue(SystemEventSources& sources);
    ~SystemEventQueue();
    SystemEventQueue(const SystemEventQueue&) = delete;
    SystemEventQueue& operator=(const SystemEventQueue&) = delete;

    void StartEventThread();

    // False once the error state is set (after a keyboard break).
    bool Post(std::shared_ptr<PostedMessage> message);
    bool Post(std::function<void()> callback);

    // Dispatches one posted message or one OS event source. With
    // returnIfNoPendingMessages, returns false at once when there is no work;
    // otherwise waits for work. After a keyboard break: sets the error state
    // and returns false (a stand-alone application ends instead, through the
    // break handler).
    bool DispatchNext(bool returnIfNoPendingMessages);

    // Called from a signal handler: only sets a flag.
    void KeyboardBreak() { mKeyboardBreak.store(true); }
    bool ErrorOccurred() const { return mErrorOccurred.load(); }
    // Runs when a keyboard break is seen in dispatch; the stand-alone program
    // restores the console and exits there.
    void SetKeyboardBreakHandler(std::function<void()> handler) { mBreakHandler = std::move(handler); }

    // A stand-alone program routes SIGINT to KeyboardBreak of this queue
    // (one queue at a time); Uninstall puts the previous handler back.
    void InstallKeyboardBreakSignal();
    void UninstallKeyboardBreakSignal();

    std::size_t PendingMessages() const;
    std::array<bool, 4> ReadyFlags() const;

private:
    void RunEventThread();
    bool DispatchPostedMessage();
    bool DispatchOsEvent();
    void WakeEventThread();
    std::array<int, 4> SourceFds() const;

    SystemEventSources& mSources;
    mutable std::mutex mQueueLock;
    std::mutex mLibinputLock;
    std::condition_variable mWake; // with mWakeSignalled: an auto-reset event
    bool mWakeSignalled = false;
    std::deque<std::shared_ptr<PostedMessage>> mMessages;
    std::array<bool, 4> mFlags{};
    unsigned mLoopCounter = 0;
    int mWakeFd = -1;
    std::atomic<bool> mThreadShouldExit{false};
    std::thread mEventThread;
    std::atomic<bool> mKeyboardBreak{false};
    std::atomic<bool> mErrorOccurred{false};
    std::function<void()> mBreakHandler;
    bool mSignalInstalled = false;
};

} // namespace Port
} // namespace QF

/*
 * Joins descriptor polling on one thread with message dispatch on another. The event thread polls,
 * empties libinput itself and raises a flag for each ready source; DispatchNext lowers one flag
 * and runs its handler, or runs one posted message. mQueueLock guards the messages, the flags and
 * mWakeSignalled, and is released before handlers and callbacks run. The dispatcher is woken
 * through mWake, the event thread through the eventfd.
 */
#include "QFFramework/DisplayPort/SystemEventQueue.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <cerrno>
#include <csignal>
#include <sys/eventfd.h>
#include <unistd.h>

namespace QF {
namespace Port {

namespace {

const char* const kMessagingFile = "modules/juce_events/native/juce_linuxfb_Messaging.cpp";

class FunctionMessage : public PostedMessage
{
public:
    explicit FunctionMessage(std::function<void()> callback) : mCallback(std::move(callback)) {}
    void MessageCallback() override
    {
        if (mCallback)
            mCallback();
    }

private:
    std::function<void()> mCallback;
};

// A signal handler gets no user pointer, so it finds the queue through this global. That limits
// the routing to one queue at a time.
std::atomic<SystemEventQueue*> gBreakQueue{nullptr};
struct sigaction gPreviousInterrupt;

void OnInterrupt(int)
{
    if (SystemEventQueue* queue = gBreakQueue.load())
        queue->KeyboardBreak();
}

} // namespace

void SystemEventQueue::InstallKeyboardBreakSignal()
{
    if (mSignalInstalled)
        return;
    // Stored before the handler is installed, so that a SIGINT arriving at once already finds its
    // queue. Uninstalling goes the other way round.
    gBreakQueue.store(this);
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &gPreviousInterrupt);
    mSignalInstalled = true;
}

void SystemEventQueue::UninstallKeyboardBreakSignal()
{
    if (!mSignalInstalled)
        return;
    ::sigaction(SIGINT, &gPreviousInterrupt, nullptr);
    gBreakQueue.store(nullptr);
    mSignalInstalled = false;
}

// The two vectors stay parallel, so index i names the same source in both. With sources {5, -1, 7,
// 8} and only the Drm flag raised, the result is the wake-up descriptor, 5 and 8, with sources -1,
// 0 and 3.
PollSet BuildPollSet(int wakeFd, const std::array<int, 4>& sourceFds, const std::array<bool, 4>& flags)
{
    PollSet set;
    set.fds.push_back(pollfd{wakeFd, POLLIN, 0});
    set.sources.push_back(-1);
    for (int source = 0; source < 4; ++source) {
        const int fd = sourceFds[static_cast<std::size_t>(source)];
        if (fd < 0)
            continue;
        if (source != static_cast<int>(ReadySource::Libinput) && flags[static_cast<std::size_t>(source)])
            continue;
        set.fds.push_back(pollfd{fd, POLLIN, 0});
        set.sources.push_back(source);
    }
    return set;
}

SystemEventQueue::SystemEventQueue(SystemEventSources& sources) : mSources(sources)
{
    mWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (mWakeFd < 0)
        AssertionFailure(kMessagingFile, 101);
}

// The order matters: the exit flag is set before the wake-up so that the woken thread sees it, and
// the eventfd is closed only after the join because the thread polls it until then.
SystemEventQueue::~SystemEventQueue()
{
    UninstallKeyboardBreakSignal();
    mThreadShouldExit.store(true);
    WakeEventThread();
    if (mEventThread.joinable())
        mEventThread.join();
    if (mWakeFd >= 0)
        ::close(mWakeFd);
    std::lock_guard<std::mutex> lock(mQueueLock);
    mMessages.clear();
}

void SystemEventQueue::StartEventThread()
{
    if (mWakeFd < 0 || mEventThread.joinable())
        return;
    mEventThread = std::thread([this] { RunEventThread(); });
}

std::array<int, 4> SystemEventQueue::SourceFds() const
{
    return {mSources.LibinputFd(), mSources.UdevFd(), mSources.DrmFd(), mSources.RgaFd()};
}

void SystemEventQueue::WakeEventThread()
{
    if (mWakeFd < 0)
        return;
    const uint64_t one = 1;
    // Only an interrupted write is repeated. If the eventfd's counter is full the write fails at
    // once, but the descriptor is readable then anyway and the poll returns.
    while (::write(mWakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void SystemEventQueue::RunEventThread()
{
    // The source descriptors are read once, when the thread starts; a later change in what
    // mSources returns is not noticed.
    const std::array<int, 4> fds = SourceFds();
    while (!mThreadShouldExit.load()) {
        std::array<bool, 4> flags;
        {
            std::lock_guard<std::mutex> lock(mQueueLock);
            flags = mFlags;
        }
        PollSet set = BuildPollSet(mWakeFd, fds, flags);
        // There is no timeout. A flag lowered after the copy above still gets its source polled
        // again, because the wake-up written after its handler ends this poll.
        const int result = ::poll(set.fds.data(), set.fds.size(), -1);
        if (result < 0) {
            if (errno != EINTR)
                AssertionFailure(kMessagingFile, 349);
            continue;
        }
        if (mThreadShouldExit.load())
            break;
        if (set.fds[0].revents & POLLIN) {
            // Reading an eventfd resets its counter to zero, so several wake-ups collapse into one
            // pass.
            uint64_t count = 0;
            (void)!::read(mWakeFd, &count, sizeof count);
        }
        bool libinputReadable = false;
        for (std::size_t i = 1; i < set.fds.size(); ++i)
            if (set.fds[i].revents != 0 && set.sources[i] == static_cast<int>(ReadySource::Libinput))
                libinputReadable = true;
        // Runs before the flag is raised, so the message thread finds events already fetched.
        // mQueueLock is not held here, so posting is not blocked by the dispatch.
        if (libinputReadable) {
            std::lock_guard<std::mutex> lock(mLibinputLock);
            mSources.DispatchLibinput();
        }
        bool hadFlag = false;
        bool hasFlag = false;
        {
            std::lock_guard<std::mutex> lock(mQueueLock);
            // Taken afresh under the lock, as the message thread may have lowered flags during the
            // poll. Only the step from no flag to some flag signals: while one is raised,
            // DispatchNext finds work and does not wait.
            for (bool flag : mFlags)
                hadFlag = hadFlag || flag;
            for (std::size_t i = 1; i < set.fds.size(); ++i)
                if (set.fds[i].revents != 0)
                    mFlags[static_cast<std::size_t>(set.sources[i])] = true;
            for (bool flag : mFlags)
                hasFlag = hasFlag || flag;
            if (!hadFlag && hasFlag)
                mWakeSignalled = true;
        }
        if (!hadFlag && hasFlag)
            mWake.notify_one();
    }
}

bool SystemEventQueue::Post(std::shared_ptr<PostedMessage> message)
{
    if (mErrorOccurred.load() || !message)
        return false;
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        // Only the first message of an empty queue signals, because DispatchNext checks the queue
        // under the same lock before it waits.
        wasEmpty = mMessages.empty();
        mMessages.push_back(std::move(message));
        if (wasEmpty)
            mWakeSignalled = true;
    }
    if (wasEmpty)
        mWake.notify_one();
    return true;
}

// An empty callback is still queued and counts as a dispatched message; it just does nothing.
bool SystemEventQueue::Post(std::function<void()> callback)
{
    return Post(std::make_shared<FunctionMessage>(std::move(callback)));
}

std::size_t SystemEventQueue::PendingMessages() const
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    return mMessages.size();
}

std::array<bool, 4> SystemEventQueue::ReadyFlags() const
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    return mFlags;
}

bool SystemEventQueue::DispatchPostedMessage()
{
    std::shared_ptr<PostedMessage> message;
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        if (mMessages.empty())
            return false;
        // Taken out of the queue before it runs, with the lock released, so that the callback can
        // post or start a nested dispatch without deadlock.
        message = std::move(mMessages.front());
        mMessages.pop_front();
    }
    message->MessageCallback();
    return true;
}

// Handles the first raised source in the order Drm, Rga, Udev, Libinput and leaves the others for
// later calls. A handler that reports nothing done gives false, and DispatchNext may then go on to
// a posted message.
bool SystemEventQueue::DispatchOsEvent()
{
    static const ReadySource kPriority[] = {ReadySource::Drm, ReadySource::Rga, ReadySource::Udev,
                                            ReadySource::Libinput};
    int taken = -1;
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        for (ReadySource source : kPriority) {
            bool& flag = mFlags[static_cast<std::size_t>(source)];
            if (flag) {
                // Lowered before the handler runs, so readiness reported later raises it again
                // instead of being wiped out.
                flag = false;
                taken = static_cast<int>(source);
                break;
            }
        }
    }
    if (taken < 0)
        return false;
    bool handled = false;
    switch (static_cast<ReadySource>(taken)) {
    case ReadySource::Drm:
        handled = mSources.HandleDrmEvents();
        break;
    case ReadySource::Rga:
        handled = mSources.HandleRgaEvents();
        break;
    case ReadySource::Udev:
        handled = mSources.HandleUdevEvents();
        break;
    case ReadySource::Libinput:
        // No wake-up is needed here: libinput is never left out of the poll set.
        return mSources.HandleLibinputEvents(mLibinputLock);
    }
    // The event thread left this descriptor out of its poll while flagged;
    // it polls it again only now that the handler has read it.
    WakeEventThread();
    return handled;
}

bool SystemEventQueue::DispatchNext(bool returnIfNoPendingMessages)
{
    while (!mErrorOccurred.load()) {
        // The signal handler only sets the flag; the error state and the break handler are dealt
        // with here, on the dispatching thread. From then on Post refuses messages and this method
        // returns false.
        if (mKeyboardBreak.load()) {
            mErrorOccurred.store(true);
            if (mBreakHandler)
                mBreakHandler();
            return false;
        }
        {
            std::unique_lock<std::mutex> lock(mQueueLock);
            bool work = !mMessages.empty();
            for (bool flag : mFlags)
                work = work || flag;
            if (!work) {
                // The predicate covers spurious wake-ups and a signal given before the wait began.
                // A stale signal costs only one more round of the loop.
                if (!returnIfNoPendingMessages)
                    mWake.wait(lock, [this] { return mWakeSignalled; });
                mWakeSignalled = false;
            }
        }
        // Even turns try OS events first, odd turns posted messages, so neither kind can starve
        // the other. With both pending from turn 0, the first call takes an OS event and the
        // second a message.
        const unsigned turn = mLoopCounter++;
        if (turn & 1u) {
            if (DispatchPostedMessage() || DispatchOsEvent())
                return true;
        } else {
            if (DispatchOsEvent() || DispatchPostedMessage())
                return true;
        }
        if (returnIfNoPendingMessages)
            return false;
    }
    return false;
}

} // namespace Port
} // namespace QF

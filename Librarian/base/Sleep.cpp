/*
 * Pauses the calling thread, either in the system's sleep or in a replacement function kept behind
 * a mutex.
 */
#include "Librarian/base/Sleep.h"

#include <cerrno>
#include <mutex>
#include <time.h>

namespace librarian {

namespace {

std::mutex& hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(std::chrono::nanoseconds)>& hook()
{
    static std::function<void(std::chrono::nanoseconds)> function;
    return function;
}

// Resumes after a signal with the time that was left.
void realSleep(std::chrono::nanoseconds duration)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    // nanosleep wants less than a second in the second field: 1.5 seconds become 1 and 500000000.
    timespec request{static_cast<time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
    timespec remaining{};
    while (nanosleep(&request, &remaining) == -1 && errno == EINTR)
        request = remaining;
}

} // namespace

void sleepFor(std::chrono::nanoseconds duration)
{
    std::function<void(std::chrono::nanoseconds)> function;
    {
        std::lock_guard<std::mutex> lock(hookMutex());
        // The function is copied and called after the lock is released, so a pause does not hold
        // up other threads and the function may itself call setSleepFunction.
        function = hook();
    }
    if (function)
        function(duration);
    else
        realSleep(duration);
}

void setSleepFunction(std::function<void(std::chrono::nanoseconds)> function)
{
    std::lock_guard<std::mutex> lock(hookMutex());
    hook() = std::move(function);
}

} // namespace librarian

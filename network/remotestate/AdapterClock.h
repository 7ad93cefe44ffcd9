#pragma once

#include "core/refcount/Refcounted.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class QThread;

// The time source of the remote-state send throttle: a monotonic millisecond count and
// single-shot timers. Tests put a clock of their own in its place.
class AdapterClock : public vey::refcounted
{
public:
    class Timer
    {
    public:
        virtual ~Timer() = default;
        // Restarts the timer when it runs; callable from any thread.
        virtual void start(int milliseconds) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };

    virtual qint64 now() const = 0;
    // A stopped single-shot timer whose timeout runs on `thread`.
    virtual std::unique_ptr<Timer> createTimer(QThread* thread, std::function<void()> timeout) = 0;

    // Steady time and Qt timers.
    static vey::refptr<AdapterClock> system();
};

/*
 * Runs a body on a boost thread and controls its start, stop, priority and CPU. start() and _run()
 * meet through _state: it goes from Starting to Running once the handle and the thread object are
 * stored, and _run() moves it on to Finished. stop() sets the stop flag, wakes a waiting body,
 * joins it and returns the object to Idle. One process-wide initializer, guarded by a mutex, is
 * told on the thread itself when a run begins and ends. With QM25_REALTIME=0, the priority and
 * affinity calls warn once each and return.
 */
#include "core/thread/Thread.h"

#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QtGlobal>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <time.h>
#include <typeinfo>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vey {

namespace {

// A signal may cut the sleep short; the callers loop on _state, so an early return does no harm.
void sleepOneMillisecond()
{
    const timespec ts{0, 1000000};
    nanosleep(&ts, nullptr);
}

std::mutex& initializerMutex()
{
    static std::mutex m;
    return m;
}

// Built at its first use, so code that runs during static initialisation can reach it. Callers
// hold initializerMutex().
refptr<Thread::ThreadInitializer>& initializerSlot()
{
    static refptr<Thread::ThreadInitializer> slot;
    return slot;
}

const char* priorityErrorText(int error)
{
    switch (error) {
    case ESRCH:
        return "No thread with the ID thread could be found.";
    case EINVAL:
        return "policy is not a recognized policy, or param does not make sense for the policy.";
    case EPERM:
        return "The caller does not have appropriate privileges to set the specified scheduling policy and "
               "parameters.";
    case EOPNOTSUPP:
        return "tempt was made to set the policy or scheduling parameters to an unsupported value";
    default:
        return "Failed to set thread priority";
    }
}

} // namespace

// Only the exact value 0 turns it off; an unset variable counts as on. The value is read once, so
// later changes have no effect.
bool realtimeEnabled()
{
    static const bool enabled = qgetenv("QM25_REALTIME") != "0";
    return enabled;
}

namespace {

#if defined(__SSE__) || defined(__x86_64__)
// MXCSR: flush-to-zero (bit 15) and denormals-are-zero (bit 6).
constexpr unsigned FlushBits = 0x8040u;
#elif defined(__aarch64__)
// FPCR.FZ: one bit flushes both ways.
constexpr uint64_t FlushBits = uint64_t(1) << 24;
#elif defined(__arm__) && defined(__ARM_FP)
// FPSCR.FZ (NEON flushes on its own).
constexpr uint32_t FlushBits = uint32_t(1) << 24;
#endif

} // namespace

// These control bits belong to the calling thread, so each thread that needs them calls this
// itself. Or-ing them in keeps the other bits, such as the rounding mode.
void flushDenormals()
{
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() | FlushBits);
#elif defined(__aarch64__)
    uint64_t fpcr = 0;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    asm volatile("msr fpcr, %0" : : "r"(fpcr | FlushBits));
#elif defined(__arm__) && defined(__ARM_FP)
    uint32_t fpscr = 0;
    asm volatile("vmrs %0, fpscr" : "=r"(fpscr));
    asm volatile("vmsr fpscr, %0" : : "r"(fpscr | FlushBits));
#endif
}

bool denormalsFlushed()
{
#if defined(__SSE__) || defined(__x86_64__)
    // Both bits must be set; flush-to-zero alone gives false.
    return (_mm_getcsr() & FlushBits) == FlushBits;
#elif defined(__aarch64__)
    uint64_t fpcr = 0;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return (fpcr & FlushBits) == FlushBits;
#elif defined(__arm__) && defined(__ARM_FP)
    uint32_t fpscr = 0;
    asm volatile("vmrs %0, fpscr" : "=r"(fpscr));
    return (fpscr & FlushBits) == FlushBits;
#else
    return false;
#endif
}

SchedulingParameters schedulingForLevel(int level, int fifoMin, int fifoMax)
{
    if (level <= 8)
        return {SCHED_BATCH, 0};
    // Levels above 8 share the range up to 49. With a maximum of 99, level 9 gives 9 * 49 / 11 + 1
    // = 41 and level 10 gives 45; level 11 gives 50, cut to 49.
    const int top = std::min(fifoMax, 49);
    int priority = level * top / 11 + 1;
    priority = std::max(std::min(priority, top), fifoMin);
    return {SCHED_FIFO, priority};
}

SchedulingParameters schedulingForLevel(int level)
{
    return schedulingForLevel(level, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
}

void Thread::setPriority(pthread_t handle, int level)
{
    if (!realtimeEnabled()) {
        static std::once_flag warned;
        std::call_once(warned, [] {
            qCWarning(lcThread) << "QM25_REALTIME=0: thread scheduling priorities are not applied";
        });
        return;
    }
    if (handle == pthread_t())
        handle = pthread_self();
    const SchedulingParameters p = schedulingForLevel(level);
    sched_param param{};
    param.sched_priority = p.priority;
    // The error comes back as the return value, not in errno. Any failure ends the program, a
    // missing privilege for SCHED_FIFO included.
    const int error = pthread_setschedparam(handle, p.policy, &param);
    if (error != 0)
        qFatal("%s", priorityErrorText(error));
}

void Thread::setCpuAffinity(int cpu)
{
    if (!realtimeEnabled()) {
        static std::once_flag warned;
        std::call_once(warned, [] { qCWarning(lcThread) << "QM25_REALTIME=0: CPU affinity is not set"; });
        return;
    }
    static_assert(sizeof(cpu_set_t) == 128, "a CPU set of 1024 bits");
    cpu_set_t set;
    CPU_ZERO(&set);
    // A number outside 0 to 1023 leaves the set empty; Linux refuses an empty set, which ends the
    // program below.
    if (cpu >= 0 && cpu < 1024)
        CPU_SET(cpu, &set);
    if (pthread_setaffinity_np(pthread_self(), sizeof(set), &set) != 0)
        qFatal("Failed setting CPU Affinity");
    if (pthread_getaffinity_np(pthread_self(), sizeof(set), &set) != 0)
        qFatal("Failed retrieving CPU Affinity");
    qCDebug(lcThread) << "CPU Affinity set to:" << cpu;
}

void Thread::setThreadInitializer(refptr<ThreadInitializer> initializer)
{
    std::lock_guard<std::mutex> lock(initializerMutex());
    initializerSlot().swap(initializer);
    // the previous initializer is released outside the lock
}

refptr<Thread::ThreadInitializer> Thread::threadInitializer()
{
    std::lock_guard<std::mutex> lock(initializerMutex());
    return initializerSlot();
}

Thread::Thread() = default;

Thread::~Thread()
{
    stop();
    if (boost::thread* t = _thread.exchange(nullptr)) {
        // stop() could not join (it was called from the body itself): never
        // leave a body running on a freed object when another thread can wait.
        if (t->joinable() && !isCurrentThread())
            t->join();
        delete t; // detaches a thread that is still joinable
    }
}

bool Thread::isCurrentThread() const
{
    const pthread_t h = _handle.load();
    return h != pthread_t() && pthread_equal(h, pthread_self());
}

bool Thread::interruptionRequested()
{
    return boost::this_thread::interruption_requested();
}

void Thread::requestStop()
{
    _stop.store(true);
    // Taking the mutex closes a gap in waitForStop(): a waiter that has just seen _stop false is
    // already waiting when the notification comes.
    std::lock_guard<std::mutex> lock(_mutex);
    _cond.notify_all();
}

// True when a stop was requested, false when the timeout passed first.
bool Thread::waitForStop(std::chrono::nanoseconds timeout)
{
    std::unique_lock<std::mutex> lock(_mutex);
    return _cond.wait_for(lock, timeout, [this] { return _stop.load(); });
}

// Waits for the body to end by itself: no stop is requested and _state is left as it is.
void Thread::joinThreadObject()
{
    if (boost::thread* t = _thread.load()) {
        t->join();
        _handle.store(pthread_t());
        _thread.store(nullptr);
        delete t;
    }
}

int Thread::start(int level)
{
    stop();
    _state.store(Starting);
    if (level != KeepPriority) {
        if (hasThreadObject())
            setPriority(_handle.load(), level);
        _priorityLevel.store(level);
    }
    _stop.store(false);
    boost::thread* created = nullptr;
    try {
        created = new boost::thread(&Thread::_run, this);
    } catch (...) {
        // The Part leaves the state at starting, where stop() would wait for
        // ever; no thread exists, so the object is idle again.
        _state.store(Idle);
        throw;
    }
    _handle.store(created->native_handle());
    // Also frees an object that stop() left in place because it was Finished and no longer
    // joinable.
    delete _thread.exchange(created);
    _state.fetch_add(1); // starting -> running: lets _run enter the body
    return 0;
}

void Thread::_run()
{
    // Until start() has stored the thread object, _thread may still be null.
    while (_state.load() == Starting)
        sleepOneMillisecond();
    boost::thread* t = _thread.load();
    if (!t)
        qFatal("There was no thread pointer ?!");
    const pthread_t handle = t->native_handle();
    setPriority(handle != pthread_t() ? handle : pthread_self(), _priorityLevel.load());

    if (refptr<ThreadInitializer> init = threadInitializer())
        init->threadStarted(_kind);
    try {
        run();
    } catch (const boost::thread_interrupted&) {
    } catch (...) {
        qWarning("general exception in _run()");
    }
    int32_t expected = Running;
    // An exchange, not a plain store: a body that called stop() on itself has already set Idle,
    // which must stay.
    _state.compare_exchange_strong(expected, Finished);
    if (refptr<ThreadInitializer> init = threadInitializer())
        init->threadFinished(_kind);
}

void Thread::warnStopFailure(const char* detail)
{
    const char* name = typeid(*this).name();
    if (*name == '*')
        ++name;
    qWarning() << "caught exception stopping the thread" << name << detail;
}

bool Thread::stop()
{
    const int32_t state = _state.load();
    if (state == Idle)
        return true;
    // A finished body may still be inside threadFinished(), so a joinable thread goes on to the
    // join below.
    if (state == Finished) {
        boost::thread* t = _thread.load();
        if (!t || !t->joinable())
            return true;
    }
    try {
        while (_state.load() == Starting)
            sleepOneMillisecond();
        if (boost::thread* t = _thread.load()) {
            requestStop();
            // A thread cannot join itself. The throw lands in the catch below: a warning is
            // logged, the state turns Idle and the thread object stays in _thread.
            if (isCurrentThread())
                BOOST_THROW_EXCEPTION(boost::thread_resource_error(
                    static_cast<int>(boost::system::errc::resource_deadlock_would_occur),
                    "boost thread: trying joining itself"));
            t->join();
            _handle.store(pthread_t());
            _thread.store(nullptr);
            delete t;
        }
    } catch (const boost::exception& e) {
        warnStopFailure(boost::diagnostic_information(e).c_str());
    } catch (const std::exception& e) {
        warnStopFailure(e.what());
    }
    _state.store(Idle);
    return true;
}

} // namespace vey

// The device side of the test application's device-control library: a value
// store, a remote-device list and one delivery thread that reports values
// back through the registered callback, as the real library does from a
// thread of its own.

#include "platform/devicecontrol-standin/DeviceControlStandIn.h"

#include "testapp/DeviceControlClient/Inc/DeviceControlClientEntries.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Answers the DVCI_ entries from one process-wide StandIn object. Apart from DVCI_ReleaseAll, an
// entry logs its arguments, returns a forced status if a test has set one, and then acts on the
// object. Reports go through Push into a queue, and a delivery thread hands them to the callback
// given to Connect, until Stop ends that thread. One mutex guards the state and is released during
// the callback, so a callback can read and set values. The DVCIStandIn_ functions are the test's
// side: they set up state, hold or await delivery, and read the log.
#define DVCI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using QF::Variant;

// A hash of the thread's id, not the system's number. It serves for comparing a log line's thread
// with the result of DVCIStandIn_ThreadNumber.
uint64_t ThreadNumber()
{
    return static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

// The log's text form of a value: numbers in decimal, texts quoted, lists
// in brackets.
std::string Describe(const Variant& v)
{
    switch (v.GetType()) {
    case Variant::kEmpty:
        // Describe also forms the key text in mValues, and "empty" is spelled out there for
        // unkeyed values. Changing this word, or the form of another type, changes which entries
        // are found.
        return "empty";
    case Variant::kBool:
        return v.ToBool() ? "true" : "false";
    case Variant::kFloat:
    case Variant::kDouble: {
        std::ostringstream s;
        // The stream's default precision is six significant digits: 0.1234567 becomes 0.123457.
        s << v.ToDouble();
        return s.str();
    }
    case Variant::kUInt32:
    case Variant::kUInt64:
        return std::to_string(v.ToUInt64());
    case Variant::kReference:
    case Variant::kConstReference:
        return "ref(" + std::to_string(v.GetSize()) + ")";
    case Variant::kBuffer:
        return "buffer(" + std::to_string(v.GetSize()) + ")";
    case Variant::kString: {
        const char* t = v.GetString();
        // strnlen keeps the read within the value's size even when the text has no terminator.
        return "\"" + (t ? std::string(t, strnlen(t, v.GetSize())) : std::string()) + "\"";
    }
    case Variant::kList: {
        std::string out = "[";
        uint32_t offset = 0;
        Variant element;
        bool first = true;
        while (v.GetNextElement(offset, element) == 0) {
            out += first ? "" : ",";
            out += Describe(element);
            first = false;
        }
        // The walk should end exactly at the list's size. If an element cannot be read it stops
        // earlier, and the text shows that, as in "[1,malformed]".
        if (offset != v.GetSize())
            out += first ? "malformed" : ",malformed";
        return out + "]";
    }
    default:
        // Relies on the order of the type constants; the unsigned and floating types with cases of
        // their own above do not get here.
        if (v.GetType() >= Variant::kInt8 && v.GetType() <= Variant::kInt64)
            return std::to_string(v.ToInt64());
        return "type" + std::to_string(v.GetType());
    }
}

// Accepts the integer types and leaves out untouched on failure. Float and double are excluded by
// name, as the range test alone does not rule them out.
bool Integer(const Variant& v, int32_t& out)
{
    const int32_t t = v.GetType();
    if (t < Variant::kInt8 || t > Variant::kUInt64 || t == Variant::kFloat || t == Variant::kDouble)
        return false;
    out = v.ToInt32();
    return true;
}

// Stops at the first element that cannot be read and returns those before it.
std::vector<Variant> Elements(const Variant& list)
{
    std::vector<Variant> out;
    uint32_t offset = 0;
    Variant element;
    while (list.GetNextElement(offset, element) == 0)
        out.push_back(element);
    return out;
}

// Builds one report element in the order value, id, key. DVCI_SetParamValues takes elements apart
// in the same order.
Variant ValueElement(const Variant& value, int32_t id, const Variant& key)
{
    Variant parts[3];
    parts[0] = value;
    parts[1].SetInt32(id);
    parts[2] = key;
    Variant element;
    element.SetList(parts, 3);
    return element;
}

struct Remote
{
    Variant id;
    uint8_t flag = 0;
};

// The public methods lock mMutex themselves, and std::mutex is not recursive, so they must not be
// called with the lock held. StartLocked and LoadPresets are the opposite: their callers hold it.
class StandIn
{
public:
    StandIn() { Reset(); }
    // A std::thread destroyed while still joinable ends the process, so the delivery thread is
    // joined first.
    ~StandIn() { Stop(); }

    void Reset()
    {
        // Comes before the lock because Stop takes the same mutex. It also ensures that no
        // callback is running while the state is rebuilt.
        Stop();
        std::lock_guard<std::mutex> lock(mMutex);
        mValues.clear();
        // Ids 0 to 95 exist from the start with an empty value, so reading one succeeds instead of
        // returning -3.
        for (int32_t id = 0; id < 96; ++id)
            mValues[{id, "empty"}] = {Variant(), Variant()};
        Variant v;
        v.SetBool(true);
        // The id that Report sends as true in its follow-up report.
        mValues[{-2, "empty"}] = {v, Variant()};
        // The device's log message: a text, empty until the device has something to say.
        v.SetString("");
        mValues[{-8, "empty"}] = {v, Variant()};
        v.SetString("MARLOW DJ");
        mValues[{-9, "empty"}] = {v, Variant()};
        v.SetString("QM25TestApp");
        mValues[{-10, "empty"}] = {v, Variant()};
        mRemotes.clear();
        mRemoteResultSet = false;
        mRemoteResult.Clear();
        mForced.clear();
        mLog.clear();
        mQueue.clear();
        mCallback = nullptr;
        mContext = nullptr;
        mConnected = false;
        mHeld = false;
        mEcho = false;
        mReadyAfterRequests = true;
        // Runs last so that the presets replace the defaults set above. The callback count is not
        // reset and goes on across resets.
        LoadPresets();
    }

    void Log(const char* entry, const std::string& arguments)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLog += std::string(entry) + " " + std::to_string(ThreadNumber()) + " " + arguments + "\n";
    }

    // The forced status of the entry's next call, once.
    bool Forced(const char* entry, int32_t& status)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mForced.find(entry);
        if (it == mForced.end())
            return false;
        status = it->second;
        mForced.erase(it);
        return true;
    }

    // Replaces the callback and context of an earlier connect; a delivery thread that already runs
    // is kept.
    int32_t Connect(DVCI_ParamValuesCallback callback, void* context)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCallback = callback;
        mContext = context;
        mConnected = true;
        StartLocked();
        return 0;
    }

    // Drops reports still waiting, but a callback already in progress finishes. The thread stays
    // and sleeps until a later connect brings new reports.
    int32_t Disconnect()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mConnected = false;
        mQueue.clear();
        return 0;
    }

    bool Connected()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mConnected;
    }

    // One report of the asked ids, each with its stored unkeyed value.
    void Report(const std::vector<int32_t>& ids)
    {
        // The elements are gathered under the lock and pushed after it is released, since Push
        // locks again. Ids without a stored value are left out.
        std::vector<Variant> elements;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            for (int32_t id : ids) {
                auto it = mValues.find({id, "empty"});
                if (it != mValues.end())
                    elements.push_back(ValueElement(it->second.first, id, Variant()));
            }
        }
        QF::ParamValues report;
        report.SetList(elements.data(), static_cast<uint32_t>(elements.size()));
        Push(report);
        bool ready;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ready = mReadyAfterRequests;
        }
        // Readiness goes out as a second report, queued behind the values, so the callback sees
        // the values first.
        if (ready) {
            Variant yes;
            yes.SetBool(true);
            Variant element = ValueElement(yes, -2, Variant());
            QF::ParamValues readyReport;
            readyReport.SetList(&element, 1);
            Push(readyReport);
        }
    }

    void Push(const Variant& report)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Reports made while disconnected are dropped, not kept for the next connect.
        if (!mConnected)
            return;
        QF::ParamValues copy;
        // The qualified name picks the base class's Assign, because the source is a plain Variant
        // and not a ParamValues.
        copy.Variant::Assign(report);
        mQueue.push_back(copy);
        StartLocked();
        mWake.notify_all();
    }

    int32_t Get(const QF::ParamDescriptor& d, Variant& value)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Keys are compared by their Describe text, so two keys with the same text name the same
        // entry.
        auto it = mValues.find({d.ParamID, Describe(d.Key)});
        if (it == mValues.end())
            return -3;
        value = it->second.first;
        return 0;
    }

    // Creates the entry if it is missing. With echo on, the new value is also reported with its
    // key, after the lock is released because Push takes it.
    int32_t Set(const QF::ParamDescriptor& d, const Variant& value)
    {
        bool echo;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mValues[{d.ParamID, Describe(d.Key)}] = {value, d.Key};
            echo = mEcho;
        }
        if (echo) {
            Variant element = ValueElement(value, d.ParamID, d.Key);
            QF::ParamValues report;
            report.SetList(&element, 1);
            Push(report);
        }
        return 0;
    }

    void SetRemoteResult(const Variant* result)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Null withdraws the fixed result, and FillRemotes builds the list from mRemotes again.
        mRemoteResultSet = result != nullptr;
        if (result)
            mRemoteResult = *result;
    }

    void FillRemotes(Variant& result)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mRemoteResultSet) {
            result = mRemoteResult;
            return;
        }
        std::vector<Variant> ids;
        for (const auto& r : mRemotes)
            ids.push_back(r.id);
        result.SetList(ids.data(), static_cast<uint32_t>(ids.size()));
    }

    void Info(const Variant& device, QF::DeviceInfo& info)
    {
        // An unknown device gets all zero bytes, the same as a known one whose flag is 0.
        std::memset(info.bytes, 0, sizeof info.bytes);
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& r : mRemotes)
            if (r.id == device)
                info.bytes[QF::DeviceInfo::kRemoteFlagOffset] = r.flag;
    }

    void SetRemotes(const Variant* ids, const uint8_t* flags, uint32_t count)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRemotes.clear();
        // Null ids leave the list empty, and null flags count as 0 for every device.
        for (uint32_t i = 0; ids && i < count; ++i)
            mRemotes.push_back({ids[i], flags ? flags[i] : uint8_t(0)});
    }

    void Force(const char* entry, int32_t status)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A null name becomes the empty one, as a std::string cannot be made from null. Forcing an
        // entry again replaces the status still pending.
        mForced[entry ? entry : ""] = status;
    }

    void Hold(bool hold)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHeld = hold;
        // Wakes the delivery thread to test mHeld again; without this, reports queued during the
        // hold would wait for the next push.
        mWake.notify_all();
    }

    // Returns 0 once the queue is empty and the last callback has returned, otherwise -1 at the
    // timeout. Reports under hold, or a call from within the callback itself, therefore run into
    // the timeout.
    int32_t WaitDelivered(uint32_t timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const bool done = mIdle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                         [this] { return mQueue.empty() && !mDelivering; });
        return done ? 0 : -1;
    }

    void SetEcho(bool echo)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEcho = echo;
    }

    void SetReadyAfterRequests(bool ready)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReadyAfterRequests = ready;
    }

    // Returns the full length without the terminator, even when the copy is cut: a log of 5
    // characters and a capacity of 4 copy 3 and return 5. A null buffer just asks for the length.
    uint32_t CopyLog(char* buffer, uint32_t capacity)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (buffer && capacity) {
            const size_t n = std::min<size_t>(mLog.size(), capacity - 1);
            std::memcpy(buffer, mLog.data(), n);
            buffer[n] = '\0';
        }
        return static_cast<uint32_t>(mLog.size());
    }

    void ClearLog()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLog.clear();
    }

    uint64_t Callbacks()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCallbacks;
    }

    // After this returns no callback is running or will be made, also when
    // another thread stops at the same time (the test's reset against a
    // release on the binding's thread): each delivery thread ends on the stop
    // counted after it started, which no later stop can take back, and every
    // stop waits for the joins in progress.
    void Stop()
    {
        // Must not run on the delivery thread, because it joins that thread.
        std::unique_lock<std::mutex> lock(mMutex);
        ++mStops;
        mWake.notify_all();
        // Moved out under the lock, so a second Stop finds no thread to join and waits on mJoining
        // instead.
        std::thread thread = std::move(mThread);
        if (thread.joinable()) {
            ++mJoining;
            // The thread needs the mutex to notice the stop and leave Deliver; joining with the
            // lock held would block forever.
            lock.unlock();
            thread.join();
            lock.lock();
            --mJoining;
            mJoined.notify_all();
        }
        mJoined.wait(lock, [this] { return mJoining == 0; });
        mQueue.clear();
        mCallback = nullptr;
        mContext = nullptr;
        mConnected = false;
        // The queue is now empty, so those in WaitDelivered can test their condition again.
        mIdle.notify_all();
    }

private:
    // The caller holds mMutex, which keeps two threads from being started at once.
    void StartLocked()
    {
        if (!mThread.joinable()) {
            // Read before the thread starts: a stop that comes before Deliver first runs still
            // differs from this number and ends it.
            const uint64_t stops = mStops;
            mThread = std::thread([this, stops] { Deliver(stops); });
        }
    }

    void Deliver(uint64_t stops)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            // The stop is tested apart from the hold, so a held queue does not keep the thread
            // from ending.
            mWake.wait(lock, [this, stops] { return mStops != stops || (!mHeld && !mQueue.empty()); });
            if (mStops != stops)
                return;
            QF::ParamValues report = mQueue.front();
            mQueue.pop_front();
            // Callback and context are read together under the lock, so they belong to the same
            // connect.
            const DVCI_ParamValuesCallback callback = mCallback;
            void* const context = mContext;
            // Set before unlocking: the report has left the queue, and this flag alone tells
            // WaitDelivered that it is still being handled.
            mDelivering = true;
            ++mCallbacks;
            // The callback runs unlocked, since it may call entries that take the mutex.
            lock.unlock();
            if (callback)
                callback(context, 0, &report);
            lock.lock();
            mDelivering = false;
            if (mQueue.empty())
                mIdle.notify_all();
        }
    }

    // Desktop runs: "<id> <integer>" or "<id> text <words>" per line.
    void LoadPresets()
    {
        // Without the variable, or with an empty one, there are no presets. The caller, Reset,
        // holds the lock.
        const char* root = std::getenv("QM25_SYSROOT");
        if (!root || !*root)
            return;
        std::ifstream in(std::string(root) + "/etc/devicecontrol-standin.conf");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            long id = 0;
            // Lines that do not parse, or whose id is outside -256 to 95, are skipped without a
            // message.
            std::string what;
            if (!(words >> id >> what) || id < -256 || id > 95)
                continue;
            Variant v;
            if (what == "text") {
                std::string rest;
                // std::ws drops the blanks after "text", so "12 text Hello there" stores "Hello
                // there" for id 12.
                std::getline(words >> std::ws, rest);
                v.SetString(rest.c_str());
            } else {
                char* end = nullptr;
                const long long n = std::strtoll(what.c_str(), &end, 10);
                // The whole word must be a number: "12 7" stores 7, while "12 7x" stops at the x
                // and is skipped.
                if (!end || *end)
                    continue;
                v.SetInt64(n);
            }
            mValues[{static_cast<int32_t>(id), "empty"}] = {v, Variant()};
        }
    }

    std::mutex mMutex;
    // Wakes the delivery thread for a new report, a changed hold or a stop.
    std::condition_variable mWake;
    // Signals those in WaitDelivered that the queue has run empty.
    std::condition_variable mIdle;
    std::condition_variable mJoined;
    std::thread mThread;
    // Counts stops and only grows. A delivery thread ends when this differs from the number it was
    // started with.
    uint64_t mStops = 0;
    int mJoining = 0;
    bool mDelivering = false;
    bool mHeld = false;
    bool mEcho = false;
    bool mReadyAfterRequests = true;
    bool mConnected = false;
    // Raised just before the callback is invoked, so a callback still running is already counted.
    uint64_t mCallbacks = 0;
    DVCI_ParamValuesCallback mCallback = nullptr;
    void* mContext = nullptr;
    // Keyed by id and the Describe text of the key, "empty" for an unkeyed value; the stored pair
    // is the value and the key itself.
    std::map<std::pair<int32_t, std::string>, std::pair<Variant, Variant>> mValues;
    std::vector<Remote> mRemotes;
    bool mRemoteResultSet = false;
    Variant mRemoteResult;
    std::map<std::string, int32_t> mForced;
    std::deque<QF::ParamValues> mQueue;
    std::string mLog;
};

StandIn& Device()
{
    // Built on first use, and C++ makes that first use thread-safe. Its constructor runs Reset, so
    // presets are read at that moment.
    static StandIn device;
    return device;
}

std::string DeviceText(const Variant* device)
{
    return device ? Describe(*device) : "null";
}

// A range is a pair of first id and count: (10, 3) gives 10, 11 and 12. Malformed pairs are
// skipped, a negative count gives nothing, and one range yields at most 4096 ids.
std::vector<int32_t> RangeIds(const Variant& ranges)
{
    std::vector<int32_t> ids;
    for (const Variant& range : Elements(ranges)) {
        const std::vector<Variant> parts = Elements(range);
        int32_t first = 0, count = 0;
        if (parts.size() != 2 || !Integer(parts[0], first) || !Integer(parts[1], count))
            continue;
        for (int32_t k = 0; k < count && k < 4096; ++k)
            ids.push_back(first + k);
    }
    return ids;
}

// Takes the id from each pair and ignores the key, as Report looks up unkeyed values.
std::vector<int32_t> DescriptorIds(const Variant& descriptors)
{
    std::vector<int32_t> ids;
    for (const Variant& d : Elements(descriptors)) {
        const std::vector<Variant> parts = Elements(d);
        int32_t id = 0;
        if (parts.size() == 2 && Integer(parts[0], id))
            ids.push_back(id);
    }
    return ids;
}

// A macro because it must return from the entry that uses it. The do-while makes it a single
// statement, and it stands after Log so that forced calls are logged too.
#define DVCI_FORCED(name)                                                                                    \
    do {                                                                                                     \
        int32_t forced = 0;                                                                                  \
        if (Device().Forced(name, forced))                                                                   \
            return forced;                                                                                   \
    } while (0)

} // namespace

DVCI_EXPORT int32_t DVCI_FindDevices(int32_t a, int32_t b, int32_t c)
{
    Device().Log("DVCI_FindDevices", std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    DVCI_FORCED("DVCI_FindDevices");
    return 0;
}

// The filters do not affect the result; just their count is logged.
DVCI_EXPORT int32_t DVCI_FindRemoteDevices(const QF::GUID*, uint32_t filterCount, Variant* result,
                                           uint8_t oneShot)
{
    Device().Log("DVCI_FindRemoteDevices", std::to_string(filterCount) + " " + std::to_string(oneShot));
    DVCI_FORCED("DVCI_FindRemoteDevices");
    if (!result)
        return -3;
    Device().FillRemotes(*result);
    return 0;
}

// The device is logged but not compared with the remote list, so connecting to an unlisted one
// succeeds as well.
DVCI_EXPORT int32_t DVCI_ConnectDevice(const Variant* device, DVCI_ParamValuesCallback callback,
                                       void* context)
{
    Device().Log("DVCI_ConnectDevice", DeviceText(device));
    DVCI_FORCED("DVCI_ConnectDevice");
    return Device().Connect(callback, context);
}

// Returns once the reports are queued; the values reach the callback later, on the delivery
// thread.
DVCI_EXPORT int32_t DVCI_RequestParamRanges(const Variant* device, const QF::ParamRanges* ranges)
{
    Device().Log("DVCI_RequestParamRanges", DeviceText(device) + " " + (ranges ? Describe(*ranges) : "null"));
    DVCI_FORCED("DVCI_RequestParamRanges");
    if (ranges)
        Device().Report(RangeIds(*ranges));
    return 0;
}

DVCI_EXPORT int32_t DVCI_RequestParamValues(const Variant* device, const QF::ParamDescriptors* descriptors)
{
    Device().Log("DVCI_RequestParamValues",
                 DeviceText(device) + " " + (descriptors ? Describe(*descriptors) : "null"));
    DVCI_FORCED("DVCI_RequestParamValues");
    if (descriptors)
        Device().Report(DescriptorIds(*descriptors));
    return 0;
}

// Logs and succeeds, but unlike the Request entries it queues no report.
DVCI_EXPORT int32_t DVCI_GetParamRanges(const Variant* device, int32_t a, int32_t b)
{
    Device().Log("DVCI_GetParamRanges",
                 DeviceText(device) + " " + std::to_string(a) + " " + std::to_string(b));
    DVCI_FORCED("DVCI_GetParamRanges");
    return 0;
}

DVCI_EXPORT int32_t DVCI_GetParamValues(const Variant* device, int32_t a, int32_t b)
{
    Device().Log("DVCI_GetParamValues",
                 DeviceText(device) + " " + std::to_string(a) + " " + std::to_string(b));
    DVCI_FORCED("DVCI_GetParamValues");
    return 0;
}

// Gives -3 for a null argument and also for an id and key that are not stored.
DVCI_EXPORT int32_t DVCI_GetParamValue(const Variant* device, const QF::ParamDescriptor* d, Variant* value)
{
    Device().Log("DVCI_GetParamValue",
                 DeviceText(device) + " " +
                     (d ? std::to_string(d->ParamID) + " " + Describe(d->Key) : "null"));
    DVCI_FORCED("DVCI_GetParamValue");
    if (!d || !value)
        return -3;
    return Device().Get(*d, *value);
}

DVCI_EXPORT int32_t DVCI_SetParamValue(const Variant* device, const QF::ParamDescriptor* d,
                                       const Variant* value)
{
    Device().Log("DVCI_SetParamValue",
                 DeviceText(device) + " " +
                     (d ? std::to_string(d->ParamID) + " " + Describe(d->Key) : "null") + " " +
                     (value ? Describe(*value) : "null"));
    DVCI_FORCED("DVCI_SetParamValue");
    if (!d || !value)
        return -3;
    return Device().Set(*d, *value);
}

// Stores the elements one at a time, so with echo on each gives a report of its own. Elements that
// are not a value, integer id and key are passed over, and the call still returns 0.
DVCI_EXPORT int32_t DVCI_SetParamValues(const Variant* device, const QF::ParamValues* values)
{
    Device().Log("DVCI_SetParamValues", DeviceText(device) + " " + (values ? Describe(*values) : "null"));
    DVCI_FORCED("DVCI_SetParamValues");
    if (!values)
        return -3;
    for (const Variant& element : Elements(*values)) {
        const std::vector<Variant> parts = Elements(element);
        int32_t id = 0;
        if (parts.size() == 3 && Integer(parts[1], id))
            Device().Set(QF::ParamDescriptor(id, parts[2]), parts[0]);
    }
    return 0;
}

DVCI_EXPORT int32_t DVCI_DisconnectDevice(const Variant* device)
{
    Device().Log("DVCI_DisconnectDevice", DeviceText(device));
    DVCI_FORCED("DVCI_DisconnectDevice");
    return Device().Disconnect();
}

// Zero means connected and 1 not connected, in line with the other entries, where 0 is success.
DVCI_EXPORT int32_t DVCI_IsDeviceConnected(int32_t a)
{
    Device().Log("DVCI_IsDeviceConnected", std::to_string(a));
    DVCI_FORCED("DVCI_IsDeviceConnected");
    return Device().Connected() ? 0 : 1;
}

#ifndef QM25_DVCI_STANDIN_NO_DEVICE_INFO
// The surrounding switch leaves this symbol out of the library, so a client that looks it up by
// name does not find it.
DVCI_EXPORT int32_t DVCI_GetDeviceInfo(const Variant* device, QF::DeviceInfo* info)
{
    Device().Log("DVCI_GetDeviceInfo", DeviceText(device));
    DVCI_FORCED("DVCI_GetDeviceInfo");
    if (!device || !info)
        return -3;
    Device().Info(*device, *info);
    return 0;
}
#endif

#ifndef QM25_DVCI_STANDIN_NO_RELEASE_ALL
// Returns nothing, so a forced status has no effect here. Values, remote devices and the log
// survive; a later connect starts a new thread.
DVCI_EXPORT void DVCI_ReleaseAll()
{
    Device().Log("DVCI_ReleaseAll", "");
    Device().Stop();
}
#endif

DVCI_EXPORT void DVCIStandIn_Reset()
{
    Device().Reset();
}

DVCI_EXPORT void DVCIStandIn_SetRemoteDevices(const Variant* ids, const uint8_t* flags, uint32_t count)
{
    Device().SetRemotes(ids, flags, count);
}

DVCI_EXPORT void DVCIStandIn_SetRemoteResult(const Variant* result)
{
    Device().SetRemoteResult(result);
}

// Takes the same path as the device's own reports, so it is dropped unless a client is connected.
DVCI_EXPORT void DVCIStandIn_InjectReport(const Variant* report)
{
    if (report)
        Device().Push(*report);
}

DVCI_EXPORT void DVCIStandIn_ForceStatus(const char* entry, int32_t status)
{
    Device().Force(entry, status);
}

DVCI_EXPORT void DVCIStandIn_HoldDelivery(int32_t hold)
{
    Device().Hold(hold != 0);
}

DVCI_EXPORT int32_t DVCIStandIn_WaitDelivered(uint32_t timeoutMs)
{
    return Device().WaitDelivered(timeoutMs);
}

DVCI_EXPORT void DVCIStandIn_SetEcho(int32_t echo)
{
    Device().SetEcho(echo != 0);
}

DVCI_EXPORT void DVCIStandIn_SetReadyAfterRequests(int32_t ready)
{
    Device().SetReadyAfterRequests(ready != 0);
}

DVCI_EXPORT uint32_t DVCIStandIn_CallLog(char* buffer, uint32_t capacity)
{
    return Device().CopyLog(buffer, capacity);
}

DVCI_EXPORT void DVCIStandIn_ClearCallLog()
{
    Device().ClearLog();
}

// Called from within a callback, it gives the delivery thread's number, which can be compared with
// those in the log.
DVCI_EXPORT uint64_t DVCIStandIn_ThreadNumber()
{
    return ThreadNumber();
}

DVCI_EXPORT uint64_t DVCIStandIn_CallbackCount()
{
    return Device().Callbacks();
}

#include "Engine/KB90Common/DBus/DBusClient.h"

#include "QFFramework/ObjectBase/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

namespace QF {
namespace KB90 {

namespace {

void Line(const char* format, const char* where, const char* text = nullptr, int number = 0)
{
    std::fprintf(stderr, format, where, text, number);
    std::fflush(stderr);
}

std::mutex& InstanceMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

RCPtr<LDBusClient>& Instance()
{
    static RCPtr<LDBusClient> instance;
    return instance;
}

timespec Now()
{
    timespec now;
    if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        std::abort();
    return now;
}

timespec Deadline(DBusTimeout* timeout)
{
    timespec deadline = Now();
    const int interval = dbus_timeout_get_interval(timeout);
    deadline.tv_sec += interval / 1000;
    deadline.tv_nsec += static_cast<long>(interval % 1000) * 1000000L;
    if (deadline.tv_nsec > 999999999L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

long long Remaining(const timespec& deadline, const timespec& now)
{
    const long long ms = static_cast<long long>(deadline.tv_sec - now.tv_sec) * 1000 +
                         static_cast<long long>(deadline.tv_nsec - now.tv_nsec) / 1000000;
    return ms < 0 ? 0 : ms;
}

std::string Text(const char* text)
{
    return text ? text : "";
}

DBusObjectPathVTable gObjectTable = {
    DBusObject::Unregister, DBusObject::HandleMessage, nullptr, nullptr, nullptr, nullptr};

} // namespace

// ---- exported objects

DBusHandlerResult DBusInterface::HandleMessage(DBusMessagePtr& message)
{
    const char* member = dbus_message_get_member(message.Get());
    if (!member)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const auto method = mMethods.find(member);
    if (method == mMethods.end())
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    return method->second(message);
}

DBusObject::~DBusObject()
{
    for (auto& entry : mInterfaces)
        delete entry.second;
}

DBusInterface* DBusObject::GetInterface(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    DBusInterface*& interface = mInterfaces[name];
    if (!interface)
        interface = new DBusInterface(this);
    return interface;
}

void DBusObject::RemoveInterface(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto entry = mInterfaces.find(name);
    if (entry == mInterfaces.end())
        return;
    delete entry->second;
    mInterfaces.erase(entry);
}

bool DBusObject::HasInterfaces()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return !mInterfaces.empty();
}

DBusHandlerResult DBusObject::HandleMessage(DBusConnection*, DBusMessage* message, void* data)
{
    auto* object = static_cast<DBusObject*>(data);
    const char* name = dbus_message_get_interface(message);
    if (!name)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    DBusInterface* interface = nullptr;
    {
        std::lock_guard<std::mutex> lock(object->mMutex);
        const auto entry = object->mInterfaces.find(name);
        if (entry == object->mInterfaces.end())
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        interface = entry->second;
    }
    DBusMessagePtr held = DBusMessagePtr::Ref(message);
    return interface->HandleMessage(held);
}

void DBusObject::Unregister(DBusConnection*, void* data)
{
    delete static_cast<DBusObject*>(data);
}

// ---- subscriptions

bool LDBusClient::SignalFilter::Matches(DBusMessage* message) const
{
    const char* p = dbus_message_get_path(message);
    const char* i = dbus_message_get_interface(message);
    const char* m = dbus_message_get_member(message);
    if (!path.empty() && (!p || path != p))
        return false;
    if (!interface.empty() && (!i || interface != i))
        return false;
    if (!member.empty() && (!m || member != m))
        return false;
    return true;
}

bool LDBusClient::SignalFilter::IsSame(const char* p, const char* i, const char* m,
                                       DBusSignalListener* l) const
{
    return listener == l && path == Text(p) && interface == Text(i) && member == Text(m);
}

std::string LDBusClient::SignalFilter::Rule() const
{
    std::string rule = "type='signal'";
    if (!path.empty())
        rule += ",path='" + path + "'";
    if (!interface.empty())
        rule += ",interface='" + interface + "'";
    if (!member.empty())
        rule += ",member='" + member + "'";
    return rule;
}

// ---- the client

RCPtr<LDBusClient> LDBusClient::GetInstance()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    if (!Instance())
        Instance() = RCPtr<LDBusClient>(new LDBusClient);
    return Instance();
}

void LDBusClient::ReleaseInstance()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    Instance() = RCPtr<LDBusClient>();
}

LDBusClient::LDBusClient()
{
    dbus_threads_init_default();
    mEventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (mEventFd < 0)
        throw std::runtime_error("eventfd() failed");
    DBusError error;
    dbus_error_init(&error);
    mConnection = dbus_bus_get(DBUS_BUS_SYSTEM, &error);
    if (dbus_error_is_set(&error) || !mConnection) {
        const std::string message = error.message ? error.message : "no system bus";
        dbus_error_free(&error);
        ::close(mEventFd);
        throw std::runtime_error(message);
    }
    dbus_connection_set_exit_on_disconnect(mConnection, FALSE);
    dbus_connection_set_timeout_functions(mConnection, AddTimeout, RemoveTimeout, TimeoutToggled, this,
                                          nullptr);
    dbus_connection_set_watch_functions(mConnection, AddWatch, RemoveWatch, WatchToggled, this, nullptr);
    dbus_connection_set_wakeup_main_function(mConnection, WakeupMainFunction, this, nullptr);
    dbus_connection_add_filter(mConnection, QueueSignal, this, nullptr);
    mDispatchThread = std::thread([this] { Run(); });
    pthread_setname_np(mDispatchThread.native_handle(), "DBusClient");
    mNotifyThread = std::thread([this] { DeliverSignals(); });
    pthread_setname_np(mNotifyThread.native_handle(), "DBusNotify");
    dbus_error_free(&error);
}

LDBusClient::~LDBusClient()
{
    {
        // Under the lock, so that the signal thread cannot miss it between
        // its test and its wait.
        std::lock_guard<std::mutex> lock(mMutex);
        mStopRequested = true;
    }
    WakeupMain();
    mWakeCondition.notify_all();
    if (mDispatchThread.joinable())
        mDispatchThread.join();
    if (mNotifyThread.joinable())
        mNotifyThread.join();
    // The shared connection outlives the client: nothing of it may call
    // back into a client that is gone.
    dbus_connection_set_timeout_functions(mConnection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_watch_functions(mConnection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_wakeup_main_function(mConnection, nullptr, nullptr, nullptr);
    dbus_connection_remove_filter(mConnection, QueueSignal, this);
    for (auto& entry : mFilters)
        dbus_connection_remove_filter(mConnection, DispatchFilter, &entry.second);
    std::unordered_map<DBusPendingCall*, std::promise<DBusMessagePtr>*> pending;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        pending.swap(mPendingCalls);
    }
    for (auto& entry : pending) {
        dbus_pending_call_cancel(entry.first);
        delete entry.second; // broken: the waiting caller is told at once
    }
    ::close(mEventFd);
    // Queued calls' promises are broken here: their callers' futures throw.
}

void LDBusClient::WakeupMain()
{
    const uint64_t one = 1;
    if (::write(mEventFd, &one, sizeof one) != static_cast<ssize_t>(sizeof one))
        Line("DBUS: %s: fail: %s (%d)\n", "WakeupMain", std::strerror(errno), errno);
}

void LDBusClient::WakeupMainFunction(void* data)
{
    static_cast<LDBusClient*>(data)->WakeupMain();
}

void LDBusClient::FailQueuedCalls()
{
    std::deque<QueuedMsg> failed;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        failed.swap(mSendQueue);
    }
    for (QueuedMsg& entry : failed)
        if (entry.reply)
            entry.reply->set_value(DBusMessagePtr());
}

void LDBusClient::Run()
{
    Line("DBUS: %s: starting\n", "Run");
    std::vector<pollfd> polls;
    std::vector<DBusWatch*> slots;
    std::vector<DBusTimeout*> expired;
    while (!mStopRequested) {
        const bool remains = dbus_connection_dispatch(mConnection) == DBUS_DISPATCH_DATA_REMAINS;
        polls.clear();
        slots.clear();
        expired.clear();

        std::unique_lock<std::mutex> lock(mMutex);
        if (!mSendQueue.empty()) {
            DBusMessagePtr message = mSendQueue.front().message;
            std::unique_ptr<std::promise<DBusMessagePtr>> reply = std::move(mSendQueue.front().reply);
            const int timeoutMs = mSendQueue.front().timeoutMs;
            lock.unlock();
            DBusPendingCall* pending = nullptr;
            if (!dbus_connection_send_with_reply(mConnection, message.Get(), &pending, timeoutMs) ||
                !pending) {
                reply->set_value(DBusMessagePtr());
            } else if (dbus_pending_call_get_completed(pending)) {
                reply->set_value(DBusMessagePtr::Adopt(dbus_pending_call_steal_reply(pending)));
            } else {
                auto* notify = new PendingReply{this, reply.get()};
                {
                    std::lock_guard<std::mutex> pendingLock(mMutex);
                    mPendingCalls.emplace(pending, reply.get());
                }
                if (dbus_pending_call_set_notify(pending, PendingCallNotify, notify, [](void* data) {
                        delete static_cast<PendingReply*>(data);
                    })) {
                    reply.release(); // the notification fulfils and destroys it
                } else {
                    std::lock_guard<std::mutex> pendingLock(mMutex);
                    mPendingCalls.erase(pending);
                    reply->set_value(DBusMessagePtr());
                }
            }
            if (pending)
                dbus_pending_call_unref(pending);
            lock.lock();
            mSendQueue.pop_front();
        }

        std::sort(mTimeouts.begin(), mTimeouts.end(), [](const Timeout& a, const Timeout& b) {
            if (a.deadline.tv_sec != b.deadline.tv_sec)
                return a.deadline.tv_sec < b.deadline.tv_sec;
            if (a.deadline.tv_nsec != b.deadline.tv_nsec)
                return a.deadline.tv_nsec < b.deadline.tv_nsec;
            return a.timeout < b.timeout;
        });
        int pollTimeout = mTimeouts.empty() ? -1 : 0;
        bool rearmed = false;
        const timespec now = Now();
        for (Timeout& entry : mTimeouts) {
            const long long remaining = Remaining(entry.deadline, now);
            if (remaining == 0) {
                entry.deadline = Deadline(entry.timeout);
                expired.push_back(entry.timeout);
                rearmed = true;
                continue;
            }
            pollTimeout = static_cast<int>(std::min<long long>(remaining, 1 << 30));
            break;
        }
        // More queued calls go out on the next pass, not after a poll that
        // may wait for a far time-out.
        if (remains || rearmed || !mSendQueue.empty())
            pollTimeout = 0;
        polls.push_back({mEventFd, POLLIN, 0});
        slots.push_back(nullptr);
        for (DBusWatch* watch : mWatches) {
            const unsigned flags = dbus_watch_get_flags(watch);
            short events = 0;
            if (flags & DBUS_WATCH_READABLE)
                events |= POLLIN;
            if (flags & DBUS_WATCH_WRITABLE)
                events |= POLLOUT;
            polls.push_back({dbus_watch_get_unix_fd(watch), events, 0});
            slots.push_back(watch);
        }
        lock.unlock();

        // An expired timeout is run, so that a call whose reply never comes
        // ends at its time-out instead of blocking its caller for ever.
        for (DBusTimeout* timeout : expired) {
            std::unique_lock<std::mutex> check(mMutex);
            const bool listed = std::any_of(mTimeouts.begin(), mTimeouts.end(),
                                            [timeout](const Timeout& t) { return t.timeout == timeout; });
            check.unlock();
            if (listed)
                dbus_timeout_handle(timeout);
        }

        const int ready = ::poll(polls.data(), polls.size(), expired.empty() ? pollTimeout : 0);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (size_t i = 0; i < polls.size(); ++i) {
            if (!polls[i].revents)
                continue;
            if (i == 0) {
                uint64_t count;
                if (::read(mEventFd, &count, sizeof count) < 0) {
                }
                continue;
            }
            unsigned flags = 0;
            if (polls[i].revents & POLLIN)
                flags |= DBUS_WATCH_READABLE;
            if (polls[i].revents & POLLOUT)
                flags |= DBUS_WATCH_WRITABLE;
            if (polls[i].revents & POLLERR)
                flags |= DBUS_WATCH_ERROR;
            if (polls[i].revents & POLLHUP)
                flags |= DBUS_WATCH_HANGUP;
            std::unique_lock<std::mutex> check(mMutex);
            const bool listed = mWatches.count(slots[i]) != 0;
            check.unlock();
            if (listed)
                dbus_watch_handle(slots[i], flags);
        }
    }
    mLoopEnded = true;
    // Calls queued now are never sent: their callers get an answer at once.
    FailQueuedCalls();
    Line("DBUS: %s: exiting\n", "Run");
}

void LDBusClient::DeliverSignals()
{
    while (!mStopRequested) {
        std::unique_lock<std::mutex> lock(mMutex);
        mWakeCondition.wait(lock, [this] { return mStopRequested || !mSignalQueue.empty(); });
        if (mSignalQueue.empty())
            continue;
        DBusMessagePtr message = std::move(mSignalQueue.front());
        mSignalQueue.pop_front();
        for (const SignalFilter& filter : mSignalFilters) {
            if (!filter.Matches(message.Get()))
                continue;
            DBusSignalListener* listener = filter.listener;
            mDelivering = listener;
            lock.unlock();
            listener->Signal(message);
            lock.lock();
            mDelivering = nullptr;
            mDeliveryDone.notify_all();
            break;
        }
    }
}

DBusHandlerResult LDBusClient::QueueSignal(DBusConnection*, DBusMessage* message, void* data)
{
    auto* client = static_cast<LDBusClient*>(data);
    if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_SIGNAL) {
        std::unique_lock<std::mutex> lock(client->mMutex);
        client->mSignalQueue.push_back(DBusMessagePtr::Ref(message));
        const bool first = client->mSignalQueue.size() == 1;
        lock.unlock();
        if (first)
            client->mWakeCondition.notify_one();
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

DBusHandlerResult LDBusClient::DispatchFilter(DBusConnection*, DBusMessage* message, void* data)
{
    DBusMessagePtr held = DBusMessagePtr::Ref(message);
    return static_cast<Filter*>(data)->handler(held);
}

void LDBusClient::PendingCallNotify(DBusPendingCall* pending, void* data)
{
    auto* notify = static_cast<PendingReply*>(data);
    {
        std::lock_guard<std::mutex> lock(notify->client->mMutex);
        if (!notify->client->mPendingCalls.erase(pending))
            return; // broken by the destructor already
    }
    std::unique_ptr<std::promise<DBusMessagePtr>> reply(notify->promise);
    reply->set_value(DBusMessagePtr::Adopt(dbus_pending_call_steal_reply(pending)));
}

dbus_bool_t LDBusClient::AddTimeout(DBusTimeout* timeout, void* data)
{
    auto* client = static_cast<LDBusClient*>(data);
    std::lock_guard<std::mutex> lock(client->mMutex);
    client->mTimeouts.push_back({timeout, Deadline(timeout)});
    return TRUE;
}

void LDBusClient::RemoveTimeout(DBusTimeout* timeout, void* data)
{
    auto* client = static_cast<LDBusClient*>(data);
    std::lock_guard<std::mutex> lock(client->mMutex);
    client->mTimeouts.erase(std::remove_if(client->mTimeouts.begin(), client->mTimeouts.end(),
                                           [timeout](const Timeout& t) { return t.timeout == timeout; }),
                            client->mTimeouts.end());
}

void LDBusClient::TimeoutToggled(DBusTimeout* timeout, void* data)
{
    if (dbus_timeout_get_enabled(timeout))
        AddTimeout(timeout, data);
    else
        RemoveTimeout(timeout, data);
}

dbus_bool_t LDBusClient::AddWatch(DBusWatch* watch, void* data)
{
    auto* client = static_cast<LDBusClient*>(data);
    std::lock_guard<std::mutex> lock(client->mMutex);
    if (dbus_watch_get_enabled(watch))
        client->mWatches.insert(watch);
    return TRUE;
}

void LDBusClient::RemoveWatch(DBusWatch* watch, void* data)
{
    auto* client = static_cast<LDBusClient*>(data);
    std::lock_guard<std::mutex> lock(client->mMutex);
    client->mWatches.erase(watch);
}

void LDBusClient::WatchToggled(DBusWatch* watch, void* data)
{
    if (dbus_watch_get_enabled(watch))
        AddWatch(watch, data);
    else
        RemoveWatch(watch, data);
}

DBusMessagePtr LDBusClient::SendWithReplyAndBlock(DBusMessagePtr& request, DBusError* error, int timeoutMs)
{
    if (!request) {
        dbus_set_error_const(error, "out of memory", "no memory");
        return DBusMessagePtr();
    }
    if (std::this_thread::get_id() == mDispatchThread.get_id())
        return DBusMessagePtr::Adopt(
            dbus_connection_send_with_reply_and_block(mConnection, request.Get(), timeoutMs, error));
    std::future<DBusMessagePtr> future;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mLoopEnded || mStopRequested) {
            dbus_set_error_const(error, "fail", "fail");
            return DBusMessagePtr();
        }
        auto promise = std::make_unique<std::promise<DBusMessagePtr>>();
        future = promise->get_future();
        mSendQueue.push_back({std::move(request), std::move(promise), timeoutMs});
        request.Reset();
    }
    WakeupMain();
    DBusMessagePtr reply;
    try {
        reply = future.get();
    } catch (const std::future_error&) {
        // The client went while the call waited.
    }
    if (!reply) {
        dbus_set_error_const(error, "fail", "fail");
        return DBusMessagePtr();
    }
    if (dbus_set_error_from_message(error, reply.Get()))
        return DBusMessagePtr();
    return reply;
}

void LDBusClient::Send(DBusMessagePtr& message)
{
    if (!message)
        return;
    if (dbus_message_get_type(message.Get()) == DBUS_MESSAGE_TYPE_METHOD_CALL)
        dbus_message_set_no_reply(message.Get(), TRUE);
    dbus_connection_send(mConnection, message.Get(), nullptr);
    WakeupMain();
}

bool LDBusClient::AddSignalFilter(const char* path, const char* interface, const char* member,
                                  DBusSignalListener* listener)
{
    std::string rule;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSignalFilters.push_back({listener, Text(path), Text(interface), Text(member)});
        rule = mSignalFilters.back().Rule();
    }
    dbus_bus_add_match(mConnection, rule.c_str(), nullptr);
    return true;
}

void LDBusClient::RemoveSignalFilter(const char* path, const char* interface, const char* member,
                                     DBusSignalListener* listener)
{
    std::string rule;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const auto entry =
            std::find_if(mSignalFilters.begin(), mSignalFilters.end(),
                         [&](const SignalFilter& f) { return f.IsSame(path, interface, member, listener); });
        if (entry == mSignalFilters.end())
            return;
        rule = entry->Rule();
        mSignalFilters.erase(entry);
        // A delivery to this listener under way ends before the caller may
        // free it; one made from that delivery itself does not wait.
        if (std::this_thread::get_id() != mNotifyThread.get_id())
            mDeliveryDone.wait(lock, [&] { return mDelivering != listener; });
    }
    dbus_bus_remove_match(mConnection, rule.c_str(), nullptr);
}

bool LDBusClient::AddFilter(const std::string& rule, FilterHandler handler)
{
    Filter* entry;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto inserted = mFilters.emplace(rule, Filter{std::move(handler)});
        // A second rule of the same text installs nothing more: one connection
        // filter per table entry.
        if (!inserted.second)
            return true;
        entry = &inserted.first->second;
    }
    dbus_bus_add_match(mConnection, rule.c_str(), nullptr);
    if (dbus_connection_add_filter(mConnection, DispatchFilter, entry, nullptr))
        return true;
    dbus_bus_remove_match(mConnection, rule.c_str(), nullptr);
    std::lock_guard<std::mutex> lock(mMutex);
    mFilters.erase(rule);
    return false;
}

void LDBusClient::RemoveFilter(const std::string& rule)
{
    Filter* entry;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto found = mFilters.find(rule);
        if (found == mFilters.end())
            return;
        entry = &found->second;
    }
    dbus_bus_remove_match(mConnection, rule.c_str(), nullptr);
    dbus_connection_remove_filter(mConnection, DispatchFilter, entry);
    std::lock_guard<std::mutex> lock(mMutex);
    mFilters.erase(rule);
}

DBusInterface* LDBusClient::RegisterInterface(const char* path, const std::string& interface)
{
    void* data = nullptr;
    if (!dbus_connection_get_object_path_data(mConnection, path, &data))
        throw std::bad_alloc();
    auto* object = static_cast<DBusObject*>(data);
    if (!object) {
        object = new DBusObject(this);
        if (!dbus_connection_register_object_path(mConnection, path, &gObjectTable, object)) {
            delete object;
            throw std::logic_error("failed to register path");
        }
    }
    return object->GetInterface(interface);
}

bool LDBusClient::UnregisterInterface(const char* path, const std::string& interface)
{
    void* data = nullptr;
    if (!dbus_connection_get_object_path_data(mConnection, path, &data))
        return false;
    if (auto* object = static_cast<DBusObject*>(data)) {
        object->RemoveInterface(interface);
        if (object->HasInterfaces())
            return true;
    }
    return dbus_connection_unregister_object_path(mConnection, path);
}

} // namespace KB90
} // namespace QF

#pragma once

// The process's one client of the system message bus: a thread of its own
// ("DBusClient") does all the connection's input and output, a second one
// ("DBusNotify") hands signals to their subscribers. Any thread may call a
// method and wait for its reply, subscribe to signals or export methods.

#include "QFFramework/ObjectBase/RefCountedObject.h"

#include <dbus/dbus.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace QF {
namespace KB90 {

// One reference on a message, or nothing.
class DBusMessagePtr
{
public:
    DBusMessagePtr() = default;
    // Adopts a reference the caller owns (a new message, a stolen reply).
    static DBusMessagePtr Adopt(DBusMessage* message) { return DBusMessagePtr(message); }
    // Takes a reference of its own on a message it does not own.
    static DBusMessagePtr Ref(DBusMessage* message)
    {
        if (message)
            dbus_message_ref(message);
        return DBusMessagePtr(message);
    }
    DBusMessagePtr(const DBusMessagePtr& other) : DBusMessagePtr(Ref(other.mMessage)) {}
    DBusMessagePtr(DBusMessagePtr&& other) noexcept : mMessage(other.mMessage) { other.mMessage = nullptr; }
    DBusMessagePtr& operator=(DBusMessagePtr other) noexcept
    {
        std::swap(mMessage, other.mMessage);
        return *this;
    }
    ~DBusMessagePtr() { Reset(); }

    void Reset()
    {
        if (mMessage)
            dbus_message_unref(mMessage);
        mMessage = nullptr;
    }
    DBusMessage* Get() const { return mMessage; }
    explicit operator bool() const { return mMessage != nullptr; }

    // Releases the message held so far and holds a new method call.
    bool NewMethodCall(const char* destination, const char* path, const char* interface, const char* member)
    {
        Reset();
        mMessage = dbus_message_new_method_call(destination, path, interface, member);
        return mMessage != nullptr;
    }

private:
    explicit DBusMessagePtr(DBusMessage* message) : mMessage(message) {}
    DBusMessage* mMessage = nullptr;
};

class DBusSignalListener
{
public:
    virtual ~DBusSignalListener() = default;
    virtual bool Signal(DBusMessagePtr& message) = 0;
};

class LDBusClient;
class DBusObject;

class DBusInterface
{
public:
    using Method = std::function<DBusHandlerResult(DBusMessagePtr&)>;
    explicit DBusInterface(DBusObject* owner) : mOwner(owner) {}
    // A name already present keeps its first handler. Methods are added
    // before the path is in use (no lock).
    template <class Handler> DBusInterface& AddMethod(const char* member, Handler handler)
    {
        mMethods.emplace(member, [handler](DBusMessagePtr& message) mutable {
            handler(message);
            return DBUS_HANDLER_RESULT_HANDLED;
        });
        return *this;
    }
    DBusHandlerResult HandleMessage(DBusMessagePtr& message);
    DBusObject* GetObject() const { return mOwner; }

private:
    DBusObject* mOwner;
    std::unordered_map<std::string, Method> mMethods;
};

class DBusObject
{
public:
    explicit DBusObject(LDBusClient* client) : mClient(client) {}
    ~DBusObject();
    DBusInterface* GetInterface(const std::string& name);
    void RemoveInterface(const std::string& name);
    bool HasInterfaces();
    static DBusHandlerResult HandleMessage(DBusConnection* connection, DBusMessage* message, void* data);
    static void Unregister(DBusConnection* connection, void* data);

private:
    LDBusClient* mClient;
    std::mutex mMutex;
    std::unordered_map<std::string, DBusInterface*> mInterfaces;
};

class LDBusClient : public LRefCountedObject
{
public:
    using FilterHandler = std::function<DBusHandlerResult(DBusMessagePtr&)>;

    // Connects on the first call; throws the runtime error with the bus
    // library's message when there is no system bus (and keeps no instance).
    static RCPtr<LDBusClient> GetInstance();
    static void ReleaseInstance();
    ~LDBusClient() override;

    // Waits for the reply. From another thread the request is handed to the
    // client's thread (the caller's handle is empty afterwards); on the
    // client's thread (a filter handler) it is sent directly. An error reply,
    // or no reply, gives an empty result with the error set.
    DBusMessagePtr SendWithReplyAndBlock(DBusMessagePtr& request, DBusError* error, int timeoutMs);
    void Send(DBusMessagePtr& message);

    // Null texts are any value. A signal reaches only the earliest matching
    // subscription.
    bool AddSignalFilter(const char* path, const char* interface, const char* member,
                         DBusSignalListener* listener);
    // Removes the first identical subscription and waits for a delivery to
    // that listener under way (unless called from that delivery).
    void RemoveSignalFilter(const char* path, const char* interface, const char* member,
                            DBusSignalListener* listener);
    // The handler sees every message dispatched while the rule is active; a
    // rule already present keeps its first handler.
    bool AddFilter(const std::string& rule, FilterHandler handler);
    void RemoveFilter(const std::string& rule);

    DBusInterface* RegisterInterface(const char* path, const std::string& interface);
    bool UnregisterInterface(const char* path, const std::string& interface);

    void WakeupMain();
    DBusConnection* GetConnection() const { return mConnection; }

    struct SignalFilter
    {
        DBusSignalListener* listener;
        std::string path, interface, member;
        bool Matches(DBusMessage* message) const;
        bool IsSame(const char* p, const char* i, const char* m, DBusSignalListener* l) const;
        std::string Rule() const;
    };

private:
    LDBusClient();

    struct Filter
    {
        FilterHandler handler;
    };
    struct Timeout
    {
        DBusTimeout* timeout;
        timespec deadline;
    };
    struct QueuedMsg
    {
        DBusMessagePtr message;
        std::unique_ptr<std::promise<DBusMessagePtr>> reply;
        int timeoutMs;
    };

    void Run();
    void DeliverSignals();
    static dbus_bool_t AddTimeout(DBusTimeout* timeout, void* data);
    static void RemoveTimeout(DBusTimeout* timeout, void* data);
    static void TimeoutToggled(DBusTimeout* timeout, void* data);
    static dbus_bool_t AddWatch(DBusWatch* watch, void* data);
    static void RemoveWatch(DBusWatch* watch, void* data);
    static void WatchToggled(DBusWatch* watch, void* data);
    static void WakeupMainFunction(void* data);
    static DBusHandlerResult QueueSignal(DBusConnection* connection, DBusMessage* message, void* data);
    static DBusHandlerResult DispatchFilter(DBusConnection* connection, DBusMessage* message, void* data);
    static void PendingCallNotify(DBusPendingCall* pending, void* data);
    struct PendingReply
    {
        LDBusClient* client;
        std::promise<DBusMessagePtr>* promise;
    };
    void FailQueuedCalls();

    std::mutex mMutex;
    std::condition_variable mWakeCondition;
    std::condition_variable mDeliveryDone;
    int mEventFd = -1;
    DBusConnection* mConnection = nullptr;
    std::thread mDispatchThread;
    std::thread mNotifyThread;
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mLoopEnded{false};
    std::vector<SignalFilter> mSignalFilters;
    std::unordered_set<DBusWatch*> mWatches;
    std::vector<Timeout> mTimeouts;
    std::map<std::string, Filter> mFilters;
    std::deque<QueuedMsg> mSendQueue;
    std::deque<DBusMessagePtr> mSignalQueue;
    DBusSignalListener* mDelivering = nullptr;
    // Calls sent and waiting for their reply: a client that goes first
    // breaks their promises, so that no caller waits for ever.
    std::unordered_map<DBusPendingCall*, std::promise<DBusMessagePtr>*> mPendingCalls;
};

} // namespace KB90
} // namespace QF

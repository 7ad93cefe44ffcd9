#pragma once

// The factory test of the jog-wheel displays: waits in a worker until every
// display answers, switches image decoding on, uploads the test pictures,
// then steps through the subtests as the operator turns the encoder. Tells
// its view only through "NID_JOG_WHEEL_DISPLAY_TEST_ENGINE_CHANGED".

#include "Engine/KB90Common/JogWheelDisplayController.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "Engine/TestAppCommon/EncoderMidiClient.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "QFFramework/Utilities/Storage/Array.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace QF {

struct JogWheelDisplayTestEngineSettings
{
    bool displayIDSubtestEnabled = false;
    Array<MidiMessage> decrementMessages;
    Array<MidiMessage> incrementMessages;
};

struct JogWheelDisplayTestEngineChangedNotificationPayload
{
    enum Kind : uint8_t
    {
        StateChanged = 0,
        Verification = 1
    };
    uint8_t kind = StateChanged;
    // The new state, or 1 when the last subtest is reached and 0 when the
    // sequence starts over.
    int32_t value = 0;
};
using JogWheelDisplayTestEngineChangedNotification =
    LWrapper<JogWheelDisplayTestEngineChangedNotificationPayload, LRefCountedObject>;

struct JogWheelDisplayEntry
{
    RCPtr<LJogWheelDisplayController> controller;
    MidiPortProperties port;
};

// The engine's time: the steady clock, so that a clock set by the RTC test
// or time sync neither stretches nor cuts its waits. Tests give their own.
class JogWheelDisplayTestClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~JogWheelDisplayTestClock() = default;
    virtual TimePoint Now() { return std::chrono::steady_clock::now(); }
    // Until the deadline or a wake-up of the condition, whichever is first.
    virtual void WaitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                           TimePoint deadline)
    {
        condition.wait_until(lock, deadline);
    }
    virtual void Sleep(uint32_t milliseconds)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

class LJogWheelDisplayTestEngine : public LNotificationClient, public LEncoderMidiClientCallbackReceiver
{
public:
    enum State
    {
        NotInitialized = 0,
        Initialing = 1,
        Initialized = 2
    };
    enum Subtest
    {
        Off = 0,
        WhiteSquare = 1,
        WhiteRings = 2,
        Brightness100 = 3,
        Brightness25 = 4,
        DisplayID = 5
    };
    static constexpr const char* kChangedNotification = "NID_JOG_WHEEL_DISPLAY_TEST_ENGINE_CHANGED";

    static RCPtr<LJogWheelDisplayTestEngine>
    Create(std::shared_ptr<JogWheelDisplayTestClock> clock = nullptr);
    ~LJogWheelDisplayTestEngine() override;

    // 0x8000FFFF unless "NotInitialized"; else as InitializeAsync.
    QFRESULT Initialize(const JogWheelDisplayTestEngineSettings& settings);
    QFRESULT Start();
    void Stop();
    // 1 while initialising or initialised, 0 when a new initialisation started.
    QFRESULT InitializeAsync();
    void ResetToOff();
    void Uninitialize();

    int32_t GetState() const { return mState; }
    int32_t GetSubtest() const { return mSubtest; }
    static const char* StateName(int32_t state);
    static const char* SubtestName(int32_t subtest);

    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    QFRESULT RemoveContainedReferences() override;
    // On the MIDI delivery thread.
    void OnEncoderDecrement() override;
    void OnEncoderIncrement() override;

private:
    explicit LJogWheelDisplayTestEngine(std::shared_ptr<JogWheelDisplayTestClock> clock);

    void FindDisplays();
    void InitDisplayWorker();
    // True when asked to stop before the time ran out.
    bool WaitForAbort(uint32_t milliseconds);
    bool InquireAllDisplays();
    void EnableImageDecodingOnAllDisplays();
    void UploadTestImages();
    void EnterSubtest(int32_t subtest);
    void NextSubtest();
    void PreviousSubtest();
    void SetState(int32_t state);
    void Post(uint8_t kind, int32_t value);
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    RCPtr<LNotificationHandler<LJogWheelDisplayTestEngine>> mHandler;
    bool mDisplayIDSubtestEnabled = false;
    Array<MidiMessage> mDecrementMessages;
    Array<MidiMessage> mIncrementMessages;
    std::recursive_mutex mStateMutex;
    std::atomic<int32_t> mState{NotInitialized};
    std::atomic<int32_t> mSubtest{Off}; // read by the view while the encoder steps
    RCPtr<LEncoderMidiClient> mEncoderClient;
    std::vector<JogWheelDisplayEntry> mDisplays;
    std::thread mWorker;
    std::atomic<bool> mAbort{false};
    std::mutex mAbortMutex;
    std::condition_variable mAbortCondition;
    std::shared_ptr<JogWheelDisplayTestClock> mClock;
    bool mHoldsBackReference = false;
};

} // namespace QF

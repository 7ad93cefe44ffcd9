#pragma once

#include "core/refcount/WeakHandle.h"
#include "core/statetree/Property.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QTimer;
class StateMap;
class TesselEngine;

// The engine's clock in seconds, advanced by the audio blocks or, while blocks are long or
// absent, by a fallback timer on the main thread. On that clock it calls its receivers on the
// main thread, runs calls posted from any thread (on the main thread, and a second list on the
// audio thread) and works out the beat-synchronous flash states of the deck buttons.
class TesselTimer : public Property::Observer, public vey::refcounted
{
public:
    // Called on the main thread from the engine's idle step.
    class TimeReceiver
    {
    public:
        virtual ~TimeReceiver();
        virtual void onTime(TesselTimer* timer, double now, double delta) = 0;

    protected:
        // Registers with the timer; the destructor unregisters.
        void attachTo(TesselTimer* timer);
        void detachFromTimer();
        vey::WeakHandle<TesselTimer> m_timer;
    };

    // The fallback step and the longest block the audio thread counts as short (the 32-bit 0.1).
    static constexpr float FallbackInterval = 0.1f;

    explicit TesselTimer(const vey::refptr<StateMap>& stateMap);
    ~TesselTimer() override;

    // Observes the deck and master properties, resets the flashes, hand-over flags and receivers.
    void attachEngine(TesselEngine* engine);

    void setHostTime(double nanoseconds) { m_hostTime.store(nanoseconds, std::memory_order_relaxed); }
    double hostTime() const { return m_hostTime.load(std::memory_order_relaxed); }
    double time() const { return m_time.load(std::memory_order_relaxed); }
    // The clock between advances: the time plus a thousandth of the wall seconds since the
    // last advance. Any thread.
    double estimatedTime() const;

    // Any thread, never blocks; the calls run in posting order in the next idle step once
    // posting is enabled.
    void post(std::function<void()> call);
    // Any thread; the block step runs these on the audio thread.
    void postToAudioThread(std::function<void()> call);
    void setPostingEnabled(bool enabled) { m_postingEnabled.store(enabled); }
    bool postingEnabled() const { return m_postingEnabled.load(); }
    // Audio thread: runs the audio-thread calls. Their nodes are freed on the main thread.
    void runAudioThreadCalls();

    // Any thread; null is ignored, a second add keeps one entry. Never waits for the list.
    void addReceiver(TimeReceiver* receiver);
    void removeReceiver(TimeReceiver* receiver);

    // Audio thread from the block step, or main thread from the fallback.
    void advance(double seconds);
    // The block step's hand-over with the fallback for a block of `frames` at `sampleRate`.
    void advanceForBlock(uint32_t frames, double sampleRate);
    bool fallbackRequested() const { return m_fallbackRequested.load(); }
    bool fallbackRunning() const { return m_fallbackRunning.load(); }
    // The fallback timer's step.
    void internalUpdateTime() { advance(double(FallbackInterval)); }

    // Main thread, first thing of every idle step.
    void updateFlashProperties();
    // Main thread, the rest of the idle step's timer service: posted calls, the fallback timer,
    // pending receiver changes and the receivers.
    void serviceMainThread();

    // Phase in bars of a playing deck, supplied by the deck side.
    void setDeckPhase(int deck, float bars);
    bool deckFlash(int deck) const;
    bool globalFlash() const { return m_globalFlash.load(); }
    bool fastFlash() const { return m_fastFlash.load(); }
    int deckCount() const { return m_deckCount; }

    // Property::Observer
    void stateChanged(Property* property) override;

private:
    struct CallNode
    {
        std::function<void()> call;
        CallNode* next = nullptr;
    };
    static void push(std::atomic<CallNode*>& head, CallNode* node);
    static CallNode* takeInOrder(std::atomic<CallNode*>& head);
    static void freeAll(CallNode* node);
    bool flashState(size_t index) const;
    void applyPending();
    bool servicingOnThisThread() const;
    bool pendingRemoval(TimeReceiver* receiver);

    vey::refptr<StateMap> m_stateMap;
    vey::WeakHandle<TesselEngine> m_engine;
    const int m_deckCount;
    std::vector<vey::refptr<Property>> m_deckTempoProperties;
    std::vector<vey::refptr<Property>> m_playLedProperties;
    std::vector<vey::refptr<Property>> m_deckFlashProperties;
    std::vector<vey::refptr<Property>> m_analysedProperties;
    vey::refptr<Property> m_masterTempoProperty;
    vey::refptr<Property> m_masterPhaseProperty;
    vey::refptr<Property> m_globalFlashProperty;
    vey::refptr<Property> m_fastFlashProperty;

    // Written on the main thread, read by advance().
    std::unique_ptr<std::atomic<double>[]> m_deckTempo;
    std::unique_ptr<std::atomic<bool>[]> m_playing;
    std::unique_ptr<std::atomic<bool>[]> m_analysed;
    std::unique_ptr<std::atomic<float>[]> m_deckPhase;
    std::atomic<double> m_masterTempo{0.0};
    std::atomic<int> m_masterPhaseIndex{0};
    // Written by advance(), read by the idle step.
    std::unique_ptr<std::atomic<bool>[]> m_deckFlash;
    std::atomic<bool> m_globalFlash{false};
    std::atomic<bool> m_fastFlash{false};
    // One per deck (beats) and one for the master; touched only by advance().
    std::vector<double> m_phases;

    std::mutex m_receiverMutex;
    std::vector<TimeReceiver*> m_receivers;
    std::mutex m_pendingMutex;
    std::vector<std::pair<TimeReceiver*, int>> m_pending; // 0 add, 1 remove
    std::atomic<std::thread::id> m_servicingThread{};

    std::atomic<bool> m_postingEnabled{false};
    double m_previousTime = 0.0;
    std::atomic<double> m_time{0.0};
    std::atomic<double> m_hostTime{0.0};
    std::atomic<bool> m_fallbackRunning{false};
    std::atomic<bool> m_fallbackRequested{false};
    std::atomic<double> m_lastAdvanceWallTime{0.0};
    QTimer* m_fallback = nullptr;
    // The fallback QTimer dies later on its own thread and may still fire meanwhile: its
    // callback reaches the timer only through this guard, which the destructor clears.
    struct FallbackGuard
    {
        std::mutex mutex;
        TesselTimer* timer = nullptr;
    };
    std::shared_ptr<FallbackGuard> m_fallbackGuard = std::make_shared<FallbackGuard>();

    std::atomic<CallNode*> m_mainCalls{nullptr};
    std::atomic<CallNode*> m_audioCalls{nullptr};
    std::atomic<CallNode*> m_spentAudioCalls{nullptr};
};

namespace Tessel::Utils {

// Calls a function periodically on the engine clock, on the main thread.
class TimedRepeater : public TesselTimer::TimeReceiver
{
public:
    using Function = std::function<void(TesselTimer*, double, double)>;

    TimedRepeater(const vey::refptr<TesselTimer>& timer, Function function);
    ~TimedRepeater() override;

    // Calls the function at once when fireOnStart is set, is due after the first delay, and
    // registers with the timer.
    void fire();
    void cancel();
    void onTime(TesselTimer* timer, double now, double delta) override;

    bool fireOnStart = true;
    double due = 0.0;
    double period = 0.05;
    double firstDelay = 1.0;

private:
    vey::refptr<TesselTimer> m_strongTimer;
    Function m_function;
};

} // namespace Tessel::Utils

// A notification posted on a worker thread, until a handler on the idle
// message thread has it (goal within 20 ms). The message thread drains the
// centres from a 10 ms timer, as the application's idle timer does while
// nothing is pending; the baseline is the same timer's own period.
#include "testapp/QFFramework/Notification/NotificationCenter.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class IdleDrain : public juce::Timer
{
public:
    void timerCallback() override
    {
        ++mTicks;
        QF::ProcessAllNotificationCenters(true);
    }
    std::atomic<int> mTicks{0};
};

class Arrival : public QF::LNotificationClient
{
public:
    void ReceiveNotification(const QF::RCPtr<QF::LNotificationDistributor>&,
                             const QF::ConstRCPtr<QF::LNotification>& notification) override
    {
        if (std::string(notification->GetName()) == "NID_BENCH_WORK") {
            mArrived = Clock::now();
            mDone = true;
        }
    }
    Clock::time_point mArrived;
    std::atomic<bool> mDone{false};
};

void BM_WorkerPostReachesTheIdleMessageThread(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto* messages = juce::MessageManager::getInstance();
    messages->setCurrentThreadAsMessageThread();
    QF::RCPtr<Arrival> arrival(new Arrival);
    arrival->Subscribe(QF::RCPtr<QF::LNotificationDistributor>(QF::GetDefaultNotificationCenter().Get()),
                       "NID_BENCH_WORK");
    IdleDrain drain;
    drain.startTimer(10);
    int n = 0;
    for (auto _ : state) {
        arrival->mDone = false;
        Clock::time_point posted;
        // Posts land at different points of the timer's period.
        std::thread worker([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(1000 + 1700 * (n++ % 7)));
            posted = Clock::now();
            QF::GetDefaultNotificationCenter()->Post("NID_BENCH_WORK", nullptr);
        });
        while (!arrival->mDone)
            messages->runDispatchLoopUntil(1);
        worker.join();
        state.SetIterationTime(std::chrono::duration<double>(arrival->mArrived - posted).count());
    }
    drain.stopTimer();
    arrival->UnsubscribeAll();
}
BENCHMARK(BM_WorkerPostReachesTheIdleMessageThread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

} // namespace

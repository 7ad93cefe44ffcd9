// One key or touch event translated and dispatched through the port's message
// queue, against the 20 µs goal; baseline: a bare posted message dispatched.
#include "testapp/QFFramework/DisplayPort/InputTranslation.h"
#include "testapp/QFFramework/DisplayPort/SystemEventQueue.h"

#include <benchmark/benchmark.h>

#include <linux/input-event-codes.h>

namespace {

using namespace QF;

struct NoSources : Port::SystemEventSources
{
};

void BM_KeyEventTranslatedAndDispatched(benchmark::State& state)
{
    Input::Keyboard keyboard;
    NoSources sources;
    Port::SystemEventQueue queue(sources);
    int modifiers = 0;
    int delivered = 0;
    bool pressed = true;
    for (auto _ : state) {
        const Input::KeyResult key = keyboard.HandleKey(KEY_F5, pressed, modifiers);
        pressed = !pressed;
        queue.Post([&delivered, code = key.keyCode] { delivered += code != 0; });
        queue.DispatchNext(true);
    }
    benchmark::DoNotOptimize(delivered);
}
BENCHMARK(BM_KeyEventTranslatedAndDispatched)->Unit(benchmark::kMicrosecond);

void BM_TouchEventTranslatedAndDispatched(benchmark::State& state)
{
    Input::TouchTracker touches;
    NoSources sources;
    Port::SystemEventQueue queue(sources);
    int modifiers = 0;
    int delivered = 0;
    bool down = true;
    for (auto _ : state) {
        const Input::Point at = Input::RotateTouch(1, 0.25f, 0.75f, 800, 1280);
        auto events = touches.Handle(down ? Input::TouchTracker::Down : Input::TouchTracker::Up, 0, at, true,
                                     modifiers);
        down = !down;
        queue.Post([&delivered, count = events.size()] { delivered += static_cast<int>(count); });
        queue.DispatchNext(true);
    }
    benchmark::DoNotOptimize(delivered);
}
BENCHMARK(BM_TouchEventTranslatedAndDispatched)->Unit(benchmark::kMicrosecond);

void BM_Baseline_PostedMessageDispatched(benchmark::State& state)
{
    NoSources sources;
    Port::SystemEventQueue queue(sources);
    int delivered = 0;
    for (auto _ : state) {
        queue.Post([&delivered] { ++delivered; });
        queue.DispatchNext(true);
    }
    benchmark::DoNotOptimize(delivered);
}
BENCHMARK(BM_Baseline_PostedMessageDispatched)->Unit(benchmark::kMicrosecond);

} // namespace

// The controller adapter's input path on the MIDI input thread: listeners, the bounded queue
// towards the script thread, no log. Goal: under 10 microseconds a message.

#include "assignments/AssignmentTypes.h"
#include "assignments/DeviceAdapter.h"
#include "assignments/MidiThread.h"

#include "engine/host/veyDeviceIdentifier.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"
#include "translators/TwoStateTranslator.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void ensureAdapterApplication()
{
    // QCoreApplication keeps references to argc and argv, so they have to live as long as the
    // application, hence static.
    static int argc = 1;
    static char name[] = "bench_assignments";
    static char* argv[] = {name, nullptr};
    // Another benchmark of the same program may have made the application already; Qt allows only
    // one at a time.
    if (!QCoreApplication::instance())
        static QCoreApplication app(argc, argv);
    registerMappingTranslators();
    veyAssignments::registerAssignmentTypes();
}

void BM_AdapterInputPath(benchmark::State& state)
{
    ensureAdapterApplication();
    using veyAssignments::Midi::DeviceAdapter;
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    {
        // Declared before the adapter, which is given its address, so that this scope lets go of
        // the adapter first.
        StateNode root(nullptr, "Assignments", map);
        auto adapter =
            vey::makeRefcounted<DeviceAdapter>(veyIdentifiedDevice::create("Pad", "Pad"), &root, "Pad", map);
        // Switched off before the thread starts, so that no message is timed with the log on.
        translatorCast<TwoStateTranslator>(adapter->enableMidiLog())->toggle(false);
        adapter->startThread();
        const veyMidiMessage message({0xB0, 0x07, 0x40});
        for (auto _ : state)
            adapter->processMidi(nullptr, 1, &message);
        // One message is one item: the goal of 10 microseconds corresponds to at least 100 000
        // items per second.
        state.SetItemsProcessed(state.iterations());
        adapter->stopThread();
    }
}
BENCHMARK(BM_AdapterInputPath);

} // namespace

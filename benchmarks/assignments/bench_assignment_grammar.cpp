// Reading a large assignment script (comment pass and grammar) and writing it back.

#include "assignments/QmlWriter.h"
#include "assignments/Serializer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About 200 KB of a typical controller assignment: simple assignments, a handler block,
// a list, a nested object, comments.
std::string assignmentText()
{
    std::string text = "import QtQuick 2.0\nimport \"Helpers.js\"\nMidiAssignment {\n";
    int i = 0;
    while (text.size() < 200 * 1024) {
        const std::string n = std::to_string(i++);
        text += "  // control " + n +
                "\n"
                "  MidiNoteAssignment {\n"
                "    channel: 0; note: " +
                n +
                " /* pad */\n"
                "    property var range: [0, 127, [1, 2]]\n"
                "    onMidiReceived: { if (value > 0) { deck.play(\"/Deck1/Play\", " +
                n +
                ") } }\n"
                "    target: Item { x: (1 + 2) * 3 }\n"
                "  }\n";
    }
    return text + "}\n";
}

void BM_ParseAssignmentText200KB(benchmark::State& state)
{
    const std::string text = assignmentText();
    veyAssignments::Serializer serializer;
    std::string error;
    for (auto _ : state) {
        const bool ok = serializer.parse(text, error);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_ParseAssignmentText200KB)->Unit(benchmark::kMillisecond);

// Baseline in the same run: one pass over the same bytes that only copies them.
void BM_CopyAssignmentText200KB(benchmark::State& state)
{
    const std::string text = assignmentText();
    for (auto _ : state) {
        std::string copy(text);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyAssignmentText200KB)->Unit(benchmark::kMillisecond);

void BM_WriteAssignmentText200KB(benchmark::State& state)
{
    veyAssignments::Serializer serializer;
    std::string error;
    serializer.parse(assignmentText(), error);
    for (auto _ : state)
        benchmark::DoNotOptimize(veyAssignments::QmlWriter::toString(serializer.document()));
}
BENCHMARK(BM_WriteAssignmentText200KB)->Unit(benchmark::kMillisecond);

} // namespace

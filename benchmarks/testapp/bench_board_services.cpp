// Board services against their goals: 1 MB of command output read in under
// 1 s (baseline: the same command read whole by the runner, without
// chunking), a 1280 × 800 image drawn into a fake framebuffer in under 50 ms
// (baseline: a plain copy of the framebuffer's 4 MB), and one CPU-load update
// in under 200 µs, and each version probe's board script (it blocks the
// message thread) in under 100 ms (baseline: the runner starting an empty
// shell script). The board files live in a private board root.
#include "testapp/Engine/KB90Common/CommandRunner.h"
#include "testapp/Engine/KB90Common/ExternalCommand.h"
#include "testapp/Engine/KB90Common/Platform/KB90FrameBuffer.h"
#include "testapp/Engine/KB90Common/Platform/KB90SystemStatus.h"
#include "testapp/Engine/KB90Common/Platform/KB90USB.h"
#include "testapp/QFFramework/Utilities/Graphics/Bitmap.h"

#include "benchmarks/testapp/BenchBoardRoot.h"

#include <benchmark/benchmark.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kMegabyteCommand = "yes 0123456789abcdefghijklmnopqrstuvwxyz | head -c 1048576";

// A board root of the benchmark's own, removed at exit.
struct BoardRoot : BenchBoardRoot
{
    BoardRoot() : BenchBoardRoot("bench-board")
    {
        Write("/sys/firmware/devicetree/base/compatible", std::string("kestrel,qt51\0", 13));
        Write("/dev/fb0", "");
        Write("/dev/fb0.geometry", "800 1280 32\n");
        std::string stat = "cpu  4705 356 584 3699 23 23 0 0 0 0\n";
        for (int cpu = 0; cpu < 4; ++cpu)
            stat += "cpu" + std::to_string(cpu) + " 1393 280 290 918 4 4 0 0 0 0\n";
        stat += "intr 114930548 113199788 3 0 5 263 0 4 [... 205 more columns ...]\nctxt 1990473\n";
        Write("/proc/stat", stat);
        // What the version probes read on the board.
        Write("/sys/devices/platform/ff9a0000.gpu/gpuinfo", "Mali-T860 4 cores r1p0 0x0860\n");
        Write("/sys/devices/platform/ff0d0000.dwmmc/mmc_host/mmc1/mmc1:0001/mmc1:0001:1/device", "0x4335\n");
        Write("/sys/bus/i2c/devices/4-0041/fw_version", "6.0.3.0\n");
        Write("/sys/firmware/devicetree/base/kestrel,kb90-pcb-rev", std::string("D\0", 2));
    }
};

BoardRoot& Root()
{
    static BoardRoot root;
    return root;
}

void BM_ExecuteReadsOneMegabyte(benchmark::State& state)
{
    for (auto _ : state) {
        QF::ExternalCommand command(QF::String(kMegabyteCommand), false);
        command.Execute();
        if (command.GetOutput().GetLength() != 1048576)
            state.SkipWithError("short output");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1048576);
}
BENCHMARK(BM_ExecuteReadsOneMegabyte)->Unit(benchmark::kMillisecond);

void BM_Baseline_RunnerReadsOneMegabyteWhole(benchmark::State& state)
{
    for (auto _ : state) {
        std::string output;
        QF::KB90::RunCommand(kMegabyteCommand, &output);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1048576);
}
BENCHMARK(BM_Baseline_RunnerReadsOneMegabyteWhole)->Unit(benchmark::kMillisecond);

void BM_DrawImageToFrameBuffer(benchmark::State& state)
{
    Root();
    juce::Image image(juce::Image::ARGB, 1280, 800, true);
    image.clear(image.getBounds(), juce::Colours::orange);
    const QF::RCPtr<QF::LBitmap> bitmap = QF::LBitmap::CreateFromImage(image);
    for (auto _ : state)
        QF::KB90::DrawImageToFrameBuffer(*bitmap);
}
BENCHMARK(BM_DrawImageToFrameBuffer)->Unit(benchmark::kMillisecond);

void BM_Baseline_FrameBufferCopy(benchmark::State& state)
{
    std::vector<unsigned char> from(800 * 1280 * 4, 1), to(800 * 1280 * 4);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_Baseline_FrameBufferCopy)->Unit(benchmark::kMillisecond);

void BM_CPUStatisticsUpdate(benchmark::State& state)
{
    Root();
    QF::KB90::CPUStatistics statistics;
    for (auto _ : state) {
        statistics.Update();
        benchmark::DoNotOptimize(statistics.GetTotalUsage());
    }
}
BENCHMARK(BM_CPUStatisticsUpdate)->Unit(benchmark::kMicrosecond);

// One probe per argument, in the order of the versions page.
void BM_BoardScript(benchmark::State& state)
{
    Root();
    static const struct
    {
        const char* name;
        bool (*probe)(QF::String&);
    } kProbes[] = {
        {"soc", &QF::KB90::GetSoCVariant},
        {"wifi", &QF::KB90::GetWiFiModuleName},
        {"touch", &QF::KB90::GetTouchPanelFirmwareVersion},
        {"pcb", &QF::KB90::GetBoardHardwareRevision},
        {"kernel", &QF::KB90::GetKernelVersion},
    };
    const auto& probe = kProbes[state.range(0)];
    state.SetLabel(probe.name);
    for (auto _ : state) {
        QF::String text;
        if (!probe.probe(text))
            state.SkipWithError("the probe failed");
        benchmark::DoNotOptimize(text.GetCString());
    }
}
BENCHMARK(BM_BoardScript)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_Baseline_EmptyBoardScript(benchmark::State& state)
{
    for (auto _ : state) {
        QF::String text;
        QF::KB90::GetCommandOutput(QF::String("\n\t\t#!/bin/sh\n\t\t:\n\t\t"), text);
        benchmark::DoNotOptimize(text.GetCString());
    }
}
BENCHMARK(BM_Baseline_EmptyBoardScript)->Unit(benchmark::kMillisecond);

} // namespace

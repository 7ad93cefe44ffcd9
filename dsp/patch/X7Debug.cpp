/*
 * Formats debug text in a buffer on the caller's stack and hands it to the installed sink, or to
 * standard output when there is none.
 */
#include "dsp/patch/X7Debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<uint32_t> g_mask{0};
std::atomic<X7DebugSink> g_sink{nullptr};
std::atomic<void*> g_sinkContext{nullptr};

} // namespace

uint32_t x7DebugMask()
{
    return g_mask.load(std::memory_order_relaxed);
}

void x7SetDebugMask(uint32_t mask)
{
    g_mask.store(mask, std::memory_order_relaxed);
}

void x7SetDebugSink(X7DebugSink sink, void* context)
{
    // The context goes in before the release store of the sink, so a thread that acquires the new
    // sink also sees its context.
    g_sinkContext.store(context, std::memory_order_relaxed);
    g_sink.store(sink, std::memory_order_release);
}

void x7DebugPrintf(uint32_t level, const char* format, ...)
{
    if (!format || (level != 0 && (level & x7DebugMask()) == 0))
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (X7DebugSink sink = g_sink.load(std::memory_order_acquire)) {
        // Room for the 5 prefix characters, 1023 of text and the terminator, 1029 bytes.
        char line[1030];
        std::snprintf(line, sizeof line, "[X7] %s", buffer);
        sink(line, g_sinkContext.load(std::memory_order_relaxed));
        return;
    }
    std::printf("[X7] %s\n", buffer);
    std::fflush(stdout);
}

#pragma once

#include <cstdint>

// Patch-engine debug text: "[X7] <text>" lines on standard output, filtered by one
// process-wide mask. Level 0 always prints; other levels print when they share a bit with the
// mask (1 lifecycle, 4 patch loading, 0x20 content loading, 0x80 sequencer traces). Each call
// formats into a buffer of its own, so threads never share one. Never call it on the audio
// thread: it writes to a stream.
namespace X7DebugLevel {
constexpr uint32_t Always = 0;
constexpr uint32_t Lifecycle = 0x01;
constexpr uint32_t Loading = 0x04;
constexpr uint32_t Content = 0x20;
constexpr uint32_t Sequencer = 0x80;
} // namespace X7DebugLevel

uint32_t x7DebugMask();
void x7SetDebugMask(uint32_t mask);
// Longer texts are cut to 1023 characters.
void x7DebugPrintf(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tests read the lines ("[X7] " included, no line end) here instead of standard output;
// null restores standard output.
using X7DebugSink = void (*)(const char* line, void* context);
void x7SetDebugSink(X7DebugSink sink, void* context);

/*
 * Tests memory by claiming nearly all that is free in one block, writing a pattern through it and
 * comparing it back, for two complementary patterns in turn. RunTest builds the patterns first, so
 * they have their memory before AllocateTestBuffer takes most of the rest. FillAndCompare then
 * works over the same block for both patterns, and the first mismatch ends the test as failed.
 */
#include "Engine/KB90Common/Platform/RAMTest.h"

#include "Engine/KB90Common/FreeMemory.h"

#include <algorithm>
#include <cstring>

namespace QF {
namespace KB90 {

namespace {

// A failing request of 100 MiB with a 32 MiB step goes 100, 68, 36, 4 and stops there, since 4 is
// below the step. The same check keeps the unsigned request from wrapping below zero.
void ShrinkUntilAllocated(LRAMTest::TestBuffer& buffer, uint32_t& request, uint32_t step)
{
    buffer.SetSize(request);
    while (!buffer.GetData() && request >= step) {
        request -= step;
        buffer.SetSize(request);
    }
}

uint32_t AllocatedSize(const LRAMTest::TestBuffer& buffer)
{
    return buffer.GetData() ? buffer.GetSize() : 0;
}

} // namespace

void LRAMTest::LogSize(const char* format, uint32_t bytes)
{
    const float mebibytes = static_cast<float>(bytes) * 9.5367431640625e-07f;
    Log(String::FormatString(format, static_cast<double>(mebibytes)));
}

int32_t LRAMTest::RunTest()
{
    // The words are bitwise opposites, so over the two passes each tested bit has to hold both a
    // one and a zero.
    const uint32_t words[2] = {0xAAAAAAAAu, 0x55555555u};
    RCPtr<TestBuffer> patterns[2];
    for (int i = 0; i < 2; ++i) {
        patterns[i] = RCPtr<TestBuffer>(new TestBuffer(0, 0, 1));
        if (!patterns[i] || patterns[i]->SetSize(kPatternBlock) != kPatternBlock || !patterns[i]->GetData())
            return Failed;
        uint32_t* data = reinterpret_cast<uint32_t*>(patterns[i]->GetData());
        std::fill(data, data + kPatternBlock / 4, words[i]);
    }
    const RCPtr<TestBuffer> buffer = AllocateTestBuffer(kDefaultRequest, kShrinkStep);
    if (!buffer || !buffer->GetData())
        return Failed;
    for (const RCPtr<TestBuffer>& pattern : patterns)
        if (FillAndCompare(*buffer, *pattern) != 0)
            return Failed;
    return Succeeded;
}

RCPtr<LRAMTest::TestBuffer> LRAMTest::AllocateTestBuffer(uint32_t request, uint32_t step)
{
    RCPtr<TestBuffer> buffer(new TestBuffer);
    uint64_t free = 0;
    if (!QueryFreeMemory(free)) {
        Log(String("sysinfo failed"));
    } else {
        // Held in 64 bits from sysinfo on; a board's free memory fits 32.
        const uint32_t freeBytes = static_cast<uint32_t>(std::min<uint64_t>(free, 0xFFFFFFFFu));
        LogSize("sysinfo.freeram=%.1f MiB", freeBytes);
        // The reserve is a sixteenth of free memory, capped at 64 MiB: 512 MiB free asks for 480,
        // 2048 MiB free asks for 1984.
        request = freeBytes - std::min(freeBytes >> 4, kReserveCap);
    }
    LogSize("Trying to allocate %.1f MiB", request);
    ShrinkUntilAllocated(*buffer, request, step);
    const uint32_t allocated = AllocatedSize(*buffer);
    LogSize("Successful allocation: %.1f MiB", allocated);
    if (allocated > kGiveBack) {
        // The block is released before the smaller one is requested, so the two need not fit side
        // by side; 1984 MiB becomes a request for 1920.
        buffer->SetSize(0);
        request = allocated - kGiveBack;
        LogSize("Trying to reduce allocated memory to %.1f MiB", request);
        ShrinkUntilAllocated(*buffer, request, step);
        LogSize("Final allocation: %.1f MiB", AllocatedSize(*buffer));
    }
    return buffer;
}

int32_t LRAMTest::FillAndCompare(const TestBuffer& buffer, const TestBuffer& pattern)
{
    char* data = static_cast<char*>(buffer.GetData());
    const uint32_t size = buffer.GetData() ? buffer.GetSize() : 0;
    const char* block = static_cast<const char*>(pattern.GetData());
    const uint32_t blockSize = pattern.GetData() ? pattern.GetSize() : 0;
    // An empty pattern is refused because offset would not advance in the loops below.
    if (blockSize == 0)
        return Failed;
    Log(String("Filling buffer with pattern"));
    for (uint32_t offset = 0; offset < size; offset += blockSize)
        std::memcpy(data + offset, block, std::min(blockSize, size - offset));
    OnFilled(buffer);
    Log(String("Reading buffer and comparing with pattern"));
    for (uint32_t offset = 0; offset < size; offset += blockSize)
        if (std::memcmp(data + offset, block, std::min(blockSize, size - offset)) != 0)
            return Failed;
    return Succeeded;
}

} // namespace KB90
} // namespace QF

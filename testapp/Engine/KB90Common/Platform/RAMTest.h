#pragma once

// The test of the board's memory: nearly all free memory in one block, two
// complementary bit patterns written through it and read back.

#include "Engine/TestAppCommon/ThreadedTest.h"
#include "QFFramework/Utilities/Storage/Buffer.h"

#include <cstdint>

namespace QF {
namespace KB90 {

class LRAMTest : public LThreadedTest
{
public:
    using TestBuffer = LBufferT<1u, 0u, 4096u, char*>;

    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LRAMTest); }
    int32_t RunTest() override;

    static constexpr uint32_t kPatternBlock = 4096;
    static constexpr uint32_t kDefaultRequest = 3221225472u;
    static constexpr uint32_t kReserveCap = 64u << 20;
    static constexpr uint32_t kShrinkStep = 32u << 20;
    static constexpr uint32_t kGiveBack = 64u << 20;

protected:
    // The block as large as the system gives, less the reserve and the
    // give-back; a buffer without data when nothing of at least the step fits.
    RCPtr<TestBuffer> AllocateTestBuffer(uint32_t request, uint32_t step);
    // 0 when the whole buffer read back equal to the pattern, else -1.
    int32_t FillAndCompare(const TestBuffer& buffer, const TestBuffer& pattern);

    // Between the fill and the read-back; a test's way to play a bad bit.
    virtual void OnFilled(const TestBuffer&) {}

private:
    void LogSize(const char* format, uint32_t bytes);
};

} // namespace KB90
} // namespace QF

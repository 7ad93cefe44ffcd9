// The RAM test with the free memory given by the test.

#include "Engine/KB90Common/Platform/RAMTest.h"
#include "Engine/KB90Common/FreeMemory.h"
#include "tests/support/ThreadedTestRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace QF;
using namespace QF::KB90;

// Address and thread sanitizers map a shadow of the address space, which no address-space limit
// leaves room for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kShadowSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kShadowSanitizer = true;
#else
constexpr bool kShadowSanitizer = false;
#endif
#else
constexpr bool kShadowSanitizer = false;
#endif

class OpenRAMTest : public LRAMTest
{
public:
    using LRAMTest::AllocateTestBuffer;
    using LRAMTest::FillAndCompare;
    std::vector<std::string> log;
    // Flips one bit of the given byte once the buffer is filled; -1: none.
    int64_t badByte = -1;

protected:
    void OnFilled(const TestBuffer& buffer) override
    {
        if (badByte >= 0)
            static_cast<char*>(buffer.GetData())[badByte] ^= 0x10;
    }
};

struct Recorder : IThreadedTestCallbacks
{
    std::vector<std::string>* log;
    void OnTestStarted() override {}
    void OnTestCompleted() override {}
    void OnTestLog(const String& line) override { log->push_back(line.GetCString()); }
};

struct FreeMemory
{
    explicit FreeMemory(uint64_t bytes)
    {
        SetFreeMemoryProvider([bytes] { return bytes; });
    }
    // The interlock's own figure, for the tests after this one.
    ~FreeMemory()
    {
        SetFreeMemoryProvider([] { return uint64_t(64) << 20; });
    }
};

std::string MiB(const char* text, double mebibytes)
{
    return std::string(text) + std::to_string(mebibytes) + ".0 MiB";
}

TEST(RAMTest, AllocationArithmetic)
{
    const uint64_t MB = 1 << 20;
    struct Case
    {
        uint64_t free;
        std::vector<std::string> lines;
    } cases[] = {
        {2048 * MB,
         {MiB("sysinfo.freeram=", 2048), MiB("Trying to allocate ", 1984),
          MiB("Successful allocation: ", 1984), MiB("Trying to reduce allocated memory to ", 1920),
          MiB("Final allocation: ", 1920)}},
        {512 * MB,
         {MiB("sysinfo.freeram=", 512), MiB("Trying to allocate ", 480), MiB("Successful allocation: ", 480),
          MiB("Trying to reduce allocated memory to ", 416), MiB("Final allocation: ", 416)}},
        // free - free/16 is exactly 64 MiB: nothing to give back (sizes are shown
        // in single precision).
        {71582788,
         {MiB("sysinfo.freeram=", 68.266663), MiB("Trying to allocate ", 64),
          MiB("Successful allocation: ", 64)}},
        {kFreeMemoryUnknown,
         {"sysinfo failed", MiB("Trying to allocate ", 3072), MiB("Successful allocation: ", 3072),
          MiB("Trying to reduce allocated memory to ", 3008), MiB("Final allocation: ", 3008)}},
        // More than 32 bits of free memory is clamped, never truncated.
        {64 * 1024 * MB,
         {MiB("sysinfo.freeram=", 4096), MiB("Trying to allocate ", 4032),
          MiB("Successful allocation: ", 4032), MiB("Trying to reduce allocated memory to ", 3968),
          MiB("Final allocation: ", 3968)}},
    };
    for (const Case& c : cases) {
        FreeMemory free(c.free);
        RCPtr<OpenRAMTest> test(new OpenRAMTest);
        Recorder recorder;
        recorder.log = &test->log;
        test->SetCallbacks(&recorder);
        // Untouched, the block costs address space only.
        const RCPtr<LRAMTest::TestBuffer> buffer =
            test->AllocateTestBuffer(LRAMTest::kDefaultRequest, LRAMTest::kShrinkStep);
        test->SetCallbacks(nullptr);
        EXPECT_EQ(test->log, c.lines) << c.free;
        ASSERT_TRUE(buffer);
        EXPECT_NE(buffer->GetData(), nullptr);
    }
}

TEST(RAMTest, ARunWritesAndReadsBothPatterns)
{
    // The interlock's 64 MiB: 60 MiB tested.
    RCPtr<LThreadedTest> test = LRAMTest::Create();
    const qm25ta::ThreadedTestRun run = qm25ta::RunThreadedTest(*test);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.result, LThreadedTest::Succeeded);
    EXPECT_EQ(run.Count("Filling buffer with pattern"), 2u);
    EXPECT_EQ(run.Count("Reading buffer and comparing with pattern"), 2u);
}

TEST(RAMTest, FillAndCompareCoversATailBlockAndFindsOneBadBit)
{
    RCPtr<OpenRAMTest> test(new OpenRAMTest);
    LRAMTest::TestBuffer pattern(4096, 0, 1);
    std::memset(pattern.GetData(), 0x55, 4096);
    LRAMTest::TestBuffer buffer(3 * 4096 + 100, 0, 1);
    EXPECT_EQ(test->FillAndCompare(buffer, pattern), 0);
    const unsigned char* data = static_cast<const unsigned char*>(buffer.GetData());
    EXPECT_EQ(data[3 * 4096 + 99], 0x55) << "the short last block is filled to the end";
    for (int64_t bad : {int64_t(0), int64_t(5000), int64_t(3 * 4096 + 99)}) {
        test->badByte = bad;
        EXPECT_EQ(test->FillAndCompare(buffer, pattern), -1) << bad;
    }
}

// Under an address-space limit the shrink loop steps down until a block fits;
// run in a child, whose limit leaves this process alone.
TEST(RAMTest, TheShrinkLoopFindsWhatFitsUnderAnAddressSpaceLimit)
{
    if (kShadowSanitizer)
        GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        // What the process maps already, plus 300 MiB for the test.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        limit.rlim_cur = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (300u << 20);
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(3);
        SetFreeMemoryProvider([] { return uint64_t(2048) << 20; });
        OpenRAMTest test;
        Recorder recorder;
        recorder.log = &test.log;
        test.SetCallbacks(&recorder);
        const int32_t result = test.RunTest();
        test.SetCallbacks(nullptr);
        bool reduced = false;
        for (const std::string& line : test.log)
            reduced |= line.rfind("Final allocation: ", 0) == 0 && line != MiB("Final allocation: ", 0);
        ::_exit(result == 0 && reduced ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

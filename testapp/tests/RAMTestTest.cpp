// The RAM test with the free memory given by the test or by the board's stand-in.

#include "Engine/KB90Common/Platform/RAMTest.h"
#include "Engine/KB90Common/BoardPath.h"
#include "Engine/KB90Common/FreeMemory.h"
#include "Engine/KB90Common/Platform/KB90Memory.h"
#include "tests/support/Sandbox.h"
#include "tests/support/ThreadedTestRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace QF;
using namespace QF::KB90;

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
    // The board's stand-in again, for the tests after this one.
    ~FreeMemory() { SetFreeMemoryProvider(nullptr); }
};

// Whole sizes in MiB with their tenth, as a technician reads them.
std::string MiB(const char* text, int mebibytes)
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
         {"sysinfo.freeram=68.3 MiB", MiB("Trying to allocate ", 64),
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

// Without a provider, on a desktop or in a test, the board's stand-in
// ("/proc/meminfo" in the device folder) tells the free memory and the size:
// never the machine's own, which a RAM test would take nearly all of.
TEST(RAMTest, TheBoardsStandInTellsTheFreeMemoryAndTheSize)
{
    const uint64_t kMiB = uint64_t(1) << 20, kGiB = kMiB << 10;
    const std::string meminfo = BoardPath("/proc/meminfo");
    std::string kept;
    {
        std::ifstream in(meminfo);
        std::stringstream text;
        text << in.rdbuf();
        kept = text.str();
    }
    struct Case
    {
        const char* text; // nullptr: no stand-in at all
        bool freeKnown;
        uint64_t free;
        bool sizeKnown;
        uint64_t size;
    } cases[] = {
        {"MemTotal:        4194304 kB\nMemFree:          262144 kB\nMemAvailable:    3145728 kB\n", true,
         256 * kMiB, true, 4 * kGiB},
        {"MemFree: 1024 kB\n", true, kMiB, false, 0},
        {"MemTotal: 2048 kB\n", false, 0, true, 2 * kMiB},
        {"MemFree: lots kB\nMemTotal: 12 MB\n", false, 0, false, 0},
        {"MemFreeSoon: 5 kB\nMemTotally: 5 kB\n", false, 0, false, 0},
        {"MemFree: 99999999999999999999 kB\nMemTotal: 18014398509481984 kB\n", false, 0, false, 0},
        {nullptr, false, 0, false, 0},
    };
    SetFreeMemoryProvider(nullptr);
    for (const Case& c : cases) {
        if (c.text)
            std::ofstream(meminfo, std::ios::trunc) << c.text;
        else
            std::remove(meminfo.c_str());
        uint64_t free = 0, size = 0;
        EXPECT_EQ(QueryFreeMemory(free), c.freeKnown) << (c.text ? c.text : "none");
        if (c.freeKnown) {
            EXPECT_EQ(free, c.free) << c.text;
        }
        EXPECT_EQ(GetMemorySize(kMemoryRAM, size), c.sizeKnown) << (c.text ? c.text : "none");
        if (c.sizeKnown) {
            EXPECT_EQ(size, c.size) << c.text;
        }
    }
    // The test takes the stand-in's figure.
    std::ofstream(meminfo, std::ios::trunc) << cases[0].text;
    RCPtr<OpenRAMTest> test(new OpenRAMTest);
    Recorder recorder;
    recorder.log = &test->log;
    test->SetCallbacks(&recorder);
    test->AllocateTestBuffer(LRAMTest::kDefaultRequest, LRAMTest::kShrinkStep);
    test->SetCallbacks(nullptr);
    ASSERT_FALSE(test->log.empty());
    EXPECT_EQ(test->log[0], MiB("sysinfo.freeram=", 256));
    if (kept.empty())
        std::remove(meminfo.c_str());
    else
        std::ofstream(meminfo, std::ios::trunc) << kept;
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
    if (qm25ta::kShadowSanitizer)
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

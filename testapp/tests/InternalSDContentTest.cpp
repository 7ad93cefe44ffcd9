// The internal SD card test over the test sysroot: the fake mount accepts
// only the types a case lists, the card's folders are the sysroot's.

#include "Engine/KB90Common/InternalSDContentTest.h"
#include "tests/support/FakeBoard.h"
#include "tests/support/TextCount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace QF;
using namespace QF::KB90;
using qm25ta::FakeToolCalls;
using qm25ta::WriteSysrootFile;

// The card's figures: 1000 blocks of 4096 bytes, 250 available.
class CardTest : public LInternalSDContentTest
{
public:
    using LInternalSDContentTest::LInternalSDContentTest;
    // Fixed figures stand in for the real query, so the result does not depend on the host's disk.
    // Use is counted from the 250 available blocks: 1000 - 250 = 750 blocks, or 3072000 bytes.
    // Counting from the 300 in the third field would give 2867200 and fail the passing case.
    int QueryFileSystem(const String&, FileSystemStats& stats) override
    {
        stats = {4096, 1000, 300, 250};
        return 0;
    }
};
constexpr uint64_t kCardUsed = 750ull * 4096;

struct InternalSD : testing::Test
{
    // The old layout has to go first because fs::create_symlink throws when the link already
    // exists, and the by-path folder has to exist before the link is made in it.
    InternalSD()
    {
        qm25ta::ResetFakeTools();
        // A storage layout left by an earlier test of the process goes first.
        fs::remove_all(qm25ta::SysrootPath("/dev/disk"));
        WriteSysrootFile("/dev/mmcblk1p1", "");
        fs::create_directories(qm25ta::SysrootPath("/dev/disk/by-path"));
        // The target is relative to the link's own folder: two levels up from /dev/disk/by-path is
        // /dev, so it resolves to the mmcblk1p1 file inside the sysroot and not on the host.
        fs::create_symlink("../../mmcblk1p1",
                           qm25ta::SysrootPath("/dev/disk/by-path/platform-ff0c0000.dwmmc-part1"));
        fs::create_directories(qm25ta::SysrootPath("/media/kb90-internal-sd/Music"));
        WriteSysrootFile("/media/kb90-internal-sd/Notes", "a file, not a folder");
        WriteSysrootFile("/fake/mount-accepts", "ext4\n");
    }
    ~InternalSD() override
    {
        qm25ta::ResetFakeTools();
        fs::remove_all(qm25ta::SysrootPath("/dev/disk"));
        fs::remove_all(qm25ta::SysrootPath("/media/kb90-internal-sd"));
    }
    // Builds and runs one test object and returns its result with all it wrote to stderr. The
    // 64-bit size goes in as low and high halves; 3072000 fits in the low half, so the high one is
    // 0 in these cases.
    static std::pair<int32_t, std::string> Run(std::vector<const char*> folders, uint64_t expected)
    {
        StringArrayT names;
        for (const char* name : folders)
            names.Add(String(name));
        RCPtr<CardTest> test(new CardTest(names, uint32_t(expected), uint32_t(expected >> 32)));
        testing::internal::CaptureStderr();
        const int32_t result = test->RunTest();
        return {result, testing::internal::GetCapturedStderr()};
    }
};

TEST_F(InternalSD, Ext4CardMountsOnTheThirdTryAndPassesAtTheExpectedSize)
{
    const auto [result, log] = Run({"Music"}, kCardUsed);
    EXPECT_EQ(result, LThreadedTest::Succeeded) << log;
    EXPECT_EQ(qm25ta::CountOf(log, "Mount failed"), 2u) << log;
    EXPECT_NE(log.find("Mount succeeded: ret=0"), std::string::npos);
    EXPECT_NE(log.find("Actual used FS bytes: 3072000 (0.0GB)"), std::string::npos) << log;
    const std::vector<std::string> calls = FakeToolCalls();
    // An ASSERT, since calls[2] below would read past the end if fewer mounts had been run.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], "mount -t ext4 /dev/mmcblk1p1 /media/kb90-internal-sd");
}

TEST_F(InternalSD, Failures)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> folders;
        uint64_t expected;
        const char* line;
    } cases[] = {
        {"one byte more in use expected", {"Music"}, kCardUsed + 1, "Expected used FS bytes: 3072001"},
        {"no required folder", {}, 0, "Failed to get FS stat"},
        {"required name is a file", {"Music", "Notes"}, 0, "Required entry \"Notes\" not found"},
        {"required name missing", {"Videos", "Music"}, 0, "Required entry \"Videos\" not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [result, log] = Run(c.folders, c.expected);
        EXPECT_EQ(result, LThreadedTest::Failed);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    // No type mounts: all three tried.
    qm25ta::ResetFakeTools();
    // Replaces the ext4 entry with a type that is not among the three tried, so each attempt is
    // refused.
    WriteSysrootFile("/fake/mount-accepts", "ntfs\n");
    const auto [result, log] = Run({"Music"}, 0);
    EXPECT_EQ(result, LThreadedTest::Failed);
    EXPECT_EQ(qm25ta::CountOf(log, "Mount failed"), 3u);
    // No partition: nothing run.
    qm25ta::ResetFakeTools();
    // Only the by-path link goes; the mmcblk1p1 file stays. The empty call list then shows that
    // the run stops before any mount when the link is not found.
    fs::remove_all(qm25ta::SysrootPath("/dev/disk"));
    EXPECT_EQ(Run({"Music"}, 0).first, LThreadedTest::Failed);
    EXPECT_TRUE(FakeToolCalls().empty());
}

} // namespace

/*
 * Exercises the File class on real files in a temporary folder, its path helpers on plain strings,
 * and the byte storage of MidiMessage. The file tests write with one object or a standard stream,
 * let it close, and then read the result back through another way, such as stat(), an ifstream or
 * zlib. Errors come in two forms that the tests keep apart: some calls return a code, others
 * throw. The MIDI tests follow a message as it grows, shrinks and is copied.
 */
#include "QFFramework/Utilities/Storage/File.h"
#include "tests/support/AssertionRecorder.h"
#include "QFFramework/Utilities/Storage/MidiMessage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace {

using namespace QF;

// A fresh folder under the sandbox's TMPDIR.
class Files : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp() replaces the six X characters in place, so it needs a writable string, and
        // mDir is set from the changed text.
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mDir = pattern;
    }
    void TearDown() override
    {
        // With an error code, a failed removal is ignored instead of throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(mDir, ignored);
    }
    std::string Path(const std::string& name) const { return mDir + "/" + name; }
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string mDir;
};

TEST_F(Files, OpenFlagsCreateKeepAndRefuse)
{
    {
        File file;
        ASSERT_EQ(file.Open(String(mDir.c_str()), String("a.txt"), File::kWrite | File::kCreate), 0);
        EXPECT_EQ(file.GetPath(), String(Path("a.txt").c_str()));
        // Open() returns 0 for a new stream and 1 if this object already has one, which then stays
        // in use: the write below still works.
        EXPECT_EQ(file.Open(String(mDir.c_str()), String("a.txt"), File::kRead), 1) << "already open";
        EXPECT_EQ(file.Write("hello", 5), 5u);
    }
    struct stat st;
    ASSERT_EQ(stat(Path("a.txt").c_str(), &st), 0);
    // The umask can be read only by setting it, so it is set to 0 and restored at once. With a
    // umask of 022 the expected mode is 0664 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0664u & ~mask) << "created 0664 under the umask";
    {
        File file(String(mDir.c_str()), String("a.txt"), File::kWrite | File::kCreate);
        EXPECT_EQ(file.GetEOF(), 5u) << "contents kept: no truncation";
        // The third argument is the position: one byte at offset 0 turns "hello" into "Jello".
        EXPECT_EQ(file.Write("J", 1, 0), 1u);
    }
    EXPECT_EQ(Contents(Path("a.txt")), "Jello");

    File reader(String(Path("a.txt").c_str()), String(), File::kRead);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_THROW(reader.Write("x", 1), std::runtime_error);
    // Caught by hand rather than with EXPECT_THROW, because the message is checked too;
    // ADD_FAILURE() covers the case where nothing is thrown.
    try {
        reader.SetEOF(0);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("file is read only"), std::string::npos) << e.what();
    }
    // Create without write: a read-only stream over the new file, nothing leaked.
    File createOnly;
    EXPECT_EQ(createOnly.Open(String(Path("b.txt").c_str()), String(), File::kCreate), 0);
    EXPECT_TRUE(File::IsFile(String(Path("b.txt").c_str())));

    File missing;
    // A path that cannot be opened gives an error code, while a missing path is a caller's mistake
    // and throws.
    EXPECT_EQ(missing.Open(String(Path("none/x").c_str()), String(), File::kRead), QF_E_FAIL);
    EXPECT_FALSE(missing.IsOpen());
    try {
        missing.Open(String(), String(), File::kRead);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("invalid pathname"), std::string::npos) << e.what();
    }
}

TEST_F(Files, CopiesShareOneStreamThatTheLastHolderCloses)
{
    // The temporary stream is destroyed at the end of the statement, so the text is on disk before
    // the file is opened.
    std::ofstream(Path("s.txt")) << "shared";
    File first(String(Path("s.txt").c_str()), String(), File::kRead | File::kDeleteOnClose);
    {
        File copy(first);
        // Closing one holder succeeds but does not end the stream, since the other still uses it.
        // The delete-on-close flag likewise waits for the last holder.
        EXPECT_EQ(copy.Close(), 0);
        EXPECT_TRUE(copy.IsOpen()) << "a shared stream stays open";
    }
    char buffer[6] = {};
    EXPECT_EQ(first.Read(buffer, 6, 0), 6u);
    EXPECT_EQ(std::string(buffer, 6), "shared");
    EXPECT_TRUE(File::Exists(String(Path("s.txt").c_str())));
    first.Close();
    EXPECT_FALSE(File::Exists(String(Path("s.txt").c_str()))) << "unlinked by the last close";
}

TEST_F(Files, CreateDirectoryMakesEveryLevelFromAPrivateCopy)
{
    const String path(Path("x/y/z").c_str());
    const String copy(path); // shares the characters
    // If the path were cut at each slash in the shared characters, copy would change as well.
    EXPECT_EQ(File::CreateDirectory(path), 0);
    EXPECT_TRUE(File::IsDirectory(String(Path("x").c_str())));
    EXPECT_TRUE(File::IsDirectory(String(Path("x/y").c_str())));
    EXPECT_TRUE(File::IsDirectory(path));
    EXPECT_EQ(std::string(copy.GetCString()), Path("x/y/z")) << "the caller's text is untouched";
    // 1 means the folder was already there. For a directory, Delete() throws while DeleteFile()
    // returns an error code.
    EXPECT_EQ(File::CreateDirectory(path), 1);
    EXPECT_THROW(File::Delete(path), std::exception);
    EXPECT_EQ(File::DeleteFile(path), QF_E_FAIL);
}

TEST_F(Files, CRC32MatchesTheReference)
{
    std::ofstream(Path("check")) << "123456789";
    uint32_t crc = 0;
    ASSERT_EQ(File::ComputeCRC32(String(Path("check").c_str()), crc), 0);
    // The well-known CRC-32 check value for the digits 1 to 9.
    EXPECT_EQ(crc, 0xCBF43926u);

    // Across the 4096-byte blocks, and an exact multiple of them.
    for (size_t size : {size_t(0), size_t(4096), size_t(10000)}) {
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(i * 31 + 7);
        std::ofstream(Path("data"), std::ios::binary) << data;
        ASSERT_EQ(File::ComputeCRC32(String(Path("data").c_str()), crc), 0);
        EXPECT_EQ(crc, static_cast<uint32_t>(
                           ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(size))))
            << size;
    }
    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(File::ComputeCRC32(String(Path("absent").c_str()), crc), QF_E_FAIL);
    EXPECT_TRUE(assertions.Has("Utilities/Storage/QFFile", 1309));
}

TEST(FilePaths, NameHelpers)
{
    struct Case
    {
        String (*helper)(const String&);
        const char* in;
        const char* out;
    };
    // Where there is nothing to split off, the helpers return the input unchanged: "README" is its
    // own extension, and "a/b/" its own file name. A backslash also separates folders, and a
    // leading dot does not begin an extension.
    const Case cases[] = {
        {&File::GetFileName, "a/b\\c.txt", "c.txt"},
        {&File::GetFileName, "a/b/", "a/b/"},
        {&File::GetFileName, "plain", "plain"},
        {&File::GetExtension, "c.tar.gz", "gz"},
        {&File::GetExtension, "README", "README"},
        {&File::RemoveExtension, ".profile", ".profile"},
        {&File::RemoveExtension, "a.b.c", "a.b"},
        {&File::GetDirectory, "a/b/c", "a/b"},
        {&File::GetDirectory, "abc", "abc"},
        {&File::MakeValidFileName, "a:b/c", "a_b_c"},
        {&File::MakeValidFileName, "\\*?\"<>|&;,^()", "_____________"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.helper(String(c.in)), String(c.out)) << c.in;
}

TEST(MidiMessage, InlineAndHeapStorage)
{
    // Two hex digits make one byte. Three bytes fit inside the object; the fourth moves them to
    // the heap, and removing it brings them back with their values intact.
    MidiMessage note(String("90403F"));
    ASSERT_EQ(note.GetCount(), 3);
    EXPECT_FALSE(note.IsOnHeap());
    EXPECT_EQ(note.GetBytes()[0], 0x90);
    EXPECT_EQ(note.GetBytes()[1], 0x40);
    EXPECT_EQ(note.GetBytes()[2], 0x3F);
    EXPECT_TRUE(note.Equals(MidiMessage(0x90, 0x40, 0x3F)));
    note.Add(0x11);
    EXPECT_TRUE(note.IsOnHeap());
    EXPECT_EQ(note.GetBytes()[3], 0x11);
    signed char removed = 0;
    note.RemoveAt(3, removed);
    EXPECT_FALSE(note.IsOnHeap()) << "back inline";
    EXPECT_TRUE(note.Equals(MidiMessage(0x90, 0x40, 0x3F)));

    std::vector<unsigned char> sysex(200, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    const MidiMessage big(sysex.data(), 200);
    const MidiMessage copy(big);
    EXPECT_TRUE(copy.Equals(big));
    EXPECT_NE(copy.GetData(), big.GetData()) << "its own block";

    MidiMessage three(0xB0, 1, 2);
    // Assigning a shorter message has to lower the count from 3 to 1 as well.
    three = MidiMessage(0xF8);
    EXPECT_EQ(three.GetCount(), 1);
    EXPECT_EQ(MidiMessage(0xC0, 5).GetCount(), 2);
    EXPECT_TRUE(MidiMessage().Equals(MidiMessage()));
    // The count is compared too, so a trailing zero byte makes a different message.
    EXPECT_FALSE(MidiMessage(0x90, 0x40).Equals(MidiMessage(0x90, 0x40, 0)));
}

TEST(MidiMessage, TextDecodingAndTheFieldsCopiesCarry)
{
    EXPECT_EQ(MidiMessage(String("9040F")).GetCount(), 0) << "odd length";
    // The pairs are "90", "x0" and "3F". The second is not hex, and from there on the bytes stay
    // 0, even for the valid third pair; the count is still 3.
    const MidiMessage partial(String("90x03F"));
    ASSERT_EQ(partial.GetCount(), 3);
    EXPECT_EQ(partial.GetBytes()[0], 0x90);
    EXPECT_EQ(partial.GetBytes()[1], 0x00);
    EXPECT_EQ(partial.GetBytes()[2], 0x00);

    MidiMessage stamped(0x90, 0x40, 0x7F);
    stamped.SetTimeStamp(1234);
    stamped.SetTag(-7);
    const MidiMessage copy(stamped);
    MidiMessage assigned;
    assigned = stamped;
    // The cast gives both pointers the same type, without which the braced list has no type to
    // deduce.
    for (const MidiMessage* m : {&copy, static_cast<const MidiMessage*>(&assigned)}) {
        EXPECT_EQ(m->GetTimeStamp(), 1234u);
        EXPECT_EQ(m->GetTag(), -7);
    }
    EXPECT_TRUE(MidiMessage(0x90, 0x40, 0x7F).Equals(stamped)) << "Equals compares the bytes only";
}

} // namespace

// Which board and PCB revision the device tree names, read from files under
// the test's own board root.

#include "Engine/KB90Common/BoardPath.h"
#include "Engine/KB90Common/Platform/KB90Device.h"
#include "Engine/KB90Common/Platform/KB90Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace QF::KB90;

// Writes (or, given no content, removes) a board file.
void Board(const char* path, const std::string* content)
{
    const fs::path file = BoardPath(path);
    fs::remove(file);
    if (!content)
        return;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << *content;
}

TEST(BoardIdentity, CompatibleEntryGivesTheDeviceType)
{
    using namespace std::string_literals;
    struct Row
    {
        const char* what;
        std::string content;
        DeviceType type;
    };
    const Row rows[] = {
        {"first of several strings", "kestrel,qm22\0kestrel,kb90\0"s, QM22},
        {"qv65 is a QV64", "kestrel,qv65\0"s, QV64},
        {"QV64 is 11, QV61 12", "kestrel,qv61"s, QV61},
        {"a suffix after the string", "kestrel,qt51-rev3"s, QT51},
        {"upper-case vendor", "Kestrel,qt51"s, kNoDeviceMatched},
        {"upper-case code", "kestrel,QT51"s, kNoDeviceMatched},
        {"eleven characters", "kestrel,qt5"s, kNoDeviceMatched},
        {"another board", "vendor,board"s, kNoDeviceMatched},
        {"empty file", ""s, kNoDeviceMatched},
        {"garbage", "\x01\xff\xfe"s, kNoDeviceMatched},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Board(kCompatiblePath, &row.content);
        EXPECT_EQ(GetDeviceType(), row.type);
    }
    Board(kCompatiblePath, nullptr);
    EXPECT_EQ(GetDeviceType(), kNoDeviceMatched) << "no file";
}

TEST(BoardIdentity, RevisionLetters)
{
    const std::pair<std::string, uint32_t> rows[] = {{"B", 0}, {"C", 1},  {"D", 2},  {"F", 3},
                                                     {"H", 4}, {"E", 5},  {"A", 5},  {"d", 5},
                                                     {"", 5},  {"DD", 5}, {"H\n", 4}};
    for (const auto& [content, revision] : rows) {
        SCOPED_TRACE(content);
        Board(kPCBRevisionPath, &content);
        EXPECT_EQ(GetPCBRevision(), revision);
    }
    Board(kPCBRevisionPath, nullptr);
    EXPECT_EQ(GetPCBRevision(), 5u) << "no file";
}

TEST(BoardIdentity, AFileWithoutAWordLeavesTheValue)
{
    const std::string blank = " \n\t";
    Board("/sys/class/example", &blank);
    QF::String value("kept");
    EXPECT_FALSE(ReadFileValue(QF::String("/sys/class/example"), value));
    EXPECT_EQ(value, QF::String("kept"));
    const std::string word = "  first second";
    Board("/sys/class/example", &word);
    EXPECT_TRUE(ReadFileValue(QF::String("/sys/class/example"), value));
    EXPECT_EQ(value, QF::String("first"));
}

} // namespace

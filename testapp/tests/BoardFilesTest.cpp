// Board files are read, written, listed and opened through the device
// folder with their links resolved inside it: a link that points out of the
// folder never carries a board write onto the machine.

#include "QFFramework/DisplayPort/DrmBuffers.h"
#include "QFFramework/DisplayPort/LinuxDrm.h"
#include "Engine/KB90Common/BoardPath.h"
#include "Engine/KB90Common/Platform/KB90Platform.h"
#include "tests/support/OutsideFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace QF::KB90;

// Builds links that stay inside the device folder next to links that leave it, so that both kinds
// go through the same board functions.
struct BoardFiles : testing::Test
{
    BoardFiles()
    {
        fs::create_directories(BoardPath("/sys/class/leds"));
        fs::create_directories(BoardPath("/sys/devices/led0"));
        fs::create_directories(BoardPath("/proc/sys/vm"));
        fs::create_directories(BoardPath("/dev"));
        // The kernel's own form of link, and the board's absolute one.
        fs::create_directory_symlink("../../devices/led0", BoardPath("/sys/class/leds/relative"));
        // Followed by the system itself, this link would lead to the machine's own /sys. It works
        // only if the target is resolved against the device folder.
        fs::create_directory_symlink("/sys/devices/led0", BoardPath("/sys/class/leds/absolute"));
        // Links out of the folder: the host's own path, and one climbing up.
        fs::create_symlink(outside.Marker(), BoardPath("/sys/class/leds/host"));
        // Steps above the root directory stay at the root, so a long enough climb reaches the
        // marker however deep the device folder lies.
        fs::create_symlink("../../../../../../../../.." + outside.Marker(),
                           BoardPath("/sys/class/leds/climbing"));
        fs::create_directory_symlink(outside.Path(), BoardPath("/sys/class/leds/folder"));
        fs::create_directory_symlink("../../../../../../../.." + outside.Path(),
                                     BoardPath("/sys/class/leds/climbingFolder"));
    }
    ~BoardFiles() override
    {
        // Removing a tree deletes the links in it but not what they point to, so the outside
        // folder is not emptied here.
        fs::remove_all(BoardPath("/sys/class/leds"));
        fs::remove_all(BoardPath("/sys/devices/led0"));
        fs::remove_all(BoardPath("/proc/sys"));
    }

    // Declared last but built before the constructor body runs, so the links there can use its
    // paths; it also outlives the destructor body.
    qm25ta::OutsideFolder outside;
};

TEST_F(BoardFiles, LinksInsideTheFolderLeadToTheBoardsFiles)
{
    for (const char* link : {"relative", "absolute"}) {
        SCOPED_TRACE(link);
        const QF::String file = QF::String((std::string("/sys/class/leds/") + link + "/brightness").c_str());
        ASSERT_TRUE(WriteFileValue(file, QF::String("255")));
        QF::String value;
        ASSERT_TRUE(ReadFileValue(file, value));
        EXPECT_STREQ(value.GetCString(), "255");
        // Reads the real file without going through the link, which proves that the write landed
        // in the board's own folder.
        std::ifstream in(BoardPath("/sys/devices/led0/brightness"));
        std::string stored;
        EXPECT_TRUE(in >> stored && stored == "255");
    }
    QF::StringArrayT folders;
    ASSERT_TRUE(ListDirectory(QF::String("/sys/class/leds"), false, true, QF::String(""), folders));
    std::vector<std::string> names;
    for (int32_t i = 0; i < folders.GetCount(); ++i)
        names.push_back(folders[i].GetCString());
    // Directory order is not fixed, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"/sys/class/leds/absolute", "/sys/class/leds/relative"}))
        << "links out of the folder are no entries";
}

TEST_F(BoardFiles, ALinkOutOfTheFolderIsRefused)
{
    const std::string leds = "/sys/class/leds/";
    // Covers a link as the last part of the path, a linked folder in the middle of it, and a path
    // that climbs out without any link.
    for (const std::string& file :
         {leds + "host", leds + "climbing", leds + "folder/marker", leds + "climbingFolder/marker",
          std::string("/../..") + outside.Marker()}) {
        SCOPED_TRACE(file);
        // The write is tried before the read, and both must fail; the marker's content is checked
        // once at the end.
        EXPECT_FALSE(WriteFileValue(QF::String(file.c_str()), QF::String("0")));
        QF::String value("kept");
        EXPECT_FALSE(ReadFileValue(QF::String(file.c_str()), value));
        EXPECT_STREQ(value.GetCString(), "kept");
    }
    QF::StringArrayT entries;
    EXPECT_FALSE(
        ListDirectory(QF::String((leds + "climbingFolder").c_str()), true, true, QF::String(""), entries));
    // A refused listing leaves no entries behind.
    EXPECT_EQ(entries.GetCount(), 0);

    // The display port's board files: the page cache and the device nodes.
    fs::create_symlink(outside.Marker(), BoardPath("/proc/sys/vm/drop_caches"));
    // Dropping the cache means writing to this file, so a followed link would have overwritten the
    // marker.
    EXPECT_FALSE(QF::Port::DropPageCache());
    fs::create_symlink("../../../../../../.." + outside.Marker(), BoardPath("/dev/rga2"));
    QF::Port::LinuxDrm drm;
    EXPECT_LT(drm.Open("/dev/rga2", true), 0);
    // Checked after all the attempts, because a failure result alone would not show that nothing
    // had been written on the way.
    EXPECT_TRUE(outside.Untouched()) << outside.Describe();
    // The destructor does not clear /dev, and a leftover link would make its creation fail the
    // next time.
    fs::remove(BoardPath("/dev/rga2"));
}

} // namespace

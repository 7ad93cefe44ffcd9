/*
 * Checks the settings storage at two levels: XNode, a tree of typed values read from and written
 * to property-list text, and LIniFileManager, which keeps such trees open as files behind handles.
 * The XNode tests build a tree by path lookup or by parsing and compare the nodes and the written
 * text. The manager tests follow a file from OpenFile through changes and FlushFile to CloseFile
 * and then look at the disk. A change stays in memory until it is flushed, so the order of
 * setting, flushing and reading matters in them.
 */
#include "QFFramework/Application/XNode.h"
#include "QFFramework/System/IniFileManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace QF;
namespace fs = std::filesystem;

// Owns a tree: the destructor frees the root with everything below it, so node pointers got from
// Find are good for as long as the Doc lives. One tree belongs to one Doc.
struct Doc
{
    XNode* root;
    explicit Doc(XNode* r) : root(r) {}
    ~Doc() { XNode::Free(root); }
};

// With options 0 the writer leaves volatile nodes out. A failed write is recorded as a test
// failure, yet the text so far is still returned.
std::string Text(const XNode* root, int options = 0)
{
    XNode::StringOutput out;
    EXPECT_EQ(XNode::Write(root, out, options), 0);
    return out.mText;
}

TEST(XNode, PathLookupCreatesAndMatchesNamesCaseInsensitively)
{
    Doc doc(XNode::Create());
    XNode* width = XNode::Find(doc.root, "Width", XNode::kFindCreate);
    width->SetInteger(5);
    for (const char* path : {"width", "WIDTH", "Width"})
        EXPECT_EQ(XNode::Find(doc.root, path, 0), width) << path;
    EXPECT_EQ(XNode::Find(doc.root, "", 0), doc.root);
    EXPECT_EQ(XNode::Find(doc.root, "height", 0), nullptr);

    // The index decides the shape: a becomes an array, is filled up to element 2 with dicts, and b
    // goes into the last of them.
    XNode* b = XNode::Find(doc.root, "a[2].b", XNode::kFindCreate);
    ASSERT_NE(b, nullptr);
    XNode* a = XNode::Find(doc.root, "a", 0);
    EXPECT_EQ(a->GetType(), XNode::kArray);
    ASSERT_EQ(a->GetChildCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a->GetChild(i)->GetType(), XNode::kDict);
    EXPECT_EQ(a->GetChild(2)->GetChild(0), b);

    XNode::Find(doc.root, "n", XNode::kFindCreate)->SetInteger(7);
    // The path needs a container at n, so the integer node turns into a dict and its 7 is gone.
    XNode* nb = XNode::Find(doc.root, "n.b", XNode::kFindCreate);
    ASSERT_NE(nb, nullptr);
    XNode* n = XNode::Find(doc.root, "n", 0);
    EXPECT_EQ(n->GetType(), XNode::kDict) << "the integer is lost";
    EXPECT_EQ(n->GetInteger(), 0);

    // Removing answers with null although the node was there; the second lookup shows that it is
    // gone.
    EXPECT_EQ(XNode::Find(doc.root, "n", XNode::kFindRemove), nullptr);
    EXPECT_EQ(XNode::Find(doc.root, "n", 0), nullptr);
}

TEST(XNode, ReaderValueTable)
{
    struct Case
    {
        const char* element;
        int type;
        int32_t integer;
    };
    // Integers take the C prefixes: 010 is octal and gives 8, 0x10 gives 16. For the two bools the
    // last column is the truth value.
    const Case cases[] = {
        {"<integer>010</integer>", XNode::kInteger, 8},
        {"<integer>0x10</integer>", XNode::kInteger, 16},
        {"<integer>-42</integer>", XNode::kInteger, -42},
        {"<true/>", XNode::kBool, 1},
        {"<false/>", XNode::kBool, 0},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("<dict><key>v</key>") + c.element + "</dict>";
        Doc doc(XNode::Parse(text.c_str(), 0, "t"));
        ASSERT_NE(doc.root, nullptr) << c.element;
        XNode* v = XNode::Find(doc.root, "v", 0);
        ASSERT_NE(v, nullptr) << c.element;
        EXPECT_EQ(v->GetType(), c.type) << c.element;
        EXPECT_EQ(c.type == XNode::kBool ? int32_t(v->GetBool()) : v->GetInteger(), c.integer) << c.element;
        EXPECT_FALSE(v->GetFlags() & XNode::kChanged);
    }

    Doc real(XNode::Parse("<dict><key>r</key><real>0.1</real></dict>", 0, "t"));
    EXPECT_NE(Text(real.root).find("<real>0.100000</real>"), std::string::npos);

    // The unknown element makes no node, so the name "first" is dropped and the following key
    // takes its place.
    Doc renamed(
        XNode::Parse("<dict><key>first</key><other/><key>second</key><string>x</string></dict>", 0, "t"));
    EXPECT_EQ(XNode::Find(renamed.root, "first", 0), nullptr);
    ASSERT_NE(XNode::Find(renamed.root, "second", 0), nullptr);
    EXPECT_STREQ(XNode::Find(renamed.root, "second", 0)->GetText(), "x");
}

// Writes a tree, reads the text back and writes it again; the two texts must be equal, which
// covers names, order, flags and indentation at once.
TEST(XNode, RoundTripTable)
{
    const std::string longText(20000, 'x');
    Doc doc(XNode::Create(XNode::kDict));
    XNode::Find(doc.root, "Entities", XNode::kFindCreate)->SetString("<&>\"'");
    XNode::Find(doc.root, "Data", XNode::kFindCreate)->SetData("a&b<c");
    XNode::Find(doc.root, "Long", XNode::kFindCreate)->SetString(longText.c_str());
    XNode::Find(doc.root, "A&<Name", XNode::kFindCreate)->SetInteger(3);
    XNode::Find(doc.root, "Flag", XNode::kFindCreate)->SetBool(true);
    XNode* list = XNode::Find(doc.root, "List", XNode::kFindCreate);
    list->SetType(XNode::kArray);
    XNode* element = XNode::Create();
    element->SetString("A");
    // The list takes the element over; it is freed with the tree.
    list->AddChild(element);
    XNode::Find(doc.root, "Empty", XNode::kFindCreate)->SetType(XNode::kDict);
    XNode* shown = XNode::Find(doc.root, "Shown", XNode::kFindCreate);
    shown->SetInteger(1);
    shown->SetFlag(XNode::kVisible, true);
    shown->SetFlag(XNode::kLocked, true);

    const std::string text = Text(doc.root);
    EXPECT_NE(text.find("<string>&lt;&amp;&gt;&quot;&apos;</string>"), std::string::npos);
    EXPECT_NE(text.find("\t<key>Empty</key><dict/>\n"), std::string::npos);
    EXPECT_NE(text.find("<integer visible=\"true\" locked=\"true\">1</integer>"), std::string::npos);

    Doc back(XNode::Parse(text.c_str(), 0, "t"));
    ASSERT_NE(back.root, nullptr) << text.substr(0, 400);
    EXPECT_STREQ(XNode::Find(back.root, "Entities", 0)->GetText(), "<&>\"'");
    EXPECT_STREQ(XNode::Find(back.root, "Data", 0)->GetText(), "a&b<c");
    EXPECT_EQ(std::string(XNode::Find(back.root, "Long", 0)->GetText()), longText) << "no truncation";
    EXPECT_EQ(XNode::Find(back.root, "a&<name", 0)->GetInteger(), 3);
    EXPECT_TRUE(XNode::Find(back.root, "Flag", 0)->GetBool());
    EXPECT_STREQ(XNode::Find(back.root, "List[0]", 0)->GetText(), "A");
    EXPECT_EQ(XNode::Find(back.root, "Shown", 0)->GetFlags() & (XNode::kVisible | XNode::kLocked),
              XNode::kVisible | XNode::kLocked);
    EXPECT_EQ(Text(back.root), text);
}

TEST(XNode, VolatileNodesAndEmptyTypes)
{
    Doc doc(XNode::Create(XNode::kDict));
    XNode* inner = XNode::Find(doc.root, "Inner", XNode::kFindCreate);
    // Inner has a child, but a volatile one: the plain write skips it and closes Inner as an empty
    // dict.
    XNode::Find(inner, "Temp", XNode::kFindCreateVolatile)->SetInteger(1);
    EXPECT_NE(Text(doc.root).find("\t<key>Inner</key><dict/>\n"), std::string::npos);
    EXPECT_NE(Text(doc.root, XNode::kWriteVolatile).find("<key>Temp</key>"), std::string::npos);

    Doc untyped(XNode::Create(XNode::kArray));
    // An untyped child writes nothing, but the array still counts as filled and gets an opening
    // and a closing tag.
    untyped.root->AddChild(XNode::Create());
    EXPECT_EQ(Text(untyped.root), "<array>\n\t</array>\n");
}

TEST(XNode, BadDocumentsAreRefused)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(XNode::Parse("<dict><key>a</key>", 0, "broken.ini"), nullptr);
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(message.rfind("broken.ini:1: ", 0), 0u) << message;

    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "<array>";
    for (int i = 0; i < 100; ++i)
        deep += "</array>";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(XNode::Parse(deep.c_str(), 0, nullptr), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("XML Load Error:1: ", 0), 0u);

    std::string limit;
    for (int i = 0; i < 63; ++i)
        limit += "<array>";
    for (int i = 0; i < 63; ++i)
        limit += "</array>";
    Doc ok(XNode::Parse(limit.c_str(), 0, nullptr));
    EXPECT_NE(ok.root, nullptr) << "63 levels still read";

    // A tree built deeper than a reader accepts is refused by the writer too.
    Doc built(XNode::Create(XNode::kArray));
    XNode* node = built.root;
    // Each step creates the first element and goes down into it, so the integer set below sits 70
    // levels under the root.
    for (int i = 0; i < 70; ++i)
        node = XNode::Find(node, "[0]", XNode::kFindCreate);
    node->SetInteger(1);
    XNode::StringOutput out;
    EXPECT_NE(XNode::Write(built.root, out, 0), 0);
}

// Gives each test a folder and a manager of its own. Tests look at the disk through Read and at
// the manager's view through its handles, and the two may differ until a flush.
class SettingsFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's inside the buffer itself, so the pattern must be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "qm25ta-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mDir = pattern;
        mManager = LIniFileManager::Create();
        mManager->Initialize(String(""));
    }
    void TearDown() override
    {
        mManager = nullptr;
        fs::remove_all(mDir);
    }
    String Path(const char* name) const { return String((mDir / name).string().c_str()); }
    // A missing file reads as an empty string; where that matters the tests ask fs::exists.
    static std::string Read(const String& path)
    {
        std::ifstream in(path.GetCString());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path mDir;
    RCPtr<LIniFileManager> mManager;
};

TEST_F(SettingsFiles, MissingFileIsWrittenOnlyAfterAChangeAndReadsBack)
{
    const String path = Path("UserSettings.ini");
    IIniFileManager::Handle file = nullptr;
    ASSERT_EQ(mManager->OpenFile(path, String("1.0.0"), String(""), file), 0);
    IIniFileManager::Handle again = nullptr;
    // Opening an open path again gives the same handle and the result 1, not a second tree.
    EXPECT_EQ(mManager->OpenFile(path, String("1.0.0"), String(""), again), 1);
    EXPECT_EQ(again, file);

    EXPECT_EQ(mManager->FlushFile(file), 0);
    EXPECT_FALSE(fs::exists(path.GetCString())) << "nothing written before a change";

    EXPECT_EQ(mManager->SetInteger(file, String("CurrentSkinIndex"), 1), 0);
    EXPECT_EQ(mManager->FlushFile(file), 0);
    const std::string text = Read(path);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    // The version is the key of the dict that holds the values; its dots become underscores, since
    // a dot separates the steps of a path.
    EXPECT_NE(text.find("<plist version=\"1.0\">\n<dict>\n\t<key>Application</key><string></string>\n"
                        "\t<key>1_0_0</key><dict>\n\t\t<key>CurrentSkinIndex</key><integer>1</integer>\n"
                        "\t</dict>\n</dict>\n</plist>\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(path.GetCString() + std::string(".tmp")));

    EXPECT_EQ(mManager->CloseFile(file, false), 0);
    // A closed handle is recognised and refused with -3, not used.
    EXPECT_EQ(mManager->SetInteger(file, String("CurrentSkinIndex"), 2), -3);
    EXPECT_FALSE(mManager->HasKey(file, String("CurrentSkinIndex")));

    ASSERT_EQ(mManager->OpenFile(path, String("1.0.0"), String(""), file), 0);
    int value = -1;
    EXPECT_EQ(mManager->GetInteger(file, String("CurrentSkinIndex"), 9, value), 0);
    EXPECT_EQ(value, 1);
}

TEST_F(SettingsFiles, ValueOperationsAndTheirResults)
{
    IIniFileManager::Handle file = nullptr;
    ASSERT_EQ(mManager->OpenFile(Path("AppSettings.ini"), String("1.0.0"), String("A<&B"), file), 0);
    String name;
    // Reading must not create that dict, so counting its children still fails.
    mManager->GetString(file, String(""), String(), name); // the prefix dict does not exist yet
    int none = 0;
    EXPECT_EQ(mManager->GetChildCount(file, String(""), none), -1);

    int value = 0;
    // A missing key is no error: the result is 0 and the default comes out. A key that holds a
    // string gives 0 instead of the default.
    EXPECT_EQ(mManager->GetInteger(file, String("Missing"), 7, value), 0);
    EXPECT_EQ(value, 7);
    mManager->SetString(file, String("Text"), String("abc"));
    EXPECT_EQ(mManager->GetInteger(file, String("Text"), 7, value), 0);
    EXPECT_EQ(value, 0) << "a string reads as 0";

    // Writing element 3 of a missing array creates it and fills elements 0 to 2, of which the
    // first reads as empty text. An index equal to the size is out of range.
    EXPECT_EQ(mManager->SetArrayString(file, String("Ports"), 3, String("D")), 0);
    int count = 0;
    EXPECT_EQ(mManager->GetArraySize(file, String("Ports"), count), 0);
    EXPECT_EQ(count, 4);
    String text;
    EXPECT_EQ(mManager->GetArrayString(file, String("Ports"), 0, text), 0);
    EXPECT_EQ(text, String(""));
    EXPECT_EQ(mManager->GetArrayString(file, String("Ports"), 3, text), 0);
    EXPECT_EQ(text, String("D"));
    EXPECT_EQ(mManager->GetArrayString(file, String("Ports"), 4, text), -1);
    EXPECT_EQ(mManager->SetArraySize(file, String("Ports"), 1), 0);
    EXPECT_EQ(mManager->GetArraySize(file, String("Ports"), count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mManager->RemoveArrayItem(file, String("Ports"), 1), -1);
    // The last element goes but the array stays, so "Ports" is still counted as a child below.
    EXPECT_EQ(mManager->RemoveArrayItem(file, String("Ports"), 0), 0);
    EXPECT_EQ(mManager->GetArraySize(file, String("Text"), count), -1) << "not an array";

    EXPECT_EQ(mManager->GetChildCount(file, String(""), count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(mManager->GetChildName(file, String(""), 0, name), 0);
    EXPECT_EQ(name, String("Text"));
    EXPECT_EQ(mManager->GetChildName(file, String(""), 1, name), 0);
    EXPECT_EQ(name, String("Ports"));
    EXPECT_EQ(mManager->GetChildName(file, String(""), 2, name), -1);

    // The application name is stored as text, whatever it holds.
    EXPECT_EQ(mManager->FlushFile(file), 0);
    mManager->CloseAll();
    ASSERT_EQ(mManager->OpenFile(Path("AppSettings.ini"), String("1.0.0"), String(""), file), 0);
    // Reads the disk without the manager, so the reopening with an empty application name plays no
    // part. The caller frees this tree.
    XNode* root = XNode::LoadFile(Path("AppSettings.ini").GetCString());
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(XNode::Find(root, "Application", 0)->GetText(), "A<&B");
    XNode::Free(root);
}

TEST_F(SettingsFiles, RealsTruncateAndBrokenFilesFallBackToTheDefault)
{
    const String path = Path("UserSettings.ini");
    {
        std::ofstream out(path.GetCString());
        out << "<plist><dict><key>1_0_0</key><dict><key>Gain</key><real>2.9</real></dict></dict></plist>";
    }
    IIniFileManager::Handle file = nullptr;
    ASSERT_EQ(mManager->OpenFile(path, String("1.0.0"), String(""), file), 0);
    int value = 0;
    mManager->GetInteger(file, String("Gain"), 0, value);
    EXPECT_EQ(value, 2);
    // The handle must be closed first: an open path would answer with the tree in memory instead
    // of reading the new text.
    mManager->CloseFile(file, true);

    {
        std::ofstream out(path.GetCString());
        out << "<dict><key>1_0_0</key><dict>";
    }
    ::testing::internal::CaptureStderr();
    // A file that does not parse still opens, with no values; the parser's message is the sign of
    // it.
    ASSERT_EQ(mManager->OpenFile(path, String("1.0.0"), String(""), file), 0);
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(path.GetCString() + std::string(":1: ")), std::string::npos) << message;
    EXPECT_TRUE(mManager->HasKey(file, String("")) == false);
    EXPECT_EQ(mManager->FlushFile(file), 0);
    EXPECT_EQ(Read(path), "<dict><key>1_0_0</key><dict>") << "the broken file stays until a change";
}

TEST_F(SettingsFiles, FailedSaveKeepsTheChangeAndTheOldFile)
{
    // A folder of its own can lose its write permission without hindering the temporary folder
    // around it.
    const fs::path folder = mDir / "sub";
    fs::create_directory(folder);
    const String path((folder / "UserSettings.ini").string().c_str());
    IIniFileManager::Handle file = nullptr;
    ASSERT_EQ(mManager->OpenFile(path, String("1.0.0"), String(""), file), 0);
    mManager->SetInteger(file, String("A"), 1);
    ASSERT_EQ(mManager->FlushFile(file), 0);
    const std::string saved = Read(path);

    mManager->SetInteger(file, String("A"), 2);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const bool writable = access(folder.c_str(), W_OK) == 0; // root ignores the mode
    if (!writable) {
        EXPECT_EQ(mManager->FlushFile(file), -1);
    }
    // Comes before the checks in any case: the retry has to write here, and TearDown has to empty
    // the folder.
    fs::permissions(folder, fs::perms::owner_all);
    if (!writable) {
        EXPECT_EQ(Read(path), saved);
        // No value is set in between, so the 2 comes from the change that the failed flush kept.
        EXPECT_EQ(mManager->FlushFile(file), 0) << "the change was kept for a retry";
        EXPECT_NE(Read(path).find("<integer>2</integer>"), std::string::npos);
    }

    // A target that cannot be replaced (a folder in its place) fails the same way.
    const String blocked((mDir / "Blocked.ini").string().c_str());
    ASSERT_EQ(mManager->OpenFile(blocked, String("1.0.0"), String(""), file), 0);
    // The path was free at opening time; the folder takes the place of the target just before the
    // save.
    fs::create_directory(blocked.GetCString());
    mManager->SetInteger(file, String("A"), 1);
    EXPECT_EQ(mManager->FlushFile(file), -1);
    // Closing with a save fails too but closes the file all the same, as the -3 shows.
    EXPECT_EQ(mManager->CloseFile(file, true), -1);
    EXPECT_EQ(mManager->FlushFile(file), -3);
}

} // namespace

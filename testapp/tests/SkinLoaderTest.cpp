// The skin model: descriptors, the control factory and the loader of the
// string-table and skin files, on fixture folders written here.

#include "QFFramework/Application/FrameworkAppServices.h"
#include "tests/support/AssertionRecorder.h"
#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "tests/support/RecordingRenderer.h"
#include "core/sysroot/SysRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace QF;

// File name half of the place of a report; the recorder gives each report as file and line. The
// line numbers in these tests name the check that has to fire, so they follow the place of the
// checks in that file.
constexpr const char* kFactoryFile = "ControlBase/ControlFactory.cpp";

// A resource folder of its own under the test's sysroot.
struct ResourceFolder
{
    ResourceFolder()
    {
        std::string pattern = qm25::sysroot::root() + "/res-XXXXXX";
        path = ::mkdtemp(&pattern[0]);
    }
    void Write(const std::string& name, const std::string& text) const
    {
        // The stream is a temporary and closes at the end of the statement, so the loader finds
        // the whole text. An existing file of that name is replaced, which lets a test load again
        // from one folder.
        std::ofstream(path + "/" + name) << text;
    }
    std::string path;
};

// Puts the body into the one skin of a resource file. The second text goes before the skins, where
// colorizers, parts and looks are defined ahead of their users. The line breaks count: a test
// checks the line of a parse error.
std::string Skin(const std::string& body, const std::string& before = std::string())
{
    return "<Resources>\n<Application Name=\"TestApp\"/>\n" + before + "<Skins>\n<Skin Name=\"main\">\n" +
           body + "</Skin>\n</Skins>\n</Resources>\n";
}

// The ID is "<class key>|<name>" for the table of a control, "|<application>" for the
// application's own and a plain name such as "Framework" otherwise.
std::string Table(const std::string& id, const std::string& strings)
{
    return "<StringTable ID=\"" + id + "\">" + strings + "</StringTable>";
}

std::string Text(const std::string& id, int lcid, const std::string& text)
{
    return "<String ID=\"" + id + "\"><Locale LCID=\"" + std::to_string(lcid) + "\">" + text +
           "</Locale></String>";
}

std::string Lookup(const RCPtr<LStringTable>& table, const char* id)
{
    String out("<none>");
    if (table)
        table->Lookup(id, out);
    return out.GetCString();
}

RCPtr<LControlDescriptor> Child(const RCPtr<LControlDescriptor>& d, size_t i)
{
    return i < d->mChildren.size() ? d->mChildren[i] : nullptr;
}

// The factory is one shared object that keeps what it has loaded, so it is cleared before and
// after each test. The files of a test go into a folder of its own.
struct SkinFactory : testing::Test
{
    LControlFactory& factory = LControlFactory::Get();
    ResourceFolder res;
    SkinFactory() { factory.Clear(); }
    ~SkinFactory() override { factory.Clear(); }
};

TEST_F(SkinFactory, RegistryKeepsTheFirstCreatorAndFallsBackToPanels)
{
    int firstCalls = 0;
    // The counter shows which creator ran, and the plain control it returns differs from the panel
    // of the second registration.
    ASSERT_EQ(factory.RegisterControlClass(String("Framework.Button"),
                                           [&](const RCPtr<LControl>& p, const RCPtr<LControlDescriptor>& d) {
                                               ++firstCalls;
                                               return LControl::CreateInstance<LControl>(p, d);
                                           }),
              0);
    // The second registration also answers 0, so the result does not tell whether the creator was
    // taken.
    EXPECT_EQ(factory.RegisterControlClass(String("Framework.Button"), &LControl::CreateInstance<LPanel>), 0);
    res.Write("StringTables.xml",
              "<R>" + Table("TestApp.MainControl|okButton", Text("LABEL", 9, "OK")) + "</R>");
    // The outer control has a class nobody registered, its child a registered one. The two
    // controls named "twice" differ in class, which shows later which of them was kept.
    res.Write("Skins.xml", Skin(R"(<SubControl Class="TestApp.Missing" Name="main">
  <SubControl Class="Framework.Button" Name="okButton"/>
</SubControl>
<SubControl Class="TestApp.MainControl" Name="twice" LayoutOrder="1"/>
<SubControl Class="Framework.Button" Name="twice" LayoutOrder="2"/>
)"));
    ASSERT_EQ(factory.LoadResources(String(res.path.c_str()), 9), 0);

    qm25ta::AssertionRecorder assertions;
    testing::internal::CaptureStderr();
    RCPtr<LControl> main = factory.CreateControl(String("main"), nullptr);
    const std::string traced = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(main);
    EXPECT_NE(traced.find("TestApp.Missing not registered.\n"), std::string::npos);
    EXPECT_NE(dynamic_cast<LPanel*>(main.Get()), nullptr) << "an unregistered class gives a panel";
    ASSERT_EQ(main->GetChildCount(), 1);
    EXPECT_EQ(firstCalls, 1) << "the first creator of the key builds the button";
    EXPECT_EQ(dynamic_cast<LPanel*>(main->GetChild(0, LControl::kListOrder).Get()), nullptr);
    int line82 = 0;
    // Has would answer yes or no; the loop counts, because a second report would be wrong too.
    for (const auto& a : assertions.Assertions())
        line82 += a.first == kFactoryFile && a.second == 82;
    EXPECT_EQ(line82, 1) << "one report for the whole tree";

    // A name held only by a sub-control is no top-level control.
    EXPECT_FALSE(factory.CreateControl(String("okButton"), nullptr));
    EXPECT_TRUE(assertions.Has(kFactoryFile, 66));
    // The later of two top-level controls of one name wins.
    EXPECT_EQ(factory.FindControlDescriptor(String("twice"))->mClassName, String("Framework.Button"));

    // Tables by "<owner class key>|<name>", shared per key.
    factory.RegisterControlClass(String("TestApp.MainControl"), &LControl::CreateInstance<LControl>);
    RCPtr<LControlDescriptor> mainDescriptor =
        LControlDescriptor::Create(String("TestApp.MainControl"), String("mc"));
    LControlDescriptor::Create(String("Framework.Button"), String("okButton"), mainDescriptor);
    factory.RegisterDescriptor(mainDescriptor);
    RCPtr<LControl> mc = factory.CreateControl(String("mc"), nullptr);
    ASSERT_TRUE(mc && mc->GetChildCount() == 1);
    // The child finds its table by the class of its owner and its own name, here
    // "TestApp.MainControl|okButton".
    RCPtr<LStringTable> table = mc->GetChild(0, LControl::kListOrder)->GetStringTable();
    EXPECT_EQ(Lookup(table, "LABEL"), "OK");
    EXPECT_EQ(table.Get(), factory.GetStringTable(mc, String("okButton")).Get());
    EXPECT_FALSE(factory.GetStringTable(nullptr, String("okButton"))) << "TestApp|okButton does not exist";
}

TEST_F(SkinFactory, LoadResourcesReadsTheThreeFilesAndKeepsWhatFailuresLeave)
{
    res.Write("StringTables.xml",
              "<R><Application Name=\"App\"/>" + Table("|App", Text("TITLE", 9, "Test")) + "</R>");
    res.Write("FrameworkStrings.xml", "<R>" + Table("Framework", Text("OK", 9, "Okay")) + "</R>");
    // No Skins.xml: the empty text fails to parse.
    qm25ta::AssertionRecorder assertions;
    // The two string files are read before the skin file fails, and what they gave stays usable.
    EXPECT_EQ(factory.LoadResources(String(res.path.c_str()), 9), QF_E_FAIL);
    EXPECT_EQ(factory.GetResourcePrefix(), String((res.path + "/").c_str()));
    EXPECT_EQ(Lookup(factory.GetApplicationStringTable(), "TITLE"), "Test");
    EXPECT_EQ(Lookup(factory.GetFrameworkStringTable(), "OK"), "Okay");
    EXPECT_EQ(factory.mLastParseErrorLine, 1u);
    EXPECT_NE(factory.GetLastParseError().GetLength(), 0);

    res.Write("Skins.xml", Skin("<SubControl Class=\"X\" Name=\"a\"/>\n"));
    EXPECT_EQ(factory.LoadResources(String(res.path.c_str()), 9), 0);
    EXPECT_EQ(factory.GetApplicationName(), String("TestApp")) << "the skin's Application element";
    EXPECT_TRUE(factory.FindControlDescriptor(String("a")));

    // Built-in resources are refused for each file, before anything is read.
    struct PathCase
    {
        // Each call has to throw, and the text is the end of the message, which names the place
        // that threw.
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {[&] { factory.LoadResources(String("::"), 9); }, "Line 407"},
        {[&] {
             factory.LoadStringTables(String((res.path + "/StringTables.xml").c_str()), String("::F"), 9);
         },
         "Line 478"},
        {[&] { factory.LoadSkins(String("::APP_SKINS")); }, "Line 286"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.text << " not thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Runtime Error : Bad Resource Path :  : ControlBase/ControlFactory.cpp : " + c.text);
        }
    }
}

TEST_F(SkinFactory, LocaleFallsBackToTheNeutralLocaleThenNine)
{
    // The locale asked for, the locale in which each file has its text, the locale in force
    // afterwards and the two reports that may come. 1033 (0x409) gives 9 without a report, because
    // 9 is its neutral locale and not the last resort. 3076 goes to 31748. 1031 finds neither its
    // own text nor its neutral one and falls back to 9, which 341 reports.
    struct Case
    {
        int32_t requested;
        int appLocale;
        int frameworkLocale;
        int32_t finalLocale;
        bool line341;
        bool line436;
    } cases[] = {
        {1033, 9, 9, 9, false, false},
        {3076, 31748, 31748, 31748, false, false},
        {1031, 9, 9, 9, true, false},
        {1031, 1031, 9, 9, false, true},
        {1028, 0x0404, 0x0404, 1028, false, false},
    };
    // When the application has 1031 but the framework has just 9, the second file moves the locale
    // to 9 and 436 reports it. The application text already read in 1031 stays, as the last checks
    // of the loop show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        factory.Clear();
        const std::string lcid = c.appLocale == 0x0404 ? "0x0404" : std::to_string(c.appLocale);
        res.Write("a.xml", "<R><StringTable ID=\"|\"><String ID=\"S\"><Locale LCID=\"" + lcid +
                               "\">app</Locale></String></StringTable></R>");
        res.Write("f.xml", "<R>" + Table("Framework", Text("S", c.frameworkLocale, "fw")) + "</R>");
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(factory.LoadStringTables(String((res.path + "/a.xml").c_str()),
                                           String((res.path + "/f.xml").c_str()), c.requested),
                  0);
        EXPECT_EQ(factory.GetRequestedLocale(), c.finalLocale);
        EXPECT_EQ(assertions.Has(kFactoryFile, 341), c.line341);
        EXPECT_EQ(assertions.Has(kFactoryFile, 436), c.line436);
        EXPECT_EQ(Lookup(factory.GetApplicationStringTable(), "S"), "app");
        EXPECT_EQ(Lookup(factory.GetFrameworkStringTable(), "S"), "fw");
    }

    // Pieces of one text (a character reference) arrive in order; a repeated
    // string keeps its entry and gets the later text appended.
    factory.Clear();
    // The reference splits the first text into "x", "&" and "y"; the second entry of the same ID
    // adds "z". The framework file does not exist here, and the result of the call is not looked
    // at.
    res.Write("a.xml", "<R>" + Table("T", Text("A", 9, "x&amp;y") + Text("A", 9, "z")) + "</R>");
    factory.LoadStringTables(String((res.path + "/a.xml").c_str()), String((res.path + "/none.xml").c_str()),
                             9);
    EXPECT_EQ(Lookup(factory.FindStringTable("T"), "A"), "x&yz");
}

TEST_F(SkinFactory, AttributeValuesFollowTheirKinds)
{
    // The attributes are put on children of "top", as some of them are not read for a top-level
    // control. Several values are ones the loader does not know, which shows what each kind falls
    // back to.
    res.Write("Skins.xml", Skin(R"(<SubControl Class="C" Name="top">
<SubControl Class="C" Name="a" IsVisible="true" LayoutOrder="0x1000A" Z_Order="0x10"
  XPositionToControl="Screen" YPositionToControl="Active Window" XSizeToControl="sibling" YSizeToControl="Self"
  XMinSizeToControl="Children" XPositionAbs="-7" TextOverflowXType="Wrap" TextOverflowYType="Wrap"/>
<SubControl Class="C" Name="b" IsVisible="True" LayoutOrder="0x0A" ClipToParent="False"/>
</SubControl>
)",
                                R"(<Colorizers>
<Colorizer Name="half" ColorType="Solid" Color="80"/>
<Colorizer Name="rgb" ColorType="Solid" Color="0x112233"/>
<Colorizer Name="five" ColorType="Solid" Color="12345"/>
<Colorizer Name="opaque" ColorType="Solid" Color="FF112233"/>
<Colorizer Name="grad" ColorType="LinearGradient" Color="FF000000" GradientEndColor="FFFFFFFF"
  GradientStartX="0" GradientStartY="0" GradientEndX="1"/>
<Colorizer Name="half" ColorType="Solid" Color="FFFFFFFF"/>
</Colorizers>
<Parts>
<Part Name="knob" Width="20" Height="10" ResizeType="Tile" ImageFile="Knob.PNG" ImageLocX="0x10" ImageLocY="0"
  ColorizerName="half" ColorizerMaskFile="Mask.PNG" MaskLocX="0" MaskLocY="0"/>
<Part Name="wide" Width="30" Height="10" ResizeType="Odd" ImageFile="Knob.PNG" ImageLocX="0" ImageLocY="0"/>
<Part Name="nothing" Width="1" Height="1" ResizeType="Stretch"/>
</Parts>
)"));
    qm25ta::AssertionRecorder assertions;
    ASSERT_EQ(factory.LoadResources(String(res.path.c_str()), 9), 0);
    RCPtr<LControlDescriptor> top = factory.FindControlDescriptor(String("top"));
    ASSERT_TRUE(top);
    // Sorted by layout order: b (10) before a (0x1000).
    RCPtr<LControlDescriptor> b = Child(top, 0), a = Child(top, 1);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->mName, String("a"));
    const LLayoutDescriptor& la = *a->mLayoutRCPtr;
    EXPECT_FALSE(la.mIsVisible) << "only \"True\" is true";
    EXPECT_TRUE(b->mLayoutRCPtr->mIsVisible);
    EXPECT_FALSE(b->mLayoutRCPtr->mClipToParent);
    // At most four hexadecimal digits are read after the prefix: 0x1000A becomes 0x1000, that is
    // 4096, while b's 0x0A is 10.
    EXPECT_EQ(la.mLayoutOrder, 0x1000);
    EXPECT_EQ(b->mLayoutRCPtr->mLayoutOrder, 10);
    EXPECT_EQ(la.mZOrder, 0) << "Z_Order is decimal";
    // "Screen" ends up as the parent and "Active Window" as the client area.
    EXPECT_EQ(la.mXPlacement.mPosition.mKind, kRefParent);
    EXPECT_EQ(la.mYPlacement.mPosition.mKind, kRefClient);
    EXPECT_EQ(la.mXPlacement.mPosition.mAbs, -7.0);
    EXPECT_EQ(la.mXSize.mKind, kRefSizeControl);
    // A name that is no keyword is kept as the name of a control, although this skin has no
    // control "sibling".
    EXPECT_EQ(la.mXSize.mControlName, String("sibling"));
    EXPECT_EQ(la.mYSize.mKind, kRefSelf);
    EXPECT_EQ(la.mYSize.mAbs, 40.0);
    EXPECT_TRUE(la.mXMinSize.mToControl);
    EXPECT_EQ(la.mXMinSize.mControlName, String("Children"));
    EXPECT_EQ(la.mTextOverflowX, kTextWrap);
    // "Wrap" is taken for X; for Y the same word ends as clipping.
    EXPECT_EQ(la.mTextOverflowY, kTextClip);
    EXPECT_TRUE(top->mLayoutRCPtr->mIsVisible) << "IsVisible is not read for top-level controls";

    // The number of digits decides: two are an alpha on black (80 is 128 / 255), six a colour with
    // alpha 0, eight alpha first and then the colour. Five digits give zero throughout. "half" is
    // defined twice and keeps the first values.
    struct ColorCase
    {
        const char* name;
        ColorF color;
    } colors[] = {
        {"half", {0, 0, 0, 128 / 255.0f}},
        {"rgb", {0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0}},
        {"five", {0, 0, 0, 0}},
        {"opaque", {0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 1}},
        {"grad", {0, 0, 0, 1}},
    };
    for (const ColorCase& c : colors) {
        RCPtr<LColorizer> colorizer = factory.FindColorizer(c.name);
        ASSERT_TRUE(colorizer) << c.name;
        EXPECT_EQ(colorizer->mColor, c.color) << c.name;
    }
    // Without a complete set of gradient points the colorizer stays solid, in its first colour.
    EXPECT_EQ(factory.FindColorizer("grad")->mColorType, ColorType::Solid) << "no GradientEndY";

    RCPtr<LVisualPartDescriptor> knob = factory.FindPart("knob");
    ASSERT_TRUE(knob);
    // The folder goes in front of both names, but the image name is put into lower case while the
    // mask keeps its spelling.
    EXPECT_EQ(knob->mImage.mFileName, String((res.path + "/knob.png").c_str()));
    EXPECT_EQ(knob->mMask.mFileName, String((res.path + "/Mask.PNG").c_str()));
    EXPECT_EQ(knob->mImage.mRegion.x, 16);
    EXPECT_EQ(knob->mResizeType, ResizeType::Tile);
    EXPECT_EQ(knob->mColorizerRCPtr.Get(), factory.FindColorizer("half").Get()) << "first definition wins";
    RCPtr<LVisualPartDescriptor> wide = factory.FindPart("wide");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->mResizeType, ResizeType::Stretch);
    EXPECT_EQ(wide->mSize.width, 30) << "the image region is built with the given size";
    EXPECT_FALSE(factory.FindPart("nothing")) << "neither image nor colorizer";
}

TEST_F(SkinFactory, LooksLookListsAndNestedSkins)
{
    // Both tables have text in 1031 and nothing else, so the loader stays in that locale; the font
    // translations further down depend on it.
    res.Write("StringTables.xml", "<R>" + Table("|TestApp", Text("S", 1031, "x")) + "</R>");
    res.Write("FrameworkStrings.xml", "<R>" + Table("Framework", Text("S", 1031, "y")) + "</R>");
    res.Write("Skins.xml", R"(<Resources>
<Application Name="TestApp"/>
<Colorizers><Colorizer Name="c" ColorType="Solid" Color="FF000000"/></Colorizers>
<Parts><Part Name="p" Width="4" Height="4" ResizeType="Stretch" ColorizerName="c"/></Parts>
<Looks>
<Look Name="L0"><ClientPart Name="p" OffsetLeft="5" OffsetTop="5" OffsetRight="-5" OffsetBottom="-5"/>
<NonClientParts><NonClientPart Name="p" OffsetLeft="1" OffsetRight="2"/><NonClientPart Name="missing"/>
<NonClientPart Name="p" Width="11"/></NonClientParts>
<TextProperties TextLeftRel="0" TextLeftAbs="2" TextRightRel="1" TextRightAbs="-2" TextHAlign="0.5" TextTopRel="0"
 TextTopAbs="0" TextBottomRel="1" TextBottomAbs="0" TextVAlign="0.5" TextForegroundPart="p"/></Look>
<Look Name="L2"/>
</Looks>
<LookLists>
<LookList Name="four" NumLooks="4"><Look Name="L0" Index="0"/><Look Name="L2" Index="2"/>
<Look Name="undefined" Index="1"/><Look Name="L0" Index="4"/></LookList>
<LookList Name="huge" NumLooks="2000000000"/>
<LookList Name="negative" NumLooks="-1"/>
</LookLists>
<Skins><Skin Name="main" FontName="Sans" FontSize="12.5">
<FontLocale LCID="1031"/><FontXLat Name="A" XLat="B"/>
<FontLocale LCID="9"/><FontXLat Name="C" XLat="D"/>
<SubControl Class="C" Name="a" FontName="A" FontSize="10" FontSizeIsRelative="True"><Skin Name="s" LookList="four"/></SubControl>
<SubControl Class="C" Name="c" FontName="C" FontSizeIsRelative="True"><Skin Name="s" LookList="nope"/></SubControl>
</Skin></Skins>
</Resources>
)");
    qm25ta::AssertionRecorder assertions;
    ASSERT_EQ(factory.LoadResources(String(res.path.c_str()), 1031), 0);

    RCPtr<LLookDescriptor> look = factory.FindLook("L0");
    ASSERT_TRUE(look && look->mClientPartRCPtr);
    // One bit for each offset given: all four make 15, left and right alone make 5.
    EXPECT_EQ(look->mClientPartRCPtr->mDockInfo.mAnchors, 15);
    EXPECT_EQ(look->mClientPartRCPtr->mDockInfo.mOffsetRight, -5);
    // Two parts are left of the three, so the part with Width 11 moves from index 2 to index 1.
    ASSERT_EQ(look->mNonClientParts.size(), 2u) << "the unresolved part is skipped";
    EXPECT_EQ(look->mNonClientParts[0]->mDockInfo.mAnchors, 5);
    EXPECT_EQ(look->mNonClientParts[1]->GetWidth(), 11);
    EXPECT_EQ(look->mNonClientParts[1]->GetHeight(), 4);
    EXPECT_TRUE(assertions.Has(kFactoryFile, 1400)) << "the skipped part shifts the indices";
    EXPECT_TRUE(look->mHasTextProperties);
    EXPECT_EQ(look->mTextRightAbs, -2);
    EXPECT_FLOAT_EQ(look->mTextHAlign, 0.5f);

    RCPtr<LLookList> four = factory.FindLookList("four");
    ASSERT_TRUE(four);
    // NumLooks fixes the size whatever the entries do. Slot 1 names an undefined look, slot 3 is
    // not mentioned, and both stay null; index 4 is outside 0 to 3 and changes nothing.
    ASSERT_EQ(four->GetCount(), 4);
    EXPECT_EQ(four->Get(0).Get(), look.Get());
    EXPECT_FALSE(four->Get(1)) << "an undefined look leaves its slot null";
    EXPECT_EQ(four->Get(2).Get(), factory.FindLook("L2").Get());
    EXPECT_FALSE(four->Get(3));
    EXPECT_TRUE(assertions.Has(kFactoryFile, 1300));
    EXPECT_TRUE(assertions.Has(kFactoryFile, 1460)) << "index 4 and the absurd counts are reported";
    // A count that is negative or far too large gives no list at all, rather than an empty or
    // shortened one.
    EXPECT_FALSE(factory.FindLookList("huge"));
    EXPECT_FALSE(factory.FindLookList("negative"));

    RCPtr<LControlDescriptor> a = factory.FindControlDescriptor(String("a"));
    ASSERT_TRUE(a && a->mSkinRCPtr);
    EXPECT_EQ(a->mSkinRCPtr->mFontName, String("B")) << "translated for the loaded locale";
    EXPECT_EQ(a->mSkinRCPtr->mFontSize, 10.0f);
    EXPECT_TRUE(a->mSkinRCPtr->mFontSizeIsRelative);
    EXPECT_EQ(a->mSkinRCPtr->mLookListRCPtr.Get(), four.Get());
    RCPtr<LControlDescriptor> c = factory.FindControlDescriptor(String("c"));
    ASSERT_TRUE(c && c->mSkinRCPtr);
    EXPECT_EQ(c->mSkinRCPtr->mFontName, String("C")) << "a translation of another locale is ignored";
    // A relative flag without a size has nothing to act on and is dropped; the unknown look list
    // leaves a null pointer but does not stop the load.
    EXPECT_FALSE(c->mSkinRCPtr->mFontSizeIsRelative) << "no FontSize";
    EXPECT_FALSE(c->mSkinRCPtr->mLookListRCPtr);

    // A control of that skin gets one look per slot, built from the list.
    factory.RegisterControlClass(String("C"), &LControl::CreateInstance<LControl>);
    // The control gets four looks because the list has four slots; the null slots stay as missing
    // looks, so an index means the same in both.
    RCPtr<LControl> control = factory.CreateControl(String("a"), nullptr);
    ASSERT_TRUE(control);
    ASSERT_EQ(control->GetLookCount(), 4u);
    EXPECT_TRUE(control->HasLook(0));
    EXPECT_FALSE(control->HasLook(1));
    EXPECT_EQ(control->GetLook(0)->GetDescriptor().Get(), look.Get());

    // The three arguments go in and out: the skin overwrites the font and size it names, and the 7
    // survives.
    String font("keep");
    float size = 3;
    int32_t style = 7;
    EXPECT_EQ(factory.GetSkinFont(font, size, style), 0);
    EXPECT_EQ(font, String("Sans"));
    EXPECT_EQ(size, 12.5f);
    EXPECT_EQ(style, 7) << "not given by the skin";
}

TEST_F(SkinFactory, ParseFailuresKeepWhatWasReadBefore)
{
    std::string body;
    for (int i = 0; i < 4; ++i)
        body += "<SubControl Class=\"C\" Name=\"c" + std::to_string(i) + "\"/>\n";
    body += "</Mismatched>\n"; // line 12
    body += "<SubControl Class=\"C\" Name=\"after\"/>\n";
    res.Write("Skins.xml", Skin(body, "<Parts/>\n<Colorizers/>\n<Looks/>\n"));
    EXPECT_EQ(factory.LoadResources(String(res.path.c_str()), 9), QF_E_FAIL);
    EXPECT_EQ(factory.mLastParseErrorLine, 12u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(factory.FindControlDescriptor(String(("c" + std::to_string(i)).c_str())));
    EXPECT_FALSE(factory.FindControlDescriptor(String("after")));

    // A SubControl without Class ends the load through the caught runtime error.
    factory.Clear();
    res.Write("Skins.xml", Skin("<SubControl Class=\"C\" Name=\"before\"/>\n<SubControl Name=\"bad\"/>\n"
                                "<SubControl Class=\"C\" Name=\"after\"/>\n"));
    qm25ta::AssertionRecorder assertions;
    // In contrast to a bad resource path, this exception does not leave the loader: it is
    // recorded, its text becomes the last parse error and the call answers with a failure.
    EXPECT_EQ(factory.LoadSkins(String((res.path + "/Skins.xml").c_str())), QF_E_FAIL);
    EXPECT_TRUE(assertions.Has(kFactoryFile, 730));
    EXPECT_EQ(
        factory.GetLastParseError(),
        String("Runtime Error : Bad Subcontrol Element :  : ControlBase/ControlFactory.cpp : Line 1089"));
    EXPECT_TRUE(factory.FindControlDescriptor(String("before")));
    EXPECT_FALSE(factory.FindControlDescriptor(String("after")));

    // Elements outside the context they need are reported and skipped.
    factory.Clear();
    // A sub-control, a font translation and a client part need an enclosing skin or look. Here
    // they stand directly below the root.
    res.Write("Skins.xml",
              "<R><Application Name=\"A\"/><SubControl Class=\"C\" Name=\"lost\"/>"
              "<FontXLat Name=\"a\" XLat=\"b\"/><ClientPart Name=\"p\" OffsetLeft=\"0\" OffsetTop=\"0\""
              " OffsetRight=\"0\" OffsetBottom=\"0\"/><Unknown/></R>");
    qm25ta::AssertionRecorder outside;
    // Misplaced elements are no failure: the load answers 0, and the root descriptors stay empty
    // because "lost" is not taken.
    EXPECT_EQ(factory.LoadSkins(String((res.path + "/Skins.xml").c_str())), 0);
    EXPECT_TRUE(outside.Has(kFactoryFile, 1460));
    EXPECT_TRUE(outside.Has(kFactoryFile, 1449));
    EXPECT_TRUE(factory.GetRootDescriptors().empty());
}

TEST(SkinDescriptors, SortCloneAndPartSizes)
{
    RCPtr<LControlDescriptor> parent = LControlDescriptor::Create(String("C"), String("p"));
    // Two children share the order 1, which checks that sorting is stable: oneA was added before
    // oneB and stays before it.
    const int orders[] = {2, 1, 1};
    const char* names[] = {"two", "oneA", "oneB"};
    for (int i = 0; i < 3; ++i)
        LControlDescriptor::Create(String("C"), String(names[i]), parent)->mLayoutRCPtr->mLayoutOrder =
            orders[i];
    EXPECT_EQ(parent->SortChildren(), 0);
    EXPECT_EQ(parent->mChildren[0]->mName, String("oneA"));
    EXPECT_EQ(parent->mChildren[1]->mName, String("oneB"));
    EXPECT_EQ(parent->mChildren[2]->mName, String("two"));

    parent->mCreateParamsRCPtr = LStringTable::Create({{"DEFER_CREATE", String("true")}});
    // A clone is shallow: it shares the children and the creation parameters with the original,
    // and the children still point to the original as their parent. Changing a child through one
    // changes it for both.
    RCPtr<LControlDescriptor> same = LControlDescriptor::Clone(parent, String());
    EXPECT_EQ(same->mName, String("p"));
    EXPECT_EQ(same->mChildren[0].Get(), parent->mChildren[0].Get());
    EXPECT_EQ(same->mChildren[0]->mParent, parent.Get()) << "children keep their parent";
    EXPECT_EQ(same->mCreateParamsRCPtr.Get(), parent->mCreateParamsRCPtr.Get());
    RCPtr<LLayoutDescriptor> layout(new LLayoutDescriptor);
    RCPtr<LControlDescriptor> item = LControlFactory().CloneDescriptor(parent, layout, String("item3"));
    EXPECT_EQ(item->mName, String("item3"));
    EXPECT_EQ(item->mLayoutRCPtr.Get(), layout.Get());
    EXPECT_EQ(item->mClassName, String("C"));

    qm25ta::AssertionRecorder assertions;
    // The size says 30 x 10 but the image region is 20 x 10. The region wins, the difference is
    // reported, and the 10 wide mask is not stretched to match.
    LVisualPartDescriptor part(String("p"), BitmapSource(String("/res/a.png"), {0, 0, 20, 10}),
                               ResizeType::Stretch, 1.0f, nullptr, {30, 10},
                               BitmapSource(String("/res/m.png"), {0, 0, 10, 10}));
    EXPECT_EQ(part.mSize.width, 20);
    EXPECT_TRUE(assertions.Has("Application/../ControlBase/VisualPartDescriptor.h", 112));
    EXPECT_TRUE(assertions.Has("Application/../ControlBase/VisualPartDescriptor.h", 117));
    EXPECT_EQ(part.mMask.mRegion.width, 10) << "the mask stays as given";
}

TEST(SkinValues, IntHexAndColourRules)
{
    // After 0x up to four hexadecimal digits count, so 0x12345 gives 0x1234, and none give 0.
    // Other text is read as decimal up to the first character that does not fit: " -12abc" is -12.
    struct IntCase
    {
        const char* text;
        int32_t value;
    } ints[] = {{"0x0404", 1028}, {"0x12345", 0x1234}, {"0x", 0}, {"0xG1", 0}, {" -12abc", -12}, {"abc", 0}};
    for (const IntCase& c : ints)
        EXPECT_EQ(LControlFactory::ParseIntHex(c.text), c.value) << c.text;
    EXPECT_EQ(LControlFactory::ParseColor("0XFF000000").alpha, 1.0f);
    // One bad digit discards the whole value, not just its own channel.
    EXPECT_EQ(LControlFactory::ParseColor("FF00000G"), ColorF()) << "not hexadecimal";
}

} // namespace

namespace {

using namespace QF;

// Placement of a control made from a descriptor under a parent whose look
// has the given client insets.
struct Placement : testing::Test
{
    // Builds a control directly, without the factory. The caller changes the default layout
    // through set before the control is made, and the insets become those of its single look. The
    // parent keeps the child, so the result may be dropped.
    RCPtr<LControl> Make(const RCPtr<LControl>& parent, const char* name,
                         const std::function<void(LLayoutDescriptor&)>& set, const RectT<int>& insets = {})
    {
        auto d = LControlDescriptor::Create(String("Control"), String(name));
        set(*d->mLayoutRCPtr);
        d->mLookSet.mLooks.emplace_back(new LLookDescriptor(0xFF808080u, insets));
        return LControl::CreateInstance<LControl>(parent, d);
    }
    RCPtr<LRootWindow> window = LRootWindow::Create();
};

TEST_F(Placement, TheCalculatorCasesOfTheSkin)
{
    window->SetClientRect({0, 0, 1024, 768});
    // The root control fills the window's client area.
    RCPtr<LControl> top = Make(nullptr, "top", [](LLayoutDescriptor&) {});
    window->SetRootControl(top);

    // The left inset of 5 leaves a client area 195 wide, which the children below are measured
    // from.
    RCPtr<LControl> parent =
        Make(top, "parent", [](LLayoutDescriptor& l) { l.mXSize.mAbs = 200; }, {5, 0, 0, 0});
    RCPtr<LControl> plain = Make(parent, "plain", [](LLayoutDescriptor&) {});
    EXPECT_EQ(plain->GetRect(), RectT<double>(0, 0, 16, 40)) << "all defaults";

    RCPtr<LControl> right = Make(parent, "right", [](LLayoutDescriptor& l) {
        // The far edge lies at 195 x 1 - 10 = 185; with anchor 1 the position means that edge, so
        // x is 185 - 30 = 155.
        l.mXPlacement.mPosition.mKind = kRefParent;
        l.mXPlacement.mPosition.mRel = 1;
        l.mXPlacement.mPosition.mAbs = -10;
        l.mXPlacement.mAnchor = 1;
        l.mXSize.mAbs = 30;
    });
    EXPECT_EQ(right->GetRect().x, 155);
    EXPECT_EQ(right->GetRect().width, 30);

    // Minimum width to the children, anchor 0: the far child's edge plus the
    // look's non-client width.
    RCPtr<LControl> box = Make(parent, "box",
                               [](LLayoutDescriptor& l) {
                                   l.mXSize.mAbs = 100;
                                   l.mXMinSize.mToControl = true;
                                   l.mXMinSize.mControlName = String("Children");
                                   l.mXMinSize.mRel = 1;
                               },
                               {0, 0, 4, 0});
    Make(box, "first", [](LLayoutDescriptor& l) {
        l.mXPlacement.mPosition.mAbs = 10;
        l.mXSize.mAbs = 40;
    });
    Make(box, "second", [](LLayoutDescriptor& l) {
        l.mXPlacement.mPosition.mAbs = 100;
        l.mXSize.mAbs = 50;
    });
    // The box was placed before it had children, so it has to be calculated again. They reach from
    // 10 to 150, and 140 + 4 gives 144.
    box->RecalcRectangle();
    EXPECT_EQ(box->GetRect().width, 144);

    // The rule itself for the anchors: the children span 140 pixels; the
    // margin (4) is added whatever the rule did.
    struct MinimumCase
    {
        // The first three fields go in, the rest must come out. The result is 1 when an edge
        // moved, 0 when nothing had to and negative on failure. With anchor 0.5 the control of 0
        // to 50 becomes -20 to 70: the centre stays at 25, and 90 + 4 gives 94.
        float anchor;
        double width, minimumAbs;
        double x, grownWidth;
        QFRESULT result;
    } minimumCases[] = {
        {0, 100, 0, 0, 144, 1},            // the far edge moves out
        {0.5f, 50, 0, -20, 94, 1},         // both edges move, the centre stays
        {1, 100, 0, 0, 104, 0},            // anchored far: the extent already holds them
        {1, 100, -10, -10, 114, 1},        // the near edge moves out
        {0, 100, -200, 0, 104, QF_E_FAIL}, // anchored near, the edge would have to move in
    };
    for (const MinimumCase& c : minimumCases) {
        AxisPlacement position;
        bool docked;
        PlacementReference size;
        // The position and limits are read, one field is changed and all is written back, so the
        // box keeps the rest of its layout.
        box->GetAxisPlacement(0, position, docked, size);
        position.mAnchor = c.anchor;
        box->SetAxisPlacement(0, position, docked, size);
        SizeLimit minimum, maximum;
        box->GetLimitPlacement(0, minimum, maximum);
        minimum.mAbs = c.minimumAbs;
        box->SetLimitPlacement(0, minimum, maximum);
        // ApplyMinimumSize is called directly and changes both points in place. The height of 40
        // is passed along and not checked.
        PointT<double> at{0, 0}, extent{c.width, 40};
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(box->ApplyMinimumSize(at, extent), c.result) << "anchor " << c.anchor;
        EXPECT_EQ(at.x, c.x) << "anchor " << c.anchor;
        EXPECT_EQ(extent.x, c.grownWidth) << "anchor " << c.anchor;
        EXPECT_EQ(assertions.Has("ControlBase/CalcRectangle.cpp", 419), c.result < 0);
    }

    // Docked in Y: the parent's scroll moves it along, so it stays in view.
    RCPtr<LControl> docked = Make(parent, "docked", [](LLayoutDescriptor& l) { l.mYIsDocked = true; });
    // A docked control at 0 has to follow the offset: 0 + 120 = 120 in the coordinates of the
    // scrolled content.
    parent->SetScrollOffset({0, 120});
    docked->RecalcRectangle();
    EXPECT_EQ(docked->GetRect().y, 120);
    window->SetRootControl(nullptr);
}

TEST_F(Placement, RootByItsOwnLayoutAndTextFitGrowth)
{
    window->SetClientRect({0, 0, 1024, 768});
    // A control without a parent measures "Client" from the window's client area.
    auto d = LControlDescriptor::Create(String("Control"), String("dialog"));
    LLayoutDescriptor& l = *d->mLayoutRCPtr;
    // 1024 x 0.5 = 512 is where the centre has to lie, so a width of 200 starts at 512 - 100 =
    // 412.
    l.mXPlacement.mPosition.mKind = kRefClient;
    l.mXPlacement.mPosition.mRel = 0.5f;
    l.mXPlacement.mAnchor = 0.5f;
    l.mXSize.mKind = kRefSelf;
    l.mXSize.mAbs = 200;
    d->mLookSet.mLooks.emplace_back(new LLookDescriptor(0xFF808080u));
    RCPtr<LControl> dialog = LControl::CreateInstance<LControl>(nullptr, d);
    // Without a parent the control gets its window by hand, before the calculation that needs it,
    // and gives it back afterwards.
    dialog->SetRootWindow(window);
    dialog->RecalcRectangle();
    EXPECT_EQ(dialog->GetRect().x, 412);
    EXPECT_EQ(dialog->GetRect().width, 200);
    dialog->SetRootWindow(nullptr);

    // Expand: a text 120 wide in a box 8 narrower than the control grows a
    // 100-wide control to 128; a maximum of 110 caps it and wraps the text.
    RCPtr<LMeasurementRenderer> measurer(new qm25ta::RecordingRenderer); // 10 px a character
    // The provider belongs to the whole application, so it is taken away again at the end of the
    // test. The lambda holds a reference to the renderer until then.
    SetAppMeasurementRendererProvider([measurer] { return measurer; });
    RCPtr<LControl> top = Make(nullptr, "top", [](LLayoutDescriptor&) {});
    window->SetRootControl(top);
    auto textLook = [](LLookDescriptor& look) {
        look.mHasTextProperties = true;
        look.mTextLeftAbs = 4;
        look.mTextRightRel = 1;
        look.mTextRightAbs = -4;
    };
    // The text takes 12 x 10 = 120 pixels and the box loses 4 on each side, so 128 are needed. A
    // maximum of 0 means no limit; 110 is below 128 and caps the width, 200 is above it and has no
    // effect.
    struct Case
    {
        double maximum;
        double width;
        bool wraps;
    } cases[] = {{0, 128, false}, {110, 110, true}, {200, 128, false}};
    int n = 0;
    for (const Case& c : cases) {
        auto td =
            LControlDescriptor::Create(String("Control"), String(("label" + std::to_string(++n)).c_str()));
        td->mLayoutRCPtr->mXSize.mAbs = 100;
        td->mLayoutRCPtr->mTextOverflowX = kTextExpand;
        td->mLayoutRCPtr->mXMaxSize.mAbs = c.maximum;
        RCPtr<LLookDescriptor> look(new LLookDescriptor(0xFF808080u));
        textLook(*look);
        td->mLookSet.mLooks.push_back(look);
        RCPtr<LControl> label = LControl::CreateInstance<LControl>(top, td);
        label->SelectLook(0);
        label->SetLabel(String("abcdefghijkl"), true);
        EXPECT_EQ(label->GetRect().width, c.width) << c.maximum;
        EXPECT_EQ(label->GetLook(0)->GetFontText()->mWrap, c.wraps) << c.maximum;
    }

    // A text box whose edges share one relative factor cannot grow.
    auto flat = LControlDescriptor::Create(String("Control"), String("flat"));
    flat->mLayoutRCPtr->mXSize.mAbs = 100;
    flat->mLayoutRCPtr->mTextOverflowX = kTextExpand;
    RCPtr<LLookDescriptor> look(new LLookDescriptor(0xFF808080u));
    textLook(*look);
    // Both edges now hang on factor 0: the box runs from 4 to 20, 16 pixels whatever the control's
    // width. Growing would not help the 120 pixel text, so the width stays 100.
    look->mTextRightRel = 0;
    look->mTextRightAbs = 20;
    flat->mLookSet.mLooks.push_back(look);
    RCPtr<LControl> fixed = LControl::CreateInstance<LControl>(top, flat);
    fixed->SelectLook(0);
    fixed->SetLabel(String("abcdefghijkl"), true);
    EXPECT_EQ(fixed->GetRect().width, 100);
    window->SetRootControl(nullptr);
    SetAppMeasurementRendererProvider(nullptr);
}

} // namespace

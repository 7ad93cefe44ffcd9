// A skin or string-table file as it may lie in the resource folder: any
// bytes, read as string tables (with the locale fall-back) and as skins,
// then every top-level control of the skins built.

#include "core/tests/fuzz/FuzzSupport.h"

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/ControlDescriptor.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <unistd.h>

namespace {

// Set once at start-up; each input then overwrites the file of this name, as the factory loads
// from a path and not from memory.
std::string gPath;

QByteArray Bytes(const std::string& text)
{
    // The length is passed along, so a zero byte in the text would not cut the seed short.
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

std::string Skin(const std::string& body, const std::string& before = std::string())
{
    // What is passed as before lands ahead of the skins, as their sibling: the colorizers, parts
    // and looks that the body's controls refer to by name.
    return "<Resources>\n<Application Name=\"Fuzz\"/>\n" + before + "<Skins>\n<Skin Name=\"main\">\n" + body +
           "</Skin>\n</Skins>\n</Resources>\n";
}

void WriteSeeds(qm25fuzz::Seeds& seeds)
{
    // No locale here is 1031, the one the target asks for. The 7 of ITEM.2 is its language part
    // (1031 & 0x3FF), and LABEL has neither, so both strings exercise the fall-back.
    seeds.add(Bytes("<R><StringTable ID=\"Fuzz.Main|ok\"><String ID=\"LABEL\"><Locale LCID=\"9\">OK</Locale>"
                    "<Locale LCID=\"0x0404\">OK</Locale></String><String ID=\"ITEM.2\"><Locale LCID=\"7\">"
                    "zwei</Locale></String></StringTable></R>"));
    seeds.add(Bytes(Skin(R"(<SubControl Class="Fuzz.Main" Name="main" IsVisible="true" LayoutOrder="0x1000A">
  <Layout XPosRel="1" XPosAbs="-10" XAnchor="1" XSizeRel="0.5" XSizeAbs="30" YDocked="true"
          MinWidth="Children" TextFitX="Expand" Z_Order="0x10" ClipToParent="false"/>
  <SubControl Class="Framework.Button" Name="ok" LookList="buttonLooks"/>
  <SubControl Class="Framework.ListBox" Name="list">
    <SubControl Class="Framework.ListBoxItem" Name="templateItem"/>
  </SubControl>
</SubControl>
)",
                         R"(<Colorizer Name="c" Color="80" GradientEndColor="FF00FF00" GradientEndY="4"/>
<Part Name="p" ImageFile="Knob.PNG" MaskFile="Mask.PNG" ResizeType="Tile" Colorizer="c"/>
<Look Name="normal" Color="FF102030"><ClientPart Part="p" Left="5" Top="5" Right="-5" Bottom="-5"/>
  <TextProperties Left="0" Right="1" Foreground="p"/><NonClientPart Part="p" Anchor="1"/></Look>
<LookList Name="buttonLooks" NumLooks="4"><Look Index="0" Look="normal"/><Look Index="2" Look="normal"/></LookList>
<FontXLat Name="f" Face="DejaVu Sans"/>
)")));
    // A control without a class, and a look list that claims two billion looks, which still fits a
    // 32-bit int, but holds none.
    seeds.add(Bytes(Skin("<SubControl Name=\"noClass\"/>\n<LookList Name=\"l\" NumLooks=\"2000000000\"/>\n")));
    // Elements outside their usual parents, then tags that don't match and a root that is never
    // closed.
    seeds.add(Bytes("<Resources><Locale LCID=\"9\"/><Look Index=\"7\"/>\n<a>\n</b>"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(WriteSeeds);
    // Reports of malformed files are expected by the thousand.
    QF::SetAssertionHook([](const char*, int) {});
    std::string pattern = "/tmp/qm25-fuzz-skin-XXXXXX";
    // Replaces the X's in place, so the pattern holds the real name only after this call. The
    // descriptor is closed at once because each input reopens the file by name.
    const int fd = ::mkstemp(&pattern[0]);
    if (fd < 0) {
        std::fprintf(stderr, "No temporary file for the skin\n");
        std::exit(1);
    }
    ::close(fd);
    gPath = pattern;
    // Registered after gPath was constructed, so at exit it runs before the string is destroyed.
    std::atexit([] { std::remove(gPath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Opening for writing truncates, so a short input keeps no tail of a longer one before it.
    std::FILE* file = std::fopen(gPath.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    // Closed before the factory reads it; bytes still in the stream's buffer would be missing from
    // the load.
    std::fclose(file);

    const QF::String path(gPath.c_str());
    QF::LControlFactory factory(QF::String("Fuzz"));
    try {
        factory.LoadStringTables(path, path, 1031);
        // Either a line number or a text is enough to pass. A failed parse doesn't end the run:
        // the loop below still builds from whatever descriptors it left.
        if (factory.LoadSkins(path) < 0)
            qm25fuzz::check(factory.mLastParseErrorLine > 0 || factory.GetLastParseError().GetLength() > 0,
                            "a failed parse says where and why");
        for (const auto& root : factory.GetRootDescriptors()) {
            if (!root)
                continue;
            // One try block covers the whole loop, so an exception from one control leaves the
            // later ones unbuilt for this input.
            for (const auto& top : root->mChildren)
                if (top)
                    factory.CreateControl(top->mName, nullptr);
        }
    } catch (const std::exception&) {
        // The framework reports its documented errors (bad paths, undrawable parts) as exceptions.
    }
    return 0;
}

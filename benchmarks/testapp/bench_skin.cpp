// The skin loader and the factory: a generated skin (5 000 sub-controls,
// 1 000 parts, 500 looks) parsed, a 20 000-string table parsed through all
// three locale passes, a 2 000-control tree created from descriptors, and a
// look asked for its own size again.
// Baseline in the same run: expat alone over the same skin text.
#include "testapp/QFFramework/ControlBase/Control.h"
#include "testapp/QFFramework/ControlBase/ControlFactory.h"
#include "testapp/QFFramework/ControlBase/Look.h"
#include "testapp/QFFramework/ControlBase/RootWindow.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace QF;

// Builds skin text in memory and times what is done with it: the factory's parse, expat's bare
// parse and the creation of the control tree it describes. The generator writes each section ahead
// of those that refer to it by name, from colorizers through parts, looks and look lists to the
// skin. The two parse benchmarks use identical text, so their difference is the factory's own
// share. Tree creation works on the shared factory and clears it before and after, while the parse
// and string table loops make a fresh factory per iteration. The look benchmarks need no skin.
std::string GeneratedSkin(int controls)
{
    std::string s = "<Resources><Application Name=\"Bench\"/><Colorizers>"
                    "<Colorizer Name=\"c\" ColorType=\"Solid\" Color=\"FF102030\"/></Colorizers><Parts>";
    for (int i = 0; i < 1000; ++i)
        s += "<Part Name=\"p" + std::to_string(i) +
             "\" Width=\"10\" Height=\"10\" ResizeType=\"Stretch\""
             " ColorizerName=\"c\"/>";
    s += "</Parts><Looks>";
    // Look i uses part i, so only p0 to p499 are referred to; the other 500 parts add parsing work
    // alone.
    for (int i = 0; i < 500; ++i)
        s += "<Look Name=\"l" + std::to_string(i) + "\"><ClientPart Name=\"p" + std::to_string(i) +
             "\" OffsetLeft=\"1\" OffsetTop=\"1\" OffsetRight=\"-1\" OffsetBottom=\"-1\"/></Look>";
    // The list declares two looks and fills index 0. Every generated sub-control names this one
    // list, so they all share look l0.
    s += "</Looks><LookLists><LookList Name=\"list\" NumLooks=\"2\"><Look Name=\"l0\" Index=\"0\"/>"
         "</LookList></LookLists><Skins><Skin Name=\"main\"><SubControl Class=\"C\" Name=\"top\" "
         "ClipToParent=\"True\" Z_Order=\"0\" LayoutOrder=\"0\">";
    // Starts at 1 because the top control counts towards the total: 5000 gives top and 4999
    // children, all directly beneath it. Layout order cycles through 0 to 6 and the x position
    // through 0 to 49.
    for (int i = 1; i < controls; ++i)
        s += "<SubControl Class=\"C\" Name=\"c" + std::to_string(i) +
             "\" ClipToParent=\"True\" Z_Order=\"0\" TabStop=\"0\" LayoutOrder=\"" + std::to_string(i % 7) +
             "\" IsVisible=\"True\" XPlacementAnchor=\"0\" YPlacementAnchor=\"0\" XIsDocked=\"False\" "
             "YIsDocked=\"False\" XPositionToControl=\"Client\" YPositionToControl=\"Client\" "
             "XPositionRel=\"0\" "
             "YPositionRel=\"0\" XPositionAbs=\"" +
             std::to_string(i % 50) +
             "\" YPositionAbs=\"3\" "
             "XSizeToControl=\"Self\" YSizeToControl=\"Self\" XSizeRel=\"0\" YSizeRel=\"0\" XSizeAbs=\"20\" "
             "YSizeAbs=\"10\" XMinSizeToControl=\"Self\" YMinSizeToControl=\"Self\" "
             "XMaxSizeToControl=\"Self\" "
             "YMaxSizeToControl=\"Self\" XMinSizeRel=\"0\" YMinSizeRel=\"0\" XMaxSizeRel=\"0\" "
             "YMaxSizeRel=\"0\" "
             "XMinSizeAbs=\"0\" YMinSizeAbs=\"0\" XMaxSizeAbs=\"0\" YMaxSizeAbs=\"0\" TextDecoration=\"\">"
             "<Skin Name=\"s\" LookList=\"list\"/></SubControl>";
    s += "</SubControl></Skin></Skins></Resources>";
    return s;
}

void BM_SkinParse5000(benchmark::State& state)
{
    const std::string text = GeneratedSkin(5000);
    for (auto _ : state) {
        // A new factory each time keeps one parse from meeting the entries of the last. Its
        // destruction at the end of the loop body is part of the measured time.
        LControlFactory factory;
        benchmark::DoNotOptimize(factory.ParseXml(text.c_str(), text.size()));
    }
}
BENCHMARK(BM_SkinParse5000)->Unit(benchmark::kMillisecond);

// Empty handlers still make expat gather names and attributes and call back for each element, as
// it must for a real loader.
void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}

void BM_ExpatAloneSkin5000(benchmark::State& state)
{
    const std::string text = GeneratedSkin(5000);
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, &NoStart, &NoEnd);
        // expat takes the length as an int, hence the cast. XML_TRUE marks the text as complete,
        // so the parser also checks that the document is properly finished.
        benchmark::DoNotOptimize(XML_Parse(parser, text.c_str(), static_cast<int>(text.size()), XML_TRUE));
        XML_ParserFree(parser);
    }
}
BENCHMARK(BM_ExpatAloneSkin5000)->Unit(benchmark::kMillisecond);

void BM_StringTable20000ThreePasses(benchmark::State& state)
{
    // Texts only for locale 9, loaded for 1031: 1031, then 7, then 9.
    std::string text = "<R><StringTable ID=\"|Bench\">";
    for (int i = 0; i < 20000; ++i)
        text += "<String ID=\"S" + std::to_string(i) + "\"><Locale LCID=\"9\">Text number " +
                std::to_string(i) + "</Locale></String>";
    text += "</StringTable></R>";
    // A writable array is required because mkdtemp replaces the six X characters in place.
    char dir[] = "/tmp/qm25-bench-skin-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/StringTables.xml";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first load reads it.
    std::ofstream(path) << text;
    for (auto _ : state) {
        LControlFactory factory;
        benchmark::DoNotOptimize(factory.LoadStringTables(String(path.c_str()), String(path.c_str()), 1031));
    }
    // The file has to go first, since rmdir removes only empty folders.
    std::remove(path.c_str());
    ::rmdir(dir);
}
BENCHMARK(BM_StringTable20000ThreePasses)->Unit(benchmark::kMillisecond);

void BM_CreateControl2000(benchmark::State& state)
{
    LControlFactory& factory = LControlFactory::Get();
    factory.Clear();
    // The skin gives every control the class "C", so that key must be registered before
    // CreateControl can turn a descriptor into a control.
    factory.RegisterControlClass(String("C"), &LControl::CreateInstance<LControl>);
    const std::string text = GeneratedSkin(2000);
    factory.ParseXml(text.c_str(), text.size());
    for (auto _ : state) {
        RCPtr<LControl> top = factory.CreateControl(String("top"), nullptr);
        benchmark::DoNotOptimize(top.Get());
        state.PauseTiming();
        // Has the tree let go of the references it contains before the last outside one is
        // dropped. Both steps happen with the clock stopped, so only creation is measured.
        top->RemoveContainedReferences();
        top = nullptr;
        state.ResumeTiming();
    }
    factory.Clear();
}
BENCHMARK(BM_CreateControl2000)->Unit(benchmark::kMillisecond);

// A look asked for the size it already has does nothing; the baseline in
// the same run lays the look out again at every call.
void BM_LookSetSizeUnchanged(benchmark::State& state)
{
    RCPtr<LLook> look =
        LLook::Create(RCPtr<LLookDescriptor>(new LLookDescriptor(0xFF102030u, {1, 1, 1, 1})), false);
    // Sets the size before timing starts, so that even the first timed call asks for a size
    // already in place.
    look->SetSize(100, 40);
    for (auto _ : state)
        benchmark::DoNotOptimize(look->SetSize(100, 40));
}
BENCHMARK(BM_LookSetSizeUnchanged);

void BM_Baseline_LookSetSizeChanging(benchmark::State& state)
{
    RCPtr<LLook> look =
        LLook::Create(RCPtr<LLookDescriptor>(new LLookDescriptor(0xFF102030u, {1, 1, 1, 1})), false);
    int width = 100;
    for (auto _ : state) {
        // Switches before the call, giving 101, 100, 101 and so on, so no call repeats the width
        // of the one before.
        width = width == 100 ? 101 : 100;
        benchmark::DoNotOptimize(look->SetSize(width, 40));
    }
}
BENCHMARK(BM_Baseline_LookSetSizeChanging);

} // namespace

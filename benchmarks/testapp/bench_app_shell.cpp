// The application's idle tick with nothing to do, the MIDI prefix filter and
// the settings documents, each beside a plain baseline of the same run.
#include "testapp/QFFramework/Application/FrameworkApp.h"
#include "testapp/QFFramework/Application/XNode.h"
#include "testapp/QFFramework/ControlBase/RootWindow.h"
#include "testapp/QFFramework/MidiAndAudio/Midi/Juce/MidiFilter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// Times the framework's idle tick, MIDI filter and settings tree with no real platform behind
// them. BenchApp answers the application's platform hooks with fixed values, so they open no
// message box, file or window. The filter pair checks one message against the same 32 prefixes,
// once through the filter and once with memcmp. The settings pair shares a generated document: one
// benchmark parses and writes it, the other copies its text.
class BenchApp : public QF::LFrameworkApp
{
public:
    BenchApp() : LFrameworkApp(nullptr, QF::String("")) {}
    QF::String GetVersionString() override { return QF::String("1.0.0"); }
    QF::String GetMainControlName() override { return QF::String("main"); }
    int GetDefaultFontSpec(QF::String&, float&, int&) override { return 0; }
    QF::RectT<int> GetMainDisplayArea() override { return {0, 0, 1280, 800}; }
    double GetRunningTime() override { return 0; }
    uint32_t GetTickCount() override { return 0; }
    void IsKeyDown(int, bool& held) override { held = false; }
    int ShowMessageBox(const QF::String&, const QF::String&, uint32_t) override { return 0; }
    QF::IIniFileManager* GetIniFileManager() override { return nullptr; }
    void* GetSettingsFile(int) override { return nullptr; }
    int OpenControlWindow(const QF::RCPtr<QF::LControl>&, int) override { return QF::QF_E_FAIL; }
    void RunMessageLoop() override {}
};

// Goal: under 50 us, 0.5 % of the 10 ms tick.
void BM_IdleTickEmptyQueuesOneRootWindow(benchmark::State& state)
{
    QF::RCPtr<BenchApp> app(new BenchApp);
    app->AddRootWindow(QF::LRootWindow::Create());
    for (auto _ : state)
        benchmark::DoNotOptimize(app->ProcessNotifications(true));
    // Services are released after the timed loop, while the app is still referenced, so shutdown
    // is not measured.
    app->ReleaseServices();
}
BENCHMARK(BM_IdleTickEmptyQueuesOneRootWindow)->Unit(benchmark::kMicrosecond);

// Builds F0 7E 00 to F0 7E 1F: the prefixes share two bytes and differ in the third, so no two are
// equal.
QF::Array<QF::MidiMessage> ThirtyTwoPrefixes()
{
    QF::Array<QF::MidiMessage> prefixes;
    for (int i = 0; i < 32; ++i)
        prefixes.Add(QF::MidiMessage(0xF0, 0x7E, i));
    return prefixes;
}

// Goal: under 200 ns with 32 prefixes (a message that matches none).
void BM_MidiFilterAccept32Prefixes(benchmark::State& state)
{
    auto filter = QF::LMidiFilterByDenyAllowPrefixLists::Create();
    filter->SetAllowPrefixes(ThirtyTwoPrefixes());
    // The first byte, 0x90, differs from the prefixes' 0xF0, so no entry can match and a search
    // cannot end early on a hit.
    const uint8_t message[] = {0x90, 0x40, 0x7F};
    for (auto _ : state)
        benchmark::DoNotOptimize(filter->Accept(message, sizeof message));
}
BENCHMARK(BM_MidiFilterAccept32Prefixes);

void BM_Baseline_Memcmp32Prefixes(benchmark::State& state)
{
    uint8_t prefixes[32][3];
    for (int i = 0; i < 32; ++i) {
        prefixes[i][0] = 0xF0;
        prefixes[i][1] = 0x7E;
        prefixes[i][2] = static_cast<uint8_t>(i);
    }
    const uint8_t message[] = {0x90, 0x40, 0x7F};
    for (auto _ : state) {
        bool hit = false;
        // Accumulates with |= and has no break, so the 32 comparisons run on each pass whatever
        // the result.
        for (auto& p : prefixes)
            hit |= std::memcmp(p, message, 3) == 0;
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_Baseline_Memcmp32Prefixes);

// Builds a dictionary with Key0 to Key999 and returns its written text. The tree is freed by hand,
// and not before Write has put the text into out.
std::string ThousandKeyDocument()
{
    QF::XNode* root = QF::XNode::Create(QF::XNode::kDict);
    // Find is asked to create what is missing, since its result is used at once to set the value.
    for (int i = 0; i < 1000; ++i)
        QF::XNode::Find(root, ("1_0_0.Key" + std::to_string(i)).c_str(), QF::XNode::kFindCreate)
            ->SetInteger(i);
    QF::XNode::StringOutput out;
    QF::XNode::Write(root, out, QF::XNode::kWriteFile);
    QF::XNode::Free(root);
    return out.mText;
}

// Goal (optional): parse and write a 1 000-key file under 5 ms.
void BM_SettingsParseAndWrite1000Keys(benchmark::State& state)
{
    const std::string text = ThousandKeyDocument();
    for (auto _ : state) {
        // Each pass builds its own tree and frees it at the end; otherwise the trees would pile up
        // over the iterations.
        QF::XNode* root = QF::XNode::Parse(text.data(), text.size(), "bench");
        QF::XNode::StringOutput out;
        QF::XNode::Write(root, out, QF::XNode::kWriteFile);
        benchmark::DoNotOptimize(out.mText.size());
        QF::XNode::Free(root);
    }
}
BENCHMARK(BM_SettingsParseAndWrite1000Keys)->Unit(benchmark::kMicrosecond);

// Baseline: copying the same text once.
void BM_Baseline_CopyText1000Keys(benchmark::State& state)
{
    const std::string text = ThousandKeyDocument();
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_Baseline_CopyText1000Keys)->Unit(benchmark::kMicrosecond);

} // namespace

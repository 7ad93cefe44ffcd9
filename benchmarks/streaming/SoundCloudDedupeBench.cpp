// A page of the second service's tracks as the GUI thread prepares it for the lists: repeated
// tracks dropped, the rest renumbered, every description turned from HTML into plain text.
// The goal is one frame (16 ms) for 100 tracks; the bare rich-text round trip of the same
// descriptions is measured beside it.
#include "streaming/soundcloud/SoundCloudProvider.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

namespace {

void ensureApplication()
{
    static QTemporaryDir root;
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QM25_SYSROOT", root.path().toUtf8());
    static int argc = 1;
    static char name[] = "bench_streaming";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

Streaming::Paging<Streaming::Track> hundredTracks()
{
    Streaming::Paging<Streaming::Track> page;
    for (int i = 0; i < 100; ++i) {
        Streaming::Track track;
        // Every tenth track repeats the one before it.
        track.id = std::to_string(i % 10 == 9 ? i - 1 : i);
        track.trackNumber = i + 1;
        track.description =
            "<p>Recorded live at <b>the pier</b>, set " + std::to_string(i) +
            ".<br/>Support on <a href=\"https://example.test\">our page</a> &amp; tour dates.</p>";
        page.items.push_back(track);
    }
    return page;
}

void BM_DedupeHundredTracks(benchmark::State& state)
{
    ensureApplication();
    SoundCloudProvider provider(nullptr, nullptr);
    const auto source = hundredTracks();
    for (auto _ : state) {
        auto page = source;
        provider.dedupeTrackPage(page);
        benchmark::DoNotOptimize(page.items.data());
    }
}
BENCHMARK(BM_DedupeHundredTracks)->Unit(benchmark::kMillisecond);

void BM_BareRichTextHundredDescriptions(benchmark::State& state)
{
    ensureApplication();
    const auto source = hundredTracks();
    QTextDocument document;
    for (auto _ : state) {
        for (const auto& track : source.items) {
            document.setHtml(QString::fromStdString(track.description));
            benchmark::DoNotOptimize(document.toPlainText());
        }
    }
}
BENCHMARK(BM_BareRichTextHundredDescriptions)->Unit(benchmark::kMillisecond);

} // namespace

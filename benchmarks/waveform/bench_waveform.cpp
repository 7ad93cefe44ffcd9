// The waveform's hot paths against their frame budgets:
// - blendTileBands on a 3072 x 300 canvas (goal: 150 Mpixel/s, 6 ms), the scalar blend as the
//   baseline;
// - one complete tile job (goal: 25 ms);
// - fillBandRows for a 1024-pixel tile (goal: 20 us);
// - the position node's per-frame step with 10 new records (goal: 5 us, no allocation);
// - the node's whole preprocess through the deck's ring property at its worst frame: 100 records
//   pending, none covering now, one new record (goal: 20 us);
// - onBeatDataUpdated's list for 2000 beats (goal: 2 ms);
// - the CPU part of a frame update with 4 tiles and 200 beats in view (goal: 1 ms of the 16.7 ms
//   frame); it needs a real window: run the program under scripts/run-with-xvfb.sh;
// - a whole 1280 x 800 frame with both decks' waveforms scrolling at the deck panel's size
//   (goal: 16.7 ms, 60 frames a second), against the same frame without them; rendered and read
//   back, so both carry the read-back; under Xvfb, with Mesa's software renderer.

#include "benchmarks/common/AllocationCount.h"

#include "gui/waveform/TileBands.h"
#include "gui/waveform/TileRenderer.h"
#include "gui/waveform/WaveFormItem.h"
#include "gui/waveform/WaveFormPositionItem.h"
#include "gui/waveform/tests/WaveformFixtures.h"
#include "gui/waveform/WaveformRegistration.h"

#include "engine/audiofile/BeatGrid.h"
#include "core/statetree/LockFreeRingBuffer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

struct Canvas
{
    explicit Canvas(int w, int r)
        : width(w), rows(r), pixels(size_t(w) * size_t(r)), heights(size_t(w)), mix(size_t(w))
    {
        std::mt19937 random(7);
        std::uniform_int_distribution<uint32_t> any;
        for (int x = 0; x < w; ++x) {
            heights[size_t(x)] = any(random);
            mix[size_t(x)] = any(random);
        }
        for (auto& band : pairs.pair)
            for (auto& side : band)
                for (auto& c : side)
                    c = uint8_t(any(random));
    }
    int width, rows;
    std::vector<uint32_t> pixels, heights, mix;
    waveform::BandColourPairs pairs{};
};

void BM_BlendTileBands(benchmark::State& state)
{
    Canvas c(3072, 300);
    for (auto _ : state) {
        waveform::blendTileBands(c.pixels.data(), c.heights.data(), c.mix.data(), c.pairs, c.width, c.rows);
        benchmark::DoNotOptimize(c.pixels.data());
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * c.width * c.rows / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlendTileBands)->Unit(benchmark::kMillisecond);

void BM_BlendTileBandsScalarBaseline(benchmark::State& state)
{
    Canvas c(3072, 300);
    for (auto _ : state) {
        waveform::blendTileBandsScalar(c.pixels.data(), c.heights.data(), c.mix.data(), c.pairs, c.width,
                                       c.rows);
        benchmark::DoNotOptimize(c.pixels.data());
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * c.width * c.rows / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlendTileBandsScalarBaseline)->Unit(benchmark::kMillisecond);

void BM_CompleteTileJob(benchmark::State& state)
{
    TileRenderer::TileParameters p;
    p.width = 1024;
    p.height = 100.0;
    p.colours = {QColor::fromRgbF(0, 0, 0.4, 0.8),  QColor::fromRgbF(0, 0.3, 0.8, 0.75),
                 QColor::fromRgbF(0.5, 0.85, 1, 1), QColor::fromRgbF(0.9, 0.9, 1, 1),
                 QColor::fromRgbF(0.5, 0.5, 1, 1),  QColor::fromRgbF(0.2, 0.2, 1, 1)};
    Canvas source(1024, 1);
    QImage heights(reinterpret_cast<const uchar*>(source.heights.data()), 1024, 1, QImage::Format_ARGB32);
    QImage mix(reinterpret_cast<const uchar*>(source.mix.data()), 1024, 1, QImage::Format_ARGB32);
    for (auto _ : state) {
        TileRenderer::Job job;
        job.heights = heights;
        job.colourMix = mix;
        job.parameters = p;
        TileRenderer::render(job);
        benchmark::DoNotOptimize(job.result.constBits());
    }
}
BENCHMARK(BM_CompleteTileJob)->Unit(benchmark::kMillisecond);

void BM_FillBandRows(benchmark::State& state)
{
    const auto curves = veyInOutCurves::waveformCurves();
    std::vector<uint8_t> entries(6 * 4096);
    std::mt19937 random(3);
    for (auto& b : entries)
        b = uint8_t(random());
    const float factors[6] = {1.2f, 1.1f, 1.3f, 1.0f, 1.0f, 1.0f};
    QImage heights(1024, 1, QImage::Format_ARGB32);
    QImage mix(1024, 1, QImage::Format_ARGB32);
    for (auto _ : state) {
        waveform::fillBandRows(976, 4096, entries.data(), factors, 976, 1024, curves, heights, mix);
        benchmark::DoNotOptimize(heights.constBits());
    }
}
BENCHMARK(BM_FillBandRows)->Unit(benchmark::kMicrosecond);

void BM_PositionStepTenRecords(benchmark::State& state)
{
    auto ring = vey::makeRefcounted<LockFreeRingBuffer>();
    PositionAnimationNode node(nullptr);
    double time = 100.0;
    // Steady state: the queue has grown to its working size before counting.
    long before = 0;
    bool counting = false;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10; ++i) {
            PositionRecord r;
            r.primaryStart = time * 44100.0;
            r.primaryEnd = (time + 0.0029) * 44100.0;
            r.startTime = time;
            r.duration = 0.0029;
            ring->write(&r, int32_t(sizeof r));
            time += 0.0029;
        }
        if (!counting) {
            counting = true;
            before = bench::allocations();
        }
        state.ResumeTiming();
        node.step(ring.get(), time - 0.001);
        benchmark::DoNotOptimize(node.primaryPosition);
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_PositionStepTenRecords)->Unit(benchmark::kMicrosecond);

void BM_PositionPreprocessHundredPending(benchmark::State& state)
{
    registerMappingTranslators();
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    auto ring = vey::makeRefcounted<LockFreeRingBuffer>();
    vey::refptr<Property> position = map->findProperty("/Private/Deck1/SamplePosition");
    position->setState(StateValue::makeRingBuffer(ring));
    // Blocks stamped in the future pile up (a clock step, or a stalled engine that restarts): the
    // frame walks them all without finding the current one. Such a queue only grows, so it is
    // laid again, untimed, whenever it is full.
    const double now = 10.0;
    PositionRecord r;
    r.duration = 0.0029;
    r.startTime = 1000.0;
    std::unique_ptr<PositionAnimationNode> node;
    for (auto _ : state) {
        if (!node || node->queuedRecords() >= PositionAnimationNode::MaxQueuedRecords) {
            state.PauseTiming();
            node = std::make_unique<PositionAnimationNode>(position);
            node->setClock([now] { return now; });
            for (int i = 0; i < PositionAnimationNode::MaxQueuedRecords - 1; ++i)
                ring->write(&r, int32_t(sizeof r));
            node->preprocess();
            state.ResumeTiming();
        }
        ring->write(&r, int32_t(sizeof r));
        node->preprocess();
        benchmark::DoNotOptimize(node->primaryPosition);
    }
    state.counters["pending"] = node ? node->queuedRecords() : 0;
}
BENCHMARK(BM_PositionPreprocessHundredPending)->Unit(benchmark::kMicrosecond);

void BM_BeatListOf2000Beats(benchmark::State& state)
{
    BeatAnchorCollection::Anchors anchors(2);
    anchors[0] = {0.0, 0, 2000, 0};
    anchors[1] = {2000 * 22050.0, 2000, 0, 0};
    BeatGrid grid(anchors, 44100.0, 2000 * 22050.0);
    for (auto _ : state) {
        auto list = WaveFormItem::buildBeatList(grid, 36 * 22050.0, 5000);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_BeatListOf2000Beats)->Unit(benchmark::kMillisecond);

// Times only the item's own frame update inside each rendered frame.
class TimedWaveForm : public WaveFormItem
{
public:
    qint64 nanoseconds = 0;

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override
    {
        QElapsedTimer timer;
        timer.start();
        QSGNode* node = WaveFormItem::updatePaintNode(old, data);
        nanoseconds += timer.nsecsElapsed();
        return node;
    }
};

// The benchmark's window, shown and exposed; false (the benchmark skipped) without a display.
bool showWindow(benchmark::State& state, QQuickWindow& window, int width, int height)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        state.SkipWithError("needs a display (run under scripts/run-with-xvfb.sh)");
        return false;
    }
    window.resize(width, height);
    window.show();
    QElapsedTimer exposing;
    exposing.start();
    while (!window.isExposed() && exposing.elapsed() < 5000)
        QCoreApplication::processEvents();
    return true;
}

void BM_FrameUpdateFourTilesTwoHundredBeats(benchmark::State& state)
{
    QQuickWindow window;
    if (!showWindow(state, window, 1200, 200))
        return;
    auto track = vey::makeRefcounted<waveformtest::FakeTrackData>();
    const uint8_t entry[6] = {200, 150, 100, 50, 50, 50};
    waveformtest::fillWaveform(track->highResolution, 20000, 20000, entry);
    // 12 seconds in view from the zero line at the left edge: about 4 tiles and, at 1000 BPM, 200
    // beats.
    track->grid = waveformtest::constantGrid(1000.0, 4000);
    WaveFormPositionItem position;
    position.setParentItem(window.contentItem());
    TimedWaveForm item;
    item.setParentItem(window.contentItem());
    item.setSize(QSizeF(1200, 200));
    item.setZeroPosition(0.0f);
    item.setAmountOfSecondsVisible(12.0f);
    item.setPositionItem(&position);
    item.setTrackData(track.get());
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        window.grabWindow();
    }
    for (auto _ : state) {
        item.nanoseconds = 0;
        item.markViewChanged();
        item.update();
        QCoreApplication::processEvents();
        window.grabWindow();
        state.SetIterationTime(double(item.nanoseconds) * 1e-9);
    }
    state.counters["tiles"] = item.visibleTileKeys().size();
    state.counters["beats"] = item.visibleBeatMarkers();
}
BENCHMARK(BM_FrameUpdateFourTilesTwoHundredBeats)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One frame of the screen with two decks playing: each waveform moves on by a 60th of a second
// of its track, and the window renders and is read back. Without waveforms, the same window
// renders its empty frame: the cost of the software renderer's full-window fill and read-back.
void twoDeckFrames(benchmark::State& state, bool withWaveforms)
{
    QQuickWindow window;
    window.setColor(QColor(0x1a, 0x1a, 0x1a));
    if (!showWindow(state, window, 1280, 800))
        return;
    // A 40-second track at the stand-in analyser's 512 samples an entry, 120 BPM.
    auto track = vey::makeRefcounted<waveformtest::FakeTrackData>();
    track->samplesPerEntry = 512.0;
    track->length = 40 * 44100;
    const uint8_t entry[6] = {200, 150, 100, 50, 50, 50};
    const int entries = int(track->length / 512);
    waveformtest::fillWaveform(track->highResolution, entries, entries, entry);
    track->grid = waveformtest::constantGrid(120.0, 80);
    // As the skin places them: clipped to the panel's waveform area.
    struct Deck
    {
        QQuickItem area;
        WaveFormPositionItem position;
        WaveFormItem item;
    };
    std::vector<std::unique_ptr<Deck>> decks;
    if (withWaveforms) {
        for (const qreal x : {100.0, 776.0}) {
            auto deck = std::make_unique<Deck>();
            deck->area.setParentItem(window.contentItem());
            deck->area.setClip(true);
            deck->area.setPosition(QPointF(x, 272));
            deck->area.setSize(QSizeF(404, 132));
            deck->position.setParentItem(&deck->area);
            deck->item.setParentItem(&deck->area);
            deck->item.setSize(deck->area.size());
            deck->item.setAmountOfSecondsVisible(8.0f);
            deck->item.setPositionItem(&deck->position);
            deck->item.setTrackData(track.get());
            decks.push_back(std::move(deck));
        }
    }
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        window.grabWindow();
    }
    float at = 5.0f * 44100.0f;
    for (auto _ : state) {
        QElapsedTimer frame;
        frame.start();
        at += 44100.0f / 60.0f;
        for (auto& deck : decks) {
            if (PositionAnimationNode* node = deck->position.animationNode())
                node->primaryPosition = node->secondaryPosition = at;
            deck->item.update();
        }
        window.contentItem()->update();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.grabWindow().constBits());
        state.SetIterationTime(double(frame.nsecsElapsed()) * 1e-9);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TwoScrollingWaveformsFrame(benchmark::State& state)
{
    twoDeckFrames(state, true);
}
BENCHMARK(BM_TwoScrollingWaveformsFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EmptyFrameBaseline(benchmark::State& state)
{
    twoDeckFrames(state, false);
}
BENCHMARK(BM_EmptyFrameBaseline)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    initWaveformResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

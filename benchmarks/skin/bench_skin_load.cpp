// The built-in skin's first load on a player with two decks, offscreen with the software scene
// graph, as the headless tests draw it. The budget is 2000 ms; the figure to report is the
// load's share of it. A second run reloads the same skin, which the engine partly caches.

#include "application/TesselGUI.h"
#include "registration/TesselTypes.h"

#include "statetree/StateMap.h"
#include "statetree/StateValue.h"
#include "statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr double BudgetMs = 2000.0;

vey::refptr<TesselStateMap> playerMap()
{
    vey::refptr<TesselStateMap> map =
        vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    const auto text = [&](const char* path, const char* value) {
        map->createProperty(QByteArray(path), StateValue::makeString(QString::fromLatin1(value)), true);
    };
    text("/Configuration/Player", "true");
    text("/Configuration/NumberOfDecks", "2");
    text("/Configuration/Skin", "QM21");
    return map;
}

void BM_LeastSkinFirstLoad(benchmark::State& state)
{
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vey::refptr<TesselStateMap> map = playerMap();
        vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
        map->endRestore();
        gui->resize(1280, 800);
        gui->engine()->clearComponentCache();
        QElapsedTimer clock;
        clock.start();
        state.ResumeTiming();
        gui->loadTesselUI();
        state.PauseTiming();
        totalMs += double(clock.nsecsElapsed()) / 1e6;
        if (gui->status() != QQuickView::Ready)
            state.SkipWithError("the skin did not load");
        gui.reset();
        map.reset();
        state.ResumeTiming();
    }
    state.counters["budget_share"] = totalMs / double(state.iterations()) / BudgetMs;
}
BENCHMARK(BM_LeastSkinFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Halcyon"));
    app.setApplicationName(QStringLiteral("QM25-bench-skin"));
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    registerMappingTranslators();
    registerQmlTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

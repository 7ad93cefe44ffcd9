// How long the player's skin takes from the load request to a ready window, offscreen with the
// software scene graph: the start-up shows nothing until it is ready. The budget is 2000 ms;
// "of_budget" is the load time as a fraction of it. The baseline loads one plain compiled
// document of the same registry in the same engine set-up.

#include "gui/application/TesselGUI.h"
#include "gui/registration/TesselTypes.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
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
    for (const auto& [path, text] :
         {std::pair{"/Configuration/Player", "true"}, std::pair{"/Configuration/NumberOfDecks", "2"},
          std::pair{"/Configuration/Skin", "QM21"}})
        map->createProperty(QByteArray(path), StateValue::makeString(QString::fromLatin1(text)), true);
    return map;
}

void BM_SkinLoad(benchmark::State& state)
{
    double totalMs = 0;
    for (auto _ : state) {
        vey::refptr<TesselStateMap> map = playerMap();
        vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
        map->endRestore();
        gui->resize(1280, 800);
        QElapsedTimer timer;
        timer.start();
        gui->loadTesselUI();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (gui->status() != QQuickView::Ready) {
            state.SkipWithError(qPrintable(gui->qmlErrorString()));
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
    }
    if (state.iterations() > 0)
        state.counters["of_budget"] = totalMs / double(state.iterations()) / BudgetMs;
}
BENCHMARK(BM_SkinLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainDocumentBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        QQmlEngine engine;
        QElapsedTimer timer;
        timer.start();
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Skins/Common/Items/ObjectId.qml")));
        std::unique_ptr<QObject> object(component.create());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!object) {
            state.SkipWithError(qPrintable(component.errorString()));
            break;
        }
    }
}
BENCHMARK(BM_PlainDocumentBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The player's own choices offscreen: no OpenGL, so the scene graph draws in software.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    app.setOrganizationName(QStringLiteral("Halcyon"));
    app.setApplicationName(QStringLiteral("QM25-bench-skin"));
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    registerMappingTranslators();
    registerQmlTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

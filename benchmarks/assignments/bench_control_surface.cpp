// A deck switch under a full deck section of control-surface modules: every LED rule is
// evaluated again, and each LED goes out only when its level changes. Reported per switch:
// the time, against the section's configuration objects alone, and the LED messages sent
// (goal: only those whose level changed, here one: the play LED).

#include "assignments/AssignmentTypes.h"
#include "assignments/ScriptRoot.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"
#include "translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "bench_assignments";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // The platform plugin is chosen while QGuiApplication is constructed, so the variable has
        // to be set before that. A platform already named in the environment is kept; otherwise no
        // display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
    registerMappingTranslators();
    veyAssignments::registerAssignmentTypes();
}

// Takes the place of the controller: both send functions only count their calls in `sent`, which
// deckSwitch reads back as a property. The figures therefore hold no real MIDI output.
const char* const DeviceText = R"(import QtQuick 2.0
QtObject {
    property int shift: 0
    property int sent: 0
    function sendSimpleColor(channel, note, level) { sent++ }
    function sendColor(channel, index, colour) { sent++ }
}
)";

const QByteArray Section =
    "Shift { note: 1 }\nPlayCue { cueNote: 2; playNote: 3 }\nSync { syncNote: 4 }\n"
    "KeyLock { note: 5 }\nSlip { note: 6 }\nCensor { note: 7 }\nVinyl { note: 8 }\n"
    "ManualLoop { inNote: 9; outNote: 10 }\nParameter { leftNote: 11; rightNote: 12 }\n"
    "BeatGrid { editGridNote: 13; leftNote: 14; rightNote: 15 }\n"
    "ActionPads { firstPadNote: 20; padsCount: 8 }\n";

// Builds a state tree with two decks, loads `modules` into a QML assignment on top of it, then
// times flipping the active deck back and forth. Both benchmarks below run through here and differ
// only in `modules`, so the difference between their times is the cost of the modules.
void deckSwitch(benchmark::State& state, const QByteArray& modules)
{
    ensureGuiApplication();
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    map->findProperty("/GUI/Decks/Deck/ActiveDeck")->setState(StateValue::makeString("1"));
    // Both decks get identical values, so that after the play state of deck 2 is toggled below,
    // that is the one value in which they differ and a switch has one LED to change.
    for (const char* deck : {"1", "2"}) {
        const QByteArray d(deck);
        for (const char* name : {"PlayState", "TempoSyncedFlashState"})
            map->findProperty("/Engine/Deck" + d + "/" + name)
                ->setState(StateValue::makeTwoStateValue("OFF", "ON", false));
        for (const char* name :
             {"SongLoaded", "CueLEDState", "SlipMode", "KeyLock", "LoopEnableState", "Bleep", "Direction"})
            map->findProperty("/Engine/Deck" + d + "/Track/" + name)
                ->setState(StateValue::makeTwoStateValue("OFF", "ON", false));
        map->findProperty("/Engine/Deck" + d + "/SyncMode")->setState(StateValue::makeString("Off"));
    }
    // Deck 2 plays: its play LED lights, its cue LED stays as it was.
    translatorCast<TwoStateTranslator>(map->findProperty("/Engine/Deck2/PlayState"))->toggle(true);

    auto engine = std::make_unique<QQmlEngine>();
    // These resource paths go in front of the engine's own list; the imports of veyAssignments and
    // ControlSurfaceModules in the text below are looked up there.
    engine->setImportPathList(
        QStringList{QStringLiteral(":/veyAssignments/"), QStringLiteral(":/ControlSurfaceModules/")} +
        engine->importPathList());
    veyAssignments::Midi::ScriptRoot root(map);
    QQmlContext* context = engine->rootContext();
    // The context properties are set before the section is created, because its bindings are first
    // evaluated during create() and look these names up then.
    context->setContextProperty(QStringLiteral("Tessel"), &root);
    context->setContextProperty(QStringLiteral("_deviceSoftId_"), 0);
    QQmlComponent deviceComponent(engine.get());
    deviceComponent.setData(DeviceText, QUrl());
    std::unique_ptr<QObject> device(deviceComponent.create());
    context->setContextProperty(QStringLiteral("device"), device.get());

    QQmlComponent component(engine.get());
    // The modules are spliced in as siblings of the two configuration objects. With an empty
    // `modules` the text is still a complete document holding just those two.
    component.setData("import QtQuick 2.12\nimport veyAssignments 1.0\nimport ControlSurfaceModules 0.1\n"
                      "MidiAssignment {\n"
                      "  GlobalAssignmentConfig { id: globalConfig; midiChannel: 0 }\n"
                      "  DeckAssignmentConfig { id: deckConfig; midiChannel: 0 }\n" +
                          modules + "}\n",
                      QUrl());
    std::unique_ptr<QObject> section(component.create());
    // create() gives null when the text has errors or an import is not found. The benchmark then
    // ends before its loop, with the QML error as the reason.
    if (!section) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    // Fetched once, so that the timed loop contains no path look-up.
    Translator* activeDeck = map->findProperty("/GUI/Decks/Deck/ActiveDeck")->translator().get();
    // The first switches bring the second deck's translators in.
    for (const char* deck : {"2", "1"}) {
        // The order matters: the warm-up ends on deck 1, so the first timed switch, to deck 2, is
        // a real change.
        activeDeck->setStringValue(QString::fromLatin1(deck));
        QCoreApplication::processEvents();
    }
    // Read after creation and warm-up, so that the LED messages these sent are not counted.
    const int sentBefore = device->property("sent").toInt();
    int switches = 0;
    for (auto _ : state) {
        // Even counts select deck 2 and odd ones deck 1: 0 gives "2", 1 gives "1", 2 gives "2".
        // Setting the same deck twice running would not be a switch.
        activeDeck->setStringValue(switches % 2 ? QStringLiteral("1") : QStringLiteral("2"));
        // Runs the events the switch has posted, so that deferred work is timed with the switch
        // that caused it.
        QCoreApplication::processEvents();
        ++switches;
    }
    // A ratio, so it doesn't depend on how many iterations the library picks: 1000 sends over 1000
    // switches give 1. The max keeps the divisor from being zero.
    state.counters["ledSendsPerSwitch"] =
        benchmark::Counter(double(device->property("sent").toInt() - sentBefore) / std::max(1, switches));
    // The section's bindings refer to the root and device objects, so it goes while those still
    // exist.
    section.reset();
}

void BM_DeckSwitchConfigurationOnly(benchmark::State& state)
{
    deckSwitch(state, QByteArray());
}
BENCHMARK(BM_DeckSwitchConfigurationOnly)->Unit(benchmark::kMicrosecond);

void BM_DeckSwitchFullSection(benchmark::State& state)
{
    deckSwitch(state, Section);
}
BENCHMARK(BM_DeckSwitchFullSection)->Unit(benchmark::kMicrosecond);

} // namespace

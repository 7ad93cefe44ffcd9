/*
 * Builds the whole GUI over a state map filled in by hand and checks what it makes of the
 * configuration. configuredMap writes the values a GUI reads at construction; a test may add or
 * overwrite some of them, then creates TesselGUI and looks at the nodes in the map, the QML
 * context or the C++ objects. The order matters throughout: configuration first, GUI second, and
 * endRestore() after that where a test follows the start-up further. The map is declared before
 * the GUI, so the GUI is destroyed first.
 */
#include "gui/tests/GuiTestSupport.h"

#include "gui/application/TesselGUI.h"
#include "gui/scriptroot/TesselScriptRoot.h"

#include "platform/frameinterval/FrameInterval.h"
#include "core/statetree/RedirectProperty.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

#include <memory>

#include <gtest/gtest.h>

namespace {

// The values the tests vary; the rest of the configuration is fixed in configuredMap.
struct Configuration
{
    bool player;
    int decks;
    const char* songListStyle;
    int devices;
};

// Returns a map ready for a GUI to be built over. The model name is "QM21" unless a test
// overwrites it afterwards, and the devices are named Drive0, Drive1 and so on. With an empty
// statePath no state folder is written at all, so tests that do not care about the state file pass
// none.
vey::refptr<TesselStateMap> configuredMap(const Configuration& config, const QString& statePath = QString())
{
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    guitest::setText(map.get(), "/Configuration/Name", QStringLiteral("QM21"));
    guitest::setText(map.get(), "/Configuration/Player",
                     config.player ? QStringLiteral("true") : QStringLiteral("false"));
    guitest::setText(map.get(), "/Configuration/NumberOfDecks", QString::number(config.decks));
    guitest::setText(map.get(), "/Configuration/DefaultSongListLayoutStyle",
                     QString::fromLatin1(config.songListStyle));
    if (!statePath.isEmpty())
        guitest::setText(map.get(), "/Client/Locations/StatePath", statePath);
    QStringList devices;
    for (int i = 0; i < config.devices; ++i)
        devices << QStringLiteral("Drive%1").arg(i);
    map->createProperty(QByteArray("/Client/Librarian/DevicesController/Devices"),
                        StateValue::fromQStringList(devices), true);
    return map;
}

// hasProperty comes first, so findProperty is not called for a path the map does not know. A known
// path counts as existing when its type is other than -1.
bool exists(StateMap* map, const char* path)
{
    return map->hasProperty(QByteArray(path)) && map->findProperty(path)->type() != -1;
}

// A missing property, or one that is not two-state, reads as off.
bool isOn(StateMap* map, const char* path)
{
    const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(map->findProperty(path));
    return flag && flag->state();
}

// Gives -2 when there is no string list at the path, which no check here expects, so a missing
// list fails the comparison.
int selectedIndex(StateMap* map, const char* path)
{
    const vey::refptr<StringListTranslator> list =
        translatorCast<StringListTranslator>(map->findProperty(path));
    return list ? list->currentIndex() : -2;
}

TEST(GuiConstruction, NodesAndStartValuesFollowTheConfiguration)
{
    // Three devices: a player with two decks and one drive, a player without decks but with three
    // drives, and a device that is no player yet has two decks. The last two show that the
    // player's nodes and the decks' nodes depend on separate settings.
    const Configuration configs[] = {
        {true, 2, "Comfortable", 1},
        {true, 0, "Compact", 3},
        {false, 2, "Comfortable", 0},
    };
    for (const Configuration& config : configs) {
        SCOPED_TRACE(testing::Message()
                     << "player " << config.player << ", decks " << config.decks << ", style "
                     << config.songListStyle << ", devices " << config.devices);
        vey::refptr<TesselStateMap> map = configuredMap(config);
        vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
        StateMap* m = map.get();

        EXPECT_EQ(exists(m, "/GUI/Decks/ActiveDecks"), config.player);
        EXPECT_EQ(exists(m, "/GUI/CloseDialogs"), config.player);
        EXPECT_EQ(exists(m, "/GUI/HasOpenDialogs"), config.player);
        EXPECT_EQ(exists(m, "/GUI/SongListLayoutStyle"), config.player);
        if (config.player) {
            // The comparison serves as the index: "Comfortable" is entry 1 of the list, and
            // "Compact" expects 0.
            EXPECT_EQ(selectedIndex(m, "/GUI/SongListLayoutStyle"),
                      QByteArray(config.songListStyle) == "Comfortable");
        }
        for (const char* name : {"TrackDeckEditBPM", "TrackDeckEditLoopIn", "TrackDeckEditLoopOut",
                                 "ShowCueEdit", "ShowKeyChangeBar"}) {
            // The edit flags are numbered by deck. Two decks give the endings 1 and 2, no decks
            // give none, and 3 must not appear in any of these configurations.
            EXPECT_EQ(exists(m, (QByteArray("/GUI/") + name + "1").constData()), config.decks == 2) << name;
            EXPECT_EQ(exists(m, (QByteArray("/GUI/") + name + "2").constData()), config.decks == 2) << name;
            EXPECT_FALSE(exists(m, (QByteArray("/GUI/") + name + "3").constData())) << name;
        }
        // The choice of a source is open at the start with no drive or with three, and closed with
        // exactly one, where there is nothing to choose.
        EXPECT_EQ(isOn(m, "/GUI/SelectDatabaseSource"), config.devices != 1);
        EXPECT_FALSE(isOn(m, "/GUI/LearnMode"));
        EXPECT_TRUE(isOn(m, "/GUI/TooltipMode"));
        EXPECT_TRUE(exists(m, "/GUI/Views/Default/ShowMixer"));
        EXPECT_TRUE(exists(m, "/GUI/Scripted/children"));
        EXPECT_TRUE(exists(m, "/GUI/AutoUpdate/LatestVersion")) << "no \"runTests\" option";
        EXPECT_EQ(gui->numberOfDecks(), unsigned(config.decks));
        EXPECT_EQ(qsgFrameInterval(), -1) << "no frame limit out of eco mode";
    }
}

// Two decks without layers: both belong to layer A, both are active, and layer B exists as an
// empty list.
TEST(GuiConstruction, PlayerDecksListTheLayoutDecks)
{
    vey::refptr<TesselStateMap> map = configuredMap({true, 2, "Default", 1});
    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
    const auto entries = [&](const char* path) {
        return translatorCast<StringListTranslator>(map->findProperty(path))->entries();
    };
    EXPECT_EQ(entries("/GUI/Decks/Decks"), (QStringList{"1", "2"}));
    EXPECT_EQ(entries("/GUI/Decks/ActiveDecks"), (QStringList{"1", "2"}));
    EXPECT_EQ(entries("/GUI/Decks/LayerADecks"), (QStringList{"1", "2"}));
    EXPECT_EQ(entries("/GUI/Decks/LayerBDecks"), QStringList());
    EXPECT_TRUE(exists(map.get(), "/GUI/Decks/DeckLeft/ActiveDeck"));
    EXPECT_TRUE(exists(map.get(), "/GUI/Decks/DeckRight/ActiveDeck"));
}

TEST(GuiConstruction, GreetsInTheLogAndFillsTheRootContext)
{
    // These are process-wide, so they are set just for the construction and removed straight after
    // it, before the checks; the GUI has taken what it needs by then.
    qApp->setProperty("Version", QStringLiteral("1.2.0"));
    qApp->setProperty("RepositoryVersion", QStringLiteral("abc123"));
    qputenv("VEY_SCREEN_ROTATION", "90");
    vey::refptr<TesselStateMap> map = configuredMap({true, 2, "Default", 1});
    qm25test::MessageCapture log;
    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
    qunsetenv("VEY_SCREEN_ROTATION");
    qApp->setProperty("Version", QVariant());
    qApp->setProperty("RepositoryVersion", QVariant());

    // The version in the greeting is "Version" and "RepositoryVersion" joined by a dot, after the
    // configured model name.
    EXPECT_TRUE(log.contains(QStringLiteral("MarlowDJ QM21 1.2.0.abc123 starting up")));
    QQmlContext* context = gui->rootContext();
    // The object is compared by address: QML must reach the very same script root, window and
    // settings that C++ holds.
    EXPECT_EQ(context->contextProperty(QStringLiteral("Tessel")).value<QObject*>(), gui->scriptRoot());
    EXPECT_EQ(context->contextProperty(QStringLiteral("TesselGUI")).value<QObject*>(), gui.get());
    EXPECT_EQ(context->contextProperty(QStringLiteral("MainWindow")).value<QObject*>(), gui.get());
    EXPECT_EQ(context->contextProperty(QStringLiteral("TesselSettings")).value<QObject*>(), gui->settings());
    EXPECT_EQ(context->contextProperty(QStringLiteral("ENABLE_RAVUDEDO")), QVariant(0));
    EXPECT_EQ(context->contextProperty(QStringLiteral("ScreenRotation")), QVariant(90));
    EXPECT_NE(gui->engine()->imageProvider(QStringLiteral("icon")), nullptr);
    EXPECT_EQ(gui->engine()->imageProvider(QStringLiteral("icon")), gui->imageProviders().value("icon"));

    // Shortcuts are held back application-wide while the GUI lives.
    QObject target;
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
    // sendEvent returns true because a filter takes the event before the plain QObject sees it.
    // After the GUI is gone the same kind of event to the same target returns false, which shows
    // that the filter went with it.
    EXPECT_TRUE(QCoreApplication::sendEvent(&target, &shortcut));
    gui.reset();
    QKeyEvent later(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &later));
}

TEST(GuiConstruction, TheStateFileRestoresOnlyTheRestoredProperties)
{
    QTemporaryDir folder;
    const Configuration config{true, 2, "Default", 1};
    {
        // The first GUI lives in this block so that it and its map are destroyed before the file
        // is looked for and the second GUI reads it.
        vey::refptr<TesselStateMap> map = configuredMap(config, folder.path());
        vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
        // Each value is moved away from its start value, so that a restored value can be told from
        // an untouched one.
        translatorCast<TwoStateTranslator>(map->findProperty("/GUI/ShowDeviceView"))->toggle(false);
        translatorCast<TwoStateTranslator>(map->findProperty("/GUI/EcoMode"))->toggle(true);
        translatorCast<TwoStateTranslator>(map->findProperty("/GUI/LearnMode"))->toggle(true);
        translatorCast<StringListTranslator>(map->findProperty("/GUI/Views/View"))->setCurrentIndex(1);
    }
    ASSERT_TRUE(QFile::exists(folder.filePath(QStringLiteral("TesselGuiState.json"))));

    vey::refptr<TesselStateMap> map = configuredMap(config, folder.path());
    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
    // As the start-up does once the GUI is made.
    map->endRestore();
    EXPECT_FALSE(isOn(map.get(), "/GUI/ShowDeviceView"));
    EXPECT_TRUE(isOn(map.get(), "/GUI/EcoMode"));
    EXPECT_EQ(qsgFrameInterval(), 33) << "a restored eco mode limits the frame rate at start";
    EXPECT_FALSE(isOn(map.get(), "/GUI/LearnMode")) << "learn mode always starts disabled";
    // Entry 1 is the collapsed view, so "/GUI/Views/ShowMixer", which stands for the property of
    // the view in use, must lead to the one below "Collapsed".
    EXPECT_EQ(selectedIndex(map.get(), "/GUI/Views/View"), 1);
    // Switching eco mode off lifts the limit again, which also leaves the process-wide interval at
    // -1 for the tests that follow.
    translatorCast<TwoStateTranslator>(map->findProperty("/GUI/EcoMode"))->toggle(false);
    EXPECT_EQ(qsgFrameInterval(), -1);
    const vey::refptr<RedirectProperty> showMixer = map->redirectProperty(QByteArray("/GUI/Views/ShowMixer"));
    ASSERT_TRUE(showMixer->target());
    EXPECT_EQ(showMixer->target()->path(), QStringLiteral("/GUI/Views/Collapsed/ShowMixer"));
}

TEST(GuiConstruction, ACorruptStateFileLeavesTheStartValues)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("TesselGuiState.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The array and the object are never closed, so the text cannot be parsed as JSON.
    file.write("{ \"GUI\": [ not json");
    // Closing writes the text out before the GUI looks for the file.
    file.close();
    vey::refptr<TesselStateMap> map = configuredMap({true, 2, "Default", 1}, folder.path());
    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
    // The device view is on and the view is entry 0, the same as with no file, and the redirect
    // leads to the "Default" view.
    EXPECT_TRUE(isOn(map.get(), "/GUI/ShowDeviceView"));
    EXPECT_EQ(selectedIndex(map.get(), "/GUI/Views/View"), 0);
    const vey::refptr<RedirectProperty> showMixer = map->redirectProperty(QByteArray("/GUI/Views/ShowMixer"));
    ASSERT_TRUE(showMixer->target());
    EXPECT_EQ(showMixer->target()->path(), QStringLiteral("/GUI/Views/Default/ShowMixer"));
}

} // namespace

namespace {

TEST(GuiConstruction, ScriptWarningsStayOffScreenOutsideAccessAllAreasAndTheTooltipItemIsReported)
{
    vey::refptr<TesselStateMap> map = configuredMap({true, 2, "Default", 1});
    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
    map->endRestore();

    // The component and the item it creates are declared after the GUI, so they are destroyed
    // while its engine still exists.
    QQmlComponent component(gui->engine());
    // The name missingObject is defined nowhere, so completing the item raises a ReferenceError,
    // which the engine reports as a warning while the item itself is still created.
    component.setData("import QtQuick 2.12\nItem { Component.onCompleted: missingObject.call() }",
                      QUrl(QStringLiteral("qrc:/Broken.qml")));
    // Leftover text makes the check below meaningful: the property must have been emptied, not
    // just never written.
    map->findProperty("/GUI/QmlWarnings")->translator()->setStringValue(QStringLiteral("earlier"));
    std::unique_ptr<QObject> item(component.create());
    // A script's warning is no error, and outside the Access-All-Areas mode it is not shown.
    EXPECT_TRUE(gui->qmlErrorString().isEmpty());
    EXPECT_EQ(map->propertyVariant(QStringLiteral("/GUI/QmlWarnings")).toString(), QString());

    QSignalSpy tooltip(gui.get(), &TesselGUI::tooltipItemChanged);
    QQuickItem first;
    gui->setTooltipItem(&first);
    // Setting the same item again is no change and emits nothing, whereas going back to null
    // counts as one.
    gui->setTooltipItem(&first);
    EXPECT_EQ(tooltip.count(), 1);
    EXPECT_EQ(gui->getTooltipItem(), &first);
    gui->setTooltipItem(nullptr);
    // The item is a local destroyed before the GUI, and by now the GUI no longer refers to it.
    EXPECT_EQ(tooltip.count(), 2);
}

} // namespace

namespace {

TEST(GuiConstruction, LayeredDecksFollowTheLayerAndTheLayerBPreference)
{
    vey::refptr<TesselStateMap> map = configuredMap({true, 4, "Default", 1});
    guitest::setText(map.get(), "/Configuration/HasDeckLayers", QStringLiteral("true"));
    // The preference and the engine's deck count are made by hand before the GUI, since no engine
    // runs here to provide them.
    vey::refptr<Property> layerB =
        map->createProperty(QByteArray("/Client/Preferences/LayerB"),
                            StateValue::makeTwoState(true, true, "Off", "On", false), true);
    vey::refptr<Property> deckCount =
        map->createProperty(QByteArray("/Engine/DeckCount"), StateValue::makeInteger(0, 8), true);
    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
    map->endRestore();
    const auto entries = [&](const char* path) {
        return translatorCast<StringListTranslator>(map->findProperty(path))->entries();
    };
    EXPECT_EQ(entries("/GUI/Decks/LayerADecks"), (QStringList{"1", "2"}));
    EXPECT_EQ(entries("/GUI/Decks/LayerBDecks"), (QStringList{"3", "4"}));
    // The decks are listed side by side, not in number order: the left side has 1 and 3, the right
    // side 2 and 4.
    EXPECT_EQ(entries("/GUI/Decks/Decks"), (QStringList{"1", "3", "2", "4"}));
    EXPECT_EQ(translatorCast<IntegerTranslator>(deckCount)->getUnnormalized(), 4);

    // Entry 1 is layer B. The left side changes from deck 1 to deck 3 and the right side keeps
    // deck 2, so 1 and 4 become the passive decks.
    translatorCast<StringListTranslator>(map->findProperty("/GUI/Decks/DeckLeft/Layer"))->setCurrentIndex(1);
    EXPECT_EQ(entries("/GUI/Decks/ActiveDecks"), (QStringList{"3", "2"}));
    EXPECT_EQ(entries("/GUI/Decks/PassiveDecks"), (QStringList{"1", "4"}));

    // Without layer B the left side, which was showing deck 3, has to fall back: decks 3 and 4
    // leave the list, the engine is told of two decks, and "A" is the one layer left to choose.
    translatorCast<TwoStateTranslator>(layerB)->toggle(false);
    EXPECT_EQ(entries("/GUI/Decks/Decks"), (QStringList{"1", "2"}));
    EXPECT_EQ(translatorCast<IntegerTranslator>(deckCount)->getUnnormalized(), 2);
    EXPECT_EQ(entries("/GUI/Decks/DeckLeft/Layer"), QStringList{"A"});
}

} // namespace

#include "gui/power/PowerStatusControl.h"
#include "gui/views/ViewsController.h"

#include <QQmlExpression>

namespace {

// The services are plain locals declared before the GUI, which holds pointers to them, so they
// outlive it.
TEST(GuiConstruction, QmlReachesTheBootLockAndThePowerStatusAndIdlePollsThem)
{
    vey::refptr<TesselStateMap> map = configuredMap({true, 2, "Default", 1});
    guitest::setText(map.get(), "/Configuration/UnlockToBoot", QStringLiteral("true"));
    guitest::FakePowerStatus power;
    power.level = 0.4f;
    TesselGUIServices services;
    services.powerStatus = &power;
    QObject backups;
    services.libraryBackupManager = &backups;
    vey::refptr<TesselGUI> gui =
        vey::makeRefcounted<TesselGUI>(map, vey::refptr<veyNetworkExchange::AbstractNetwork>(), services);

    // Evaluates in the root context, where a screen's own bindings look names up. A script error
    // fails the test at once instead of passing on an undefined value.
    const auto evaluate = [&](const char* text) {
        QQmlExpression expression(gui->rootContext(), nullptr, QString::fromLatin1(text));
        const QVariant value = expression.evaluate();
        EXPECT_FALSE(expression.hasError()) << expression.error().toString().toStdString();
        return value;
    };
    EXPECT_EQ(evaluate("TesselGUI.views.splashScreenController.viewModel.hasConfirmation"), QVariant(true));
    EXPECT_EQ(evaluate("TesselGUI.views.splashScreenController.viewModel.isUnlocked"), QVariant(false));
    // The configuration has no DJFx entry. The strict comparison makes sure that QML sees null and
    // not undefined, as it would for a misspelt name.
    EXPECT_EQ(evaluate("TesselGUI.views.embeddedDJFx === null"), QVariant(true));
    EXPECT_FLOAT_EQ(evaluate("Tessel.powerStatusControl.batteryPower").toFloat(), 0.4f);
    EXPECT_EQ(gui->rootContext()->contextProperty(QStringLiteral("libraryBackupManager")).value<QObject*>(),
              &backups);

    SplashScreenController* lock = gui->viewsController()->bootLock();
    lock->activateTimers();
    // A single idle() asks the power status exactly once. The boot lock, whose timers have only
    // just started, must still be active after it.
    gui->idle();
    EXPECT_EQ(power.updates, 1);
    EXPECT_TRUE(lock->isActive());
}

} // namespace

#include <QFontDatabase>

namespace {

// The fonts matter here because the device is configured as no player and without decks. The test
// is skipped when the resource ":/Roboto-Regular" is not built in, as there is then nothing to
// register.
TEST(GuiConstruction, ADeviceWithoutAPlayerScreenRegistersTheShippedFonts)
{
    if (!QFile::exists(QStringLiteral(":/Roboto-Regular")))
        GTEST_SKIP() << "the free fonts are not installed";
    vey::refptr<TesselStateMap> map = configuredMap({false, 0, "Default", 0});
    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
    EXPECT_TRUE(QFontDatabase().families().contains(QStringLiteral("Roboto")));
}

} // namespace

namespace {

TEST(GuiConstruction, TheTooltipUnderTheCursorIsTheDeepestOneNamedSo)
{
    vey::refptr<TesselStateMap> map = configuredMap({true, 2, "Default", 1});
    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
    QQmlComponent component(gui->engine());
    // Three squares of 100 by 100 stand in a row. The first is a tooltip with a smaller one in its
    // top left quarter, the second is a tooltip that ignores its children's, and the third is
    // hidden.
    component.setData(
        "import QtQuick 2.12\n"
        "Item { width: 300; height: 100\n"
        "  Item { objectName: 'Tooltip'; width: 100; height: 100\n"
        "    Item { objectName: 'Tooltip'; property string which: 'inner'; width: 50; height: 50 } }\n"
        "  Item { x: 100; objectName: 'Tooltip'; width: 100; height: 100; property bool ignoreChildTooltips: "
        "true\n"
        "    Item { objectName: 'Tooltip'; width: 50; height: 50 } }\n"
        "  Item { x: 200; objectName: 'Tooltip'; property string which: 'hidden'; visible: false; width: "
        "100; height: 100 }\n"
        "}",
        QUrl(QStringLiteral("qrc:/Tooltips.qml")));
    std::unique_ptr<QObject> created(component.create());
    auto* root = qobject_cast<QQuickItem*>(created.get());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    // The points below are in the coordinates of the window's content item, so the tree is hung
    // there. The unique_ptr still owns it and removes it before the GUI goes.
    root->setParentItem(gui->contentItem());

    // (10, 10) lies in both the outer and the inner tooltip, and the deeper one wins.
    QQuickItem* inner = TesselGUI::findTooltipItem(gui->contentItem(), QPointF(10, 10));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->property("which").toString(), QStringLiteral("inner"));
    // (80, 80) is beyond the inner one's 50 by 50. The outer item has no property "which", so it
    // reads as an empty text.
    QQuickItem* outer = TesselGUI::findTooltipItem(gui->contentItem(), QPointF(80, 80));
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->property("which").toString(), QString()) << "outside the inner one: the outer";
    EXPECT_EQ(TesselGUI::findTooltipItem(gui->contentItem(), QPointF(110, 10)), nullptr)
        << "a subtree that ignores its children's tooltips is passed over whole";
    EXPECT_EQ(TesselGUI::findTooltipItem(gui->contentItem(), QPointF(250, 50)), nullptr) << "hidden";
}

} // namespace

#include "gui/views/RecordingViewStateController.h"

#include "engine/mixer/MixerControl.h"
#include "engine/preferences/RecorderControl.h"

#include <atomic>

namespace {

// Whether the view exists depends on the configuration alone, and whether it has a recorder
// depends on the engine's mixer. The three cases are no recording, recording with a mixer, and
// recording without one, where the view exists but its recorder is null.
TEST(GuiConstruction, DevicesThatRecordOfferTheRecordingViewOverTheEnginesRecorder)
{
    struct Case
    {
        bool records;
        bool mixer;
    };
    for (const Case c : {Case{false, true}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << "records " << c.records << ", mixer " << c.mixer);
        vey::refptr<TesselStateMap> map = configuredMap({true, 2, "Default", 1});
        guitest::setText(map.get(), "/Configuration/Recorder", c.records ? "true" : "false");
        TesselGUIServices services;
        services.engine = vey::makeRefcounted<TesselEngine>(map, nullptr);
        vey::refptr<MixerControl> mixer;
        if (c.mixer) {
            // The mixer is added to the engine before the GUI is built, so that the view can find
            // its recorder during construction.
            mixer = vey::makeRefcounted<MixerControl>(services.engine.get(), map);
            services.engine->addChild(mixer.get());
        }
        vey::refptr<TesselGUI> gui =
            vey::makeRefcounted<TesselGUI>(map, vey::refptr<veyNetworkExchange::AbstractNetwork>(), services);
        RecordingViewStateController* view = gui->scriptRoot()->recordingViewController();
        EXPECT_EQ(view != nullptr, c.records);
        if (!view)
            continue;
        EXPECT_EQ(view->state(), RecordingViewStateController::State::DriveSelect);
        RecorderControl* recorder = mixer ? mixer->recorder() : nullptr;
        EXPECT_EQ(view->recorder(), recorder);
        if (!recorder)
            continue;

        // The reports are handled off the GUI thread, one at a time.
        std::atomic<int> failed{0}, inFlight{0}, overlaps{0}, busyFlips{0};
        // The direct connection keeps this handler on the thread that processes the event. That is
        // why the counters are atomic.
        QObject::connect(
            view, &RecordingViewStateController::recordingFailed, view,
            [&] {
                // Counts an overlap if another handler is still inside or if the view does not
                // call itself busy while it reports.
                if (++inFlight > 1 || !view->isProcessingEvent())
                    ++overlaps;
                ++failed;
                --inFlight;
            },
            Qt::DirectConnection);
        QObject::connect(
            view, &RecordingViewStateController::isProcessingEventChanged, view, [&] { ++busyFlips; },
            Qt::DirectConnection);
        // Four events in all: three from here and one from the QML button below. Three of them are
        // failures, and each event turns the busy flag on and off once, so the expected counts are
        // 3 failures and 4 x 2 = 8 flips.
        emit recorder->recordingFailed();
        emit recorder->recordingDevicesChanged();
        emit recorder->recordingFailed();
        // The view's own buttons send their events from QML.
        QQmlComponent button(gui->engine());
        button.setData(
            "import QtQuick 2.12\nimport Tessel 1.0\nQtObject { Component.onCompleted: "
            "Tessel.recordingViewController.processEvent(RecordingViewStateController.RecordingFailed) }",
            QUrl(QStringLiteral("qrc:/RecordButton.qml")));
        std::unique_ptr<QObject> pressed(button.create(gui->rootContext()));
        ASSERT_TRUE(pressed) << button.errorString().toStdString();
        // Waits for both counts, because the last busy flip comes after the last failure has been
        // reported.
        ASSERT_TRUE(qm25test::waitUntil([&] { return failed == 3 && busyFlips == 8; }));
        EXPECT_EQ(overlaps, 0);
        EXPECT_FALSE(view->isProcessingEvent());
        EXPECT_EQ(view->state(), RecordingViewStateController::State::DriveSelect);
    }
}

} // namespace

// Overwrites the model name that configuredMap set. Under "Solano" the call makes a model whose
// deck list has the two configured decks; under "QN32" the same call does nothing, and the name
// SolanoModel stays unknown to QML, so the expression ends in an error.
TEST(GuiConstruction, OnlyTheOneScreenPlayerGetsItsModelRoot)
{
    for (const char* name : {"Solano", "QN32"}) {
        SCOPED_TRACE(name);
        vey::refptr<TesselStateMap> map = configuredMap({true, 2, "Default", 1});
        guitest::setText(map.get(), "/Configuration/Name", QString::fromLatin1(name));
        vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
        gui->createSolanoModel();
        const bool solano = QByteArray(name) == "Solano";
        EXPECT_EQ(gui->solanoModel() != nullptr, solano);
        QQmlExpression decks(gui->rootContext(), nullptr, QStringLiteral("SolanoModel.deckList.length"));
        const QVariant count = decks.evaluate();
        if (solano) {
            EXPECT_EQ(count.toInt(), 2);
            // Calling it again must not add to the first model: the list still has two decks, not
            // four.
            gui->createSolanoModel();
            EXPECT_EQ(
                QQmlExpression(gui->rootContext(), nullptr, QStringLiteral("SolanoModel.deckList.length"))
                    .evaluate()
                    .toInt(),
                2)
                << "a second model replaces the first";
        } else {
            EXPECT_TRUE(decks.hasError());
        }
    }
}

// These names are constants that the QML uses instead of literal texts, so a changed value would
// break its comparisons and its drag and drop. None of the expected texts is empty, so a name
// missing from the context, which reads as an empty string, fails too.
TEST(GuiConstruction, TheBrowserAndLayerNamesReachQml)
{
    vey::refptr<TesselStateMap> map = configuredMap({true, 2, "Default", 1});
    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map);
    const std::pair<const char*, const char*> names[] = {
        {"FocusAreaTracklist", "Tracklist"},
        {"MimeTypeBrowser", "semicolon-separated-list/Tessel/Browser"},
        {"MimeDataSeparator", ";"},
        {"CollectionNameDevice", "Devices"},
        {"CollectionCategoryStreaming", "Streaming"},
        {"TrackTypeRoleDrumSetAsString", "Drum Set"},
        {"JobErrorKeyMessage", "message"},
        {"LayerViewMode4Decks", "4 Decks"},
    };
    for (const auto& [name, value] : names)
        EXPECT_EQ(gui->rootContext()->contextProperty(QString::fromLatin1(name)).toString(), QString::fromUtf8(value))
            << name;
}

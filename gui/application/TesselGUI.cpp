/*
 * Runs the main window: it builds the GUI's properties and controllers, offers them to QML, loads
 * the skin and reacts to property changes, keys and mouse moves. The constructor reads the saved
 * state before it creates the properties that are restored from it, and the destructor writes the
 * state back. Property changes arrive in stateChanged() on the thread of whoever wrote them and
 * are passed to the window's thread, where handleChange() acts on them. A skin is loaded by
 * loadQml() into an empty window; when something is already shown, reloadQml() empties the window
 * first and starts again.
 */
#include "gui/application/TesselGUI.h"

#include "gui/application/QmlContextConstants.h"
#include "gui/application/QuickWindowRenderInfo.h"
#include "gui/application/SkinDirectory.h"
#include "gui/application/TesselLocalization.h"
#include "gui/application/TesselViews.h"
#include "gui/application/veyAutoUpdater.h"
#include "gui/models/SolanoModel.h"
#include "gui/power/PowerStatusControl.h"
#include "streaming/providers/StreamingImageProvider.h"
#include "gui/providers/TesselFileIconProvider.h"
#include "gui/providers/TesselImageProvider.h"
#include "gui/scriptroot/TesselScriptRoot.h"
#include "gui/skin/TesselSkin.h"
#include "gui/views/RecordingViewStateController.h"
#include "gui/views/ViewsController.h"

#include "library/controllers/DevicesController.h"
#include "library/controllers/LibrarianController.h"
#include "engine/deck/track/TrackDeckControl.h"
#include "network/exchange/HostModel.h"
#include "platform/frameinterval/FrameInterval.h"
#include "engine/preferences/RecorderControl.h"
#include "core/qml/StateMapQmlTypes.h"
#include "engine/root/DeckControl.h"
#include "engine/root/TesselEngine.h"
#include "core/statetree/StateDeSerializer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateSerializer.h"
#include "core/statetree/StateValue.h"
#include "core/thread/ThreadHop.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/ApplicationProperties.h"
#include "core/util/CommandLine.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace {

// A null map gives an empty string, which stateFilePath() passes on as "no state file".
QString statePath(StateMap* map)
{
    const QVariant folder =
        map ? map->propertyVariant(QStringLiteral("/Client/Locations/StatePath")) : QVariant();
    return folder.toString();
}

// A property whose translator is not a two-state one counts as off.
bool isOn(const vey::refptr<Property>& property)
{
    vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(property);
    return flag && flag->state();
}

// Without a display there is no OpenGL: the scene graph draws in software there.
QWindow* chooseSceneGraph()
{
    // Qt wants the scene graph backend set before the first QQuickWindow is constructed. The
    // constructor therefore calls this inside the argument of its base class, and the null result
    // is only there to make that possible.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") &&
        QQuickWindow::sceneGraphBackend() != QLatin1String("software"))
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    return nullptr;
}

// The label of the off state comes first: "No", "Yes" with true starts in the state labelled
// "Yes".
State twoState(const char* off, const char* on, bool state)
{
    return StateValue::makeTwoState(state, false, off, on, false);
}

// An unset variable or one that is not a whole number gives 0; a number is passed on as it is,
// without a range check.
int screenRotation()
{
    bool ok = false;
    const int rotation = qEnvironmentVariable("VEY_SCREEN_ROTATION").toInt(&ok);
    return ok ? rotation : 0;
}

// Resource paths, registered in the constructor only when the client is neither a player nor a
// console.
const char* const Fonts[] = {":/Helvetica-LT-Condensed-Medium",
                             ":/Helvetica-LT-Condensed-Bold",
                             ":/Helvetica-Neue-UltraLight",
                             ":/NimbusSanD-Medium",
                             ":/NimbusSanD-Bold",
                             ":/NimbusSanDBlaCon",
                             ":/NimbusSanDExt",
                             ":/NimbusSanDBla",
                             ":/Roboto-Light",
                             ":/Roboto-Regular",
                             ":/Roboto-Medium",
                             ":/Oswald-Regular"};

} // namespace

// The order of the steps matters. The state file is read before the restored properties are
// created, the script root exists before track data and context properties are handed out, and the
// views controller comes late because it takes the power status, the script root and the library's
// browser sources.
TesselGUI::TesselGUI(const vey::refptr<StateMap>& stateMap,
                     const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
                     const TesselGUIServices& services)
    : TesselQuickView(chooseSceneGraph()), RefcountedStateNode(nullptr, "GUI", stateMap)
{
    QuickWindowRenderInfo* renderInfo = nullptr;
    if (isCommandLineOptionSet(QStringLiteral("renderInfo"))) {
        renderInfo = new QuickWindowRenderInfo(this);
        // Timed where the frames are made: on the render thread.
        connect(this, &QQuickWindow::beforeRendering, renderInfo, &QuickWindowRenderInfo::beforeRendering,
                Qt::DirectConnection);
        connect(this, &QQuickWindow::afterRendering, renderInfo, &QuickWindowRenderInfo::afterRendering,
                Qt::DirectConnection);
    }
    addQmlImportPaths(engine());
    rootContext()->setContextProperty(QStringLiteral("TesselSettings"), settings());
    rootContext()->setContextProperty(QStringLiteral("MainWindow"), this);
    // Null without the option: the skin shows no frame times then.
    rootContext()->setContextProperty(QStringLiteral("RenderInfo"), renderInfo);
    setColor(Qt::black);

    m_localization = vey::makeRefcounted<TesselLocalization>(this, stateMap);
    m_skin = vey::makeRefcounted<TesselSkin>(this, stateMap);
    m_powerStatus = services.powerStatus ? services.powerStatus : new PowerStatusControl(this);
    m_librarianController = services.librarianController;

    // Decides three things later on: whether Ctrl+R reloads the skin, whether QML errors are shown
    // on their own page, and whether warning texts are kept in "QmlWarnings".
    m_accessAllAreas = isCommandLineOptionSet(QStringLiteral("aaa"));
    m_ecoModeOption = isCommandLineOptionSet(QStringLiteral("ecoMode"));
    // Keyboard shortcuts are the desktop's, not the device's.
    if (!isCommandLineOptionSet(QStringLiteral("forceEnableShortcuts")))
        qApp->installEventFilter(&m_shortcutFilter);
    qInfo().noquote() << QStringLiteral("MarlowDJ %1 %2.%3 starting up")
                             .arg(configName(stateMap), applicationVersion(), repositoryVersion());
    m_numberOfDecks = configNumberOfDecks(stateMap);
    m_engine = services.engine;

    if (network) {
        // The window becomes the parent, so the model is deleted together with it.
        m_hostModel = new veyNetworkExchange::HostModel(network);
        m_hostModel->setParent(this);
    }
    connect(engine(), &QQmlEngine::warnings, this, &TesselGUI::onQmlError);
    connect(m_skin.get(), &TesselSkin::skinChanged, this, &TesselGUI::loadTesselUI);
    connect(this, &TesselGUI::toggleFullScreen, this, &TesselQuickView::toggleFullScreenMode);
    connect(this, &TesselQuickView::isFullScreenChanged, this, &TesselGUI::onIsFullScreenChanged);

    // Every restored property below takes its value from the file.
    if (!stateFilePath().isEmpty())
        StateDeSerializer::fromJson(stateMap, applicationVersion(), stateFilePath());

    m_views = vey::makeRefcounted<TesselViews>(this, stateMap);
    const bool playerOrConsole = isPlayerOrConsole(stateMap);
    if (playerOrConsole) {
        m_decks = vey::makeRefcounted<Decks>(this, stateMap);
        m_decks->buildLayout();
        const QStringList styles{QStringLiteral("Default"), QStringLiteral("Comfortable")};
        // indexOf() gives -1 for a name that is not in the list, and qMax() turns that into 0,
        // "Default". "Comfortable" gives 1.
        const int style = qMax(
            0, styles.indexOf(StateMap::propertyVariant(
                                  stateMap.get(), QStringLiteral("/Configuration/DefaultSongListLayoutStyle"))
                                  .toString()));
        m_kept.push_back(createProperty(
            "SongListLayoutStyle", StateValue::fromQStringListWithIndex(style, style, styles, true), Keep));
    } else {
        for (const char* font : Fonts)
            QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    }

    m_scripted = vey::makeRefcounted<RefcountedStateNode>(this, "Scripted", stateMap);
    for (unsigned deck = 1; deck <= m_numberOfDecks; ++deck) {
        vey::refptr<Property> trackData =
            stateMap->findProperty(QStringLiteral("/Engine/Deck%1/Track/TrackData").arg(deck));
        trackData->addObserver(this);
        // stateChanged() works out the deck number from the place in this list, so the properties
        // must be added in deck order: deck 1 at index 0.
        m_trackData.push_back(trackData);
    }

    createGuiProperties();
    registerImageProviders(services.librarian);

    m_scriptRoot = vey::makeRefcounted<TesselScriptRoot>(stateMap, this, services.trackDataFactory);
    m_scriptRoot->setScriptedNode(m_scripted.get());
    // Hands over the track data once at the start, without waiting for a change. It has to come
    // after the script root is made, because handTrackDataNow() gives up without one. The limit of
    // four decks is the same as in stateChanged().
    for (unsigned deck = 1; deck <= m_numberOfDecks && deck <= 4; ++deck)
        handTrackData(int(deck));
    // Publishes the script root as "Tessel", so it cannot run before that object exists.
    setContextProperties();

    for (unsigned deck = 1; deck <= m_numberOfDecks; ++deck) {
        const std::string n = std::to_string(deck);
        // The deck number ends the name: deck 2 gets "TrackDeckEditBPM2", "ShowCueEdit2" and so
        // on.
        for (const char* name : {"TrackDeckEditBPM", "TrackDeckEditLoopIn", "TrackDeckEditLoopOut",
                                 "ShowCueEdit", "ShowKeyChangeBar"})
            createProperty(name + n, twoState("Invisible", "Visible", false), 0);
    }

    m_scriptRoot->setPowerStatusControl(m_powerStatus);
    if (!isCommandLineOptionSet(QStringLiteral("runTests"))) {
        m_autoUpdater = vey::makeRefcounted<veyAutoUpdater>(this, stateMap);
        m_autoUpdater->checkForUpdates(false);
    }
    m_scriptRoot->setLibrarianController(services.librarianController);
    m_scriptRoot->setJobController(services.jobController);
    m_scriptRoot->setNetworkApplicationVersionObserver(services.versionObserver);
    m_scriptRoot->setWifiController(services.wifiController);
    if (configRecorder(stateMap))
        createRecordingView();
    if (rootContext() && services.libraryBackupManager)
        rootContext()->setContextProperty(QStringLiteral("libraryBackupManager"),
                                          services.libraryBackupManager);

    // On other clients both members stay unset, and QML finds no such properties below this node.
    if (playerOrConsole) {
        m_closeDialogs = createProperty("CloseDialogs", StateValue::makeEmptyActionTrigger(), Observe);
        m_hasOpenDialogs = createProperty("HasOpenDialogs", twoState("No", "Yes", false), 0);
    }

    delete m_viewsController;
    // The library's own sources unless the client hands in others.
    BrowserSource::ControllerInterface* browserSources = services.browserSourceController;
    if (!browserSources && m_librarianController)
        browserSources = m_librarianController->browserSourceControllerPtr();
    m_viewsController = new ViewsController(stateMap.get(), m_powerStatus, m_scriptRoot.get(), browserSources,
                                            services.viewsClock);
    emit viewsControllerChanged();
    DevicesController* devices = m_librarianController ? m_librarianController->devicesController() : nullptr;
    SplashScreenController* bootLock = m_viewsController->bootLock();
    if (playerOrConsole && devices && bootLock) {
        // The signal connected below tells only of later changes, so the present lock state is
        // passed on first.
        devices->setSplashUnlocked(bootLock->viewModel()->isUnlocked());
        // The drives are chosen only once the player may start.
        const QPointer<DevicesController> guarded(devices);
        // The QPointer turns null when the devices controller is deleted, so an unlock that comes
        // afterwards does nothing. The unlocked state is set before the selection is triggered,
        // the same order in which the controller learns of it at the start.
        connect(
            bootLock->viewModel(), &SplashScreenViewModelInterface::isUnlockedChanged, this,
            [guarded](bool unlocked) {
                if (!unlocked || !guarded)
                    return;
                guarded->setSplashUnlocked(true);
                guarded->triggerDeviceAutoSelection();
            },
            Qt::DirectConnection);
    }
}

// The script root gets a view controller even when the engine, its "Mixer" or the "Recorder" is
// missing or the recorder has another type; it then holds a null recorder and no signals are
// connected.
void TesselGUI::createRecordingView()
{
    vey::INode* mixer = m_engine ? m_engine->child("Mixer") : nullptr;
    RecorderControl* recorder = mixer ? dynamic_cast<RecorderControl*>(mixer->child("Recorder")) : nullptr;
    const auto view = vey::makeRefcounted<RecordingViewStateController>(recorder);
    if (recorder) {
        connect(recorder, &RecorderControl::recordingFailed, view.get(),
                &RecordingViewStateController::onRecordingFailed);
        connect(recorder, &RecorderControl::recordingDevicesChanged, view.get(),
                &RecordingViewStateController::onRecordingDevicesChanged);
        connect(recorder, &RecorderControl::recordingAborted, view.get(),
                &RecordingViewStateController::onRecordingAborted);
    }
    m_scriptRoot->setRecordingViewController(view);
}

ViewsControllerInterface* TesselGUI::views() const
{
    return m_viewsController;
}

// The power status goes first, because the views controller was built with the same object and so
// works with the values of this round. A part that does not exist is skipped.
void TesselGUI::idle()
{
    if (m_powerStatus)
        m_powerStatus->update();
    if (m_viewsController)
        m_viewsController->update();
}

// Runs after the state file was read and before the script root is built. A property that the
// window looks at again gets a member; the others are mostly just created here for QML, scripts
// and controllers to use.
void TesselGUI::createGuiProperties()
{
    const vey::refptr<StateMap>& map = stateMap();
    // Keeps a reference in m_kept to a property that has no member of its own, and hands the
    // property back so that the call can be used as a value.
    auto keep = [this](const vey::refptr<Property>& property) {
        m_kept.push_back(property);
        return property;
    };
    m_ecoMode = createProperty("EcoMode", twoState("Off", "On", false), Observe | Keep);
    // Called by hand so that the frame interval is set at the start too, from the restored value
    // or the "ecoMode" option, even if the property never changes.
    stateChanged(m_ecoMode.get());
    keep(createProperty("ShowDeckAssignment", twoState("No", "Yes", true), Observe | Keep));
    m_learnMode = createProperty("LearnMode", twoState("Disabled", "Enabled", false), 0);
    // Not created here: the property must already be in the state map, since it is observed at
    // once. The destructor takes the observer off again.
    m_midiDevices = map->findProperty("/Client/Assignments/MidiDevices");
    m_midiDevices->addObserver(this);
    m_tooltipMode = createProperty("TooltipMode", twoState("Disabled", "Enabled", true), Observe | Keep);
    m_forceTooltips = createProperty("ForceTooltips", twoState("No", "Yes", false), Observe | Keep);
    m_tooltipsEnabled = isOn(m_tooltipMode);
    for (const char* name : {"ShowTrackInfo", "ShowPreferences", "ShowAbout", "ShowQuickPreferences"})
        keep(createProperty(name, twoState("Visible", "Invisible", false), 0));
    keep(createProperty("ShowDeviceView", twoState("Visible", "Hidden", true), Keep));
    keep(createProperty("ShowPrepareArea", twoState("Visible", "Hidden", true), Keep));
    keep(createProperty("ShowFilterBoxes", twoState("No", "Yes", true), Keep));
    keep(createProperty("ShowBrowseView", twoState("Hide", "Show", false), 0));
    keep(createProperty("ShowWifiView", twoState("No", "Yes", true), Keep));
    keep(createProperty("ShowWifiLogin", twoState("No", "Yes", true), Keep));
    keep(createProperty("ShowStreamingView", twoState("Hide", "Show", false), 0));
    // The sampler pad the browser's next load goes to (its node path), while a deck's pads ask
    // for one; empty otherwise.
    keep(createProperty("SamplerPadLoadTarget", StateValue::makeEmptyString(), 0));
    keep(createProperty("ShowDriveMigrationDialog", StateValue::makeInteger(0, 2), 0));
    keep(createProperty("DriveMigrationDialogDriveName", StateValue::makeEmptyString(), 0));
    if (StateMap::propertyVariant(map.get(), QStringLiteral("/Configuration/HasMainMenu")).toBool())
        keep(createProperty("ShowMainMenu", twoState("Hide", "Show", false), 0));
    // The same clients get the two layout names as constants in setContextProperties(); the texts
    // and the condition have to match in both places.
    if (isQN31(map) || isQN32(map) || isQM23(map))
        keep(createProperty(
            "MainViewLayouts",
            StateValue::fromQStringListWithIndex(
                0, 0, {QStringLiteral("VerticalWaveforms"), QStringLiteral("HorizontalWaveforms")}, true),
            Keep));
    keep(createProperty("SongEditMode", twoState("No", "Yes", false), Observe));
    keep(createProperty("EjectDatabaseSource", twoState("Visible", "Invisible", false), 0));
    keep(createProperty("AskToLoadProfile", StateValue::makeActionTriggerValue("Idle", "Trigger"),
                        ForceDefault));
    keep(createProperty("FinshedLoadingProfile", StateValue::makeEmptyActionTrigger(), 0));
    m_qmlWarnings = createProperty("QmlWarnings", StateValue::makeEmptyString(), 0);
    // Choosing a source is the first thing asked unless there is exactly one.
    const vey::refptr<Property> devices =
        keep(map->findProperty("/Client/Librarian/DevicesController/Devices"));
    const vey::refptr<StringListTranslator> deviceList = translatorCast<StringListTranslator>(devices);
    // A missing list counts like an empty one: no list, 0 or 2 entries give true, exactly 1 gives
    // false.
    const bool selectSource = !deviceList || deviceList->numEntries() != 1;
    keep(createProperty("SelectDatabaseSource", twoState("Visible", "Invisible", selectSource), Observe));
    keep(createProperty("RecordingView", twoState("Visible", "Invisible", false), Observe));
    keep(createProperty("ShowGigTimer", twoState("Visible", "Invisible", false), 0));
    keep(createProperty("LoopRegionDragMode", twoState("Visible", "Invisible", false),
                        Observe | ForceDefault));
    // Filled by loadQml(), which looks it up by its path and writes the milliseconds that a load
    // took.
    keep(createProperty("UILoadingTime", StateValue::makeInteger(-16777216, 16777216), ForceDefault));
    const bool launchFullScreen =
        StateMap::propertyVariant(map.get(), QStringLiteral("/Configuration/LaunchFullScreen")).toBool();
    // The configured value is given both as the state and as the second argument, unlike in
    // twoState(), which passes false there.
    m_fullScreenActive = createProperty(
        "FullScreenActive", StateValue::makeTwoState(launchFullScreen, launchFullScreen, "No", "Yes", false),
        Observe | Keep);
    keep(createProperty("ShowFirmwareUpdateAvailable", StateValue::makeEmptyActionTrigger(), 0));
    keep(createProperty("ShowRemoteDeckPicker", StateValue::makeEmptyActionTrigger(), 0));
}

// Works in two passes: the window's own table is filled first, then the engine gets what it does
// not have yet. Providers that were in the table before are registered in the same way.
void TesselGUI::registerImageProviders(const std::shared_ptr<librarian::Librarian>& librarian)
{
    // A name already present keeps its first provider.
    const auto add = [this](const char* name, QQmlImageProviderBase* provider) {
        const QString key = QString::fromLatin1(name);
        // The provider was created by the caller just for this call, so one that is not taken has
        // to be deleted here.
        if (imageProviders().contains(key))
            delete provider;
        else
            addImageProvider(key, provider);
    };
    add("tessel", new TesselImageProvider(librarian));
    add("icon", new TesselFileIconProvider);
    add("streaming", new StreamingImageProvider);
    StreamingImageProvider::prepareCacheFolder();
    const QMap<QString, QQmlImageProviderBase*>& providers = imageProviders();
    // The engine owns the providers it is given. Adding the same pointer a second time would give
    // it two owners, so an entry that is already registered is left out.
    for (auto entry = providers.cbegin(); entry != providers.cend(); ++entry)
        if (engine()->imageProvider(entry.key()) != entry.value())
            engine()->addImageProvider(entry.key(), entry.value());
}

// Has to run before the skin is loaded, because its QML looks these names up in the root context.
void TesselGUI::setContextProperties()
{
    QQmlContext* context = rootContext();
    if (!context) {
        qCWarning(lcRoot) << "Cannot register context properties because context is NULL";
        return;
    }
    context->setContextProperty(QStringLiteral("Tessel"), m_scriptRoot.get());
    context->setContextProperty(QStringLiteral("TesselGUI"), this);
    context->setContextProperty(QStringLiteral("ENABLE_RAVUDEDO"), QVariant(0));
    context->setContextProperty(QStringLiteral("ScreenRotation"), QVariant(screenRotation()));
    const vey::refptr<StateMap>& map = stateMap();
    setQmlContextConstants(context, isPlayerOrConsole(map));
    // QML compares against these names instead of spelling them out; they must equal the entries
    // of "MainViewLayouts".
    if (isQN31(map) || isQN32(map) || isQM23(map)) {
        context->setContextProperty(QStringLiteral("MainViewLayoutsVerticalWaveforms"),
                                    QStringLiteral("VerticalWaveforms"));
        context->setContextProperty(QStringLiteral("MainViewLayoutsHorizontalWaveforms"),
                                    QStringLiteral("HorizontalWaveforms"));
    }
}

// Observers go first, so that nothing which changes during the teardown calls back into a window
// that is half gone. The state is written next, while the properties still exist, and only then
// are the QML scene and the objects it uses taken down.
TesselGUI::~TesselGUI()
{
    if (m_quit)
        m_quit->removeObserver(this);
    if (m_midiDevices)
        m_midiDevices->removeObserver(this);
    for (const vey::refptr<Property>& trackData : m_trackData)
        trackData->removeObserver(this);
    const QString path = stateFilePath();
    // Without a state map or a state folder nothing is written, just as nothing was read in the
    // constructor.
    if (stateMap() && !path.isEmpty())
        StateSerializer(stateMap())
            .writeToFile(path, {QString::fromUtf8(propertyPath("")) + QLatin1Char('/')},
                         applicationVersion());
    // QML lets go of the views before they go.
    setSource(QUrl());
    delete m_viewsController;
    m_viewsController = nullptr;
    // QML knows the model as a context property, so it is deleted only after the source has been
    // emptied.
    m_solanoModel.reset();
}

// Does nothing for other clients. It can be called again: the old model is deleted before a new
// one is built on the same state map, and the context property is then set to the new one.
void TesselGUI::createSolanoModel()
{
    if (!stateMap() || !isSolano(stateMap()))
        return;
    m_solanoModel.reset();
    m_solanoModel = std::make_unique<SolanoModel>(stateMap());
    rootContext()->setContextProperty(QStringLiteral("SolanoModel"), m_solanoModel.get());
}

// An empty result switches off both the reading and the writing of the state.
QString TesselGUI::stateFilePath() const
{
    const QString folder = statePath(stateMap().get());
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromLatin1(StateFileName));
}

// Moves the observer from the old property to the new one, so that only the current one can end
// the program. A null property just detaches the window.
void TesselGUI::setQuitProperty(const vey::refptr<Property>& quit)
{
    if (m_quit)
        m_quit->removeObserver(this);
    m_quit = quit;
    if (m_quit)
        m_quit->addObserver(this);
}

bool TesselGUI::fullScreenWanted() const
{
    return isOn(m_fullScreenActive);
}

// May be called from another thread; the script root is touched only on the window's own.
void TesselGUI::handTrackData(int deck)
{
    runOnOwnThread(this, [deck](TesselGUI* gui) { gui->handTrackDataNow(deck); });
}

void TesselGUI::handTrackDataNow(int deck)
{
    // Decks count from 1, the engine's list from 0. With two decks, deck 3 is turned away here; a
    // number below 1 must not be passed in.
    if (!m_scriptRoot || !m_engine || size_t(deck) > m_engine->decks().size())
        return;
    const vey::refptr<DeckControl>& control = m_engine->decks()[size_t(deck - 1)];
    if (control && control->trackDeckControl())
        m_scriptRoot->setTrackData(deck, control->trackDeckControl()->trackData());
}

// Sorts the changes into three kinds: track data of the first four decks, the quit property, and
// everything else, which goes to handleChange(). Only the first two are told apart on the calling
// thread.
void TesselGUI::stateChanged(Property* property)
{
    for (size_t deck = 0; deck < m_trackData.size() && deck < 4; ++deck) {
        if (property == m_trackData[deck].get()) {
            handTrackData(int(deck + 1));
            return;
        }
    }
    if (property == m_quit.get()) {
        // Switching the quit property off again needs no action and does not stop a timer that is
        // already running.
        if (!isOn(m_quit))
            return;
        qDebug() << "Starting quit timer: " << QThread::currentThread() << qApp->thread();
        if (QThread::currentThread() != qApp->thread())
            qWarning() << "Quit was called from thread other then main thread!";
        // The window and the timer belong to the main thread, whichever thread asked.
        // A timer started on a thread without an event loop (the audio thread, a plain worker)
        // would never fire: the quit would be lost.
        const vey::WeakRef<TesselGUI> self(this);
        // Copied before the hop, so the program still quits when the window is already gone by the
        // time the main thread gets to it. Without an action of its own the application's quit()
        // is used.
        const std::function<void()> quitAction =
            m_quitAction ? m_quitAction : std::function<void()>([] { QCoreApplication::quit(); });
        runOnThreadOf(qApp, [self, quitAction] {
            // The weak reference does not keep the window alive; the geometry is saved only if it
            // still exists.
            if (const vey::refptr<TesselGUI> gui = self.lock())
                gui->saveWindowSettings();
            QTimer::singleShot(QuitDelayMs, qApp, quitAction);
        });
        return;
    }
    // Scripts and controllers write GUI flags from their own threads; the reactions touch the
    // window and QML-bound objects, which live on the GUI thread. Order is kept.
    const vey::refptr<Property> changed(property);
    // The lambda holds its own reference, because the caller's plain pointer may no longer be
    // valid when the call is run.
    runOnOwnThread(this, [changed](TesselGUI* gui) { gui->handleChange(changed.get()); });
}

// Some branches write properties and so lead back here. This ends by itself: once "CloseDialogs"
// is off its branch no longer applies, and the other writes happen only when the value differs.
void TesselGUI::handleChange(Property* property)
{
    // The command line option holds eco mode on, whatever the property says.
    if (property == m_ecoMode.get()) {
        // Eco mode draws at most 30 frames a second.
        qsgSetFrameInterval(m_ecoModeOption || isOn(m_ecoMode) ? EcoFrameIntervalMs : -1);
    } else if (property == m_closeDialogs.get() && isOn(m_closeDialogs)) {
        // A pulse: QML closes its dialogs on the change, the flag goes back at once.
        translatorCast<TwoStateTranslator>(m_closeDialogs)->toggle(false);
    } else if (property == m_midiDevices.get()) {
        // Learning needs a controller to learn from.
        const vey::refptr<StringListTranslator> devices = translatorCast<StringListTranslator>(m_midiDevices);
        const vey::refptr<TwoStateTranslator> learn = translatorCast<TwoStateTranslator>(m_learnMode);
        if (devices && learn) {
            const bool any = devices->numEntries() > 0;
            // Written only on a real change, so that plugging in a second controller causes no
            // further notifications.
            if (learn->editable() != any)
                learn->setEditable(any);
            // Unplugging the last controller ends a learning session that is still running.
            if (!any && learn->state())
                learn->toggle(false);
        }
    } else if (property == m_fullScreenActive.get()) {
        onToggleFullScreen(isOn(m_fullScreenActive));
    } else if (property == m_tooltipMode.get() || property == m_forceTooltips.get()) {
        // Kept as one flag because mouseMoveEvent() asks for it on each move.
        m_tooltipsEnabled = isOn(m_tooltipMode) || isOn(m_forceTooltips);
        // Mouse moves no longer update the tooltip from here on, so one that is showing would
        // stay.
        if (!m_tooltipsEnabled)
            setTooltipItem(nullptr);
    }
}

// Never returns an empty URL: qFatal() ends the program when there is no skin folder or the folder
// has no "main.qml".
QUrl TesselGUI::skinMainUrl() const
{
    const QDir folder = m_skin ? m_skin->skinDirectory() : skinDirectory(stateMap().get());
    if (folder.path().isEmpty() || folder.path() == QLatin1String("."))
        qFatal("%s", qPrintable(QCoreApplication::translate(
                         "FatalWarning", "The Application was not able to find any skins!!!")));
    const QUrl url = mainQmlUrl(folder);
    if (url.isEmpty())
        qFatal("%s", qPrintable(QCoreApplication::translate(
                         "FatalWarning", "The Application was not able to find any skin!!!")));
    return url;
}

void TesselGUI::saveWindowSettings()
{
    const bool normal = !windowStates().testFlag(Qt::WindowMaximized) && !isFullScreen();
    QSettings settings;
    // A maximized or full screen window fills the screen. Saving its last normal geometry instead
    // lets the next start come up in the size the user had chosen. loadQml() reads the value back.
    settings.setValue(QStringLiteral("Geometry"), normal ? geometry() : lastNormalGeometry());
    settings.setValue(QStringLiteral("WindowState"), int(windowStates()));
}

// Holds back two kinds of event, closing and drawing; the others go straight to the base class.
bool TesselGUI::event(QEvent* event)
{
    if (event->type() == QEvent::Close) {
        const vey::refptr<TwoStateTranslator> quit = translatorCast<TwoStateTranslator>(m_quit);
        // The first close only switches the quit property on. stateChanged() then saves the window
        // settings and starts the quit timer. A close that comes while the property is on passes
        // through to the base class.
        if (quit && !quit->state()) {
            event->ignore();
            quit->toggle(true);
            return true;
        }
    } else if (event->type() == QEvent::UpdateRequest) {
        if (!m_frameClock.isValid())
            m_frameClock.start();
        // With a wait of 5 ms the request is dropped here and made again 5 ms later, when the
        // limiter is asked once more. At 0 or less the frame is drawn now.
        const long long wait = m_frameLimiter.delayFor(m_frameClock.elapsed());
        if (wait > 0) {
            // Further requests during the wait share the timer that is already running, so they do
            // not pile up into extra frames.
            if (!m_frameWaiting) {
                m_frameWaiting = true;
                QTimer::singleShot(int(wait), this, [this] {
                    m_frameWaiting = false;
                    requestUpdate();
                });
            }
            return true;
        }
    }
    return TesselQuickView::event(event);
}

void TesselGUI::keyPressEvent(QKeyEvent* event)
{
    // The other modifiers are dropped, so Ctrl+Alt+R counts as Ctrl+R.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (event->key() == Qt::Key_R && modifiers == Qt::ControlModifier && m_accessAllAreas) {
        // loadQml() sets the window to the saved geometry, so without this a reload would move it
        // back to an older place.
        saveWindowSettings();
        reloadQml();
        return;
    }
    // Only empties the component cache; what is on the screen stays until the next load. Unlike
    // Ctrl+R, it needs no option.
    if (event->key() == Qt::Key_R && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        engine()->clearComponentCache();
        return;
    }
    // Key events start out as accepted. The flag is cleared so that after the base class has run
    // it tells whether an item really took the key.
    event->setAccepted(false);
    TesselQuickView::keyPressEvent(event);
    if (event->isAccepted())
        return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Nothing took the key: the skin moves the focus back into its focus areas.
        emit activeFocusAreaForceActiveFocus();
        break;
    default:
        break;
    }
}

void TesselGUI::mouseMoveEvent(QMouseEvent* event)
{
    // A finger on the touch screen shows no tooltips.
    if (m_tooltipsEnabled && event->buttons() == Qt::NoButton &&
        event->source() == Qt::MouseEventNotSynthesized)
        setTooltipItem(findTooltipItem(contentItem(), event->windowPos()));
    TesselQuickView::mouseMoveEvent(event);
}

// Searches depth first, so the innermost item named "Tooltip" wins over those around it. A child
// that is invisible or does not contain the point is skipped with all its children, so a tooltip
// item that sticks out of its parent is not found there.
QQuickItem* TesselGUI::findTooltipItem(QQuickItem* parent, const QPointF& scenePosition)
{
    if (!parent)
        return nullptr;
    QQuickItem* candidate = nullptr;
    for (QQuickItem* child : parent->childItems()) {
        if (!child->isVisible() || !child->contains(child->mapFromScene(scenePosition)))
            continue;
        // A part of the skin can keep its children's tooltips to itself.
        if (child->property("ignoreChildTooltips").toBool())
            continue;
        if (QQuickItem* inner = findTooltipItem(child, scenePosition))
            return inner;
        // Reached only when nothing inside the child matched. The loop goes on, so of several
        // matching siblings the last one without a match deeper down is kept, unless a later one
        // holds an inner match.
        if (child->objectName() == QLatin1String("Tooltip"))
            candidate = child;
    }
    return candidate;
}

void TesselGUI::loadTesselUI()
{
    loadQml(skinMainUrl());
}

// The URL counts only while the window is empty. Otherwise the call just plans a reloadQml(),
// which picks the error page or the skin itself.
void TesselGUI::loadQml(const QUrl& url)
{
    // A load asked for while the error page is showing drops the errors; otherwise reloadQml()
    // would find them and show the page again instead of the skin.
    if (m_accessAllAreas && source() == QUrl(QStringLiteral("qrc:/QmlError.qml")))
        m_qmlErrors.clear();
    if (const vey::refptr<Translator> text = m_qmlWarnings ? m_qmlWarnings->translator() : nullptr)
        text->setStringValue(QString());
    if (!source().isEmpty()) {
        // The old scene is not torn down on the spot, because the call can come from the engine
        // itself, as from its warnings signal by way of handleQmlErrors().
        QTimer::singleShot(1, this, &TesselGUI::reloadQml);
        return;
    }
    QElapsedTimer loading;
    loading.start();
    setTooltipItem(nullptr);
    setSource(url);
    // By now a source is set, so the error page that this leads to comes up through the timer and
    // reloadQml().
    if (m_accessAllAreas && !errors().isEmpty())
        handleQmlErrors(errors(), true);
    // Drives plugged in before the skin came up are looked for once it is there.
    if (m_librarianController)
        emit m_librarianController->searchForNewDevices();
    setTitle(QCoreApplication::instance()->property("ApplicationDisplayName").toString());
    const QRect geometry = QSettings().value(QStringLiteral("Geometry")).toRect();
    // On a first start nothing is saved, the rectangle is invalid and the window is centred.
    if (geometry.isValid())
        setGeometry(geometry);
    else
        centerWidget();
    QTimer::singleShot(1, this, &TesselGUI::setupWindowState);
    // Counts from before the old tooltip was cleared, so setting the source and placing the window
    // are included.
    if (const vey::refptr<IntegerTranslator> time =
            translatorCast<IntegerTranslator>(stateMap()->findProperty("/GUI/UILoadingTime")))
        time->setUnnormalized(int(loading.elapsed()));
}

// The source is emptied first for two reasons: the old components are released before the cache is
// cleared, and loadQml() loads only into an empty window, otherwise it would plan another reload.
void TesselGUI::reloadQml()
{
    setSource(QUrl());
    engine()->clearComponentCache();
    // The error page is set directly, without loadQml(), so the errors survive and neither
    // geometry nor title is touched.
    if (m_accessAllAreas && !m_qmlErrors.isEmpty())
        setSource(QUrl(QStringLiteral("qrc:/QmlError.qml")));
    else
        loadQml(skinMainUrl());
}

void TesselGUI::onQmlError(const QList<QQmlError>& warnings)
{
    handleQmlErrors(warnings, false);
}

// Sorts the messages into errors, which replace the scene, and warnings, which only go into the
// "QmlWarnings" text. m_qmlErrors holds the errors of the latest batch only.
void TesselGUI::handleQmlErrors(const QList<QQmlError>& errors, bool loading)
{
    // Messages of a device without network or without a codec; the skin copes with them.
    static const char* const Ignored[] = {"Image: Network access is disabled", "- server replied: Not Found",
                                          "TLS initialization failed", "Unsupported image format"};
    const vey::refptr<Translator> warningsText = m_qmlWarnings ? m_qmlWarnings->translator() : nullptr;
    QString warnings = warningsText ? warningsText->string() : QString();
    m_qmlErrors.clear();
    QString errorText;
    for (const QQmlError& error : errors) {
        QString text;
        // Gives the message in the form the log uses, place included; the known texts are then
        // searched for anywhere in it.
        QDebug(&text) << error;
        const bool ignored = std::any_of(std::begin(Ignored), std::end(Ignored), [&](const char* known) {
            return text.contains(QLatin1String(known));
        });
        if (ignored)
            continue;
        // While a skin is loading, whatever is not ignored counts as an error. Later on a
        // QtWarningMsg is a warning, while a QtCriticalMsg is an error.
        if (loading || (error.messageType() != QtDebugMsg && error.messageType() != QtWarningMsg))
            errorText += text + QLatin1Char('\n');
        else
            warnings += text + QLatin1Char('\n');
    }
    // Only the separator goes: a batch of nothing but ignored texts keeps the earlier warnings whole.
    const auto chopSeparator = [](QString& text) {
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
    };
    if (!errorText.isEmpty()) {
        chopSeparator(errorText);
        m_qmlErrors = warnings + errorText;
        // At this point a skin is normally showing, so loadQml() plans a reload. The page appears
        // only with the "aaa" option; without it the skin is loaded afresh.
        loadQml(QUrl(QStringLiteral("qrc:/QmlError.qml")));
        return;
    }
    if (!warningsText)
        return;
    if (!warnings.isEmpty() && m_accessAllAreas) {
        chopSeparator(warnings);
        warningsText->setStringValue(warnings);
    } else {
        warningsText->setStringValue(QString());
    }
}

// A null pointer or an object that is not a QQuickItem clears the tooltip. The signal is sent only
// when the item changes, since mouse moves call this again and again with the same one.
void TesselGUI::setTooltipItem(QObject* object)
{
    QQuickItem* item = qobject_cast<QQuickItem*>(object);
    if (m_tooltipItem == item)
        return;
    m_tooltipItem = item;
    emit tooltipItemChanged();
}

// Closes a circle: the setting switches the window through handleChange(), and the window reports
// back here. The comparison stops it, because by then both agree.
void TesselGUI::onIsFullScreenChanged()
{
    // The window's own changes (a window manager, the Power key) reach the setting too.
    if (const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(m_fullScreenActive))
        if (flag->state() != isFullScreen())
            flag->toggle(isFullScreen());
}

void TesselGUI::onToggleFullScreen(bool fullScreen)
{
    toggleFullScreenMode(fullScreen);
}

#pragma once

#include "gui/application/TesselQuickView.h"
#include "gui/providers/EmbeddedShortcutFilter.h"
#include "gui/views/ViewsController.h"

#include "platform/frameinterval/FrameInterval.h"

#include "library/controllers/LibrarianController.h"
#include "engine/deck/track/ITrackData.h"
#include "network/exchange/AbstractNetwork.h"
#include "engine/root/TesselEngine.h"
#include "core/statetree/StateNode.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QQmlError>
#include <QQuickItem>

#include <functional>
#include <memory>
#include <vector>

class Decks;
class JobController;
class NetworkApplicationVersionObserver;
class PowerStatusControlInterface;
class SolanoModel;
class veyAutoUpdater;
class TesselLocalization;
class TesselScriptRoot;
class TesselSkin;
class TesselViews;

namespace BrowserSource {
class ControllerInterface;
} // namespace BrowserSource

namespace librarian {
class Librarian;
} // namespace librarian

namespace veyNetworkExchange {
class HostModel;
} // namespace veyNetworkExchange

// What the GUI hands on to the script root; each may be absent.
struct TesselGUIServices
{
    vey::refptr<LibrarianController> librarianController;
    JobController* jobController = nullptr;
    NetworkApplicationVersionObserver* versionObserver = nullptr;
    // The Wi-Fi node, offered to QML as "wifiController".
    QObject* wifiController = nullptr;
    vey::refptr<ITrackDataFactory> trackDataFactory;
    // The decks whose track data QML reads through the script root.
    vey::refptr<TesselEngine> engine;
    // Stands in for the board's power sensors (not owned); the GUI reads the board otherwise.
    PowerStatusControlInterface* powerStatus = nullptr;
    // Album art of the library's tracks for QML.
    std::shared_ptr<librarian::Librarian> librarian;
    // Offered to QML as "libraryBackupManager" when the client has one.
    QObject* libraryBackupManager = nullptr;
    // The sources the quick source menu walks (not owned); without it the menu is left out.
    BrowserSource::ControllerInterface* browserSourceController = nullptr;
    // Monotonic nanoseconds for the views' countdowns (boot lock, effect lists); the steady
    // clock when empty.
    ViewsController::Clock viewsClock;
};

// The one window of the program and the state node "/GUI": the GUI flags that QML and the
// controllers share, the GUI state file, the QML root context ("Tessel", "TesselGUI",
// "MainWindow", "TesselSettings", ...) and the script root. It follows the full-screen setting
// and ends the event loop when "/Client/Quit" goes on.
class TesselGUI : public TesselQuickView, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem* tooltipItem READ getTooltipItem NOTIFY tooltipItemChanged)
    Q_PROPERTY(ViewsControllerInterface* views READ views NOTIFY viewsControllerChanged)

public:
    static constexpr const char* StateFileName = "TesselGuiState.json";
    static constexpr int QuitDelayMs = 250;
    static constexpr int EcoFrameIntervalMs = 33;

    using Services = TesselGUIServices;

    // Reads the GUI state file (from the folder of "/Client/Locations/StatePath") before it
    // makes the /GUI properties. With a network, the peers' host model for QML is made over it.
    explicit TesselGUI(const vey::refptr<StateMap>& stateMap,
                       const vey::refptr<veyNetworkExchange::AbstractNetwork>& network = {},
                       const TesselGUIServices& services = TesselGUIServices());
    // Saves the /GUI subtree into the GUI state file.
    ~TesselGUI() override;

    // The quit request to follow; observed from here on.
    void setQuitProperty(const vey::refptr<Property>& quit);
    bool fullScreenWanted() const;
    QString stateFilePath() const;
    TesselScriptRoot* scriptRoot() const { return m_scriptRoot.get(); }
    TesselSkin* skin() const { return m_skin.get(); }
    // Installed on the application unless "forceEnableShortcuts" is given.
    EmbeddedShortcutFilter* shortcutFilter() { return &m_shortcutFilter; }
    StateNode* scriptedNode() const { return m_scripted.get(); }
    unsigned numberOfDecks() const { return m_numberOfDecks; }
    ViewsControllerInterface* views() const;
    // The deepest visible item named "Tooltip" under the scene position; subtrees whose
    // "ignoreChildTooltips" is true are passed over.
    static QQuickItem* findTooltipItem(QQuickItem* parent, const QPointF& scenePosition);
    ViewsController* viewsController() const { return m_viewsController; }
    // Null under the option "runTests".
    veyAutoUpdater* autoUpdater() const { return m_autoUpdater.get(); }
    PowerStatusControlInterface* powerStatusControl() const { return m_powerStatus; }
    // What the quit timer runs on the main thread; the application's quit unless replaced.
    void setQuitAction(std::function<void()> action) { m_quitAction = std::move(action); }
    // On the one-screen player: its model root, which its skin finds as "SolanoModel" (an
    // earlier one goes first). Before the skin loads; nothing on other devices.
    void createSolanoModel();
    SolanoModel* solanoModel() const { return m_solanoModel.get(); }

    void stateChanged(Property* property) override;

signals:
    void trackListForceActiveFocus();
    void tooltipItemChanged();
    void activeFocusAreaForceActiveFocus();
    void toggleFullScreen(bool fullScreen);
    void viewsControllerChanged();

public slots:
    // The periodic poll: the power status, then the views' timers.
    void idle();
    void loadTesselUI();
    void onToggleFullScreen(bool fullScreen);
    QString qmlErrorString() const { return m_qmlErrors; }
    QQuickItem* getTooltipItem() const { return m_tooltipItem; }
    // Anything but an item clears it.
    void setTooltipItem(QObject* item);
    void updateTooltipUnderCursor() {}
    // Null when there is no network.
    veyNetworkExchange::HostModel* getHostModel() const { return m_hostModel; }

protected:
    // A close request while "/Client/Quit" is off asks for the orderly quit instead; frame
    // requests are held to the frame interval.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

protected slots:
    void reloadQml();
    void onQmlError(const QList<QQmlError>& warnings);
    void onIsFullScreenChanged();

private:
    void loadQml(const QUrl& url);
    // Errors (all of them while loading) switch to the error page; warnings reach
    // "QmlWarnings" only in the Access-All-Areas mode.
    void handleQmlErrors(const QList<QQmlError>& errors, bool loading);
    // "Geometry" (the last normal one) and "WindowState" into the settings.
    void saveWindowSettings();
    // The GUI handler's work that touches the window or QML, on the GUI thread.
    void handleChange(Property* property);
    // Ends the program when there is no skin to load.
    QUrl skinMainUrl() const;
    void createGuiProperties();
    void setContextProperties();
    void registerImageProviders(const std::shared_ptr<librarian::Librarian>& librarian);
    // Over the engine's recorder node, when there is one; handed to the script root.
    void createRecordingView();
    // Hands deck n's loaded track (1 to 4) to the script root, on the GUI thread.
    void handTrackData(int deck);
    void handTrackDataNow(int deck);
    vey::refptr<TesselEngine> m_engine;
    FrameLimiter m_frameLimiter;
    QElapsedTimer m_frameClock;
    bool m_frameWaiting = false;
    vey::refptr<Property> m_midiDevices;
    vey::refptr<Property> m_learnMode;

    veyNetworkExchange::HostModel* m_hostModel = nullptr;
    unsigned m_numberOfDecks = 0;
    bool m_accessAllAreas = false;
    bool m_ecoModeOption = false;
    bool m_tooltipsEnabled = false;
    QPointer<QQuickItem> m_tooltipItem;
    QString m_qmlErrors;
    vey::refptr<Property> m_quit;
    std::function<void()> m_quitAction;
    vey::refptr<TesselLocalization> m_localization;
    vey::refptr<TesselSkin> m_skin;
    EmbeddedShortcutFilter m_shortcutFilter;
    vey::refptr<TesselViews> m_views;
    vey::refptr<Decks> m_decks;
    vey::refptr<RefcountedStateNode> m_scripted;
    vey::refptr<TesselScriptRoot> m_scriptRoot;
    std::vector<vey::refptr<Property>> m_trackData;
    vey::refptr<Property> m_ecoMode;
    vey::refptr<Property> m_tooltipMode;
    vey::refptr<Property> m_forceTooltips;
    vey::refptr<Property> m_qmlWarnings;
    vey::refptr<Property> m_fullScreenActive;
    vey::refptr<Property> m_closeDialogs;
    vey::refptr<Property> m_hasOpenDialogs;
    std::vector<vey::refptr<Property>> m_kept;
    PowerStatusControlInterface* m_powerStatus = nullptr;
    ViewsController* m_viewsController = nullptr;
    vey::refptr<veyAutoUpdater> m_autoUpdater;
    vey::refptr<LibrarianController> m_librarianController;
    std::unique_ptr<SolanoModel> m_solanoModel;
};

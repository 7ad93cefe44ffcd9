#pragma once

#include "application/TesselQuickView.h"

#include "controllers/LibrarianController.h"
#include "deck/track/ITrackData.h"
#include "exchange/AbstractNetwork.h"
#include "statetree/StateNode.h"

#include <QList>
#include <QPointer>
#include <QQmlError>
#include <QQuickItem>

#include <vector>

class Decks;
class JobController;
class NetworkApplicationVersionObserver;
class TesselScriptRoot;
class TesselViews;

namespace veyNetworkExchange {
class HostModel;
} // namespace veyNetworkExchange

// What the GUI hands on to the script root; each may be absent.
struct TesselGUIServices
{
    vey::refptr<LibrarianController> librarianController;
    JobController* jobController = nullptr;
    NetworkApplicationVersionObserver* versionObserver = nullptr;
    vey::refptr<ITrackDataFactory> trackDataFactory;
};

// The one window of the program and the state node "/GUI": the GUI flags that QML and the
// controllers share, the GUI state file, the QML root context ("Tessel", "TesselGUI",
// "MainWindow", "TesselSettings", ...) and the script root. It follows the full-screen setting
// and ends the event loop when "/Client/Quit" goes on.
class TesselGUI : public TesselQuickView, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem* tooltipItem READ getTooltipItem NOTIFY tooltipItemChanged)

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
    StateNode* scriptedNode() const { return m_scripted.get(); }
    unsigned numberOfDecks() const { return m_numberOfDecks; }

    void stateChanged(Property* property) override;

signals:
    void trackListForceActiveFocus();
    void tooltipItemChanged();
    void activeFocusAreaForceActiveFocus();
    void toggleFullScreen(bool fullScreen);
    void viewsControllerChanged();

public slots:
    void idle() {}
    void loadTesselUI();
    void onToggleFullScreen(bool fullScreen);
    QString qmlErrorString() const { return m_qmlErrors; }
    QQuickItem* getTooltipItem() const { return m_tooltipItem; }
    void setTooltipItem(QQuickItem* item);
    void updateTooltipUnderCursor() {}
    // Null when there is no network.
    veyNetworkExchange::HostModel* getHostModel() const { return m_hostModel; }

protected slots:
    void reloadQml();
    void onQmlError(const QList<QQmlError>& warnings);
    void onIsFullScreenChanged();

private:
    void loadQml(const QUrl& url);
    void createGuiProperties();
    void setContextProperties();

    veyNetworkExchange::HostModel* m_hostModel = nullptr;
    unsigned m_numberOfDecks = 0;
    bool m_accessAllAreas = false;
    bool m_ecoModeOption = false;
    bool m_tooltipsEnabled = false;
    QPointer<QQuickItem> m_tooltipItem;
    QString m_qmlErrors;
    vey::refptr<Property> m_quit;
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
};

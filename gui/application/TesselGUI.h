#pragma once

#include "statetree/StateNode.h"

#include <QQuickView>

// The one window of the program and the state node "/GUI". It keeps the GUI state file,
// follows the full-screen setting and ends the event loop when "/Client/Quit" goes on. The
// skin's QML is not loaded yet.
namespace veyNetworkExchange {
class AbstractNetwork;
class HostModel;
} // namespace veyNetworkExchange

class TesselGUI : public QQuickView, public RefcountedStateNode
{
    Q_OBJECT
public:
    static constexpr const char* StateFileName = "TesselGuiState.json";
    static constexpr int QuitDelayMs = 250;

    // Reads the GUI state file (from the folder of "/Client/Locations/StatePath") before it
    // makes the /GUI properties.
    // With a network, the peers' host model for QML is made over it.
    explicit TesselGUI(const vey::refptr<StateMap>& stateMap,
                       const vey::refptr<veyNetworkExchange::AbstractNetwork>& network = {});
    // Saves the /GUI subtree into the GUI state file.
    ~TesselGUI() override;

    // The quit request to follow; observed from here on.
    void setQuitProperty(const vey::refptr<Property>& quit);
    bool fullScreenWanted() const;
    QString stateFilePath() const;

    void stateChanged(Property* property) override;

signals:
    void isFullScreenChanged();

public slots:
    void loadTesselUI();
    void onToggleFullScreen(bool fullScreen);
    void idle() {}
    // Null when there is no network.
    veyNetworkExchange::HostModel* getHostModel() const { return m_hostModel; }

private:
    veyNetworkExchange::HostModel* m_hostModel = nullptr;
    vey::refptr<Property> m_quit;
    vey::refptr<Property> m_fullScreenActive;
    vey::refptr<Property> m_ecoMode;
    Qt::WindowStates m_windowStateBeforeFullScreen = Qt::WindowNoState;
};

#pragma once

#include "network/freeze/veyFreezeDetector.h"
#include "core/refcount/Refcounted.h"

#include <QObject>
#include <QTimer>

#include <QList>
#include <QStringList>

#include <map>
#include <memory>
#include <string>

class DebugController;
class IProgressInterface;
class JobController;
class MixerSimulator;
class TesselGUI;
class Property;
class TesselClient;
class TechnologyModel;
class TesselStateMap;
class veyHost;
class veyVfs;
class veyVfsFileEngineHandler;
class WifiController;

namespace veyDiscoverer {
class Discoverer;
}
namespace veyNetworkExchange {
class Network;
struct ServiceEntry;
} // namespace veyNetworkExchange

// The running application: owns the state map, the client and the idle timer, and
// releases them in a fixed order when it is deleted.
class TesselApp : public QObject
{
    Q_OBJECT
public:
    TesselApp();
    ~TesselApp() override;

    // Builds the application before the event loop runs; false when the client cannot
    // be initialised.
    virtual bool startUp();

    const vey::refptr<TesselStateMap>& stateMap() const { return m_stateMap; }
    const vey::refptr<TesselClient>& client() const { return m_client; }
    const vey::refptr<MixerSimulator>& mixerSimulator() const { return m_mixerSimulator; }
    QTimer& idleTimer() { return m_idleTimer; }
    const vey::refptr<veyVfs>& vfs() const { return m_vfs; }
    const vey::refptr<veyDiscoverer::Discoverer>& discoverer() const { return m_discoverer; }
    const vey::refptr<veyNetworkExchange::Network>& network() const { return m_network; }
    const vey::refptr<veyHost>& host() const { return m_host; }
    const vey::refptr<TesselGUI>& gui() const { return m_gui; }
    const vey::refptr<JobController>& jobController() const { return m_jobController; }
    // Only with the option "aaa".
    const vey::refptr<DebugController>& debugController() const { return m_debugController; }

    // The services offered to peers, in the order the switches add them.
    static QList<veyNetworkExchange::ServiceEntry> localServices();
    // The content folders watched for packages, in order (some may not exist).
    static QStringList contentFolders(const std::map<std::string, std::string>& folders);
    // The folder map handed to the host: user data, state and library folders, and the
    // known-devices file. Empty when the library folder cannot be used.
    static std::map<std::string, std::string> folderMap(bool playerOrConsole,
                                                        const QString& configurationName);

    veyFreezeDetector::ProbePtr mainProbe;
    veyFreezeDetector::ProbePtr asyncProbe;
    veyFreezeDetector::ProbePtr mainPoolProbe;

public slots:
    void idle();
    void onNumberOfDirectorySocketsChanged(int numberOfDirectorySockets);

protected:
    // The client over the made host; a subclass may hand in its own.
    virtual vey::refptr<TesselClient> createClient();
    // A failed client set-up, shown and waited for.
    virtual void showStartUpError(const QString& text);

    void createNetwork();
    void startNetwork();
    void initFileSystem(const std::map<std::string, std::string>& folders);

    vey::refptr<veyHost> m_host;
    vey::refptr<TesselClient> m_client;
    vey::refptr<TesselGUI> m_gui;
    QTimer m_idleTimer;
    vey::refptr<Property> m_numberOfDirectorySockets;
    vey::refptr<Property> m_networkId;
    vey::refptr<veyVfs> m_vfs;
    std::unique_ptr<veyVfsFileEngineHandler> m_vfsHandler;
    IProgressInterface* m_progress = nullptr;
    vey::refptr<TesselStateMap> m_stateMap;
    vey::refptr<veyDiscoverer::Discoverer> m_discoverer;
    vey::refptr<veyNetworkExchange::Network> m_network;
    vey::refptr<JobController> m_jobController;
    vey::refptr<MixerSimulator> m_mixerSimulator;
    // The Wi-Fi node over the connection manager's networks ("/Client/Wifi").
    std::unique_ptr<TechnologyModel> m_wifiNetworks;
    vey::refptr<WifiController> m_wifiController;
    vey::refptr<DebugController> m_debugController;
};

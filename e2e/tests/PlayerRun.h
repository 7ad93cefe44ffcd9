#pragma once

#include "e2e/tests/ProbeClient.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

class ChildProcess;

// The built player started by the desktop run command in a folder of its own: its device
// tree (QM25_SYSROOT) with the home, settings and music folder inside, discovery kept on
// loopback, no update check, no system bus but the run command's private one, and the probe
// loaded into it. Stopping it (or
// dropping it) ends the player and its PulseAudio, whatever state they are in.
class PlayerRun
{
public:
    PlayerRun();
    ~PlayerRun();

    bool valid() const { return m_folder.isValid(); }
    QString folder() const { return m_folder.path(); }
    QString root() const;
    // The user's music folder, which the file browser offers among its favourites.
    QString musicFolder() const;

    // A folder the run command presents as a USB drive (its name is the drive's); before start.
    void addDrive(const QString& folder) { m_drives << folder; }
    // A Wi-Fi network the run command's stand-in connection manager offers
    // ("<name>:<psk|none>[:<passphrase>]"), before start.
    void addWifiNetwork(const QString& network) { m_wifiNetworks << network; }
    // Lines of the player's own settings file ("Section" then "key=value" lines), before start.
    void addSettings(const QString& lines) { m_settings += lines; }
    // The loopback port the player greets on and the ports it greets (its own among them, as
    // several players on one machine do); before start. Unset, greetings go nowhere.
    void setDiscovery(quint16 ownPort, const QList<quint16>& ports)
    {
        m_discoveryPort = ownPort;
        m_discoveryPorts = ports;
    }
    bool start(QString* error);
    void stop();
    // For the programs that talk to the run's PulseAudio.
    QProcessEnvironment audioEnvironment() const;

    ProbeClient& probe() { return m_probe; }
    // Holds the player still for a moment, as a busy machine does (SIGSTOP, then SIGCONT); false
    // when the player's process is not found.
    bool freezePlayer(std::chrono::milliseconds duration);
    QString log() const;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<ChildProcess> m_script;
    ProbeClient m_probe;
    QStringList m_drives;
    QStringList m_wifiNetworks;
    QString m_settings;
    quint16 m_discoveryPort = 0;
    QList<quint16> m_discoveryPorts;
};

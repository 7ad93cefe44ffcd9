#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QString>

#include <functional>

namespace veyDiscoverer {

// One address of one network interface, as discovery sees it.
struct InterfaceEntry
{
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    int index = 0;
    QHostAddress address;
    QHostAddress netmask;
};

// Where the interface table comes from: the system's (read once per process) unless a
// provider is set. Discovery's Ethernet filters and localAddressEntries read it here.
using InterfaceProvider = std::function<QList<InterfaceEntry>()>;
void setInterfaceProvider(InterfaceProvider provider); // an empty function restores the system's
QList<InterfaceEntry> interfaceEntries();

// The addresses of Ethernet and loopback interfaces, in interface order.
QList<QNetworkAddressEntry> localAddressEntries();

// Loopback operation, for running several players on one machine and off by default:
// the setting "DiscoveryLoopbackTargets" ("address:port" items separated by spaces or
// commas, loopback addresses only) makes loopback count as Ethernet and sends greetings
// to each listed target instead of broadcasting them. Senders and receivers read it when
// they are made.
struct LoopbackTarget
{
    QHostAddress address;
    quint16 port = 0;
};
QList<LoopbackTarget> parseLoopbackTargets(const QString& text);
// The setting's targets, or those set in the process (which win while not empty).
QList<LoopbackTarget> loopbackTargets();
void setLoopbackTargets(const QList<LoopbackTarget>& targets);
bool loopbackMode();

} // namespace veyDiscoverer

/*
 * Supplies discovery with the machine's interface addresses and with the targets of loopback
 * operation. Both come from a default source, the system or the settings, that a value set in the
 * process overrides. One mutex guards the two overrides, and it is held just long enough to copy
 * or replace them.
 */
#include "network/discovery/Interfaces.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include <mutex>

namespace veyDiscoverer {

namespace {

std::mutex g_mutex;
InterfaceProvider g_provider;
QList<LoopbackTarget> g_targets;

const QList<InterfaceEntry>& systemEntries()
{
    // Filled at the first call and kept for the life of the process, so interfaces that come up
    // later do not appear. An interface with several addresses gives several entries with the same
    // index.
    static const QList<InterfaceEntry> entries = [] {
        QList<InterfaceEntry> list;
        for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
            for (const QNetworkAddressEntry& entry : interface.addressEntries())
                list.append({interface.type(), interface.index(), entry.ip(), entry.netmask()});
        }
        return list;
    }();
    return entries;
}

} // namespace

void setInterfaceProvider(InterfaceProvider provider)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_provider = std::move(provider);
}

QList<InterfaceEntry> interfaceEntries()
{
    InterfaceProvider provider;
    {
        // The provider is copied under the lock and called after it is released, so it may itself
        // call functions that take this mutex.
        std::lock_guard<std::mutex> lock(g_mutex);
        provider = g_provider;
    }
    return provider ? provider() : systemEntries();
}

QList<QNetworkAddressEntry> localAddressEntries()
{
    QList<QNetworkAddressEntry> list;
    for (const InterfaceEntry& entry : interfaceEntries()) {
        if (entry.type != QNetworkInterface::Ethernet && entry.type != QNetworkInterface::Loopback)
            continue;
        QNetworkAddressEntry address;
        address.setIp(entry.address);
        address.setNetmask(entry.netmask);
        list.append(address);
    }
    return list;
}

QList<LoopbackTarget> parseLoopbackTargets(const QString& text)
{
    QList<LoopbackTarget> targets;
    for (const QString& item :
         text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts)) {
        // The last colon parts address and port, because an IPv6 address has colons of its own. An
        // item without a colon, or starting with one, leaves ok false and is skipped.
        const int colon = item.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const uint port = colon > 0 ? item.mid(colon + 1).toUInt(&ok) : 0;
        const QHostAddress address(item.left(colon));
        // Only this machine may be reached this way.
        if (!ok || port == 0 || port > 65535 || !address.isLoopback())
            continue;
        targets.append({address, quint16(port)});
    }
    return targets;
}

QList<LoopbackTarget> loopbackTargets()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_targets.isEmpty())
            return g_targets;
    }
    // The settings are located by the application's names, so without an application object there
    // are no targets.
    if (!QCoreApplication::instance())
        return {};
    const QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    return parseLoopbackTargets(settings.value(QStringLiteral("DiscoveryLoopbackTargets")).toString());
}

void setLoopbackTargets(const QList<LoopbackTarget>& targets)
{
    // Setting an empty list brings the stored setting back into effect.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_targets = targets;
}

bool loopbackMode()
{
    return !loopbackTargets().isEmpty();
}

} // namespace veyDiscoverer

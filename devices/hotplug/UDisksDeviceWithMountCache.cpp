/*
 * Binds a partition record to one UDisks object path on the system bus; mountPaths and displayName
 * start empty.
 */
#include "devices/hotplug/UDisksDeviceWithMountCache.h"

#include <QDBusConnection>

UDisksDeviceWithMountCache::UDisksDeviceWithMountCache(const QString& objectPath)
    : UDisksDevice(QStringLiteral("org.freedesktop.UDisks"), objectPath, QDBusConnection::systemBus())
{
}

UDisksDeviceWithMountCache::~UDisksDeviceWithMountCache() = default;

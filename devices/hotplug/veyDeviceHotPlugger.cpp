#include "hotplug/veyDeviceHotPlugger.h"

#include <algorithm>

veyDeviceHotPlugger::veyDeviceHotPlugger() = default;

veyDeviceHotPlugger::~veyDeviceHotPlugger() = default;

bool veyDeviceHotPlugger::addObserver(veyDeviceHotPluggerObserver* observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        return false;
    m_observers.push_back(observer);
    return true;
}

void veyDeviceHotPlugger::removeObserver(veyDeviceHotPluggerObserver* observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void veyDeviceHotPlugger::notifyDeviceChanged(veyDeviceHotPluggerObserver::NotificationType type,
                                              const QString& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (veyDeviceHotPluggerObserver* observer : m_observers)
        observer->notifyDeviceChanged(type, path);
}

void veyDeviceHotPlugger::setMountedDevice(const QString& root, const QString& name)
{
    std::lock_guard<std::mutex> lock(m_mountMutex);
    m_mounts[root] = name;
}

void veyDeviceHotPlugger::removeMountedDevice(const QString& root)
{
    std::lock_guard<std::mutex> lock(m_mountMutex);
    m_mounts.erase(root);
}

QString veyDeviceHotPlugger::deviceForPath(const QString& root) const
{
    std::lock_guard<std::mutex> lock(m_mountMutex);
    const auto found = m_mounts.find(root);
    return found == m_mounts.end() ? QString() : found->second;
}

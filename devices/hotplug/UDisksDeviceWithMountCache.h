#pragma once

#include "UDisksDevice.h"

#include <QStringList>

#include <memory>

// One registered partition: its UDisks proxy plus what the player keeps of it. The mount
// paths are a copy of "DeviceMountPaths" as last read; once the record is registered they
// are read and written under the hot-plugger's registry mutex. The display name is set
// once, before registration.
class UDisksDeviceWithMountCache : public UDisksDevice
{
public:
    explicit UDisksDeviceWithMountCache(const QString& objectPath);
    ~UDisksDeviceWithMountCache() override;

    QStringList mountPaths;
    QString displayName;
};

using UDisksDevicePtr = std::shared_ptr<UDisksDeviceWithMountCache>;
Q_DECLARE_METATYPE(std::shared_ptr<UDisksDeviceWithMountCache>)

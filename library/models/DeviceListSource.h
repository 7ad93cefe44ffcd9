#pragma once

#include "core/refcount/Refcounted.h"

#include <QString>
#include <QStringList>

class veyDeviceHotPlugger;

// What the device list and the device search read of the library controller. The lists are
// copies taken under the writer's lock, so any thread may ask for them.
class IDeviceListSource : public virtual vey::Irefcounted
{
public:
    virtual QStringList mountedDevicePaths() const = 0;
    virtual QStringList corruptedDevicePaths() const = 0;
    virtual QString deviceNameForPath(const QString& path) const = 0;
    virtual bool isPathReadOnly(const QString& path) const = 0;
    virtual bool isDeviceCX700Compatible(const QString& path) const = 0;
    // Null when the device manager or its hot-plugger is not available.
    virtual vey::refptr<veyDeviceHotPlugger> hotPlugger() const = 0;
};

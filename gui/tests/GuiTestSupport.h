#pragma once

// Shared fixtures of the GUI tests: a state map with a configuration, a device folder of the
// test's own.

#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "gui/power/PowerStatusControl.h"

#include "core/statetree/StateValue.h"

#include <QDir>
#include <QTemporaryDir>

namespace guitest {

// The device tree (quit-reason file, state folder) lives in a temporary folder.
class SysRoot
{
public:
    SysRoot() : previous(qgetenv("QM25_SYSROOT")) { qputenv("QM25_SYSROOT", dir.path().toLocal8Bit()); }
    // Back to the run's own device folder, if there was one.
    ~SysRoot()
    {
        if (previous.isEmpty())
            qunsetenv("QM25_SYSROOT");
        else
            qputenv("QM25_SYSROOT", previous);
    }
    QString filePath(const QString& name) const { return dir.filePath(name); }

private:
    QByteArray previous;
    QTemporaryDir dir;
};

// The power sensors as the test sets them: a player with a battery, off mains unless told.
class FakePowerStatus : public PowerStatusControlInterface
{
public:
    void update() override { ++updates; }
    bool hasBattery() const override { return true; }
    bool isOnAcPowerSource() const override { return onAc; }
    bool isCharging() const override { return false; }
    float batteryPower() const override { return level; }

    bool onAc = false;
    float level = 0.5f;
    int updates = 0;
};

inline void setText(StateMap* map, const char* path, const QString& text)
{
    map->createProperty(QByteArray(path), StateValue::makeString(text), true);
}

} // namespace guitest

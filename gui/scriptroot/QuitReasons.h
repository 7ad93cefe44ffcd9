#pragma once

#include <QObject>
#include <QString>

// Why the program quits, for the system's launcher that runs after it.
namespace QuitReasons {
Q_NAMESPACE

enum Reason
{
    Poweroff = 0,
    Reboot = 1,
    UpdateFromLoader = 2,
    UpdateFromFile = 3,
    UpdateFirmware = 4,
    TestApp = 5,
    ControllerMode = 6,
};
Q_ENUM_NS(Reason)

// The one process-wide reason, written before quitting (any thread).
Reason reason();
void setReason(Reason reason);
QString name(Reason reason);
// "/tmp/halcyon-quit-reason" below the device folder.
QString reasonFilePath();
// Writes the current reason's name into the quit-reason file, replacing its content.
void record();

} // namespace QuitReasons

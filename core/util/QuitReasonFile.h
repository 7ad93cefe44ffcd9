#pragma once

#include <QString>

namespace vey {

// The file the system's launcher reads after the player ends, to know why it ended.
constexpr char QuitReasonFilePath[] = "/tmp/halcyon-quit-reason";

// "Poweroff", "Reboot", "UpdateFromLoader", "UpdateFromFile", "UpdateFirmware", "TestApp",
// "ControllerMode" for the reasons 0 to 6; empty for any other number.
QString quitReasonText(int reason);

// Replaces the quit-reason file's content with the reason's text (UTF-8, no line end).
// The folder is shared with every user, so a symbolic link or anything but a plain file
// planted under the name is refused rather than followed. False, with a warning, when the
// file cannot be written or the reason is unknown.
bool writeQuitReason(int reason);

// The one process-wide quit reason (0 at start), shared by the application's and the
// controllers' script roots; any thread.
int processQuitReason();
void setProcessQuitReason(int reason);

} // namespace vey

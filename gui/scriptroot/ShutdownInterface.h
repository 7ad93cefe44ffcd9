#pragma once

#include "gui/scriptroot/QuitReasons.h"

// How parts of the GUI that do not know the script root (the boot lock, the controller
// firmware check) end the program.
class ShutdownInterface
{
public:
    virtual ~ShutdownInterface() = default;
    virtual QuitReasons::Reason quitReason() const = 0;
    virtual void quit(QuitReasons::Reason reason, bool force) = 0;
};

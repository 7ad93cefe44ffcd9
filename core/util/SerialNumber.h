#pragma once

#include <QString>

// The board's serial number from the boot loader environment ("fw_printenv 'serial#'"):
// the text after the last "=" of its output, line feeds removed. Empty when the tool
// gives no "=" (or cannot run). Blocks until the tool ends.
QString readSerialNumber();

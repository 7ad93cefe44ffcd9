#pragma once

// A display device's system calls that all succeed: the card at cardFd, the
// console in graphics mode, the accelerator only when asked for.

#include "QFFramework/DisplayPort/DisplayDevice.h"

#include <string>

namespace qm25ta {

struct PlainDeviceApi : QF::Port::DeviceApi
{
    int cardFd = 3;
    bool accelerator = false;
    int Open(const std::string& path, bool) override
    {
        if (path == "/dev/rga2")
            return accelerator ? 4 : -1;
        return cardFd; // the card, and the console (never polled)
    }
    void Close(int) override {}
    int GetDumbBufferCap(int, uint64_t& value) override
    {
        value = 1;
        return 0;
    }
    int SetMaster(int) override { return 0; }
    int DropMaster(int) override { return 0; }
    int GetConsoleMode(int, int& mode) override
    {
        mode = QF::Port::kConsoleGraphics;
        return 0;
    }
    int SetConsoleMode(int, int) override { return 0; }
    int CreateCursorDriver(int) override { return 0; }
    void DestroyCursorDriver() override {}
};

} // namespace qm25ta

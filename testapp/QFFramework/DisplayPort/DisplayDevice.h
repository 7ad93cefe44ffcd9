#pragma once

// Opening and closing the player's display device: the DRM card as master,
// the optional RGA2 accelerator, the console switched to graphics mode, and
// the cursor-buffer driver; over a small layer of the system calls so that
// the order and the failure paths run against a fake.

#include <cstdint>
#include <functional>
#include <string>

namespace QF {
namespace Port {

class DeviceApi
{
public:
    virtual ~DeviceApi() = default;
    // A descriptor or -1; the real layer maps the path through QM25_SYSROOT.
    virtual int Open(const std::string& path, bool nonBlocking) = 0;
    virtual void Close(int fd) = 0;
    virtual int GetDumbBufferCap(int drmFd, uint64_t& value) = 0;
    virtual int SetMaster(int drmFd) = 0;
    virtual int DropMaster(int drmFd) = 0;
    virtual int GetConsoleMode(int ttyFd, int& mode) = 0; // KDGETMODE
    virtual int SetConsoleMode(int ttyFd, int mode) = 0;  // KDSETMODE
    virtual int CreateCursorDriver(int drmFd) = 0;        // 0 on success
    virtual void DestroyCursorDriver() = 0;
};

constexpr int kConsoleText = 0;
constexpr int kConsoleGraphics = 1;

class DisplayDevice
{
public:
    explicit DisplayDevice(DeviceApi& api) : mApi(api) {}
    ~DisplayDevice() { Shutdown(); }
    DisplayDevice(const DisplayDevice&) = delete;
    DisplayDevice& operator=(const DisplayDevice&) = delete;

    // False on any failure; descriptors opened so far stay until Shutdown,
    // but a console already switched to graphics mode is switched back
    // first, since the caller ends the process.
    bool Open(const std::function<void()>& scanScreens);
    // Drops master, closes the devices and restores the console's mode.
    void Shutdown();

    int GetDrmFd() const { return mDrmFd; }
    int GetRgaFd() const { return mRgaFd; }
    bool IsConsoleInGraphicsMode() const { return mConsoleSwitched; }

private:
    void RestoreConsole();

    DeviceApi& mApi;
    int mDrmFd = -1;
    int mRgaFd = -1;
    int mTtyFd = -1;
    int mSavedMode = kConsoleText;
    bool mConsoleSwitched = false;
    bool mCursorDriver = false;
};

} // namespace Port
} // namespace QF

#pragma once

// The display port's calls into the system: the DRM card through libdrm, the
// console, dumb buffers (also our cursor buffers, where libkms is absent) and
// the RGA2 driver's ioctls. Every device path goes through QM25_SYSROOT.

#include "QFFramework/DisplayPort/DisplayDevice.h"
#include "QFFramework/DisplayPort/DrmBuffers.h"
#include "QFFramework/DisplayPort/FrameCycle.h"
#include "QFFramework/DisplayPort/RgaPageFlipper.h"
#include "QFFramework/DisplayPort/ScreenScan.h"

#include <map>
#include <memory>
#include <vector>

namespace QF {
namespace Port {

class LinuxDrm : public DeviceApi,
                 public DrmApi,
                 public FlipApi,
                 public DumbBufferApi,
                 public CursorBufferApi,
                 public RgaApi
{
public:
    LinuxDrm();
    ~LinuxDrm() override;

    // DeviceApi
    int Open(const std::string& path, bool nonBlocking) override;
    void Close(int fd) override;
    int GetDumbBufferCap(int drmFd, uint64_t& value) override;
    int SetMaster(int drmFd) override;
    int DropMaster(int drmFd) override;
    int GetConsoleMode(int ttyFd, int& mode) override;
    int SetConsoleMode(int ttyFd, int mode) override;
    int CreateCursorDriver(int drmFd) override;
    void DestroyCursorDriver() override;

    // DrmApi
    bool GetResources(std::vector<uint32_t>& connectors, std::vector<uint32_t>& crtcs) override;
    bool HasPlaneResources() override;
    bool GetConnector(uint32_t id, DrmConnectorInfo& out) override;
    bool GetEncoderPossibleCrtcs(uint32_t encoderId, uint32_t& mask) override;

    // FlipApi
    void BindCrtc(uint32_t crtc, uint32_t connector, const DrmModeInfo& mode) override;
    int SetCrtc(uint32_t crtc, uint32_t framebuffer) override;
    int PageFlip(uint32_t crtc, uint32_t framebuffer, uint32_t flipperId) override;
    int SetCursor(uint32_t crtc, uint32_t handle, uint32_t width, uint32_t height, int32_t hotX,
                  int32_t hotY) override;
    int MoveCursor(uint32_t crtc, int x, int y) override;

    // DumbBufferApi
    int CreateDumb(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t& handle, uint32_t& pitch,
                   uint64_t& size) override;
    int DestroyDumb(uint32_t handle) override;
    int AddFramebuffer(uint32_t width, uint32_t height, uint8_t depth, uint8_t bitsPerPixel, uint32_t pitch,
                       uint32_t handle, uint32_t& framebuffer) override;
    int RemoveFramebuffer(uint32_t framebuffer) override;
    void* MapDumb(uint32_t handle, uint64_t size) override;
    void Unmap(void* mapping, uint64_t size) override;

    // CursorBufferApi: 64×64 ARGB dumb buffers.
    int Create(void*& bufferObject) override;
    int GetHandle(void* bufferObject, uint32_t& handle) override;
    int Map(void* bufferObject, void*& pixels) override;
    void Unmap(void* bufferObject) override;
    void Destroy(void* bufferObject) override;

    // RgaApi
    int ExportDmaBuf(uint32_t gemHandle, int& fd) override;
    int Import(Rga2::Import& request) override;
    int SubmitJob(const Rga2::Job& job) override;
    int Release(const Rga2::Release& request) override;
    void CloseFd(int fd) override;

    // Page-flip completions waiting on the card: each reaches its live
    // flipper. False when nothing could be read ("drmHandleEvent failed: ").
    bool HandleDrmEvents(FlipperRegistry& registry);
    bool HandleEvents(int, FlipperRegistry& registry) override { return HandleDrmEvents(registry); }

    int GetDrmFd() const { return mDrmFd; }
    int GetRgaFd() const { return mRgaFd; }

private:
    struct CursorBuffer;
    struct Binding;

    int mDrmFd = -1;
    int mRgaFd = -1;
    std::map<uint32_t, std::vector<std::vector<unsigned char>>> mModes; // connector: full mode records
    std::map<uint32_t, std::unique_ptr<Binding>> mBindings;             // crtc
};

} // namespace Port
} // namespace QF

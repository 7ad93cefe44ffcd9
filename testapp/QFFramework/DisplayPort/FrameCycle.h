#pragma once

// The render-and-flip cycle of one screen and the page flippers that put a
// rendered buffer on its CRTC, over a small layer of DRM calls so that the
// cycle runs against a fake; and the RGA2 driver's records.

#include "QFFramework/DisplayPort/DrmBuffers.h"
#include "QFFramework/DisplayPort/ScreenScan.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"
#include "QFFramework/Utilities/Graphics/RgnLight.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace QF {
namespace Port {

class FlipperRegistry;

// The DRM calls a flipper makes.
class FlipApi
{
public:
    virtual ~FlipApi() = default;
    // The connector and mode a CRTC shows, told when its screen is made.
    virtual void BindCrtc(uint32_t, uint32_t, const DrmModeInfo&) {}
    virtual int SetCrtc(uint32_t crtc, uint32_t framebuffer) = 0;
    // Queues a flip; its completion later calls PageFlipped of the flipper.
    virtual int PageFlip(uint32_t crtc, uint32_t framebuffer, uint32_t flipperId) = 0;
    // The hardware cursor plane: handle 0 hides it.
    virtual int SetCursor(uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t) { return 0; }
    virtual int MoveCursor(uint32_t, int, int) { return 0; }
    // Page-flip completions waiting on the card's descriptor, each handed to
    // its live flipper; false when nothing was handled.
    virtual bool HandleEvents(int /*drmFd*/, FlipperRegistry& /*registry*/) { return false; }
};

// Shows a cursor (null hides it) on a CRTC and moves it by its hot spot.
class CursorPlane
{
public:
    explicit CursorPlane(FlipApi& api) : mApi(api) {}
    bool Show(uint32_t crtc, int handle, int hotX, int hotY);
    bool Hide(uint32_t crtc);
    bool Move(uint32_t crtc, int x, int y);

private:
    FlipApi& mApi;
    int mHotX = 0;
    int mHotY = 0;
};

class FrameScreen;

class PageFlipper
{
public:
    virtual ~PageFlipper() = default;
    virtual int GetNumBuffers() const = 0;
    virtual int GetBackBufferIndex() const = 0;
    // True when a completion is still to come.
    virtual bool Flip(int index, FrameScreen& screen) = 0;
    virtual void PageFlipped() = 0;
    virtual bool HasShownFirstFrame() const = 0;
    virtual bool SetCursor(uint32_t crtc, DrmCursor* cursor) = 0;
    virtual bool MoveCursor(uint32_t crtc, int x, int y) = 0;
    // The buffer rendering for that index goes into; null when none.
    virtual DrmBuffer* GetBuffer(int index) = 0;
};

// Classic double buffering: the first frame sets the CRTC at once, later
// frames are page flips completed by an event.
class DirectPageFlipper : public PageFlipper
{
public:
    DirectPageFlipper(FlipApi& api, uint32_t framebuffer0, uint32_t framebuffer1, uint32_t id)
        : mApi(api), mFramebuffers{framebuffer0, framebuffer1}, mId(id)
    {
    }
    // Two mapped scan-out buffers of the mode's size, owned by the flipper;
    // null when one cannot be made (messages on standard error).
    static std::unique_ptr<DirectPageFlipper> Create(FlipApi& api, DumbBufferApi& buffers, uint32_t width,
                                                     uint32_t height, uint32_t id);
    ~DirectPageFlipper() override;
    // Page-flip completions find the flipper by the id the registry gives
    // it, for as long as it lives.
    void Register(FlipperRegistry& registry);
    DrmBuffer* GetBuffer(int index) override;
    int GetNumBuffers() const override { return 2; }
    int GetBackBufferIndex() const override { return mFront ^ 1; }
    bool Flip(int index, FrameScreen& screen) override;
    void PageFlipped() override;
    bool HasShownFirstFrame() const override { return !mFirstFrame; }
    bool SetCursor(uint32_t crtc, DrmCursor* cursor) override;
    bool MoveCursor(uint32_t crtc, int x, int y) override { return mCursor.Move(crtc, x, y); }

private:
    FlipApi& mApi;
    CursorPlane mCursor{mApi};
    DumbBufferApi* mBufferApi = nullptr;
    std::vector<std::unique_ptr<DrmBuffer>> mBuffers;
    uint32_t mFramebuffers[2];
    uint32_t mId;
    FlipperRegistry* mRegistry = nullptr;
    FrameScreen* mScreen = nullptr;
    int mFront = 0;
    bool mFirstFrame = true;
};

// One screen's frame cycle: a repaint marks every buffer's dirty region and
// asks for the 1 ms timer (unless a flip is pending); the timer renders the
// back buffer's dirty region and flips; a finished flip renders again, so
// area that came in meanwhile is drawn at once.
class FrameScreen
{
public:
    using Renderer = std::function<void(int bufferIndex, const RgnLight& dirty)>;
    FrameScreen(FlipApi& api, uint32_t crtc, const RectT<int>& bounds, Renderer render);
    void SetFlipper(std::unique_ptr<PageFlipper> flipper);

    void Repaint(const RectT<int>& desktopRect);
    bool IsTimerRunning() const { return mTimer; }
    // Starts the real 1 ms one-shot timer whose expiry calls TimerCallback;
    // without one the timer is only the flag (tests fire it by hand).
    void SetTimerStarter(std::function<void()> start);
    void TimerCallback();
    void RenderAndFlip();
    void FlipFinished();
    void SetCrtc(uint32_t framebuffer);
    uint32_t GetCrtc() const { return mCrtc; }
    bool IsFlipPending() const { return mFlipPending; }
    PageFlipper& GetFlipper() { return *mFlipper; }
    const RectT<int>& GetBounds() const { return mBounds; }
    // A new place on the desktop after a rescan's layout; same size.
    void SetBounds(const RectT<int>& bounds) { mBounds = bounds; }

    // The hardware cursor: the screen shows its current cursor, or the
    // default arrow for none, only while the pointer is on it.
    void SetDefaultCursor(std::shared_ptr<DrmCursor> arrow) { mDefaultCursor = std::move(arrow); }
    void SetCursor(std::shared_ptr<DrmCursor> cursor);
    const std::shared_ptr<DrmCursor>& GetCursor() const { return mCursor; }
    void SetCursorPosition(int x, int y);
    bool IsCursorShown() const { return mCursorShown; }
    void SetCursorShown(bool shown);

private:
    FlipApi& mApi;
    uint32_t mCrtc;
    RectT<int> mBounds;
    Renderer mRender;
    std::unique_ptr<PageFlipper> mFlipper;
    std::vector<std::unique_ptr<RgnLight>> mDirty; // one per flipper buffer
    bool mFlipPending = false;
    bool mTimer = false;
    std::function<void()> mTimerStarter;
    std::shared_ptr<DrmCursor> mCursor;
    std::shared_ptr<DrmCursor> mDefaultCursor;
    bool mCursorShown = false;
    int mCursorX = 0;
    int mCursorY = 0;
};

// The pointer moved to (x, y) on the desktop: a screen whose columns hold x
// (rows are not tested) moves its cursor there and shows it while pointer
// devices are attached; the others hide theirs.
void SetMousePosition(const std::vector<FrameScreen*>& screens, int x, int y, bool havePointerDevices);

// RGA2 driver requests and records (all fields 32-bit, little-endian).
namespace Rga2 {
constexpr unsigned long kImport = 0xC01C5282;
constexpr unsigned long kSubmitJob = 0x40205283;
constexpr unsigned long kRelease = 0x40085281;
constexpr uint32_t kFormatXR24 = 0x34325258;

struct Import
{
    int32_t dmaBufFd;
    uint32_t width;
    uint32_t height;
    uint32_t pitch;
    uint32_t zero;
    uint32_t format;
    uint32_t handle; // filled in by the driver
};
static_assert(sizeof(Import) == 28, "driver layout");

struct Job
{
    uint32_t userData; // a live-flipper id, never an address
    uint32_t zero0;
    uint32_t source;
    uint32_t zero1;
    uint32_t destination;
    uint32_t zero2;
    uint32_t rotation;
    uint32_t zero3;
};
static_assert(sizeof(Job) == 32, "driver layout");

struct Release
{
    uint32_t handle;
    uint32_t zero;
};
static_assert(sizeof(Release) == 8, "driver layout");

// Walks completion records (+0 type, +4 length, +8 user data, +16 status).
// Stops at a record shorter than 20 bytes or reaching past the bytes read.
// Returns the number of job-done records handed on.
int WalkCompletionRecords(const unsigned char* data, size_t bytes,
                          const std::function<void(uint32_t userData, uint32_t status)>& jobDone);
} // namespace Rga2

// Flippers that may receive completions, by a small id: a completion whose
// id no longer names a live flipper is dropped instead of followed.
class FlipperRegistry
{
public:
    uint32_t Add(PageFlipper* flipper);
    void Remove(uint32_t id);
    PageFlipper* Find(uint32_t id) const;

private:
    std::vector<PageFlipper*> mFlippers; // id = index + 1
};

} // namespace Port
} // namespace QF

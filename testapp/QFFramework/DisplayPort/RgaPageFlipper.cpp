/*
 * Shows frames on a turned panel by having the accelerator rotate one off-screen buffer into two
 * alternating scan-out buffers. A frame passes through three steps: Flip submits the rotation job,
 * RgaJobDone puts the finished buffer on the CRTC, and PageFlipped tells the screen that the frame
 * is over. Jobs and page flips carry mId, by which the registry finds the flipper when a
 * completion arrives. Cursor images and positions go through the same rotation, done here on the
 * CPU. Initialise must succeed before the first Flip.
 */
#include "QFFramework/DisplayPort/RgaPageFlipper.h"

#include "QFFramework/ObjectBase/Assert.h"
#include "core/sysroot/SysRoot.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace QF {
namespace Port {

namespace {
const char* const kWindowingFile = "modules/juce_gui_basics/native/juce_linuxfb_Windowing.cpp";
}

void PanelTransform::Apply(float& x, float& y) const
{
    // Both results are computed before either is stored, since each needs the old x and y.
    const float nx = mat00 * x + mat01 * y + mat02;
    const float ny = mat10 * x + mat11 * y + mat12;
    x = nx;
    y = ny;
}

// Turns the far corner first and shifts by whatever became negative. For 90 degrees and a logical
// size of 1080 x 1920 the corner lands on (-1920, 1080), so mat02 becomes 1920 and mat12 stays 0;
// logical (100, 200) then maps to (1720, 100).
PanelTransform MakePanelTransform(int rotationDegrees, uint32_t logicalWidth, uint32_t logicalHeight)
{
    const float angle = static_cast<float>(rotationDegrees) * 2.0f * static_cast<float>(M_PI) / 360.0f;
    // Quarter turns exactly: cos(90°) in single precision is -4e-8, which
    // truncates whole coordinates one pixel short.
    auto snap = [](float v) { return std::fabs(v) < 1e-6f ? 0.0f : v; };
    const float c = snap(std::cos(angle));
    const float s = snap(std::sin(angle));
    PanelTransform t;
    t.mat00 = c;
    t.mat01 = -s;
    t.mat10 = s;
    t.mat11 = c;
    float x = static_cast<float>(logicalWidth);
    float y = static_cast<float>(logicalHeight);
    t.Apply(x, y);
    const int tx = static_cast<int>(x);
    const int ty = static_cast<int>(y);
    t.mat02 = tx < 0 ? static_cast<float>(-tx) : 0.0f;
    t.mat12 = ty < 0 ? static_cast<float>(-ty) : 0.0f;
    return t;
}

RgaPageFlipper::RgaPageFlipper(FlipApi& flips, DumbBufferApi& buffers, RgaApi& rga, CursorBufferApi& cursors,
                               FlipperRegistry& registry, int rotation)
    : mFlips(flips), mBuffers(buffers), mRga(rga), mRegistry(registry), mOwnCursor(cursors),
      mId(registry.Add(this)), mRotation(rotation)
{
}

RgaPageFlipper::~RgaPageFlipper()
{
    // Leaves the registry first, so a completion record that arrives later no longer finds this
    // flipper.
    mRegistry.Remove(mId);
    // A handle of 0 was never imported, as after an Initialise that failed halfway.
    for (uint32_t handle : {mOffscreenHandle, mScanOutHandles[0], mScanOutHandles[1]})
        if (handle != 0)
            mRga.Release(Rga2::Release{handle, 0});
    for (DrmBuffer& buffer : mScanOut)
        buffer.Release(mBuffers);
    mOffscreen.Release(mBuffers);
}

bool RgaPageFlipper::ImportBuffer(const DrmBuffer& buffer, uint32_t& handle)
{
    int fd = -1;
    if (mRga.ExportDmaBuf(buffer.handle, fd) != 0) {
        std::fprintf(stderr, "Failed to export DRM buffer as FD\n");
        return false;
    }
    Rga2::Import request{fd, buffer.width, buffer.height, buffer.pitch, 0, Rga2::kFormatXR24, 0};
    const int rc = mRga.Import(request);
    // The descriptor serves only the import call, so it is closed whether that succeeded or not.
    mRga.CloseFd(fd);
    if (rc != 0) {
        std::fprintf(stderr, "Failed to import DMA buffer to RGA\n");
        return false;
    }
    // Written only on success; the destructor relies on a failed import leaving the handle at 0.
    handle = request.handle;
    return true;
}

bool RgaPageFlipper::Initialise(uint32_t modeWidth, uint32_t modeHeight)
{
    // At a quarter turn the sides swap: a 1920 x 1080 mode is drawn as 1080 x 1920.
    const bool quarter = mRotation == 90 || mRotation == 270;
    const uint32_t logicalWidth = quarter ? modeHeight : modeWidth;
    const uint32_t logicalHeight = quarter ? modeWidth : modeHeight;
    mTransform = MakePanelTransform(mRotation, logicalWidth, logicalHeight);
    if (!mOffscreen.Create(mBuffers, logicalWidth, logicalHeight) || !mOffscreen.Map(mBuffers) ||
        !ImportBuffer(mOffscreen, mOffscreenHandle))
        return false;
    // Scan-out buffers keep the mode's own size and need a framebuffer, but no mapping, since only
    // the accelerator writes to them. After a failure the ones already made stay in mScanOut for
    // the destructor.
    for (int i = 0; i < 2; ++i) {
        mScanOut.emplace_back();
        DrmBuffer& buffer = mScanOut.back();
        if (!buffer.Create(mBuffers, modeWidth, modeHeight))
            return false;
        if (!buffer.AddFramebuffer(mBuffers, std::cerr) || !ImportBuffer(buffer, mScanOutHandles[i]))
            return false;
    }
    return true;
}

DrmBuffer* RgaPageFlipper::GetBuffer(int index)
{
    if (index != 0)
        AssertionFailure(kWindowingFile, 1045);
    return &mOffscreen;
}

bool RgaPageFlipper::Flip(int index, FrameScreen& screen)
{
    if (index != 0)
        AssertionFailure(kWindowingFile, 1061);
    mScreen = &screen;
    // Switches to the buffer not used last time, so the job does not write into the one on
    // display. The first frame goes to buffer 1, the second to buffer 0.
    mCurrent ^= 1;
    const Rga2::Job job{
        mId, 0, mOffscreenHandle, 0, mScanOutHandles[mCurrent], 0, static_cast<uint32_t>(mRotation), 0};
    if (mRga.SubmitJob(job) != 0) {
        std::fprintf(stderr, "Failed to submit RGA2 job\n");
        return false;
    }
    return true;
}

void RgaPageFlipper::RgaJobDone()
{
    // mScreen is set by Flip, so without a frame there is nothing to finish.
    if (mScreen == nullptr)
        return;
    const uint32_t framebuffer =
        mScanOut.size() > static_cast<size_t>(mCurrent) ? mScanOut[mCurrent].framebuffer : 0;
    // The first frame sets the CRTC directly. No page flip is queued and so no flip event will
    // follow, which is why the frame is finished here.
    if (mFirstFrame) {
        mScreen->SetCrtc(framebuffer);
        mFirstFrame = false;
        mScreen->FlipFinished();
        return;
    }
    const int rc = mFlips.PageFlip(mScreen->GetCrtc(), framebuffer, mId);
    // A refused flip brings no event either; without this call the screen would wait for the
    // frame's end.
    if (rc != 0) {
        std::fprintf(stderr, "drmModePageFlip failed: %d\n", rc);
        mScreen->FlipFinished();
    }
}

namespace {
// A point turned by quarter turns about the cursor's centre (32, 32).
void RotateAboutCentre(int quarterTurns, int x, int y, int& outX, int& outY)
{
    const int dx = x - kCursorSize / 2;
    const int dy = y - kCursorSize / 2;
    // The mask reduces the count to 0 to 3, so whole turns drop out and the default case is three
    // quarter turns.
    switch (quarterTurns & 3) {
    case 0:
        outX = x, outY = y;
        break;
    case 1:
        outX = kCursorSize / 2 - dy, outY = kCursorSize / 2 + dx;
        break;
    case 2:
        outX = kCursorSize / 2 - dx, outY = kCursorSize / 2 - dy;
        break;
    default:
        outX = kCursorSize / 2 + dy, outY = kCursorSize / 2 - dx;
        break;
    }
}
} // namespace

bool RgaPageFlipper::RenderRotatedCursor(DrmCursor& source)
{
    // The own cursor's buffer is created at the first rotated cursor and reused for later ones.
    if (!mOwnCursor.HasBuffer() && !mOwnCursor.Create()) {
        std::fprintf(stderr, "Failed to initialize cursor\n");
        return false;
    }
    uint32_t* from = source.MapPixels(std::cerr);
    uint32_t* to = from ? mOwnCursor.MapPixels(std::cerr) : nullptr;
    // If only the second mapping failed, the source is still mapped and must be unmapped.
    if (from == nullptr || to == nullptr) {
        if (from)
            source.UnmapPixels();
        return false;
    }
    std::fill(to, to + kCursorSize * kCursorSize, 0u);
    const int turns = mRotation / 90;
    for (int y = 0; y < kCursorSize; ++y)
        for (int x = 0; x < kCursorSize; ++x) {
            // The pixel's square turns onto the square whose corners are the
            // turned corners; its top-left is the lower of each.
            int x0, y0, x1, y1;
            RotateAboutCentre(turns, x, y, x0, y0);
            RotateAboutCentre(turns, x + 1, y + 1, x1, y1);
            // At one quarter turn pixel (0, 0) has corners that turn to (64, 0) and (63, 1), so it
            // lands at column 63 of row 0. Turning the top-left corner alone would give column 64,
            // outside the row.
            to[std::min(y0, y1) * kCursorSize + std::min(x0, x1)] = from[y * kCursorSize + x];
        }
    mOwnCursor.UnmapPixels();
    source.UnmapPixels();
    return true;
}

bool RgaPageFlipper::SetCursor(uint32_t crtc, DrmCursor* cursor)
{
    if (cursor == nullptr)
        return mCursorPlane.Hide(crtc);
    // An unturned panel shows the source cursor's buffer directly, with no copy.
    if (mRotation % 360 == 0)
        return mCursorPlane.Show(crtc, cursor->GetHandle(), cursor->HotSpotX(), cursor->HotSpotY());
    int hotX, hotY;
    RotateAboutCentre(mRotation / 90, cursor->HotSpotX(), cursor->HotSpotY(), hotX, hotY);
    if (!RenderRotatedCursor(*cursor))
        return false;
    return mCursorPlane.Show(crtc, mOwnCursor.GetHandle(), hotX, hotY);
}

bool RgaPageFlipper::MoveCursor(uint32_t crtc, int x, int y)
{
    float px = static_cast<float>(x);
    float py = static_cast<float>(y);
    mTransform.Apply(px, py);
    return mCursorPlane.Move(crtc, static_cast<int>(px), static_cast<int>(py));
}

void RgaPageFlipper::PageFlipped()
{
    if (mScreen)
        mScreen->FlipFinished();
}

int OpenRgaDevice()
{
    const int fd = qm25::sysroot::openInside("/dev/rga2", O_RDWR | O_NONBLOCK);
    if (fd < 0)
        std::fprintf(stderr, "Raster graphics accelerator is not available.\n");
    return fd;
}

bool HandleRgaRecords(const unsigned char* data, size_t bytes, FlipperRegistry& registry)
{
    if (bytes == 0)
        return false;
    Rga2::WalkCompletionRecords(data, bytes, [&registry](uint32_t userData, uint32_t status) {
        (void)status; // reported by the walk; the frame completes all the same
        // The cast yields null both for an id that is no longer registered and for a flipper of
        // another kind, and the record is then skipped.
        if (auto* flipper = dynamic_cast<RgaPageFlipper*>(registry.Find(userData)))
            flipper->RgaJobDone();
    });
    return true;
}

bool ReadRgaEvents(int rgaFd, FlipperRegistry& registry)
{
    if (rgaFd < 0)
        return false;
    unsigned char data[1024];
    ssize_t got;
    // A signal can interrupt the read before any data arrives, so it is repeated.
    do
        got = ::read(rgaFd, data, sizeof data);
    while (got < 0 && errno == EINTR);
    // EAGAIN is the normal answer of a non-blocking descriptor with nothing to read, so it is not
    // reported.
    if (got < 0 && errno != EAGAIN)
        std::fprintf(stderr, "Failed to read from RGA FD: %d\n", errno);
    if (got <= 0)
        return false;
    return HandleRgaRecords(data, static_cast<size_t>(got), registry);
}

} // namespace Port
} // namespace QF

#pragma once

// The page flipper of rotated panels: the screen renders into one off-screen
// buffer of the logical (rotated) size; the RGA2 accelerator rotates it into
// one of two scan-out buffers, whose completion record then flips.

#include "QFFramework/DisplayPort/DrmBuffers.h"
#include "QFFramework/DisplayPort/FrameCycle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace QF {
namespace Port {

// The RGA2 driver calls, and the export of a GEM handle as a dma-buf.
class RgaApi
{
public:
    virtual ~RgaApi() = default;
    virtual int ExportDmaBuf(uint32_t gemHandle, int& fd) = 0;
    virtual int Import(Rga2::Import& request) = 0; // fills in the handle
    virtual int SubmitJob(const Rga2::Job& job) = 0;
    virtual int Release(const Rga2::Release& request) = 0;
    virtual void CloseFd(int fd) = 0;
};

// Logical coordinates onto the panel's physical ones: a rotation by the
// panel's angle, moved back into the positive quadrant.
struct PanelTransform
{
    float mat00 = 1, mat01 = 0, mat02 = 0;
    float mat10 = 0, mat11 = 1, mat12 = 0;
    void Apply(float& x, float& y) const;
};
PanelTransform MakePanelTransform(int rotationDegrees, uint32_t logicalWidth, uint32_t logicalHeight);

class RgaPageFlipper : public PageFlipper
{
public:
    RgaPageFlipper(FlipApi& flips, DumbBufferApi& buffers, RgaApi& rga, CursorBufferApi& cursors,
                   FlipperRegistry& registry, int rotation);
    ~RgaPageFlipper() override;

    // The mode size; the off-screen buffer gets the logical size.
    bool Initialise(uint32_t modeWidth, uint32_t modeHeight);
    DrmBuffer* GetBuffer(int index) override;
    const DrmBuffer& GetScanOutBuffer(int index) const { return mScanOut[static_cast<size_t>(index)]; }
    const PanelTransform& GetTransform() const { return mTransform; }
    uint32_t GetId() const { return mId; }

    int GetNumBuffers() const override { return 1; }
    int GetBackBufferIndex() const override { return 0; }
    bool Flip(int index, FrameScreen& screen) override;
    void PageFlipped() override;
    bool HasShownFirstFrame() const override { return !mFirstFrame; }
    bool SetCursor(uint32_t crtc, DrmCursor* cursor) override;
    // Logical position onto the panel.
    bool MoveCursor(uint32_t crtc, int x, int y) override;
    void RgaJobDone();
    // The source cursor turned by the panel's angle about its centre into
    // this flipper's own cursor.
    bool RenderRotatedCursor(DrmCursor& source);
    const DrmCursor& GetOwnCursor() const { return mOwnCursor; }

private:
    bool ImportBuffer(const DrmBuffer& buffer, uint32_t& handle);

    FlipApi& mFlips;
    DumbBufferApi& mBuffers;
    RgaApi& mRga;
    FlipperRegistry& mRegistry;
    DrmCursor mOwnCursor;
    CursorPlane mCursorPlane{mFlips};
    uint32_t mId;
    int mRotation;
    PanelTransform mTransform;
    DrmBuffer mOffscreen;
    uint32_t mOffscreenHandle = 0;
    std::vector<DrmBuffer> mScanOut;
    uint32_t mScanOutHandles[2] = {0, 0};
    int mCurrent = 0;
    FrameScreen* mScreen = nullptr;
    bool mFirstFrame = true;
};

// Opens the accelerator ("/dev/rga2", under QM25_SYSROOT) read-write and
// non-blocking; -1 with a line on standard error when it is not there.
int OpenRgaDevice();

// The RGA descriptor's bytes: each job-done record goes to the live flipper
// it names; a non-zero status is reported and the frame still completes.
// Returns whether any record was walked.
bool HandleRgaRecords(const unsigned char* data, size_t bytes, FlipperRegistry& registry);
// Reads up to 1024 bytes from the accelerator's descriptor (non-blocking)
// and hands them on; false without a descriptor or when nothing was read.
bool ReadRgaEvents(int rgaFd, FlipperRegistry& registry);

} // namespace Port
} // namespace QF

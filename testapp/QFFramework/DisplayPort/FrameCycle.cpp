/*
 * Collects repainted area for each buffer, renders what the next buffer lacks and gives it to the
 * flipper, which sets the CRTC or queues a page flip. A completion comes back through PageFlipped
 * to FlipFinished, which renders again, so a screen has at most one flip pending. Area marked
 * before SetFlipper is not kept, so a Repaint has to follow it. Cursor calls run from FrameScreen
 * through the flipper to CursorPlane, which holds the hot spot. The registry turns the ids carried
 * by completions back into flippers.
 */
#include "QFFramework/DisplayPort/FrameCycle.h"

#include "QFFramework/DisplayPort/DrmBuffers.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace QF {
namespace Port {

bool DirectPageFlipper::Flip(int index, FrameScreen& screen)
{
    mFront = index;
    if (mFirstFrame) {
        // Setting the CRTC takes effect at once: nothing is pending.
        screen.SetCrtc(mFramebuffers[index]);
        mFirstFrame = false;
        // False tells RenderAndFlip that no completion will come; true would leave its pending
        // flag set and stop the cycle.
        return false;
    }
    // PageFlipped has no arguments, so the screen to notify is remembered before the flip is
    // queued.
    mScreen = &screen;
    const int rc = mApi.PageFlip(screen.GetCrtc(), mFramebuffers[index], mId);
    if (rc != 0) {
        std::fprintf(stderr, "drmModePageFlip failed: %d\n", rc);
        return false;
    }
    return true;
}

bool CursorPlane::Show(uint32_t crtc, int handle, int hotX, int hotY)
{
    const int rc = mApi.SetCursor(crtc, static_cast<uint32_t>(handle), 64, 64, hotX, hotY);
    if (rc != 0) {
        std::fprintf(stderr, "drmModeSetCursor2 failed: %d\n", rc);
        return false;
    }
    // Stored only on success, so that Move keeps using the hot spot of the image still shown.
    mHotX = hotX;
    mHotY = hotY;
    return true;
}

bool CursorPlane::Hide(uint32_t crtc)
{
    const int rc = mApi.SetCursor(crtc, 0, 0, 0, 0, 0);
    mHotX = 0;
    mHotY = 0;
    if (rc != 0) {
        std::fprintf(stderr, "drmModeSetCursor2 failed: %d\n", rc);
        return false;
    }
    return true;
}

bool CursorPlane::Move(uint32_t crtc, int x, int y)
{
    // The plane is placed by its top left corner: with hot spot (4, 2), a pointer at (100, 50)
    // puts the image at (96, 48).
    return mApi.MoveCursor(crtc, x - mHotX, y - mHotY) == 0;
}

std::unique_ptr<DirectPageFlipper> DirectPageFlipper::Create(FlipApi& api, DumbBufferApi& buffers,
                                                             uint32_t width, uint32_t height, uint32_t id)
{
    auto flipper = std::make_unique<DirectPageFlipper>(api, 0, 0, id);
    // Set before the loop because a failed step destroys the flipper, and its destructor releases
    // the buffers made so far through this pointer.
    flipper->mBufferApi = &buffers;
    for (int i = 0; i < 2; ++i) {
        flipper->mBuffers.push_back(std::make_unique<DrmBuffer>());
        DrmBuffer& buffer = *flipper->mBuffers.back();
        if (!buffer.Create(buffers, width, height) || !buffer.AddFramebuffer(buffers, std::cerr) ||
            !buffer.Map(buffers))
            return nullptr;
        flipper->mFramebuffers[i] = buffer.framebuffer;
    }
    return flipper;
}

void DirectPageFlipper::Register(FlipperRegistry& registry)
{
    mRegistry = &registry;
    // Replaces the constructor's id, and Flip sends the new one, so register before the first
    // queued flip.
    mId = registry.Add(this);
}

DirectPageFlipper::~DirectPageFlipper()
{
    // The registry must outlive the flipper. After Remove, this id finds null until Add reuses the
    // slot.
    if (mRegistry)
        mRegistry->Remove(mId);
    for (auto& buffer : mBuffers)
        buffer->Release(*mBufferApi);
}

DrmBuffer* DirectPageFlipper::GetBuffer(int index)
{
    return index >= 0 && static_cast<size_t>(index) < mBuffers.size()
               ? mBuffers[static_cast<size_t>(index)].get()
               : nullptr;
}

bool DirectPageFlipper::SetCursor(uint32_t crtc, DrmCursor* cursor)
{
    if (cursor == nullptr)
        return mCursor.Hide(crtc);
    return mCursor.Show(crtc, cursor->GetHandle(), cursor->HotSpotX(), cursor->HotSpotY());
}

void DirectPageFlipper::PageFlipped()
{
    // Still null until a flip has been queued, since the first frame does not set it.
    if (mScreen)
        mScreen->FlipFinished();
}

FrameScreen::FrameScreen(FlipApi& api, uint32_t crtc, const RectT<int>& bounds, Renderer render)
    : mApi(api), mCrtc(crtc), mBounds(bounds), mRender(std::move(render))
{
}

void FrameScreen::SetFlipper(std::unique_ptr<PageFlipper> flipper)
{
    mFlipper = std::move(flipper);
    mDirty.clear();
    for (int i = 0; i < mFlipper->GetNumBuffers(); ++i)
        mDirty.push_back(std::make_unique<RgnLight>());
}

void FrameScreen::Repaint(const RectT<int>& r)
{
    if (!r.Intersects(mBounds))
        return;
    // Every buffer gets the area because each must catch up on its own: drawing it into buffer 1
    // leaves buffer 0 stale.
    for (auto& dirty : mDirty)
        dirty->AddRect(r.x, r.y, r.Right(), r.Bottom());
    // With a flip pending, FlipFinished will draw the area; with the timer running, this repaint
    // joins the earlier ones.
    if (!mFlipPending && !mTimer) {
        mTimer = true; // the 1 ms one-shot timer
        if (mTimerStarter)
            mTimerStarter();
    }
}

void FrameScreen::SetTimerStarter(std::function<void()> start)
{
    mTimerStarter = std::move(start);
    // A repaint asked for the timer before there was a real one.
    if (mTimer && mTimerStarter)
        mTimerStarter();
}

void FrameScreen::TimerCallback()
{
    // Cleared before rendering so that a Repaint made by the renderer can ask for the timer again.
    mTimer = false;
    RenderAndFlip();
}

void FrameScreen::RenderAndFlip()
{
    // During a pending flip the back buffer may still be on display, because Flip has already
    // moved mFront.
    if (mFlipPending || !mFlipper)
        return;
    const int index = mFlipper->GetBackBufferIndex();
    RgnLight& dirty = *mDirty[static_cast<size_t>(index)];
    if (dirty.GetCount() == 0)
        return;
    // Drawn in screen coordinates; the buffer's region is empty afterwards.
    RgnLight local;
    local.AddRegion(dirty);
    // Emptied before mRender runs, so area repainted during rendering stays marked for this
    // buffer's next turn.
    dirty.Clear();
    // For a screen at x = 1920, a dirty edge at desktop x = 2000 becomes 80.
    local.Offset(-mBounds.x, -mBounds.y);
    mRender(index, local);
    if (mFlipper->Flip(index, *this))
        mFlipPending = true;
}

void FrameScreen::FlipFinished()
{
    // Must be cleared first, or RenderAndFlip would return without drawing.
    mFlipPending = false;
    RenderAndFlip();
}

void FrameScreen::SetCrtc(uint32_t framebuffer)
{
    const int rc = mApi.SetCrtc(mCrtc, framebuffer);
    if (rc != 0)
        std::fprintf(stderr, "drmModeSetCrtc failed: %d\n", rc);
}

void FrameScreen::SetCursor(std::shared_ptr<DrmCursor> cursor)
{
    mCursor = std::move(cursor);
    if (!mFlipper)
        return;
    // Hidden wins over everything and passes null; otherwise the screen's own cursor comes before
    // the default one.
    DrmCursor* show = !mCursorShown ? nullptr : mCursor ? mCursor.get() : mDefaultCursor.get();
    // The position is sent again because the new image may have another hot spot.
    if (mFlipper->SetCursor(mCrtc, show))
        SetCursorPosition(mCursorX, mCursorY);
}

void FrameScreen::SetCursorPosition(int x, int y)
{
    // Kept even while hidden, so the cursor appears at the right place once it is shown.
    mCursorX = x;
    mCursorY = y;
    if (mCursorShown && mFlipper)
        mFlipper->MoveCursor(mCrtc, x, y);
}

void FrameScreen::SetCursorShown(bool shown)
{
    if (shown == mCursorShown)
        return;
    mCursorShown = shown;
    SetCursor(mCursor);
}

void SetMousePosition(const std::vector<FrameScreen*>& screens, int x, int y, bool havePointerDevices)
{
    for (FrameScreen* screen : screens) {
        const RectT<int>& bounds = screen->GetBounds();
        const bool inside = x >= bounds.x && x < bounds.x + bounds.width;
        // The position goes first: on a screen just entered it is only stored, and SetCursorShown
        // then applies it.
        if (inside)
            screen->SetCursorPosition(x - bounds.x, y - bounds.y);
        screen->SetCursorShown(inside && havePointerDevices);
    }
}

namespace Rga2 {

int WalkCompletionRecords(const unsigned char* data, size_t bytes,
                          const std::function<void(uint32_t, uint32_t)>& jobDone)
{
    auto word = [data](size_t at) {
        uint32_t v;
        // Copied out because a record need not be aligned for a 32-bit read.
        std::memcpy(&v, data + at, 4);
        return v;
    };
    int handled = 0;
    size_t at = 0;
    while (at + 20 <= bytes) {
        const uint32_t length = word(at + 4);
        // A record shorter than its own fields, or reaching past what was
        // read, ends the walk (a zero length would loop for ever).
        if (length < 20 || length > bytes - at)
            break;
        // Other record types are stepped over by their length. A job with a bad status is still
        // handed on, so the callback has to look at it.
        if (word(at) == 0) {
            const uint32_t status = word(at + 16);
            if (status != 0)
                std::fprintf(stderr, "Bad status from RGA2: %u\n", status);
            jobDone(word(at + 8), status);
            ++handled;
        }
        at += length;
    }
    return handled;
}

} // namespace Rga2

uint32_t FlipperRegistry::Add(PageFlipper* flipper)
{
    // Takes the lowest free slot. Slot 0 has id 1, so id 0 never names a flipper.
    for (size_t i = 0; i < mFlippers.size(); ++i)
        if (!mFlippers[i]) {
            mFlippers[i] = flipper;
            return static_cast<uint32_t>(i + 1);
        }
    mFlippers.push_back(flipper);
    return static_cast<uint32_t>(mFlippers.size());
}

void FlipperRegistry::Remove(uint32_t id)
{
    // The slot is nulled, not erased, because erasing would shift the ids of later flippers.
    if (id >= 1 && id <= mFlippers.size())
        mFlippers[id - 1] = nullptr;
}

PageFlipper* FlipperRegistry::Find(uint32_t id) const
{
    return id >= 1 && id <= mFlippers.size() ? mFlippers[id - 1] : nullptr;
}

} // namespace Port
} // namespace QF

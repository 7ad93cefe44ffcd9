/*
 * Turns scan plans into live screens and passes repaint and flip requests on to them. Build
 * empties the current list, moves carried-over entries back into it and makes a flipper, images
 * and a frame screen for every other plan. Each frame screen calls back with a buffer index and a
 * dirty region, which is shifted to desktop coordinates and painted by RenderPeers into the image
 * over that buffer. What is left of the old list is destroyed when Build returns.
 */
#include "QFFramework/DisplayPort/ScreenSet.h"

#include "QFFramework/DisplayPort/DrmImage.h"

#include <algorithm>

namespace QF {
namespace Port {

ScreenSet::ScreenSet(FlipApi& flips, DumbBufferApi& buffers, RgaApi* rga, CursorBufferApi& cursors)
    : mFlips(flips), mBuffers(buffers), mRga(rga), mCursors(cursors)
{
}

void ScreenSet::Build(const std::vector<ScreenPlan>& plans)
{
    // Holding the old entries here keeps them alive while the new list is filled. Moving one out
    // leaves a null pointer behind, which is why the search below tests e before reading it.
    std::vector<std::unique_ptr<Entry>> previous;
    previous.swap(mScreens);
    for (const ScreenPlan& plan : plans) {
        if (plan.carriedOver) {
            auto kept =
                std::find_if(previous.begin(), previous.end(), [&plan](const std::unique_ptr<Entry>& e) {
                    return e && e->connectorId == plan.connectorId;
                });
            // A carried-over plan whose entry is not found falls through and is built like a new
            // one.
            if (kept != previous.end()) {
                (*kept)->screen->SetBounds(plan.bounds);
                (*kept)->touchRotation = plan.rotation.touchIndex;
                mScreens.push_back(std::move(*kept));
                continue;
            }
        }
        const uint32_t width = plan.mode.hdisplay;
        const uint32_t height = plan.mode.vdisplay;
        mFlips.BindCrtc(plan.crtcId, plan.connectorId, plan.mode);
        std::unique_ptr<PageFlipper> flipper;
        if (mRga != nullptr) {
            auto rotating = std::make_unique<RgaPageFlipper>(mFlips, mBuffers, *mRga, mCursors, mRegistry,
                                                             plan.rotation.panelDegrees);
            // There is no fallback to direct flipping: if the rotating flipper fails to
            // initialise, this connector gets no screen.
            if (rotating->Initialise(width, height))
                flipper = std::move(rotating);
        } else {
            auto direct = DirectPageFlipper::Create(mFlips, mBuffers, width, height, 0);
            if (direct)
                direct->Register(mRegistry);
            flipper = std::move(direct);
        }
        if (!flipper)
            continue; // no screen for this connector
        auto entry = std::make_unique<Entry>();
        entry->connectorId = plan.connectorId;
        entry->touchRotation = plan.rotation.touchIndex;
        // The paint callback keeps this raw pointer. It stays valid because the Entry lives on the
        // heap and only its unique_ptr moves between lists.
        Entry* self = entry.get();
        // One image per buffer, in buffer order, since the callback uses the flipper's index to
        // pick the image. The images take the plan's logical size, not the mode's.
        for (int i = 0; i < flipper->GetNumBuffers(); ++i)
            self->images.emplace_back(
                new DrmImage(*flipper->GetBuffer(i), plan.bounds.width, plan.bounds.height));
        entry->screen = std::make_unique<FrameScreen>(
            mFlips, plan.crtcId, plan.bounds, [self](int index, const RgnLight& dirty) {
                // The frame cycle hands screen-local rectangles; windows are
                // placed on the desktop.
                const RectT<int>& b = self->screen->GetBounds();
                juce::RectangleList<int> area;
                for (const RgnLight::RectNode* r = dirty.GetFirst(); r != nullptr; r = r->next)
                    area.add(juce::Rectangle<int>::leftTopRightBottom(r->left, r->top, r->right, r->bottom) +
                             juce::Point<int>(b.x, b.y));
                RenderPeers(self->images[static_cast<size_t>(index)],
                            juce::Rectangle<int>(b.x, b.y, b.width, b.height), area);
            });
        entry->screen->SetFlipper(std::move(flipper));
        if (mTimerStarters)
            entry->screen->SetTimerStarter(mTimerStarters(*entry->screen));
        mScreens.push_back(std::move(entry));
    }
    for (auto& entry : mScreens)
        entry->screen->Repaint(entry->screen->GetBounds());
}

void ScreenSet::SetTimerStarterFactory(TimerStarterFactory factory)
{
    // Kept for screens that Build makes later; the loop updates those that exist now. An empty
    // factory clears their starters.
    mTimerStarters = std::move(factory);
    for (auto& entry : mScreens)
        entry->screen->SetTimerStarter(mTimerStarters ? mTimerStarters(*entry->screen) : nullptr);
}

std::vector<FrameScreen*> ScreenSet::Screens()
{
    std::vector<FrameScreen*> screens;
    for (auto& entry : mScreens)
        screens.push_back(entry->screen.get());
    return screens;
}

void ScreenSet::Repaint(const juce::Rectangle<int>& area)
{
    for (auto& entry : mScreens)
        entry->screen->Repaint(RectT<int>(area.getX(), area.getY(), area.getWidth(), area.getHeight()));
}

void ScreenSet::RenderAndFlipAll()
{
    for (auto& entry : mScreens)
        entry->screen->RenderAndFlip();
}

juce::Rectangle<int> ScreenSet::MainDisplayUserArea()
{
    for (auto& entry : mScreens) {
        const RectT<int>& b = entry->screen->GetBounds();
        // The main display is the screen laid out at the left edge of the desktop. With no such
        // screen the result is an empty rectangle.
        if (b.x == 0)
            return {b.x, b.y, b.width, b.height};
    }
    return {};
}

} // namespace Port
} // namespace QF

#include "DisplayPort/ScreenSet.h"

#include "DisplayPort/DrmImage.h"

namespace QF {
namespace Port {

ScreenSet::ScreenSet(FlipApi& flips, DumbBufferApi& buffers, RgaApi* rga, CursorBufferApi& cursors)
    : mFlips(flips), mBuffers(buffers), mRga(rga), mCursors(cursors)
{
}

void ScreenSet::Build(const std::vector<ScreenPlan>& plans)
{
    mScreens.clear();
    for (const ScreenPlan& plan : plans) {
        const uint32_t width = plan.mode.hdisplay;
        const uint32_t height = plan.mode.vdisplay;
        std::unique_ptr<PageFlipper> flipper;
        if (mRga != nullptr) {
            auto rotating = std::make_unique<RgaPageFlipper>(mFlips, mBuffers, *mRga, mCursors, mRegistry,
                                                             plan.rotation.panelDegrees);
            if (rotating->Initialise(width, height))
                flipper = std::move(rotating);
        } else {
            flipper = DirectPageFlipper::Create(mFlips, mBuffers, width, height, 0);
        }
        if (!flipper)
            continue; // no screen for this connector
        auto entry = std::make_unique<Entry>();
        Entry* self = entry.get();
        const RectT<int> bounds = plan.bounds;
        for (int i = 0; i < flipper->GetNumBuffers(); ++i)
            self->images.emplace_back(new DrmImage(*flipper->GetBuffer(i), bounds.width, bounds.height));
        entry->screen = std::make_unique<FrameScreen>(
            mFlips, plan.crtcId, bounds, [self, bounds](int index, const RgnLight& dirty) {
                // The frame cycle hands screen-local rectangles; windows are
                // placed on the desktop.
                juce::RectangleList<int> area;
                for (const RgnLight::RectNode* r = dirty.GetFirst(); r != nullptr; r = r->next)
                    area.add(juce::Rectangle<int>::leftTopRightBottom(r->left, r->top, r->right, r->bottom) +
                             juce::Point<int>(bounds.x, bounds.y));
                RenderPeers(self->images[static_cast<size_t>(index)],
                            juce::Rectangle<int>(bounds.x, bounds.y, bounds.width, bounds.height), area);
            });
        entry->screen->SetFlipper(std::move(flipper));
        entry->screen->Repaint(bounds);
        mScreens.push_back(std::move(entry));
    }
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
        if (b.x == 0)
            return {b.x, b.y, b.width, b.height};
    }
    return {};
}

} // namespace Port
} // namespace QF

#pragma once

// The screens of the display device made from a scan's plans: a page flipper
// per screen (rotating through the accelerator when there is one), an image
// over each of its buffers, and the desktop's windows painted into them.

#include "DisplayPort/FrameCycle.h"
#include "DisplayPort/LinuxFbComponentPeer.h"
#include "DisplayPort/RgaPageFlipper.h"
#include "DisplayPort/ScreenScan.h"

#include <memory>
#include <vector>

namespace QF {
namespace Port {

class ScreenSet : public PeerDisplay
{
public:
    // Without an accelerator (rga null) every screen flips directly.
    ScreenSet(FlipApi& flips, DumbBufferApi& buffers, RgaApi* rga, CursorBufferApi& cursors);

    // A screen for each plan whose flipper can be initialised, in plan order;
    // each new screen is repainted whole.
    void Build(const std::vector<ScreenPlan>& plans);
    size_t Size() const { return mScreens.size(); }
    FrameScreen& Screen(size_t index) { return *mScreens[index]->screen; }
    FlipperRegistry& Registry() { return mRegistry; }

    void Repaint(const juce::Rectangle<int>& desktopArea) override;
    void RenderAndFlipAll() override;
    juce::Rectangle<int> MainDisplayUserArea() override;

private:
    struct Entry
    {
        std::unique_ptr<FrameScreen> screen;
        std::vector<juce::Image> images; // one per flipper buffer
    };

    FlipApi& mFlips;
    DumbBufferApi& mBuffers;
    RgaApi* mRga;
    CursorBufferApi& mCursors;
    FlipperRegistry mRegistry;
    std::vector<std::unique_ptr<Entry>> mScreens;
};

} // namespace Port
} // namespace QF

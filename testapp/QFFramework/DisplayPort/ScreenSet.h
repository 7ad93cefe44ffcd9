#pragma once

// The screens of the display device made from a scan's plans: a page flipper
// per screen (rotating through the accelerator when there is one), an image
// over each of its buffers, and the desktop's windows painted into them.

#include "QFFramework/DisplayPort/FrameCycle.h"
#include "QFFramework/DisplayPort/LinuxFbComponentPeer.h"
#include "QFFramework/DisplayPort/RgaPageFlipper.h"
#include "QFFramework/DisplayPort/ScreenScan.h"

#include <functional>
#include <memory>
#include <vector>

namespace QF {
namespace Port {

class ScreenSet : public PeerDisplay
{
public:
    // Without an accelerator (rga null) every screen flips directly.
    ScreenSet(FlipApi& flips, DumbBufferApi& buffers, RgaApi* rga, CursorBufferApi& cursors);

    void SetAccelerator(RgaApi* rga) { mRga = rga; }
    // A screen for each plan whose flipper can be initialised, in plan order;
    // a carried-over plan keeps its screen, moved to its new place. Every
    // screen is repainted whole; screens no plan keeps are deleted.
    void Build(const std::vector<ScreenPlan>& plans);
    std::vector<FrameScreen*> Screens();
    size_t Size() const { return mScreens.size(); }
    FrameScreen& Screen(size_t index) { return *mScreens[index]->screen; }
    int TouchRotation(size_t index) const { return mScreens[index]->touchRotation; }
    FlipperRegistry& Registry() { return mRegistry; }
    CursorBufferApi& Cursors() { return mCursors; }
    // Gives each screen, new ones too, its real 1 ms timer.
    using TimerStarterFactory = std::function<std::function<void()>(FrameScreen&)>;
    void SetTimerStarterFactory(TimerStarterFactory factory);

    void Repaint(const juce::Rectangle<int>& desktopArea) override;
    void RenderAndFlipAll() override;
    juce::Rectangle<int> MainDisplayUserArea() override;

private:
    struct Entry
    {
        uint32_t connectorId = 0;
        int touchRotation = 0;
        std::unique_ptr<FrameScreen> screen;
        std::vector<juce::Image> images; // one per flipper buffer
    };

    FlipApi& mFlips;
    DumbBufferApi& mBuffers;
    RgaApi* mRga;
    CursorBufferApi& mCursors;
    FlipperRegistry mRegistry;
    TimerStarterFactory mTimerStarters;
    std::vector<std::unique_ptr<Entry>> mScreens;
};

} // namespace Port
} // namespace QF

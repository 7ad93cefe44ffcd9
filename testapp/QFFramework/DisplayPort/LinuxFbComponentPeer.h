#pragma once

// The peer of every JUCE window on the player: no window system, so a peer
// is a rectangle of the desktop whose repaints go to the screens that show
// it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace QF {
namespace Port {

class DrmCursor;

// What a peer needs of the display device.
class PeerDisplay
{
public:
    virtual ~PeerDisplay() = default;
    virtual void Repaint(const juce::Rectangle<int>& desktopArea) = 0;
    virtual void RenderAndFlipAll() = 0;
    virtual juce::Rectangle<int> MainDisplayUserArea() = 0;
};

class LinuxFbComponentPeer : public juce::ComponentPeer
{
public:
    LinuxFbComponentPeer(juce::Component& component, int styleFlags, PeerDisplay& display);
    ~LinuxFbComponentPeer() override;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool visible) override;
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>& bounds, bool isNowFullScreen) override;
    juce::Rectangle<int> getBounds() const override { return mBounds; }
    juce::Point<float> localToGlobal(juce::Point<float> p) override
    {
        return p + mBounds.getPosition().toFloat();
    }
    juce::Point<float> globalToLocal(juce::Point<float> p) override
    {
        return p - mBounds.getPosition().toFloat();
    }
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool fullScreen) override;
    bool isFullScreen() const override { return mFullScreen; }
    void setIcon(const juce::Image&) override {}
    bool contains(juce::Point<int> localPos, bool trueIfInChildWindow) const override;
    OptionalBorderSize getFrameSizeIfPresent() const override
    {
        return OptionalBorderSize(juce::BorderSize<int>());
    }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return true; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint(const juce::Rectangle<int>& area) override;
    void performAnyPendingRepaintsNow() override { mDisplay.RenderAndFlipAll(); }
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {"Software Renderer"}; }

    bool IsVisible() const { return mVisible; }
    // JUCE asks the platform for the modifiers held right now (empty: its own
    // last known ones).
    static void SetRealtimeModifiers(std::function<juce::ModifierKeys()> modifiers)
    {
        getNativeRealtimeModifiers = std::move(modifiers);
    }
    // The cursor the window last asked for (null: the arrow).
    void SetCursor(std::shared_ptr<DrmCursor> cursor) { mCursor = std::move(cursor); }
    const std::shared_ptr<DrmCursor>& GetCursor() const { return mCursor; }

private:
    juce::Rectangle<int> DesktopArea() const { return mBounds; }

    PeerDisplay& mDisplay;
    juce::Rectangle<int> mBounds;
    std::shared_ptr<DrmCursor> mCursor;
    bool mFullScreen = false;
    bool mVisible = false;
};

// The desktop's display list: one display per screen in screen order, its
// area scaled; a screen of no scaled width is left out; the display at x 0 is
// the main one.
struct PortDisplay
{
    juce::Rectangle<int> userArea;
    juce::Rectangle<int> totalArea;
    double scale = 1.0;
    double dpi = 72.0;
    bool isMain = false;
};
std::vector<PortDisplay> FindDisplays(const std::vector<juce::Rectangle<int>>& screenBounds,
                                      float masterScale);

// Paints the windows of the desktop, back to front, into one screen
// buffer's image: each showing window with a peer within the buffer's dirty
// region (desktop coordinates), which is taken out and left empty. False when
// there was nothing to draw.
bool RenderPeers(juce::Image& image, const juce::Rectangle<int>& screenBounds,
                 juce::RectangleList<int>& dirty);

} // namespace Port
} // namespace QF

/*
 * Implements JUCE windows as plain rectangles of the desktop and paints them into screen buffers.
 * A peer turns repaints of its own area into desktop coordinates and passes them to PeerDisplay.
 * RenderPeers later takes a buffer's collected dirty region and has each window that touches it
 * paint its part. Desktop coordinates link the two halves, and the order of JUCE's desktop list
 * decides which window lies in front.
 */
#include "QFFramework/DisplayPort/LinuxFbComponentPeer.h"

namespace QF {
namespace Port {

LinuxFbComponentPeer::LinuxFbComponentPeer(juce::Component& component, int styleFlags, PeerDisplay& display)
    : juce::ComponentPeer(component, styleFlags), mDisplay(display)
{
    // Every new top-level window takes the keyboard focus.
    handleFocusGain();
}

LinuxFbComponentPeer::~LinuxFbComponentPeer()
{
    // What the window covered shows what lies beneath it again.
    mDisplay.Repaint(DesktopArea());
}

void LinuxFbComponentPeer::setVisible(bool visible)
{
    if (visible == mVisible)
        return;
    mVisible = visible;
    // Needed both ways: a shown window has to be drawn, a hidden one uncovers what is beneath.
    mDisplay.Repaint(DesktopArea());
}

void LinuxFbComponentPeer::setBounds(const juce::Rectangle<int>& bounds, bool isNowFullScreen)
{
    // The request ends up in repaint() below, which clips to mBounds and shifts by it, so it has
    // to be made once with the old and once with the new bounds.
    component.repaint(); // the old area
    mBounds = bounds;
    mFullScreen = isNowFullScreen;
    component.repaint(); // the new area
}

void LinuxFbComponentPeer::setFullScreen(bool fullScreen)
{
    juce::Rectangle<int> target;
    if (fullScreen)
        target = mDisplay.MainDisplayUserArea();
    else
        target = getNonFullScreenBounds().isEmpty() ? mBounds : getNonFullScreenBounds();
    // With an empty target, such as a main display without area, both the bounds and the
    // full-screen flag stay as they are.
    if (!target.isEmpty())
        setBounds(target, fullScreen);
    component.repaint();
}

bool LinuxFbComponentPeer::contains(juce::Point<int> localPos, bool) const
{
    if (!mBounds.withZeroOrigin().contains(localPos))
        return false;
    const juce::Point<int> desktop = localPos + mBounds.getPosition();
    juce::Desktop& desk = juce::Desktop::getInstance();
    // Goes from the front window, last in the list, to the back. If B lies over A and both hold
    // the point, A's search meets B first and returns false, while B's meets itself and returns
    // true.
    for (int i = desk.getNumComponents(); --i >= 0;) {
        juce::Component* other = desk.getComponent(i);
        if (other == &component)
            return true;
        if (auto* peer = other->getPeer())
            if (peer->contains(peer->globalToLocal(desktop.toFloat()).roundToInt(), true))
                return false;
    }
    // Reached only when the component isn't in the desktop list.
    return false;
}

void LinuxFbComponentPeer::repaint(const juce::Rectangle<int>& area)
{
    // The area is relative to the window: for one at (100, 50), an area at (10, 10) is reported at
    // (110, 60).
    const juce::Rectangle<int> local = area.getIntersection(mBounds.withZeroOrigin());
    if (!local.isEmpty())
        mDisplay.Repaint(local + mBounds.getPosition());
}

std::vector<PortDisplay> FindDisplays(const std::vector<juce::Rectangle<int>>& screenBounds,
                                      float masterScale)
{
    std::vector<PortDisplay> displays;
    for (const juce::Rectangle<int>& bounds : screenBounds) {
        // Scales position and size alike: at 0.5, a 1920×1080 screen at x 1920 becomes 960×540 at
        // x 960.
        const juce::Rectangle<int> area = (bounds.toFloat() * masterScale).toNearestInt();
        if (area.getWidth() == 0)
            continue;
        PortDisplay display;
        display.userArea = display.totalArea = area;
        display.scale = masterScale;
        display.isMain = bounds.getX() == 0;
        displays.push_back(display);
    }
    return displays;
}

bool RenderPeers(juce::Image& image, const juce::Rectangle<int>& screenBounds,
                 juce::RectangleList<int>& dirty)
{
    juce::RectangleList<int> region;
    // Empties dirty before painting, so that areas added to it meanwhile are kept for the next
    // call.
    region.swapWith(dirty);
    if (region.isEmpty())
        return false;
    juce::Desktop& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        juce::Component* window = desktop.getComponent(i);
        juce::ComponentPeer* peer = window != nullptr && window->isShowing() ? window->getPeer() : nullptr;
        if (peer == nullptr)
            continue;
        const juce::Rectangle<int> peerArea = peer->getBounds();
        // Each window clips its own copy, since the windows after it need the whole region.
        juce::RectangleList<int> clip(region);
        clip.clipTo(screenBounds);
        clip.clipTo(peerArea);
        if (clip.isEmpty())
            continue;
        // From here on coordinates are those of the image: on a screen at x 1920, a window at x
        // 2000 gets the origin 80.
        clip.offsetAll(-screenBounds.getPosition());
        const juce::Point<int> origin = peerArea.getPosition() - screenBounds.getPosition();
        std::unique_ptr<juce::LowLevelGraphicsContext> context(
            juce::LookAndFeel::getDefaultLookAndFeel().createGraphicsContext(image, origin, clip));
        peer->handlePaint(*context);
    }
    // True even if no window touched the region, because it has been used up.
    return true;
}

} // namespace Port
} // namespace QF

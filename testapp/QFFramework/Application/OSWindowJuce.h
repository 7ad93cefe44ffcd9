#pragma once

// The framework's native window: a JUCE document window that offers the
// window services to the root window it hosts and receives the power key.
// The root window and renderer hook-up come with the control base; until
// then the window stands alone.

#include "QFFramework/Application/IWindowOSServices.h"
#include "QFFramework/Application/SystemKeyHandler.h"
#include "QFFramework/ObjectBase/RefCountedObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace QF {

class LControl;
class LRenderContextInfo;
class LRenderer;
class LRootWindow;

// The framework's virtual key number of a JUCE key code (arrows, Home/End,
// PageUp/Down, Insert/Delete, Escape, Return, Tab, Backspace, F1-F24, space,
// letters, digits); 0 for every other key. JUCE 7's X11 key codes are keysym
// low bytes, not the numbers the key tables use.
int VirtualKeyFromJuceKeyCode(int juceKeyCode);

class OSWindow : public juce::DocumentWindow, public juce::SystemKeyHandler, public IWindowOSServices
{
public:
    // Makes the peer of every OSWindow created afterwards; empty gives JUCE's
    // own peer (X11 on a desktop, the screen port on the player). Tests
    // install a peer of their own.
    using PeerFactory = std::function<juce::ComponentPeer*(juce::Component&, int styleFlags)>;
    static void SetPeerFactory(PeerFactory factory);
    // A desktop's stand-ins for the player's own input (off by default, as
    // on the player): F12 is the power key, and a Ctrl+click leaves a finger
    // on the touch panel (the next free one) until Ctrl is let go, so that
    // one mouse can hold several fingers down at once.
    static void SetDesktopStandIns(bool on);

    OSWindow();
    ~OSWindow() override;

    // IWindowOSServices
    int SetTitle(const String& title) override;
    int InvalidateClientArea() override;
    int InvalidateRect(const RectT<int>& rect) override;
    int GetClientRect(RectT<int>& out) override;
    PointT<int> ScreenToClient(PointT<int> point) override;
    PointT<int> ClientToScreen(PointT<int> point) override;
    int SetWindowRect(const RectT<int>& rect) override;
    int Show(int command) override;
    int RepaintWindow() override;
    int BringToFront() override;
    int ToFront(bool grabFocus) override;
    int Destroy(int result) override;
    int RunModal() override;
    bool IsModal() override { return mModal; }
    bool IsActiveWindow() override;
    bool HasKeyboardFocus() override;
    int GrabKeyboardFocus() override;
    const void* SetCursor(const void* cursor) override;
    PointT<int> GetMousePosition() override;
    int GetMouseButtons() override;
    void* GetNativeHandle() override;
    void SetTextInputActive(bool, int) override {}

    // juce::SystemKeyHandler
    int systemPowerKeyPressed() override;
    int systemPowerKeyReleased() override { return 0; }

    bool IsApplicationMainWindow() const;

    // Creates the root window over this window's services, gives it the
    // renderer and registers it with the application.
    int AttachRenderer(const RCPtr<LRenderer>& renderer);
    // A renderer of the type (3: JUCE; others throw the renderer factory's
    // domain error) attached; asserts (line 130) unless this is the main window.
    int CreateRootWindow(int rendererType);
    const RCPtr<LRootWindow>& GetRootWindow() const;
    const RCPtr<LRenderContextInfo>& GetRenderContext() const { return mRenderContext; }

    // The application's window for a control: a new top-level window whose
    // root window holds the control, titled with its label, placed at its
    // rectangle in the active window's client coordinates, with a close
    // button unless the style is 0. The new root window's index in the
    // application's list, or 0x80000008 (no window left behind).
    static int OpenForControl(const RCPtr<LControl>& control, int style);

    // Renders the root window's invalid region (the whole window when that
    // and the clip cover it exactly) and shows the clip area from the
    // context's image.
    void paint(juce::Graphics& g) override;

    // The cursor the last SetCursor replaced (one slot for the process).
    static const juce::MouseCursor& PreviousCursor();

protected:
    juce::ComponentPeer* createNewPeer(int styleFlags, void* nativeWindowToAttachTo) override;
    void mouseEnter(const juce::MouseEvent&) override {}
    void mouseExit(const juce::MouseEvent&) override {}
    void mouseMagnify(const juce::MouseEvent&, float) override {}
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override { mouseMove(event); }
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;
    void resized() override;
    void closeButtonPressed() override;
    void moved() override {}

private:
    static int ButtonOf(const juce::ModifierKeys& modifiers);
    static uint32_t MouseModifiersOf(const juce::ModifierKeys& modifiers);
    void ForwardButton(int kind, int button, const juce::MouseEvent& event);

    RCPtr<LRootWindow> mRootWindow;
    RCPtr<LRenderer> mRenderer;
    RCPtr<LRenderContextInfo> mRenderContext;

    int mLastX = 0;
    int mLastY = 0;
    int mMouseButtons = 0;
    // The fingers a Ctrl+click left down, by pointer index, and whether the
    // release of the button that placed the last one is still to come.
    std::vector<juce::Point<int>> mPinnedFingers;
    bool mPinningPress = false;
    bool mModal = false;
};

} // namespace QF

#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"

#include "QFFramework/Utilities/Graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace QF {

class LMeasurementRenderer;
class LGlobalHotKeyManager;
class LRootWindow;
class LFont;

// What the graphics code needs of the application object: its measurement
// renderer and its millisecond tick. The application installs providers;
// tests install their own (a fake clock drives the renderer's bitmap purge).
RCPtr<LMeasurementRenderer> GetAppMeasurementRenderer();
void SetAppMeasurementRendererProvider(std::function<RCPtr<LMeasurementRenderer>()> provider);
uint32_t GetAppTickCount();
void SetAppTickCountProvider(std::function<uint32_t()> provider); // empty: the monotonic clock
// The power key of the main window; 0 while the application installs none.
int AppPowerButtonPressed();
void SetAppPowerButtonHandler(std::function<int()> handler);
// The application's hot-key table (it posts to the default notification
// centre); tests may install their own.
LGlobalHotKeyManager& GetAppHotKeys();
void SetAppHotKeys(LGlobalHotKeyManager* hotKeys); // null: the application's own
// The application's root windows, in creation order; the active one is the first.
void RegisterAppRootWindow(LRootWindow* window);
void UnregisterAppRootWindow(LRootWindow* window);
const std::vector<LRootWindow*>& GetAppRootWindows();
LRootWindow* GetAppActiveRootWindow();
// The application answers the active root window itself once it exists (empty: the first registered).
void SetAppActiveRootWindowProvider(std::function<LRootWindow*()> provider);
// The application's default font (DejaVu Sans 12 unless a provider says otherwise).
RCPtr<LFont> GetAppDefaultFont();
void SetAppDefaultFontProvider(std::function<RCPtr<LFont>()> provider);
// The screen area (the player's panel unless a provider says otherwise).
RectT<int> GetAppScreenArea();
void SetAppScreenAreaProvider(std::function<RectT<int>()> provider);
// Whether a virtual key (16 shift, 17 control, 18 alt, ...) is held, as the
// application reports it; false while none is installed.
bool IsAppKeyDown(int virtualKey);
void SetAppKeyStateProvider(std::function<bool(int)> provider);
// The pointer's position on the screen, as the application reports it; (0, 0) while none is installed.
PointT<int> GetAppMousePosition();
void SetAppMousePositionProvider(std::function<PointT<int>()> provider);
// The held mouse buttons (1 left, 2 middle, 4 right) as the application reports them; 0 while none is
// installed.
uint32_t GetAppMouseButtons();
void SetAppMouseButtonsProvider(std::function<uint32_t()> provider);

} // namespace QF

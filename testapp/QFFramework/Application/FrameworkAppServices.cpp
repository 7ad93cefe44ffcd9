/*
 * Keeps the process-wide hooks through which framework code reaches the application. A setter
 * replaces one slot, and the matching getter calls what is installed or gives a built-in answer
 * while the slot is empty, so installing an empty function brings the built-in answer back. The
 * measurement renderer, tick and power-button slots share one mutex: their readers copy the
 * function under the lock and call it after the lock is gone. The other slots are plain statics
 * without a lock, so callers must not let a set and a read of those overlap on two threads.
 */
#include "QFFramework/Application/FrameworkAppServices.h"

#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/Renderer/Renderer.h"
#include "QFFramework/System/HotKeyManager.h"
#include "QFFramework/Utilities/Graphics/Font.h"

#include <algorithm>

#include <ctime>
#include <mutex>

namespace QF {

namespace {
// One mutex covers all three slots, because a std::function may not be copied on one thread while
// another assigns it.
struct Providers
{
    std::mutex mutex;
    std::function<RCPtr<LMeasurementRenderer>()> renderer;
    std::function<uint32_t()> tick;
    std::function<int()> powerButton;
};
Providers& Get()
{
    // Allocated once and not freed, so code that runs while other statics are destroyed at exit
    // can still ask for a provider.
    static Providers* providers = new Providers;
    return *providers;
}
} // namespace

RCPtr<LMeasurementRenderer> GetAppMeasurementRenderer()
{
    // The provider runs from this copy, outside the lock. std::mutex is not recursive: a provider
    // that asked for the tick count while the lock was held would deadlock.
    std::function<RCPtr<LMeasurementRenderer>()> provider;
    {
        std::lock_guard<std::mutex> lock(Get().mutex);
        provider = Get().renderer;
    }
    RCPtr<LMeasurementRenderer> renderer = provider ? provider() : RCPtr<LMeasurementRenderer>();
    // A missing provider and one that returns null end in the same report.
    if (!renderer)
        AssertionFailure("Application/FrameworkApp.h", 207); // no root window yet
    return renderer;
}

void SetAppMeasurementRendererProvider(std::function<RCPtr<LMeasurementRenderer>()> provider)
{
    std::lock_guard<std::mutex> lock(Get().mutex);
    Get().renderer = std::move(provider);
}

uint32_t GetAppTickCount()
{
    std::function<uint32_t()> provider;
    {
        std::lock_guard<std::mutex> lock(Get().mutex);
        provider = Get().tick;
    }
    if (provider)
        return provider();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened to 64 bits before the multiplication, then cut to 32: 3 s and 250,000,000 ns give
    // 3250. The count wraps to 0 after 2^32 ms, about 49.7 days, so measure intervals by unsigned
    // subtraction.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void SetAppTickCountProvider(std::function<uint32_t()> provider)
{
    std::lock_guard<std::mutex> lock(Get().mutex);
    Get().tick = std::move(provider);
}

int AppPowerButtonPressed()
{
    std::function<int()> handler;
    {
        std::lock_guard<std::mutex> lock(Get().mutex);
        handler = Get().powerButton;
    }
    return handler ? handler() : 0;
}

void SetAppPowerButtonHandler(std::function<int()> handler)
{
    std::lock_guard<std::mutex> lock(Get().mutex);
    Get().powerButton = std::move(handler);
}

} // namespace QF

namespace QF {

namespace {
struct ControlServices
{
    // Not owned: SetAppHotKeys takes no reference, so whoever installs a table keeps it alive
    // until another table or null replaces it.
    LGlobalHotKeyManager* installedHotKeys = nullptr;
    std::vector<LRootWindow*> rootWindows;
    std::function<RectT<int>()> screenArea;
    std::function<RCPtr<LFont>()> defaultFont;
};
ControlServices& Services()
{
    static ControlServices* services = new ControlServices;
    return *services;
}
} // namespace

LGlobalHotKeyManager& GetAppHotKeys()
{
    if (Services().installedHotKeys)
        return *Services().installedHotKeys;
    // Built on the first call that finds no installed table, and only once even when threads race
    // here. It survives a later install and is handed out again after null is set.
    static LGlobalHotKeyManager* own = [] {
        auto* manager =
            new LGlobalHotKeyManager(RCPtr<LNotificationQueue>(GetDefaultNotificationCenter().Get()));
        manager->AddRef(); // lives as long as the process
        return manager;
    }();
    return *own;
}

void SetAppHotKeys(LGlobalHotKeyManager* hotKeys)
{
    Services().installedHotKeys = hotKeys;
}

void RegisterAppRootWindow(LRootWindow* window)
{
    Services().rootWindows.push_back(window);
}

void UnregisterAppRootWindow(LRootWindow* window)
{
    auto& windows = Services().rootWindows;
    // Drops every entry equal to the pointer and keeps the order of the others; an unknown window
    // changes nothing. If the first window goes, the next becomes the fallback active one.
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

const std::vector<LRootWindow*>& GetAppRootWindows()
{
    // This is the live list, not a copy: registering or unregistering a window while looping over
    // it invalidates the iterators.
    return Services().rootWindows;
}

namespace {
std::function<LRootWindow*()>& ActiveRootWindowProvider()
{
    static std::function<LRootWindow*()> provider;
    return provider;
}
} // namespace

void SetAppActiveRootWindowProvider(std::function<LRootWindow*()> provider)
{
    ActiveRootWindowProvider() = std::move(provider);
}

LRootWindow* GetAppActiveRootWindow()
{
    // An installed provider has the last word: if it answers null, the registered windows are not
    // consulted.
    if (ActiveRootWindowProvider())
        return ActiveRootWindowProvider()();
    return Services().rootWindows.empty() ? nullptr : Services().rootWindows.front();
}

RCPtr<LFont> GetAppDefaultFont()
{
    if (Services().defaultFont)
        return Services().defaultFont();
    return LFont::GetCached(String("DejaVu Sans"), 0, 12.0f);
}

void SetAppDefaultFontProvider(std::function<RCPtr<LFont>()> provider)
{
    Services().defaultFont = std::move(provider);
}

RectT<int> GetAppScreenArea()
{
    return Services().screenArea ? Services().screenArea() : RectT<int>(0, 0, 1280, 800);
}

void SetAppScreenAreaProvider(std::function<RectT<int>()> provider)
{
    Services().screenArea = std::move(provider);
}

namespace {
std::function<bool(int)>& KeyStateProvider()
{
    static std::function<bool(int)> provider;
    return provider;
}
} // namespace

bool IsAppKeyDown(int virtualKey)
{
    return KeyStateProvider() ? KeyStateProvider()(virtualKey) : false;
}

void SetAppKeyStateProvider(std::function<bool(int)> provider)
{
    KeyStateProvider() = std::move(provider);
}

namespace {
std::function<PointT<int>()>& MousePositionProvider()
{
    static std::function<PointT<int>()> provider;
    return provider;
}
} // namespace

PointT<int> GetAppMousePosition()
{
    return MousePositionProvider() ? MousePositionProvider()() : PointT<int>();
}

void SetAppMousePositionProvider(std::function<PointT<int>()> provider)
{
    MousePositionProvider() = std::move(provider);
}

namespace {
std::function<uint32_t()>& MouseButtonsProvider()
{
    static std::function<uint32_t()> provider;
    return provider;
}
} // namespace

uint32_t GetAppMouseButtons()
{
    return MouseButtonsProvider() ? MouseButtonsProvider()() : 0u;
}

void SetAppMouseButtonsProvider(std::function<uint32_t()> provider)
{
    MouseButtonsProvider() = std::move(provider);
}

} // namespace QF

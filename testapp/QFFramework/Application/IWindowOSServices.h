#pragma once

// The window services a root window and the application object ask of the
// native window that hosts them (OSWindow is the one implementation).

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"

#include <cstdint>

namespace QF {

class IWindowOSServices
{
public:
    virtual ~IWindowOSServices() = default;
    virtual int SetTitle(const String& title) = 0;
    virtual int InvalidateClientArea() = 0;
    virtual int InvalidateRect(const RectT<int>& rect) = 0;
    virtual int GetClientRect(RectT<int>& out) = 0;
    virtual PointT<int> ScreenToClient(PointT<int> point) = 0;
    virtual PointT<int> ClientToScreen(PointT<int> point) = 0;
    virtual int SetWindowRect(const RectT<int>& rect) = 0;
    virtual int Show(int command) = 0;
    virtual int RepaintWindow() = 0;
    virtual int BringToFront() = 0;
    virtual int ToFront(bool grabFocus) = 0;
    virtual int Destroy(int result) = 0;
    virtual int RunModal() = 0;
    virtual bool IsModal() = 0;
    virtual bool IsActiveWindow() = 0;
    virtual bool HasKeyboardFocus() = 0;
    virtual int GrabKeyboardFocus() = 0;
    // The argument is ignored: the window's own cursor is remembered and the
    // normal arrow set; the remembered cursor is returned.
    virtual const void* SetCursor(const void* cursor) = 0;
    virtual PointT<int> GetMousePosition() = 0;
    virtual int GetMouseButtons() = 0;
    virtual void* GetNativeHandle() = 0;
    virtual void SetTextInputActive(bool gained, int flag) = 0;
};

} // namespace QF

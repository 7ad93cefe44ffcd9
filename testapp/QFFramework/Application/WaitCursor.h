#pragma once

// Shown while long work runs: the wait cursor on the active root window (or
// the first one), the text at once in the status bar; both put back when
// the scope ends.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/StringT.h"

namespace QF {

class LRootWindow;

class LWaitCursor
{
public:
    explicit LWaitCursor(const String& statusText);
    ~LWaitCursor();
    LWaitCursor(const LWaitCursor&) = delete;
    LWaitCursor& operator=(const LWaitCursor&) = delete;

    const RCPtr<LRootWindow>& GetWindow() const { return mWindow; }

private:
    RCPtr<LRootWindow> mWindow;
    String mPreviousCursor;
    const void* mPreviousNativeCursor = nullptr;
};

} // namespace QF

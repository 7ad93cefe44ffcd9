/*
 * Defines the cursor names and turns a name into a JUCE standard cursor. A caller's request goes
 * through the running application's virtual GetCursor, whose shell override ends in Load below.
 * Load looks the name up by its characters and keeps one current cursor object, which it replaces
 * when another cursor is wanted.
 */
#include "QFFramework/Application/CursorNames.h"

#include "QFFramework/Application/FrameworkApp.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace QF {

// Built in this order, each from its own text.
const String UI_CURSOR_APP_STARTING("UI_CURSOR_APP_STARTING");
const String UI_CURSOR_ARROW("UI_CURSOR_ARROW");
const String UI_CURSOR_IBEAM("UI_CURSOR_IBEAM");
const String UI_CURSOR_WAIT("UI_CURSOR_WAIT");
const String UI_CURSOR_CROSS("UI_CURSOR_CROSS");
const String UI_CURSOR_UP_ARROW("UI_CURSOR_UP_ARROW");
const String UI_CURSOR_SIZE_ALL("UI_CURSOR_SIZE_ALL");
const String UI_CURSOR_SIZE_NWSE("UI_CURSOR_SIZE_NWSE");
const String UI_CURSOR_SIZE_NESW("UI_CURSOR_SIZE_NESW");
const String UI_CURSOR_SIZE_WE("UI_CURSOR_SIZE_WE");
const String UI_CURSOR_SIZE_NS("UI_CURSOR_SIZE_NS");
const String UI_CURSOR_HAND("UI_CURSOR_HAND");
const String UI_CURSOR_HELP("UI_CURSOR_HELP");
const String UI_CURSOR_NO_DROP("UI_CURSOR_NO_DROP");
const String UI_CURSOR_DROP_MOVE("UI_CURSOR_DROP_MOVE");
const String UI_CURSOR_DROP_COPY("UI_CURSOR_DROP_COPY");
const String UI_CURSOR_SPLIT_V("UI_CURSOR_SPLIT_V");
const String UI_CURSOR_SPLIT_H("UI_CURSOR_SPLIT_H");
const String UI_CURSOR_ROTATE("UI_CURSOR_ROTATE");
const String UI_CURSOR_MAG("UI_CURSOR_MAG");
const String UI_CURSOR_MAG_PLUS("UI_CURSOR_MAG_PLUS");
const String UI_CURSOR_MAG_MINUS("UI_CURSOR_MAG_MINUS");
// The map compares characters, so this name finds the arrow's entry and needs none of its own.
const String UI_CURSOR_DEFAULT("UI_CURSOR_ARROW");

const void* GetCursor(const String& name)
{
    return gApplication ? gApplication->GetCursor(name) : nullptr;
}

// The keys are copied from the constants above, so no map may be built before they are
// initialised, for instance by a static object in another source file. Names without an entry,
// such as UI_CURSOR_HELP or UI_CURSOR_ROTATE, take the assertion path in Load.
LCursorMap::LCursorMap()
    : mTypes{{UI_CURSOR_ARROW, juce::MouseCursor::NormalCursor},
             {UI_CURSOR_IBEAM, juce::MouseCursor::IBeamCursor},
             {UI_CURSOR_WAIT, juce::MouseCursor::WaitCursor},
             {UI_CURSOR_CROSS, juce::MouseCursor::CrosshairCursor},
             {UI_CURSOR_UP_ARROW, juce::MouseCursor::TopEdgeResizeCursor},
             {UI_CURSOR_SIZE_ALL, juce::MouseCursor::UpDownLeftRightResizeCursor},
             {UI_CURSOR_SIZE_NWSE, juce::MouseCursor::TopLeftCornerResizeCursor},
             {UI_CURSOR_SIZE_NESW, juce::MouseCursor::TopRightCornerResizeCursor},
             {UI_CURSOR_SIZE_WE, juce::MouseCursor::LeftRightResizeCursor},
             {UI_CURSOR_SIZE_NS, juce::MouseCursor::UpDownResizeCursor},
             {UI_CURSOR_HAND, juce::MouseCursor::PointingHandCursor},
             {UI_CURSOR_NO_DROP, juce::MouseCursor::DraggingHandCursor}}
{
}

// Defined here because the header only forward-declares juce::MouseCursor, and the unique_ptr
// needs the complete type to delete it.
LCursorMap::~LCursorMap() = default;

const juce::MouseCursor* LCursorMap::Load(const String& name)
{
    int type = juce::MouseCursor::NormalCursor;
    const auto found = mTypes.find(name);
    if (found != mTypes.end())
        type = found->second;
    else
        AssertionFailure("Application/ApplicationBaseJuce", 863);
    auto cursor =
        std::make_unique<juce::MouseCursor>(static_cast<juce::MouseCursor::StandardCursorType>(type));
    // An equal cursor keeps the old object, so pointers handed out earlier stay valid. A different
    // one destroys it: after a load of UI_CURSOR_HAND, loading UI_CURSOR_IBEAM leaves the first
    // pointer dangling.
    if (!mCurrent || *mCurrent != *cursor)
        mCurrent = std::move(cursor);
    return mCurrent.get();
}

} // namespace QF

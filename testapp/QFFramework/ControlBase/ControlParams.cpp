/*
 * Supplies the pools, factories and text forms behind the parameter classes. A Pool function
 * builds its pool on the first call, and the class-level new and delete reach the storage through
 * it. The Create functions hand the fresh object straight to a counted pointer. Text forms in the
 * point family are layered: a derived ToString calls its base first and appends its own part. The
 * constructors and destructors of classes that hold counted controls or menus are defined here,
 * where those types are complete.
 */
#include "QFFramework/ControlBase/ControlParams.h"

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/Controls/MenuDescriptor.h"

namespace QF {

// The pools, built at start in this order.
ReuseAllocator<LMouseButtonParam, 32>& LMouseButtonParam::Pool()
{
    // The pool is held by a plain static pointer and is not destroyed at exit, so a parameter
    // released during static destruction still finds its pool to return to.
    static auto* pool = new ReuseAllocator<LMouseButtonParam, 32>;
    return *pool;
}
ReuseAllocator<LMouseWheelParam, 4>& LMouseWheelParam::Pool()
{
    static auto* pool = new ReuseAllocator<LMouseWheelParam, 4>;
    return *pool;
}
ReuseAllocator<LConditionsParam, 4>& LConditionsParam::Pool()
{
    static auto* pool = new ReuseAllocator<LConditionsParam, 4>;
    return *pool;
}
ReuseAllocator<LValueParam, 4>& LValueParam::Pool()
{
    static auto* pool = new ReuseAllocator<LValueParam, 4>;
    return *pool;
}
ReuseAllocator<LPointWithModifiersParam, 32>& LPointWithModifiersParam::Pool()
{
    static auto* pool = new ReuseAllocator<LPointWithModifiersParam, 32>;
    return *pool;
}
// Locked: menu commands may be built off the GUI thread.
ReuseAllocator<LMenuActivationParam, 4>& LMenuActivationParam::Pool()
{
    static auto* pool = new ReuseAllocator<LMenuActivationParam, 4>(true);
    return *pool;
}

String LPointParam::ToString() const
{
    return String::FormatString("point(%d, %d)", x, y);
}

RCPtr<LPointWithModifiersParam> LPointWithModifiersParam::Create(const PointT<int>& point, uint32_t modifiers,
                                                                 int32_t pointerIndex)
{
    return RCPtr<LPointWithModifiersParam>(new LPointWithModifiersParam(point, modifiers, pointerIndex));
}

String LPointWithModifiersParam::ToString() const
{
    // The qualified call runs the base text without virtual dispatch. Point (3, 4) with modifiers
    // 1 gives "point(3, 4)  modifiers: 0x00000001".
    String text = LPointParam::ToString();
    text.Append(String::FormatString("  modifiers: 0x%08x", modifiers));
    return text;
}

RCPtr<LMouseButtonParam> LMouseButtonParam::Create(int32_t button, const PointT<int>& point,
                                                   uint32_t modifiers, bool doubleClick, uint32_t buttonsDown,
                                                   int32_t pointerIndex)
{
    return RCPtr<LMouseButtonParam>(
        new LMouseButtonParam(button, point, modifiers, doubleClick, buttonsDown, pointerIndex));
}

String LMouseWheelParam::ToString() const
{
    String text = LPointWithModifiersParam::ToString();
    text.Append(String::FormatString("  direction: %s", direction ? "up" : "down"));
    return text;
}

String LConditionsParam::ToString() const
{
    return String::FormatString("(%g, %g)", pointerPosition.x, pointerPosition.y);
}

String LValueParam::ToString() const
{
    // Prints the normalized value and leaves out the plain one: 0.25 appears as "ValueParam =
    // 0.250000".
    return String::FormatString("ValueParam = %lf", normalizedValue);
}

LSiblingKeyParam::LSiblingKeyParam(const KeyCode& key_, const RCPtr<LControl>& sender_)
    : key(key_), sender(sender_)
{
}
LSiblingKeyParam::~LSiblingKeyParam() = default;

LKeyParam::LKeyParam(const KeyCode& key_, bool fromWindow) : key(key_), originFlag(fromWindow) {}
LKeyParam::~LKeyParam() = default;

RCPtr<LKeyParam> LKeyParam::Create(const KeyCode& key, bool fromWindow)
{
    return RCPtr<LKeyParam>(new LKeyParam(key, fromWindow));
}

String LKeyParam::ToString() const
{
    return KeyCodeToString(key);
}

void LKeyParam::AppendToPath(LControl* control)
{
    // The entry is a counted pointer, so a control on the path stays alive as long as this
    // parameter holds it.
    path.emplace_back(control);
}

LControl* LKeyParam::GetLastInPath() const
{
    // The returned pointer is borrowed from the path. A caller that outlives the parameter needs
    // its own reference. An empty path gives null.
    return path.empty() ? nullptr : path.back().Get();
}

LMenuItemUpdater::LMenuItemUpdater(LControl* owner_) : owner(owner_) {}
LMenuItemUpdater::~LMenuItemUpdater() = default;

LMenuActivationParam::LMenuActivationParam(const RCPtr<LMenuDescriptor>& menu_, int32_t itemIndex_)
    : menu(menu_), itemIndex(itemIndex_)
{
}
LMenuActivationParam::~LMenuActivationParam() = default;

} // namespace QF

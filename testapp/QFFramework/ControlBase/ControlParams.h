/*
 * Defines plain data holders that share one counted base and are passed around by counted pointer.
 * Their fields are public and set by the constructors, so a receiver reads them directly. Classes
 * that use the pooling macro replace new and delete, which makes an ordinary new expression draw
 * from the pool of exactly that class and the last release give the block back. Parameters that
 * refer to a control or menu hold it counted, so it cannot vanish while the parameter is under
 * way.
 */
#pragma once

// The small counted objects that carry a control's input events, condition
// changes and value changes. Those made at the rate of pointer movement take
// their storage from pools of their own class.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/System/KeyCode.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"
#include "QFFramework/Utilities/Storage/ReuseAllocator.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstddef>
#include <vector>

namespace QF {

// Forward declarations are enough for the counted pointers below. Code that makes or destroys such
// a pointer needs the full type, which is why those constructors and destructors are not inline.
class LControl;
class LMenuDescriptor;

// Class-level new and delete through the class's own pool.
#define QF_POOLED_PARAM(Class, N)                                                                            \
public:                                                                                                      \
    static ReuseAllocator<Class, N>& Pool();                                                                 \
    static void* operator new(size_t size)                                                                   \
    {                                                                                                        \
        return Pool().Allocate(size);                                                                        \
    }                                                                                                        \
    static void operator delete(void* p)                                                                     \
    {                                                                                                        \
        Pool().Free(p);                                                                                      \
    }

// The counted base is virtual, so the most derived class constructs it and the whole chain shares
// one count. This class names no pool of its own.
class LPointParam : public virtual LRefCountedObject
{
public:
    explicit LPointParam(const PointT<int>& point) : x(point.x), y(point.y) {}
    String ToString() const override;
    PointT<int> GetPoint() const { return {x, y}; }
    int32_t x;
    int32_t y;
};

class LPointWithModifiersParam : public LPointParam
{
    // Each derived class repeats the macro with its own name. The inner operators hide the
    // inherited ones, so a larger derived object does not ask for storage from its parent's pool.
    // The destructor is virtual, so a delete through a base pointer still picks the operator of
    // the real class.
    QF_POOLED_PARAM(LPointWithModifiersParam, 32)
public:
    LPointWithModifiersParam(const PointT<int>& point, uint32_t modifiers_, int32_t pointerIndex_)
        : LPointParam(point), modifiers(modifiers_), pointerIndex(pointerIndex_)
    {
    }
    // Arguments come in the constructor's order. The result already owns the object, so the caller
    // needs no delete.
    static RCPtr<LPointWithModifiersParam> Create(const PointT<int>& point, uint32_t modifiers,
                                                  int32_t pointerIndex);
    String ToString() const override;
    uint32_t modifiers;
    int32_t pointerIndex;
};

class LMouseButtonParam : public LPointWithModifiersParam
{
    QF_POOLED_PARAM(LMouseButtonParam, 32)
public:
    LMouseButtonParam(int32_t button_, const PointT<int>& point, uint32_t modifiers, bool doubleClick_,
                      uint32_t buttonsDown_, int32_t pointerIndex)
        : LPointWithModifiersParam(point, modifiers, pointerIndex), button(button_),
          doubleClick(doubleClick_), buttonsDown(buttonsDown_)
    {
    }
    static RCPtr<LMouseButtonParam> Create(int32_t button, const PointT<int>& point, uint32_t modifiers,
                                           bool doubleClick, uint32_t buttonsDown, int32_t pointerIndex);
    int32_t button;
    bool doubleClick;
    uint32_t buttonsDown;
};

class LMouseWheelParam : public LPointWithModifiersParam
{
    // A wheel step carries no pointer index of its own: the constructor passes 0 to the base.
    QF_POOLED_PARAM(LMouseWheelParam, 4)
public:
    // 0 down, 1 up (vertical); 2, 3 the horizontal steps.
    LMouseWheelParam(const PointT<int>& point, uint32_t modifiers, int32_t direction_)
        : LPointWithModifiersParam(point, modifiers, 0), direction(direction_)
    {
    }
    String ToString() const override;
    int32_t direction;
};

class LConditionsParam : public virtual LRefCountedObject
{
    QF_POOLED_PARAM(LConditionsParam, 4)
public:
    // Both the old and the new conditions travel along, so a receiver can tell what changed
    // without having kept the former state itself.
    LConditionsParam(uint32_t previous, uint32_t current, const PointT<double>& position)
        : previousConditions(previous), conditions(current), pointerPosition(position)
    {
    }
    String ToString() const override;
    uint32_t previousConditions;
    uint32_t conditions;
    PointT<double> pointerPosition;
};

class LValueParam : public virtual LRefCountedObject
{
    QF_POOLED_PARAM(LValueParam, 4)
public:
    LValueParam(double normalized, double value_) : normalizedValue(normalized), value(value_) {}
    String ToString() const override;
    // This is the value that the text form shows; the other field is carried for receivers alone.
    double normalizedValue;
    double value;
};

class LSiblingKeyParam : public virtual LRefCountedObject
{
public:
    LSiblingKeyParam(const KeyCode& key_, const RCPtr<LControl>& sender_);
    ~LSiblingKeyParam() override;
    KeyCode key;
    // Counted, so the sending control outlives the handling of the key even if a receiver removes
    // it from its parent.
    RCPtr<LControl> sender;
    // Starts at -1, meaning that no receiver has used the key yet. The sender reads the answer
    // back from the same object.
    int32_t result = -1; // 0 once a receiver used the key
};

class LKeyParam : public virtual LRefCountedObject
{
public:
    LKeyParam(const KeyCode& key_, bool fromWindow);
    ~LKeyParam() override;
    static RCPtr<LKeyParam> Create(const KeyCode& key, bool fromWindow);
    String ToString() const override;
    void AppendToPath(LControl* control);
    LControl* GetLastInPath() const;
    KeyCode key;
    // Holds the constructor's fromWindow argument unchanged.
    bool originFlag;
    // Grows at the back, so the last entry is the control that handled the key most recently.
    // Entries are counted.
    std::vector<RCPtr<LControl>> path; // every control that passed the key on
};

class LMenuItemUpdater : public virtual LRefCountedObject
{
public:
    explicit LMenuItemUpdater(LControl* owner_);
    ~LMenuItemUpdater() override;
    // A counted reference: as long as an updater exists, its owner does too.
    RCPtr<LControl> owner;
};

class LMenuActivationParam : public virtual LRefCountedObject
{
    // The pool behind this macro is the one created with the locking argument, since these objects
    // can be made on more than one thread.
    QF_POOLED_PARAM(LMenuActivationParam, 4)
public:
    LMenuActivationParam(const RCPtr<LMenuDescriptor>& menu_, int32_t itemIndex_);
    ~LMenuActivationParam() override;
    // Keeps the menu alive until the activation has been handled, even if it is closed in the
    // meantime.
    RCPtr<LMenuDescriptor> menu;
    int32_t itemIndex;
};

} // namespace QF

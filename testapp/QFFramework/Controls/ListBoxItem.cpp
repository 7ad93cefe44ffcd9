/*
 * Turns a row's value, conditions and flags into a look number, and sends mouse captures to the
 * list in menu mode. Changes of value, conditions or flags end in UpdateLook, which selects the
 * look from ChooseLook and lays the row out again.
 */
#include "QFFramework/Controls/ListBoxItem.h"

#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

int32_t LListBoxItem::ChooseLook()
{
    const uint32_t c = GetConditions();
    const bool hovered = (c & kCondHover) || (c & kCondHoverShown);
    const bool selected = GetValue() >= 0.5;
    if (mSeparator)
        return 13;
    if (!IsEnabled(true))
        return selected ? 13 : 6;
    int32_t press = 0; // normal
    // During a captured left drag the row looks pressed only while the pointer is over it.
    if (c & kCondCapture) {
        if (c & kCondLeftDrag)
            press = hovered ? 2 : 1;
    } else if (hovered) {
        press = 1;
    }
    // Each group holds normal, hover and pressed in that order: a selected, marked row under the
    // pointer gets 10 + 1 = 11.
    const int32_t group = selected ? (mMarked ? 10 : 7) : (mMarked ? 3 : 0);
    return group + press;
}

QFRESULT LListBoxItem::UpdateLook()
{
    SelectLook(ChooseLook());
    Relayout();
    return 0;
}

void LListBoxItem::SetMarked(bool marked)
{
    if (marked == mMarked)
        return;
    mMarked = marked;
    UpdateLook();
}

void LListBoxItem::SetSeparator(bool separator)
{
    if (separator == mSeparator)
        return;
    mSeparator = separator;
    // Clearing the flag later does not bring the text back; it has to be set again.
    if (separator)
        SetText(String());
    UpdateLook();
}

void LListBoxItem::SetMenuMode(bool on)
{
    if (!GetParent())
        AssertionFailure("Controls/ListBoxItem.h", 66);
    mPassMouseToList = on;
}

QFRESULT LListBoxItem::SetCapture(int32_t button, const PointT<int>& point)
{
    if (!mPassMouseToList)
        return LControl::SetCapture(button, point);
    if (RCPtr<LControl> parent = GetParent()) {
        const RectT<double>& r = GetRect();
        // The list expects its own coordinates, so the row's origin is added.
        return parent->SetCapture(button, {point.x + RoundToInt(r.x), point.y + RoundToInt(r.y)});
    }
    AssertionFailure("Controls/ListBoxItem.cpp", 48);
    return LControl::SetCapture(button, point);
}

} // namespace QF

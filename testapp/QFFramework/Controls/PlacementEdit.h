#pragma once

// Changes part of a control's placement on one axis and keeps the rest:
// edit(position, size) gets the axis's position and size records.

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/Utilities/Computation/MathUtils.h"

namespace QF {

template <class Edit> bool EditAxisPlacement(LControl& control, int axis, Edit edit)
{
    AxisPlacement position;
    bool docked = false;
    PlacementReference size;
    control.GetAxisPlacement(axis, position, docked, size);
    edit(position, size);
    return control.SetAxisPlacement(axis, position, docked, size);
}

// Places a control's top-left corner at a point of its root window (whole
// pixels), moved back so that it ends at the window's right and bottom edges
// but never past its left or top edge. False without a window or parent.
inline bool PlaceInsideWindow(LControl& control, const PointT<int>& at)
{
    RCPtr<LRootWindow> root = control.GetTopLevelRootWindow();
    RCPtr<LControl> parent = control.GetParent();
    if (!root || !parent)
        return false;
    const PointT<int> client = root->GetClientSize();
    const PointT<double> origin = parent->GetPositionInRoot();
    const PointT<double> scroll = parent->GetScrollOffset();
    const int offset[2] = {MathUtils::Round(origin.x) - MathUtils::Round(scroll.x),
                           MathUtils::Round(origin.y) - MathUtils::Round(scroll.y)};
    const int point[2] = {at.x, at.y};
    const int own[2] = {MathUtils::Round(control.GetRect().width),
                        MathUtils::Round(control.GetRect().height)};
    const int room[2] = {client.x, client.y};
    for (int axis = 0; axis < 2; ++axis) {
        int v = point[axis];
        if (v + own[axis] > room[axis])
            v = room[axis] - own[axis];
        if (v < 0)
            v = 0;
        EditAxisPlacement(control, axis, [&](AxisPlacement& position, PlacementReference&) {
            position.mAnchor = 0;
            position.mPosition.mRel = 0;
            position.mPosition.mAbs = v - offset[axis];
        });
    }
    return true;
}

} // namespace QF

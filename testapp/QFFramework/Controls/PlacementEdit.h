#pragma once

// Changes part of a control's placement on one axis and keeps the rest:
// edit(position, size) gets the axis's position and size records.

#include "ControlBase/Control.h"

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

} // namespace QF

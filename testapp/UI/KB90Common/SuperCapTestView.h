#pragma once

// Made by the control factory for its skin class; only the control part
// the skin builds exists so far.

#include "ControlBase/Control.h"

class LSuperCapTestView : public QF::LControl
{
public:
    using QF::LControl::LControl;
};

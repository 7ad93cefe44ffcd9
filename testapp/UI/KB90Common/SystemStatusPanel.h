#pragma once

// Made by the control factory for its skin class; only the control part
// the skin builds exists so far.

#include "Controls/Panel.h"

class LSystemStatusPanel : public QF::LPanel
{
public:
    using QF::LPanel::LPanel;
};

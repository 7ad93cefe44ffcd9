#pragma once

// Made by the control factory for its skin class; only the control part
// the skin builds exists so far.

#include "TestAppCommon/TestModuleView.h"

class LVersionsTestView : public QF::LTestModuleView
{
public:
    using QF::LTestModuleView::LTestModuleView;
};

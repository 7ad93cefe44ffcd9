#pragma once

// Made by the control factory for its skin class; only the control part
// the skin builds exists so far.

#include "TestAppCommon/TabControlTestModuleView.h"

namespace QF {

class LUITestsView : public LTabControlTestModuleView
{
public:
    using LTabControlTestModuleView::LTabControlTestModuleView;
};

} // namespace QF

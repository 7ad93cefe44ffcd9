#pragma once

// Made by the control factory for its skin class; only the control part
// the skin builds exists so far.

#include "TestAppCommon/TestModuleView.h"

namespace QF {

class LAudioOutTestConfigurationView : public LTestModuleView
{
public:
    using LTestModuleView::LTestModuleView;
};

} // namespace QF

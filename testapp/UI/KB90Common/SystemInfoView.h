#pragma once

// Made by the control factory for its skin class; only the control part
// the skin builds exists so far.

#include "TestAppCommon/TestModuleView.h"

namespace QF {
namespace KB90 {

class LSystemInfoView : public LTestModuleView
{
public:
    using LTestModuleView::LTestModuleView;
};

} // namespace KB90
} // namespace QF

#pragma once

// The base of every test view: a panel the skin fills. The test-module
// side of it is not built yet.

#include "Controls/Panel.h"

namespace QF {

class LTestModuleView : public LPanel
{
public:
    using LPanel::LPanel;
};

} // namespace QF

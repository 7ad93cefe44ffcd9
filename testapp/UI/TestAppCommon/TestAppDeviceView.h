#pragma once

// The common device view base of the board's device view.

#include "TestAppCommon/TabControlTestModuleView.h"

namespace QF {

class LTestAppDeviceView : public LTabControlTestModuleView
{
public:
    using LTabControlTestModuleView::LTabControlTestModuleView;
};

} // namespace QF

#pragma once

// A test view whose pages are tabs; the base of the test group views.

#include "TestAppCommon/TestModuleView.h"

namespace QF {

class LTabControlTestModuleView : public LTestModuleView
{
public:
    using LTestModuleView::LTestModuleView;
};

} // namespace QF

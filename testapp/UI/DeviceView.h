#pragma once

// The application's device view, the skin's "viewDevice": the test screen
// whose tabs hold the test groups.

#include "KB90Common/KB90TestAppDeviceView.h"

namespace QF {

class LDeviceView : public LKB90TestAppDeviceView
{
public:
    using LKB90TestAppDeviceView::LKB90TestAppDeviceView;
};

} // namespace QF

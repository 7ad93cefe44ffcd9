#pragma once

// A multi-look label that shows a test's status.

#include "TestAppCommon/MultiLookLabel.h"

namespace QF {

class LTestStatusMultiLookLabel : public LMultiLookLabel
{
public:
    using LMultiLookLabel::LMultiLookLabel;
};

} // namespace QF

#pragma once

// A multi-look label that shows a test's status: each status selects one of
// the looks its skin gives it; the page sets the text that names it.

#include "UI/TestAppCommon/MultiLookLabel.h"
#include "Engine/TestAppCommon/TestModule.h"

namespace QF {

class LTestStatusMultiLookLabel : public LMultiLookLabel
{
public:
    using LMultiLookLabel::LMultiLookLabel;

    // 0, or 0x80000003 when the skin gave the label too few looks.
    QFRESULT SetStatus(ITestModule::TestResult status);
    virtual int StatusToLook(ITestModule::TestResult status) = 0;
};

} // namespace QF

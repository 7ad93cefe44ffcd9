#include "UI/TestAppCommon/TestStatusMultiLookLabel.h"

#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

QFRESULT LTestStatusMultiLookLabel::SetStatus(ITestModule::TestResult status)
{
    const int look = StatusToLook(status);
    if (look < 0 || static_cast<uint32_t>(look) >= GetLookCount()) {
        AssertionFailure("UI/TestAppCommon/TestStatusMultiLookLabel", 27);
        return QF_E_INVALIDARG;
    }
    // Selecting the look that is already the only one changes no weight and
    // so lays nothing out again.
    return SelectLook(look);
}

} // namespace QF

#pragma once

// Status labels whose look per test status is fixed by a tag type.

#include "QFFramework/ObjectBase/Assert.h"
#include "UI/TestAppCommon/TestStatusMultiLookLabel.h"

#include <cstdint>

namespace QF {

// The skin's plain test label ("TestApp.MultiStateLabel.TestLabel"): four
// looks, Testing and Inconclusive share the last (the text tells them apart).
struct GenericTestStatusLabelTag
{
    static constexpr int8_t kLooks[5] = {0, 1, 2, 3, 3};
};

template <class Tag> class LFixedTestStatusMultiLookLabel : public LTestStatusMultiLookLabel
{
public:
    using LTestStatusMultiLookLabel::LTestStatusMultiLookLabel;

    int StatusToLook(ITestModule::TestResult status) override
    {
        if (status < 0 || status > ITestModule::Inconclusive) {
            AssertionFailure("UI/TestAppCommon/TestStatusMultiLookLabelTraits", 46);
            return 0;
        }
        return Tag::kLooks[status];
    }
};

} // namespace QF

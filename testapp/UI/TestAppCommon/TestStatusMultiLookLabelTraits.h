#pragma once

// Status labels whose look per test status is fixed by a tag type.

#include "TestAppCommon/TestStatusMultiLookLabel.h"

namespace QF {

// The skin's plain test label ("TestApp.MultiStateLabel.TestLabel").
struct GenericTestStatusLabelTag
{
};

template <class Tag> class LFixedTestStatusMultiLookLabel : public LTestStatusMultiLookLabel
{
public:
    using LTestStatusMultiLookLabel::LTestStatusMultiLookLabel;
};

} // namespace QF

#pragma once

// A label that shows one of the looks its skin gives it (at most five, 0 to
// 4); the base of the test status and hardware-control labels, so that
// views can find them by type.

#include "QFFramework/Controls/Label.h"

namespace QF {

class LMultiLookLabel : public LLabel
{
public:
    using LLabel::LLabel;

    // Signed: negative indices pass as well.
    virtual bool IsValidLookIndex(int32_t index) const { return index <= 4; }
};

} // namespace QF

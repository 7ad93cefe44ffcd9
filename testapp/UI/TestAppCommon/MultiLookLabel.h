#pragma once

// A label that shows one of the looks its skin gives it; the base of the
// test status and hardware-control labels.

#include "Controls/Label.h"

namespace QF {

class LMultiLookLabel : public LLabel
{
public:
    using LLabel::LLabel;
};

} // namespace QF

#pragma once

// A hardware-control label of the front-panel tests; made by the control
// factory for its skin classes. Its MIDI side is not built yet.

#include "TestAppCommon/MultiLookLabel.h"

namespace QF {

class LMidiCommunicatingTestModuleMultiLookLabel : public LMultiLookLabel
{
public:
    using LMultiLookLabel::LMultiLookLabel;
};

} // namespace QF

#pragma once

// Made by the control factory for its skin class; only the control part
// the skin builds exists so far.

#include "QFFramework/Controls/Panel.h"

namespace QF {

class LShutdownPanel : public LPanel
{
public:
    using LPanel::LPanel;
};

} // namespace QF

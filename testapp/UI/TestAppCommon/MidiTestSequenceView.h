#pragma once

// Made by the control factory for its skin class; only the control part
// the skin builds exists so far.

#include "TestAppCommon/TestModuleView.h"

namespace QF {

template <class T> class LMidiTestSequenceView : public LTestModuleView
{
public:
    LMidiTestSequenceView(const QF::RCPtr<QF::LControl>& parent, const QF::String& name)
        : LTestModuleView(parent, name)
    {
    }
};

} // namespace QF

#pragma once

// Made by the control factory for its skin class; only the control part
// the skin builds exists so far.

#include "TestAppCommon/TestModuleView.h"

template <class T> class LTestSequenceView : public QF::LTestModuleView
{
public:
    LTestSequenceView(const QF::RCPtr<QF::LControl>& parent, const QF::String& name)
        : QF::LTestModuleView(parent, name)
    {
    }
};

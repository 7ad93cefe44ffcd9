#pragma once

// Least form of the plain container control: the factory's fall-back class
// for class keys nobody registered. Its table answers "NID_SIBLING_KEY" so
// that hot keys of its children reach them.

#include "ControlBase/Control.h"
#include "Notification/Notification.h"

namespace QF {

class LPanel : public LControl
{
public:
    using LControl::LControl;
    QFRESULT Initialize() override
    {
        const QFRESULT result = LControl::Initialize();
        if (mNotificationHandlerRCPtr)
            mNotificationHandlerRCPtr->AddHandler(&LControl::HandleSiblingKey,
                                                  InternNotificationName("NID_SIBLING_KEY"));
        return result;
    }
};

} // namespace QF

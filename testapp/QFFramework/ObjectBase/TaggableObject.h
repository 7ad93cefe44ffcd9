#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"

namespace QF {

// Any object may carry a tag of the caller's.
class LTaggableObject : public virtual LRefCountedObject
{
public:
    RCPtr<LRefCountedObject> mTag;
};

} // namespace QF

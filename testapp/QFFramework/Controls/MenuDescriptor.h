#pragma once

// Least form of the menu records the control base reads: the item list and
// each item's command name. The menu controls complete them.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/StringT.h"

#include <vector>

namespace QF {

class LMenuDescriptor : public virtual LRefCountedObject
{
public:
    std::vector<RCPtr<LMenuDescriptor>> mItems;
    String mCommandName;
};

class LMenuItemDescriptor : public LMenuDescriptor
{
};

} // namespace QF

#pragma once

// Least form of the menu records the control base reads: the item list and
// each item's command name. The menu controls complete them.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/StringT.h"

#include <utility>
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
public:
    String mText;
};

// A menu from (command name, text) pairs, one item each, in the given order.
inline RCPtr<LMenuDescriptor> CreateMenuFromStringPairs(const std::vector<std::pair<String, String>>& pairs)
{
    RCPtr<LMenuDescriptor> menu(new LMenuDescriptor);
    for (const auto& pair : pairs) {
        auto* item = new LMenuItemDescriptor;
        item->mCommandName = pair.first;
        item->mText = pair.second;
        menu->mItems.emplace_back(item);
    }
    return menu;
}

} // namespace QF

#pragma once

// Least form of the control factory: creation functions by class key, the
// string tables by key ("<parent class key>|<name>") and the skin's
// descriptors by name.

#include "ControlBase/ControlDescriptor.h"

#include <map>
#include <string>

namespace QF {

class LControlFactory
{
public:
    static LControlFactory& Get();

    void RegisterClass(const String& classKey, ControlCreateFunction create);
    void RegisterStringTable(const String& key, const RCPtr<LStringTable>& table);
    void RegisterDescriptor(const RCPtr<LControlDescriptor>& descriptor);
    void Clear();

    RCPtr<LStringTable> GetStringTable(const RCPtr<LControl>& parent, const String& name) const;
    RCPtr<LControlDescriptor> FindControlDescriptor(const String& name) const;
    // Resolves and keeps the descriptor's creation function (assertion 97
    // when the class is unknown, 99 without a function: null).
    RCPtr<LControl> CreateChildControl(const RCPtr<LControlDescriptor>& descriptor,
                                       const RCPtr<LControl>& parent);
    const String& GetDefaultKey() const { return mDefaultKey; }

private:
    std::map<std::string, ControlCreateFunction> mClasses;
    std::map<std::string, RCPtr<LStringTable>> mTables;
    std::vector<RCPtr<LControlDescriptor>> mDescriptors;
    String mDefaultKey{"Application"};
};

} // namespace QF

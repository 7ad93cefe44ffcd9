#include "ControlBase/ControlFactory.h"

#include "ControlBase/Control.h"

namespace QF {

LControlFactory& LControlFactory::Get()
{
    static auto* factory = new LControlFactory;
    return *factory;
}

void LControlFactory::RegisterClass(const String& classKey, ControlCreateFunction create)
{
    mClasses[classKey.GetCString()] = std::move(create);
}

void LControlFactory::RegisterStringTable(const String& key, const RCPtr<LStringTable>& table)
{
    mTables[key.GetCString()] = table;
}

void LControlFactory::RegisterDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    mDescriptors.push_back(descriptor);
}

void LControlFactory::Clear()
{
    mClasses.clear();
    mTables.clear();
    mDescriptors.clear();
}

RCPtr<LStringTable> LControlFactory::GetStringTable(const RCPtr<LControl>& parent, const String& name) const
{
    std::string key = parent && parent->GetDescriptor() ? parent->GetDescriptor()->mClassName.GetCString()
                                                        : mDefaultKey.GetCString();
    key += "|";
    key += name.GetCString();
    auto it = mTables.find(key);
    return it == mTables.end() ? nullptr : it->second;
}

RCPtr<LControlDescriptor> LControlFactory::FindControlDescriptor(const String& name) const
{
    for (auto it = mDescriptors.rbegin(); it != mDescriptors.rend(); ++it)
        if ((*it)->mName == name)
            return *it;
    return nullptr;
}

RCPtr<LControl> LControlFactory::CreateChildControl(const RCPtr<LControlDescriptor>& descriptor,
                                                    const RCPtr<LControl>& parent)
{
    if (!descriptor)
        return nullptr;
    if (!descriptor->mCreateFunction) {
        auto it = mClasses.find(descriptor->mClassName.GetCString());
        if (it == mClasses.end())
            AssertionFailure("ControlBase/ControlFactory", 97);
        else
            descriptor->mCreateFunction = it->second;
    }
    if (!descriptor->mCreateFunction) {
        AssertionFailure("ControlBase/ControlFactory", 99);
        return nullptr;
    }
    return descriptor->mCreateFunction(parent, descriptor);
}

} // namespace QF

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
    mSkins.clear();
    mCurrentSkinIndex = 0;
}

int LControlFactory::GetSkinFont(String& face, float& height, int32_t& style) const
{
    if (mCurrentSkinIndex < 0 || mCurrentSkinIndex >= GetSkinCount())
        return 1;
    const Skin& skin = mSkins[static_cast<size_t>(mCurrentSkinIndex)];
    int result = 1;
    if (!skin.mFace.IsEmpty()) {
        face = skin.mFace;
        result = 0;
    }
    if (skin.mHeight >= 1.0f) {
        height = skin.mHeight;
        result = 0;
    }
    if (skin.mStyle != -1) {
        style = skin.mStyle;
        result = 0;
    }
    return result;
}

QFRESULT LControlFactory::ApplySkin(const RCPtr<LControl>& root)
{
    if (!root || mCurrentSkinIndex < 0 || mCurrentSkinIndex >= GetSkinCount())
        return QF_E_FAIL;
    for (const auto& d : mSkins[static_cast<size_t>(mCurrentSkinIndex)].mDescriptors)
        if (d->mName == root->GetName())
            return root->ApplyDescriptor(d);
    return QF_E_FAIL;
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

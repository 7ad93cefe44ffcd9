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

    // Least skin list: a skin's font and its descriptors of top-level controls.
    struct Skin
    {
        String mFace;
        float mHeight = 0.0f;
        int32_t mStyle = -1;
        std::vector<RCPtr<LControlDescriptor>> mDescriptors;
    };
    void AddSkin(const Skin& skin) { mSkins.push_back(skin); }
    int32_t GetSkinCount() const { return static_cast<int32_t>(mSkins.size()); }
    // The selected skin's face, height (>= 1) and style (!= -1) replace the
    // given ones; 1 when it overrides nothing (or no skin is selected).
    int GetSkinFont(String& face, float& height, int32_t& style) const;
    // The current skin's descriptor for the root control's name re-applied;
    // QF_E_FAIL without root control, selected skin or descriptor.
    QFRESULT ApplySkin(const RCPtr<LControl>& root);
    // Selects the skin of font lookups and skin application; the caller keeps
    // it inside the skin list.
    int32_t mCurrentSkinIndex = 0;

private:
    std::map<std::string, ControlCreateFunction> mClasses;
    std::map<std::string, RCPtr<LStringTable>> mTables;
    std::vector<RCPtr<LControlDescriptor>> mDescriptors;
    String mDefaultKey{"Application"};
    std::vector<Skin> mSkins;
};

} // namespace QF

#pragma once

// The skin's records: one skin element per control (class key, name,
// placement, skin, create parameters and child elements), its skin with the
// look list and font, and the looks made of docked visual parts.

#include "QFFramework/ControlBase/DockedPart.h"
#include "QFFramework/ControlBase/LayoutDescriptor.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"

#include <functional>
#include <vector>

namespace QF {

class LControl;
class LControlDescriptor;
using ControlCreateFunction = std::function<RCPtr<LControl>(const RCPtr<LControl>& parent,
                                                            const RCPtr<LControlDescriptor>& descriptor)>;
using ControlCreator = ControlCreateFunction;

class LLookDescriptor : public virtual LRefCountedObject
{
public:
    // The fill and the insets serve the least look of the control base until
    // looks are built from the docked parts.
    LLookDescriptor(uint32_t fill = 0, const RectT<int>& insets = {});
    ~LLookDescriptor() override;
    static RCPtr<LLookDescriptor> Create(const String& name);

    String mName;
    RCPtr<LDockedPart> mClientPartRCPtr;
    std::vector<RCPtr<LDockedPart>> mNonClientParts;
    bool mHasTextProperties = false;
    float mTextLeftRel = 0;
    int32_t mTextLeftAbs = 0;
    float mTextRightRel = 0;
    int32_t mTextRightAbs = 0;
    float mTextHAlign = 0;
    float mTextTopRel = 0;
    int32_t mTextTopAbs = 0;
    float mTextBottomRel = 0;
    int32_t mTextBottomAbs = 0;
    float mTextVAlign = 0;
    RCPtr<LVisualPartDescriptor> mTextForegroundPartRCPtr;

    uint32_t mFill;
    RectT<int> mInsets;
};

// A named list of look slots: slot i is the look a control selects with index
// i; a slot no look names stays null. Skins naming the list share it.
class LLookList : public virtual LRefCountedObject
{
public:
    explicit LLookList(int32_t count) : mSlots(static_cast<size_t>(count)) {}
    int32_t GetCount() const { return static_cast<int32_t>(mSlots.size()); }
    RCPtr<LLookDescriptor> Get(int32_t index) const
    {
        return index >= 0 && index < GetCount() ? mSlots[index] : RCPtr<LLookDescriptor>();
    }
    bool Set(int32_t index, const RCPtr<LLookDescriptor>& look)
    {
        if (index < 0 || index >= GetCount())
            return false;
        mSlots[index] = look;
        return true;
    }

private:
    std::vector<RCPtr<LLookDescriptor>> mSlots;
};

class LSkinDescriptor : public virtual LRefCountedObject
{
public:
    explicit LSkinDescriptor(const String& name) : mName(name) {}

    String mName;
    RCPtr<LLookList> mLookListRCPtr;
    bool mFontInheritsFromParent = false;
    bool mFontSizeIsRelative = false;
    String mFontName;
    float mFontSize = 0;
    int32_t mFontStyle = -1;
};

// Least form of the looks a control builds from its descriptor (entries may
// be null) and its font, until looks come from the skin's look list.
struct LookSet
{
    std::vector<RCPtr<LLookDescriptor>> mLooks;
    bool mFontInheritsFromParent = false;
    bool mFontSizeIsRelative = false;
    String mFontName;
    float mFontSize = 0;
    int32_t mFontStyle = -1;
};

class LControlDescriptor : public virtual LRefCountedObject
{
public:
    ~LControlDescriptor() override;
    // The parent (held by a plain pointer) gets the new descriptor appended.
    static RCPtr<LControlDescriptor> Create(const String& classKey, const String& name,
                                            const RCPtr<LControlDescriptor>& parent = nullptr)
    {
        auto* d = new LControlDescriptor;
        d->mClassName = classKey;
        d->mName = name;
        d->mParent = parent.Get();
        d->mLayoutRCPtr = new LLayoutDescriptor;
        if (parent)
            parent->mChildren.emplace_back(d);
        return RCPtr<LControlDescriptor>(d);
    }
    // Shares children, skin, layout, create parameters and creator with the
    // source; an empty new name keeps the source's.
    static RCPtr<LControlDescriptor> Clone(const RCPtr<LControlDescriptor>& source, const String& newName);

    struct LayoutLessFunctor
    {
        bool operator()(const RCPtr<LControlDescriptor>& a, const RCPtr<LControlDescriptor>& b) const;
    };
    // Children in ascending layout order, stable for equal orders.
    QFRESULT SortChildren();

    String mClassName;
    String mName;
    LControlDescriptor* mParent = nullptr;
    std::vector<RCPtr<LControlDescriptor>> mChildren;
    RCPtr<LSkinDescriptor> mSkinRCPtr;
    RCPtr<LLayoutDescriptor> mLayoutRCPtr;
    RCPtr<LStringTable> mCreateParamsRCPtr;
    LookSet mLookSet;
    ControlCreateFunction mCreateFunction;
};

} // namespace QF

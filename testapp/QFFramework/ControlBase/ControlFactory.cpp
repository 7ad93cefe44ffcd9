/*
 * Turns creators and skin descriptors into live controls and answers look-ups in the stores that
 * the skin loader fills. A control name leads through the current root descriptor to a child
 * descriptor; if that has no creator yet, one is looked up by class key and kept in it.
 * mCurrentSkinIndex picks the root used for finding, registering and fonts, so it has to be set
 * before those calls. Classes should be registered before the first creation, since a miss stores
 * the panel fallback in the descriptor.
 */
#include "QFFramework/ControlBase/ControlFactory.h"

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Debug/DebugTracer.h"

namespace QF {

namespace {
const char* const kFile = "ControlBase/ControlFactory.cpp";
// Lives at namespace scope so that FindControlDescriptor can return a reference on a miss too; a
// reference to a local would dangle.
const RCPtr<LControlDescriptor> kNullDescriptor;
} // namespace

LControlFactory::LControlFactory(const String& applicationName) : mApplicationName(applicationName) {}

LControlFactory::~LControlFactory() = default;

LControlFactory& LControlFactory::Get()
{
    // Built on the first call and not deleted here, so it stays usable while other static objects
    // are destroyed at exit.
    static auto* factory = new LControlFactory;
    return *factory;
}

QFRESULT LControlFactory::RegisterControlClass(const String& classKey, ControlCreator create)
{
    mClassRegistry.emplace(classKey.GetCString(), std::move(create));
    return 0;
}

void LControlFactory::RegisterStringTable(const String& key, const RCPtr<LStringTable>& table)
{
    mStringTables[key.GetCString()] = table;
}

void LControlFactory::RegisterDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    // Without a skin, a first root is made to hold programmatic descriptors. The current index
    // must name an existing root, as 0 does after this step: CurrentRoot gives null for an index
    // out of range, and the root is dereferenced below.
    if (mRootDescriptors.empty())
        mRootDescriptors.push_back(LControlDescriptor::Create(String("Application"), mApplicationName));
    RCPtr<LControlDescriptor> root = CurrentRoot();
    // The back link is a raw pointer while the root holds the child through mChildren, so the two
    // do not keep each other alive.
    descriptor->mParent = root.Get();
    root->mChildren.push_back(descriptor);
}

void LControlFactory::Clear()
{
    mApplicationName = String();
    mClassRegistry.clear();
    mStringTables.clear();
    mRootDescriptors.clear();
    mCurrentSkinIndex = 0;
    mColorizers.clear();
    mParts.clear();
    mLooks.clear();
    mLookLists.clear();
    mFontTranslations.clear();
    mCurrentDescriptor = nullptr;
    mCurrentLook = nullptr;
    mCurrentLookList = nullptr;
    mCurrentCreateParams = nullptr;
    mCurrentTable = nullptr;
    mCurrentText = nullptr;
}

RCPtr<LControlDescriptor> LControlFactory::CurrentRoot() const
{
    if (mCurrentSkinIndex < 0 || mCurrentSkinIndex >= static_cast<int32_t>(mRootDescriptors.size()))
        return nullptr;
    return mRootDescriptors[mCurrentSkinIndex];
}

const RCPtr<LControlDescriptor>& LControlFactory::FindControlDescriptor(const String& name) const
{
    if (mCurrentSkinIndex < 0 || mCurrentSkinIndex >= static_cast<int32_t>(mRootDescriptors.size()))
        return kNullDescriptor;
    const auto& children = mRootDescriptors[mCurrentSkinIndex]->mChildren;
    // Walking backwards finds the later duplicate first: with children A, B, A the third is
    // returned. Nested sub-controls are not searched.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->mName == name)
            return *it;
    return kNullDescriptor;
}

// Both callers pass the descriptor's own mCreateFunction as the output, so the result is cached
// there. After a miss, a second creation from that descriptor neither looks up nor counts again,
// even if the class has been registered since.
int32_t LControlFactory::LookupCreator(const String& classKey, ControlCreator& creator)
{
    auto it = mClassRegistry.find(classKey.GetCString());
    if (it != mClassRegistry.end()) {
        creator = it->second;
        return 0;
    }
    gDebugTracer.Trace(1, "%s not registered.\n", classKey.GetCString());
    ++mUnregisteredCount;
    creator = &LControl::CreateInstance<LPanel>;
    return 1;
}

RCPtr<LControl> LControlFactory::CreateControl(const String& name, const RCPtr<LRootWindow>& rootWindow)
{
    RCPtr<LControlDescriptor> descriptor = FindControlDescriptor(name);
    if (!descriptor) {
        AssertionFailure(kFile, 66);
        return nullptr;
    }
    // The loader reads IsVisible for nested controls only, so a top-level control gets its
    // visibility here.
    if (descriptor->mLayoutRCPtr)
        descriptor->mLayoutRCPtr->mIsVisible = true;
    // Reset per call; LookupCreator raises it for this descriptor and for children made through
    // CreateChildControl while the creator runs, and the check at the end reports them with one
    // assertion.
    mUnregisteredCount = 0;
    if (!descriptor->mCreateFunction)
        LookupCreator(descriptor->mClassName, descriptor->mCreateFunction);
    if (!descriptor->mCreateFunction) {
        AssertionFailure(kFile, 76);
        return nullptr;
    }
    RCPtr<LControl> control = descriptor->mCreateFunction(nullptr, descriptor);
    // A root window that the creator has already set is kept.
    if (control && rootWindow && !control->GetRootWindow())
        control->SetRootWindow(rootWindow);
    if (mUnregisteredCount != 0)
        AssertionFailure(kFile, 82);
    return control;
}

RCPtr<LControl> LControlFactory::CreateChildControl(const RCPtr<LControlDescriptor>& descriptor,
                                                    const RCPtr<LControl>& parent)
{
    if (!descriptor)
        return nullptr;
    // A miss here raises mUnregisteredCount without a report, leaving that to the CreateControl
    // call in progress.
    if (!descriptor->mCreateFunction)
        LookupCreator(descriptor->mClassName, descriptor->mCreateFunction);
    if (!descriptor->mCreateFunction) {
        AssertionFailure(kFile, 99);
        return nullptr;
    }
    return descriptor->mCreateFunction(parent, descriptor);
}

QFRESULT LControlFactory::ReapplyDescriptor(const RCPtr<LControl>& control)
{
    if (!control)
        return QF_E_FAIL;
    RCPtr<LControlDescriptor> descriptor = FindControlDescriptor(control->GetName());
    if (!descriptor)
        return QF_E_FAIL;
    return control->ApplyDescriptor(descriptor);
}

RCPtr<LControlDescriptor> LControlFactory::CloneDescriptor(const RCPtr<LControlDescriptor>& descriptor,
                                                           const RCPtr<LLayoutDescriptor>& layout,
                                                           const String& newName)
{
    RCPtr<LControlDescriptor> clone = LControlDescriptor::Clone(descriptor, String());
    if (!clone)
        return nullptr;
    clone->mName = newName;
    clone->mLayoutRCPtr = layout;
    return clone;
}

QFRESULT LControlFactory::GetSkinFont(String& name, float& size, int32_t& style) const
{
    RCPtr<LControlDescriptor> root = CurrentRoot();
    if (!root || !root->mSkinRCPtr)
        return 1;
    const LSkinDescriptor& skin = *root->mSkinRCPtr;
    // Each value has its own mark for "not given": an empty name, a size below 1, a style of -1. A
    // skin with only a size of 12 sets size, leaves name and style alone and returns 0.
    QFRESULT result = 1;
    if (skin.mFontName.GetLength() > 0) {
        name = skin.mFontName;
        result = 0;
    }
    if (skin.mFontSize >= 1) {
        size = skin.mFontSize;
        result = 0;
    }
    if (skin.mFontStyle != -1) {
        style = skin.mFontStyle;
        result = 0;
    }
    return result;
}

RCPtr<LStringTable> LControlFactory::FindStringTable(const std::string& key) const
{
    auto it = mStringTables.find(key);
    return it == mStringTables.end() ? nullptr : it->second;
}

RCPtr<LStringTable> LControlFactory::GetStringTable(const RCPtr<LControl>& owner, const String& name) const
{
    // The key joins class name and table name with a bar, such as "Button|Tips"; without an owner
    // or its descriptor the application name takes the place of the class. Table IDs in the XML
    // must have the same form.
    std::string key = owner && owner->GetDescriptor() ? owner->GetDescriptor()->mClassName.GetCString()
                                                      : mApplicationName.GetCString();
    key += "|";
    key += name.GetCString();
    return FindStringTable(key);
}

RCPtr<LStringTable> LControlFactory::GetApplicationStringTable() const
{
    return FindStringTable(std::string("|") + mApplicationName.GetCString());
}

RCPtr<LStringTable> LControlFactory::GetFrameworkStringTable() const
{
    return FindStringTable("Framework");
}

namespace {
// A miss gives a default-constructed value, a null RCPtr for the maps used here, and adds no entry
// to the map.
template <class M> typename M::mapped_type FindIn(const M& map, const std::string& name)
{
    auto it = map.find(name);
    return it == map.end() ? typename M::mapped_type() : it->second;
}
} // namespace

RCPtr<LColorizer> LControlFactory::FindColorizer(const std::string& name) const
{
    return FindIn(mColorizers, name);
}
RCPtr<LVisualPartDescriptor> LControlFactory::FindPart(const std::string& name) const
{
    return FindIn(mParts, name);
}
RCPtr<LLookDescriptor> LControlFactory::FindLook(const std::string& name) const
{
    return FindIn(mLooks, name);
}
RCPtr<LLookList> LControlFactory::FindLookList(const std::string& name) const
{
    return FindIn(mLookLists, name);
}

// Builds a root with the font in its skin and the controls as children, much as the loader does.
// The current index does not move, so the caller has to select the new skin: added after one
// loaded skin, it sits at index 1.
void LControlFactory::AddSkin(const Skin& skin)
{
    RCPtr<LSkinDescriptor> look(new LSkinDescriptor(String()));
    look->mFontName = skin.mFace;
    look->mFontSize = skin.mHeight;
    look->mFontStyle = skin.mStyle;
    RCPtr<LControlDescriptor> root = LControlDescriptor::Create("Skin", "");
    root->mSkinRCPtr = look;
    root->mChildren = skin.mDescriptors;
    mRootDescriptors.push_back(root);
}

} // namespace QF

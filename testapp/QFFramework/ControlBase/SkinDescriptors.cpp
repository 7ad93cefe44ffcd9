/*
 * Turns the records of a loaded skin into usable objects: part descriptors build and cache their
 * drawable part on demand, docked parts resolve their size, and control descriptors can be sorted
 * or cloned. A part descriptor settles its size in the constructor; GetVisualPart later loads the
 * bitmaps through LoadRegion and links part and descriptor with a reference each way.
 * LVisualPart::RemoveContainedReferences undoes that cycle by clearing the cache, after which the
 * next GetVisualPart builds a new part.
 */
#include "QFFramework/ControlBase/ControlDescriptor.h"
#include "QFFramework/ControlBase/DockedPart.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>

namespace QF {

namespace {
const char* const kPartFile = "Application/../ControlBase/VisualPartDescriptor.h";
const char* const kDockFile = "Application/../ControlBase/DockedPart.h";
} // namespace

LVisualPartDescriptor::LVisualPartDescriptor(const String& name, const BitmapSource& image,
                                             ResizeType resizeType, float alphaMod,
                                             const RCPtr<LColorizer>& colorizer, const PartSize& size,
                                             const BitmapSource& mask)
    : mName(name), mImage(image), mSize(size), mResizeType(resizeType), mColorizerRCPtr(colorizer),
      mColorizerAlphaMod(alphaMod), mMask(mask)
{
    if (mImage.HasFile()) {
        if (mImage.mRegion.width != mSize.width || mImage.mRegion.height != mSize.height)
            AssertionFailure(kPartFile, 112);
        mSize = {mImage.mRegion.width, mImage.mRegion.height};
    }
    // Compared after the image may have replaced mSize, so with an image the mask must match the
    // image's region. With a 20x10 image region, a given size of 16x16 and a 16x16 mask, both
    // checks report.
    if (mMask.HasFile() && (mMask.mRegion.width != mSize.width || mMask.mRegion.height != mSize.height))
        AssertionFailure(kPartFile, 117);
}

namespace {
RCPtr<LBitmap> LoadRegion(const BitmapSource& source)
{
    if (!source.HasFile())
        return nullptr;
    RCPtr<LBitmap> root = LBitmap::LoadCached(source.mFileName);
    if (!root)
        return nullptr;
    RectT<int> region = source.mRegion;
    return LBitmap::CreateFromRegion(root, region);
}
} // namespace

const RCPtr<LVisualPart>& LVisualPartDescriptor::GetVisualPart()
{
    if (mVisualPartRCPtr)
        return mVisualPartRCPtr;
    RCPtr<LBitmap> mask = LoadRegion(mMask);
    // Without an image the declared size is used and a colorizer is required; with neither, the
    // cache stays null and so does the result.
    if (!mImage.HasFile()) {
        if (mColorizerRCPtr)
            mVisualPartRCPtr = new LVisualPart(mName, nullptr, mResizeType, mColorizerAlphaMod,
                                               mColorizerRCPtr, {mSize.width, mSize.height}, mask);
    } else if (RCPtr<LBitmap> image = LoadRegion(mImage)) {
        // A failed load leaves the cache null, so the next call tries again.
        mVisualPartRCPtr = new LVisualPart(mName, image, mResizeType, mColorizerAlphaMod, mColorizerRCPtr,
                                           {image->GetWidth(), image->GetHeight()}, mask);
    }
    // Assigned straight into the cache: the part's only reference is the
    // cache's, which the back reference below marks as contained.
    if (mVisualPartRCPtr)
        mVisualPartRCPtr->SetDescriptor(RCPtr<LVisualPartDescriptor>(this));
    // This is a reference to the cache itself and turns null when the part clears it; a caller
    // that keeps the part must copy the RCPtr.
    return mVisualPartRCPtr;
}

LDockedPart::LDockedPart(const RCPtr<LVisualPartDescriptor>& part, const DockInfo& dock)
    : mPartDescriptorRCPtr(part), mDockInfo(dock)
{
    // Layout reads only the four low bits; the value is kept as given.
    if (dock.mAnchors > 15)
        AssertionFailure(kDockFile, 126);
}

int32_t LDockedPart::GetWidth() const
{
    // An explicit dock width wins over the part's own, even when it is 0; with neither a width nor
    // a part the result is 0.
    if (mDockInfo.mHasWidth)
        return mDockInfo.mWidth;
    return mPartDescriptorRCPtr ? mPartDescriptorRCPtr->mSize.width : 0;
}

int32_t LDockedPart::GetHeight() const
{
    if (mDockInfo.mHasHeight)
        return mDockInfo.mHeight;
    return mPartDescriptorRCPtr ? mPartDescriptorRCPtr->mSize.height : 0;
}

LLookDescriptor::LLookDescriptor(uint32_t fill, const RectT<int>& insets) : mFill(fill), mInsets(insets) {}

LLookDescriptor::~LLookDescriptor() = default;

RCPtr<LLookDescriptor> LLookDescriptor::Create(const String& name)
{
    auto* look = new LLookDescriptor;
    look->mName = name;
    return RCPtr<LLookDescriptor>(look);
}

LControlDescriptor::~LControlDescriptor() = default;

bool LControlDescriptor::LayoutLessFunctor::operator()(const RCPtr<LControlDescriptor>& a,
                                                       const RCPtr<LControlDescriptor>& b) const
{
    // A null descriptor or one without a layout counts as order 0, so orders 2, none, 1 sort to
    // none, 1, 2.
    const int32_t orderA = a && a->mLayoutRCPtr ? a->mLayoutRCPtr->mLayoutOrder : 0;
    const int32_t orderB = b && b->mLayoutRCPtr ? b->mLayoutRCPtr->mLayoutOrder : 0;
    return orderA < orderB;
}

QFRESULT LControlDescriptor::SortChildren()
{
    // Stable: equal layout orders keep the order of declaration.
    if (mChildren.size() >= 2)
        std::stable_sort(mChildren.begin(), mChildren.end(), LayoutLessFunctor());
    return 0;
}

RCPtr<LControlDescriptor> LControlDescriptor::Clone(const RCPtr<LControlDescriptor>& source,
                                                    const String& newName)
{
    if (!source)
        return nullptr;
    auto* d = new LControlDescriptor;
    d->mClassName = source->mClassName;
    d->mName = newName.GetLength() > 0 ? newName : source->mName;
    // The clone names the same parent, but is not added to that parent's children here.
    d->mParent = source->mParent;
    // The children are shared; their parent stays the source.
    d->mChildren = source->mChildren;
    // Skin, layout and create parameters are shared by reference, so a change made through the
    // clone also shows in the source.
    d->mSkinRCPtr = source->mSkinRCPtr;
    d->mLayoutRCPtr = source->mLayoutRCPtr;
    d->mCreateParamsRCPtr = source->mCreateParamsRCPtr;
    d->mLookSet = source->mLookSet;
    d->mCreateFunction = source->mCreateFunction;
    return RCPtr<LControlDescriptor>(d);
}

} // namespace QF

// The control's normalized value with its range and mapping, its looks with
// their weights, its label, and the invalidation of what it shows.

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/RootWindow.h"

#include <cmath>

namespace QF {

namespace {
constexpr const char* kFile = "ControlBase/Control";
}

// Stores a normalized value from 0 to 1 and tells listeners about a real change. Out-of-range
// input asserts and is clamped: 1.3 becomes 1. An unchanged value returns early without a
// notification.
double LControl::SetValue(double value)
{
    double v = value;
    if (!(v >= 0.0 && v <= 1.0)) {
        AssertionFailure(kFile, 517);
        v = v > 1.0 ? 1.0 : 0.0; // NaN counts as below the range
    }
    if (v == mValue)
        return mValue;
    // Keeps the control alive while OnValueChanged and the notification run.
    RCPtr<LControl> self = Self();
    // Stored before the hook runs, so code called from there already reads the new value. The
    // return reads the member again and so includes a change made by a nested SetValue.
    mValue = v;
    OnValueChanged();
    PostNotification("NID_VALUE_CHANGE", RCPtr<LRefCountedObject>(new LValueParam(v, NormalizedToValue(v))));
    return mValue;
}

// Mapping 0 is linear and 1 is logarithmic. The latter divides by the minimum and takes
// logarithms, hence the demand for positive ends. A minimum above the maximum is accepted. The
// normalized value stays as it is, so it stands for a different real value afterwards, and no
// notification is sent.
QFRESULT LControl::SetValueRange(int32_t mapping, double minimum, double maximum)
{
    if (mapping == 0 || (mapping == 1 && minimum > 0 && maximum > 0)) {
        mValueMapping = mapping;
        mValueMin = minimum;
        mValueMax = maximum;
        return 0;
    }
    AssertionFailure(kFile, 216);
    return QF_E_INVALIDARG;
}

// Linear from 10 to 30, 0.25 gives 15. Logarithmic from 20 to 2000, 0.5 gives 20 * sqrt(100) =
// 200, so equal steps multiply by equal factors.
double LControl::NormalizedToValue(double p) const
{
    if (mValueMapping == 1)
        return mValueMin * std::pow(mValueMax / mValueMin, p);
    if (mValueMapping != 0)
        AssertionFailure(kFile, 4852);
    return std::fma(mValueMax - mValueMin, p, mValueMin);
}

double LControl::ValueToNormalized(double v) const
{
    // Clamps to the range whichever end is larger. For a range from 10 down to 0, 12 is cut to 10
    // and gives 0, while 2 gives (2 - 10) / (0 - 10) = 0.8. Equal ends return 0 early, which
    // avoids dividing by zero.
    v = std::min(v, std::max(mValueMin, mValueMax));
    if (mValueMin < mValueMax)
        v = std::max(v, mValueMin);
    else if (mValueMin == mValueMax)
        return 0;
    else
        v = std::max(v, mValueMax);
    // Inverse of the power in NormalizedToValue: 200 in 20 to 2000 gives log(10) / log(100) = 0.5.
    if (mValueMapping == 1)
        return std::log(v / mValueMin) / std::log(mValueMax / mValueMin);
    if (mValueMapping != 0)
        AssertionFailure(kFile, 4878);
    return (v - mValueMin) / (mValueMax - mValueMin);
}

// ---------------------------------------------------------------------------
// Looks

RCPtr<LLook> LControl::GetLook(int32_t index)
{
    // A valid index returns its entry even if that is null. Any other index, such as -1, means the
    // current look: the active one, or else the first that isn't null.
    if (mLooks.empty()) {
        AssertionFailure(kFile, 4237);
        return nullptr;
    }
    if (index >= 0 && index < static_cast<int32_t>(mLooks.size()))
        return mLooks[static_cast<size_t>(index)];
    const int32_t active = GetActiveLookIndex();
    if (active >= 0)
        return mLooks[static_cast<size_t>(active)];
    for (const auto& look : mLooks)
        if (look)
            return look;
    return nullptr;
}

// The first look with a positive weight wins, not the heaviest: weights 0.2 and 0.8 give index 0.
// Returns -1 when nothing is shown.
int32_t LControl::GetActiveLookIndex() const
{
    for (size_t i = 0; i < mLooks.size(); ++i)
        if (mLooks[i] && i < mLookWeights.size() && mLookWeights[i] > 0)
            return static_cast<int32_t>(i);
    return -1;
}

bool LControl::HasLook(int32_t index) const
{
    return index >= 0 && index < static_cast<int32_t>(mLooks.size()) && mLooks[static_cast<size_t>(index)];
}

float LControl::GetLookWeight(int32_t index) const
{
    if (mLookWeights.size() != mLooks.size())
        AssertionFailure(kFile, 988);
    return index >= 0 && index < static_cast<int32_t>(mLookWeights.size())
               ? mLookWeights[static_cast<size_t>(index)]
               : 0.0f;
}

// A new look starts with weight 0 and stays invisible until SetValueAt raises it. A null look is
// accepted and takes up an index, which is why loops over the looks test for null. Weights must
// stay parallel to the looks.
int32_t LControl::AddLook(const RCPtr<LLook>& look)
{
    mLooks.push_back(look);
    if (mLookWeights.size() < mLooks.size())
        mLookWeights.push_back(0.0f);
    if (mLookWeights.size() != mLooks.size())
        AssertionFailure(kFile, 1048);
    if (look)
        look->SetSize(RoundToInt(mRect.width), RoundToInt(mRect.height));
    return static_cast<int32_t>(mLooks.size()) - 1;
}

// Sets one look's weight and, if exclusive, zeroes the others: weights 1 and 0 with index 1,
// weight 1 become 0 and 1. A weight outside 0 to 1, or NaN, asserts and keeps the old one, yet the
// others are still zeroed and the result is still 0.
QFRESULT LControl::SetValueAt(int32_t index, bool exclusive, float weight)
{
    if (index < 0 || index >= static_cast<int32_t>(mLookWeights.size())) {
        AssertionFailure(kFile, 4287);
        return QF_E_INVALIDARG;
    }
    bool changed = false;
    const bool valid = weight >= 0.0f && weight <= 1.0f;
    if (valid) {
        changed = mLookWeights[static_cast<size_t>(index)] != weight;
        mLookWeights[static_cast<size_t>(index)] = weight;
    } else {
        AssertionFailure(kFile, 4292);
    }
    if (exclusive) {
        for (size_t i = 0; i < mLookWeights.size(); ++i)
            if (static_cast<int32_t>(i) != index && mLookWeights[i] != 0.0f) {
                mLookWeights[i] = 0.0f;
                changed = true;
            }
    }
    // One repaint covers all weight changes of the call, and none happens if nothing changed.
    if (changed)
        Relayout();
    // At least one look should stay visible. When swapping looks without exclusive, raise the new
    // one before zeroing the old, or this asserts in between.
    bool any = false;
    for (float w : mLookWeights)
        any = any || w > 0.0f;
    if (!any)
        AssertionFailure(kFile, 4326);
    return 0;
}

// An index outside the list falls back to the active look, then to the first that isn't null. With
// no look found, or a null entry at a valid index, the control's whole rectangle is returned.
RectT<double> LControl::GetLookRect(int32_t index) const
{
    const LLook* look = nullptr;
    if (index >= 0 && index < static_cast<int32_t>(mLooks.size())) {
        look = mLooks[static_cast<size_t>(index)].Get();
    } else {
        const int32_t active = GetActiveLookIndex();
        if (active >= 0)
            look = mLooks[static_cast<size_t>(active)].Get();
        for (size_t i = 0; !look && i < mLooks.size(); ++i)
            look = mLooks[i].Get();
    }
    if (!look)
        return {0, 0, mRect.width, mRect.height};
    // Look -1 stands for the current look's client part.
    const RectT<int> r = index < 0 ? look->GetClientRect() : look->GetRect();
    return RectT<double>::From(r);
}

// Returns a colour, not a yes or no. The value for a missing look has alpha 0, so callers that
// test the top byte treat it as transparent.
uint32_t LControl::HitTestLook(const PointT<int>& point, int32_t index)
{
    if (!HasLook(index))
        return 0x00FFFFFFu;
    return mLooks[static_cast<size_t>(index)]->GetColorAt(point);
}

// The sense is inverted: false means a visible look has a pixel with nonzero alpha at the point,
// true means the point falls through. A control without looks always gives true.
bool LControl::HitTestLooks(const PointT<int>& point)
{
    for (size_t i = 0; i < mLooks.size(); ++i)
        if (mLooks[i] && mLookWeights[i] > 0 && (HitTestLook(point, static_cast<int32_t>(i)) >> 24) != 0)
            return false;
    return true;
}

// Returns whether the text changed. For a control without a parent, the window title follows the
// label.
bool LControl::SetLabel(const String& text, bool relayout)
{
    if (text == mLabel)
        return false;
    if (!mParentRCPtr && mRootWindowRCPtr)
        if (IWindowOSServices* os = mRootWindowRCPtr->GetOSServices())
            os->SetTitle(text);
    mLabel = text;
    for (auto it = mLooks.rbegin(); it != mLooks.rend(); ++it)
        if (*it)
            (*it)->SetText(text);
    // The rectangle is recalculated only if the text can influence the size on at least one axis.
    // This comes before the repaint, so that the new rectangle is the one invalidated.
    if (relayout && mLayoutRCPtr &&
        ((!mLayoutRCPtr->mXMinSize.mToControl && mLayoutRCPtr->mTextOverflowX != kTextClip) ||
         (!mLayoutRCPtr->mYMinSize.mToControl && mLayoutRCPtr->mTextOverflowY != kTextClip)))
        RecalcRectangle();
    Relayout();
    return true;
}

} // namespace QF

namespace QF {

namespace {
constexpr const char* kLooksFile = "ControlBase/Control";
}

// ---------------------------------------------------------------------------
// Fonts

QFRESULT LControl::SetFont(const String& name, int32_t style, bool relative, float size)
{
    // Missing parts come from the parent's font, or from the application default if the control
    // doesn't inherit or the parent has no font. An empty name, style -1 and a size of 0 or less
    // each mean inherited.
    RCPtr<LFont> inherited = mFontInherits && mParentRCPtr && mParentRCPtr->mFontRCPtr
                                 ? mParentRCPtr->mFontRCPtr
                                 : GetAppDefaultFont();
    if (!inherited)
        return QF_E_FAIL;
    const bool nameInherited = name.IsEmpty();
    const String face = nameInherited ? inherited->GetFace() : name;
    const bool relativeInEffect = size <= 0 || mFontSizeIsRelative;
    const float factor = relative && size > 0 ? size : 1.0f;
    const float finalSize = relativeInEffect ? factor * inherited->GetSize() : size;
    const bool styleInherited = style == -1;
    const int32_t finalStyle = styleInherited ? inherited->GetStyle() : style;
    RCPtr<LFont> font = inherited;
    if (!(face == inherited->GetFace()) || finalStyle != inherited->GetStyle() ||
        finalSize != inherited->GetSize()) {
        // A cached font is fetched only if something differs; otherwise the inherited object
        // itself is shared.
        font = LFont::GetCached(face, finalStyle, finalSize);
        if (!font)
            return QF_E_FAIL;
    }
    const QFRESULT r = ApplyFont(font);
    if (r < 0)
        return r;
    // These must be set after ApplyFont, which clears the inheritance flags when it installs a new
    // font. They are also updated when it returns 1 for an equal font, but not on failure.
    mFontNameInherited = nameInherited;
    mFontSizeRelativeInEffect = relativeInEffect;
    mFontStyleInherited = styleInherited;
    mFontSizeIsRelative = relative;
    mFontSizeFactor = relativeInEffect ? factor : 1.0f;
    return r;
}

QFRESULT LControl::ApplyFont(const RCPtr<LFont>& font)
{
    if (!font)
        return QF_E_INVALIDARG;
    // Looks receive the font even when the control's own font turns out equal, so a look added
    // later catches up too.
    for (auto it = mLooks.rbegin(); it != mLooks.rend(); ++it)
        if (*it)
            (*it)->SetFont(font);
    if (mFontRCPtr && mFontRCPtr->GetFace() == font->GetFace() && mFontRCPtr->GetSize() == font->GetSize() &&
        mFontRCPtr->GetStyle() == font->GetStyle())
        return 1;
    RCPtr<LControl> self = Self();
    mFontRCPtr = font;
    // A font applied directly counts as fully the control's own, so later parent changes no longer
    // alter it. SetFont restores the flags afterwards.
    mFontNameInherited = mFontSizeRelativeInEffect = mFontStyleInherited = false;
    OnFontChanged();
    // Children read this control's font through SetFont, so it must already be stored. The change
    // spreads down the tree and stops where a child's resulting font is equal or nothing is
    // inherited.
    for (int32_t i = 0; i < mChildren.GetCount(); ++i)
        mChildren.GetAt(i, kListOrder)->OnParentFontChanged();
    RecalcRectangle();
    Relayout();
    return 0;
}

// Repeats the last SetFont against the parent's new font, passing fixed parts as they are and
// inherited ones as empty name, -1 or 0. A relative size passes its factor: with 1.5, a parent
// going from 10 to 12 takes this control from 15 to 18.
QFRESULT LControl::OnParentFontChanged()
{
    if (!mFontInherits || !(mFontNameInherited || mFontSizeRelativeInEffect || mFontStyleInherited) ||
        !mFontRCPtr)
        return 0;
    const String name = mFontNameInherited ? String() : mFontRCPtr->GetFace();
    const float size =
        !mFontSizeRelativeInEffect ? mFontRCPtr->GetSize() : (mFontSizeIsRelative ? mFontSizeFactor : 0);
    const int32_t style = mFontStyleInherited ? -1 : mFontRCPtr->GetStyle();
    SetFont(name, style, mFontSizeRelativeInEffect && mFontSizeIsRelative, size);
    return 0;
}

bool LControl::IsLabelTruncated()
{
    RCPtr<LLook> look = mLooks.empty() ? nullptr : GetLook(-1);
    if (!look) {
        AssertionFailure(kLooksFile, 492);
        return false;
    }
    // Without text properties the text area is an empty line's width.
    const double width = look->HasTextProperties()
                             ? (look->mTextRightAbs + look->mTextRightRel * mRect.width) -
                                   (look->mTextLeftAbs + look->mTextLeftRel * mRect.width)
                             : 0;
    // A look with a laid-out text measures it; without one a label counts as truncated.
    if (const RCPtr<LFontText>& text = look->GetFontText()) {
        if (mLabel.IsEmpty())
            return width < 0;
        // Unwrapped text is compared by its natural width. Wrapped text always breaks to fit, so
        // the height it needs at this width decides instead.
        if (!text->mWrap || !text->mFont)
            return text->GetNaturalWidth() > width;
        const RCPtr<LLookDescriptor>& d = look->GetLookDescriptor();
        const double height = d ? (d->mTextBottomAbs + d->mTextBottomRel * mRect.height) -
                                      (d->mTextTopAbs + d->mTextTopRel * mRect.height)
                                : mRect.height;
        return text->GetHeightForWidth(static_cast<int32_t>(width)) > height;
    }
    if (!mLabel.IsEmpty())
        return true;
    return width < 0;
}

String LControl::CaptionOrToolTip()
{
    // The active look test comes first because IsLabelTruncated asserts without a look. The
    // qualified call below uses this class's own tooltip text, past any override in a derived
    // class.
    if (GetActiveLookIndex() >= 0 && IsLabelTruncated())
        return mLabel;
    return LControl::GetToolTipText();
}

// ---------------------------------------------------------------------------
// Look images and regions

QFRESULT LControl::SetLookBitmap(const RCPtr<LBitmap>& bitmap, int32_t index)
{
    if (!HasLook(index)) {
        AssertionFailure(kLooksFile, 3889);
        return QF_E_FAIL;
    }
    if (!bitmap) {
        AssertionFailure("ControlBase/Look", 116);
        return QF_E_INVALIDARG;
    }
    // No Relayout is called here, unlike in SetLookImage.
    mLooks[static_cast<size_t>(index)]->SetBitmap(bitmap);
    return 0;
}

QFRESULT LControl::SetLookImage(const RCPtr<LBitmap>& bitmap, int32_t kind, int32_t index, bool flag)
{
    if (index < 0 || index >= static_cast<int32_t>(mLooks.size()))
        AssertionFailure(kLooksFile, 4807);
    if (!HasLook(index))
        return QF_E_FAIL;
    const int r = mLooks[static_cast<size_t>(index)]->SetImage(bitmap, kind, flag);
    // A result of 1 means nothing changed. Images of looks other than the active one cause no
    // repaint from here.
    if (r != 1 && index == GetActiveLookIndex())
        Relayout();
    return r;
}

QFRESULT LControl::SetAllLooksImage(const RCPtr<LBitmap>& bitmap, int32_t kind, bool flag)
{
    QFRESULT r = 0;
    bool activeChanged = false;
    const int32_t active = GetActiveLookIndex();
    // Stops at the first negative result, leaving looks already handled with the new image. The
    // repaint waits until after the loop, so it happens at most once.
    for (int32_t i = static_cast<int32_t>(mLooks.size()) - 1; i >= 0 && r >= 0; --i) {
        if (!mLooks[static_cast<size_t>(i)])
            continue;
        r = mLooks[static_cast<size_t>(i)]->SetImage(bitmap, kind, flag);
        activeChanged = activeChanged || (r != 1 && i == active);
    }
    if (activeChanged)
        Relayout();
    return r;
}

RCPtr<LBitmap> LControl::GetLookImage(int32_t index) const
{
    return HasLook(index) ? mLooks[static_cast<size_t>(index)]->GetImage() : nullptr;
}

// Copies the region into the look. The argument must not be the look's own region, which is
// emptied first.
QFRESULT LControl::SetLookRegion(int32_t index, const RgnLight& region)
{
    if (!HasLook(index))
        return QF_E_INVALIDARG;
    RgnLight& own = mLooks[static_cast<size_t>(index)]->GetRegion();
    own.Clear();
    own.AddRegion(region);
    Relayout();
    return 0;
}

// Gives the target everything in the control that the source doesn't cover: in a control 100 wide,
// a full-height source from 0 to 60 leaves 60 to 100. Target and source must differ, as the target
// is rebuilt before the source is read.
QFRESULT LControl::CopyLookRegionComplement(int32_t target, int32_t source)
{
    if (!HasLook(target) || !HasLook(source))
        return QF_E_INVALIDARG;
    RgnLight& region = mLooks[static_cast<size_t>(target)]->GetRegion();
    region.Clear();
    region.AddRect(0, 0, RoundToInt(mRect.width), RoundToInt(mRect.height));
    region.SubtractRegion(mLooks[static_cast<size_t>(source)]->GetRegion());
    region.Optimize();
    Relayout();
    return 0;
}

QFRESULT LControl::ClearLookRegion(int32_t index)
{
    if (!HasLook(index))
        return QF_E_INVALIDARG;
    mLooks[static_cast<size_t>(index)]->GetRegion().Clear();
    return 0;
}

void LControl::ClearAllLookRegions()
{
    for (auto it = mLooks.rbegin(); it != mLooks.rend(); ++it)
        if (*it)
            (*it)->GetRegion().Clear();
}

// Searches from the end of the list, so the last added of overlapping children wins. The point is
// made relative to each child, and a false from HitTestLooks means a hit.
RCPtr<LControl> LControl::OpaqueChildAt(const PointT<int>& point)
{
    for (int32_t i = mChildren.GetCount() - 1; i >= 0; --i) {
        RCPtr<LControl> child = mChildren.GetAt(i, kListOrder);
        const PointT<int> local{point.x - RoundToInt(child->mRect.x), point.y - RoundToInt(child->mRect.y)};
        if (!child->HitTestLooks(local))
            return child;
    }
    return nullptr;
}

const RCPtr<LMenuItemUpdater>& LControl::GetMenuItemUpdater()
{
    // Created on first use. The count is adjusted only here, once per updater, and later calls
    // return the same object.
    if (!mMenuItemUpdaterRCPtr) {
        mMenuItemUpdaterRCPtr = new LMenuItemUpdater(this);
        AdjustContainedRefCount(+1); // the updater holds this control
    }
    return mMenuItemUpdaterRCPtr;
}

} // namespace QF

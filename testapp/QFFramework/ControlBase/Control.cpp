// The control as a node of the tree: construction, the child list and its
// two sorted orders, parent and root window, pending removals, deferred
// children, creation from a descriptor and tear-down.

#include "QFFramework/ControlBase/Control.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/Controls/ToolTip.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Exception.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace QF {

namespace {
// This tag goes to AssertionFailure with a number that identifies the check. The code after such a
// call is written to carry on, so a failed check often only reports, and the return code tells the
// caller what happened.
constexpr const char* kFile = "ControlBase/Control";

// Only the word "true" counts, in any letter case and with blanks around it: " TRUE " gives true,
// while "1", "yes" and an empty text give false.
bool IsTrue(const String& text)
{
    std::string s = text.Trim().ToLower().GetCString();
    return s == "true";
}
} // namespace

// ---------------------------------------------------------------------------
// Child list

bool LControl::ChildControlList::Sort() const
{
    // Both orders are arrays of positions into mChildren, not of controls. They start as 0..n-1,
    // and the stable sorts keep list order between children with equal keys.
    const size_t n = mChildren.size();
    mTabOrder.resize(n);
    mZOrder.resize(n);
    for (size_t i = 0; i < n; ++i)
        mTabOrder[i] = mZOrder[i] = static_cast<uint32_t>(i);
    if (n > 1) {
        const auto& c = mChildren;
        std::stable_sort(mTabOrder.begin(), mTabOrder.end(), [&c](uint32_t a, uint32_t b) {
            // A child without layout counts as tab stop 0, so negative tab stops sort before it
            // and positive ones after it.
            const int32_t ta = c[a]->mLayoutRCPtr ? c[a]->mLayoutRCPtr->mTabStop : 0;
            const int32_t tb = c[b]->mLayoutRCPtr ? c[b]->mLayoutRCPtr->mTabStop : 0;
            return ta < tb;
        });
        // Clipping children first; then undocked before docked; then Z_Order.
        auto key = [&c](uint32_t i) {
            // The tuple compares field by field, so Z order decides only between children with
            // equal clip and docked values. An undocked clipping child with Z 9 has key (0,0,9)
            // and sorts before one docked on one axis with Z 5, key (0,1,5). A child without
            // layout gets (0,0,0).
            const LLayoutDescriptor* l = c[i]->mLayoutRCPtr.Get();
            const int clip = !l || l->mClipToParent ? 0 : 1;
            const int docked = l ? int(l->mXIsDocked) + int(l->mYIsDocked) : 0;
            return std::make_tuple(clip, docked, l ? l->mZOrder : 0);
        };
        std::stable_sort(mZOrder.begin(), mZOrder.end(),
                         [&key](uint32_t a, uint32_t b) { return key(a) < key(b); });
    }
    // Remembers which state of the list was sorted. Code that alters a sort key in a layout must
    // raise mChangeCount too, as SetZOrder does through BumpParentOrder, or GetAt keeps serving
    // the old order.
    mSortedCount = mChangeCount;
    return true;
}

// Returns the child at a position in the chosen order, sorting first if the list changed since the
// last sort. Out-of-range positions and unknown orders throw. The result is a reference into
// mChildren, so take a copy of the pointer before adding or removing children.
RCPtr<LControl>& LControl::ChildControlList::GetAt(int32_t index, int order)
{
    if (index < 0 || index >= GetCount())
        throw std::runtime_error("");
    switch (order) {
    case kListOrder:
        return mChildren[static_cast<size_t>(index)];
    case kZOrder:
    case kTabOrder:
        if (mSortedCount != mChangeCount && !Sort())
            AssertionFailure(kFile, 3335);
        return mChildren[(order == kZOrder ? mZOrder : mTabOrder)[static_cast<size_t>(index)]];
    default:
        throw std::runtime_error("");
    }
}

const RCPtr<LControl>& LControl::ChildControlList::GetConstAt(int32_t index, int order) const
{
    // The cast only shares the lookup code. The sort behind it is itself const and touches just
    // the cached orders, and the caller gets a const reference.
    return const_cast<ChildControlList*>(this)->GetAt(index, order);
}

bool LControl::ChildControlList::ContainsChild(const LControl* child) const
{
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
        if (it->Get() == child)
            return true;
    return false;
}

// The result is a position within the requested order, so a position found for kZOrder must not be
// used as a list index. A control that is not in the list gives -1.
int32_t LControl::ChildControlList::IndexOf(const LControl* child, int order) const
{
    // Children ask for their own place mostly right after they were added:
    // the list order is searched from the end.
    if (order == kListOrder) {
        for (int32_t i = GetCount() - 1; i >= 0; --i)
            if (mChildren[static_cast<size_t>(i)].Get() == child)
                return i;
        return -1;
    }
    for (int32_t i = 0; i < GetCount(); ++i)
        if (GetConstAt(i, order).Get() == child)
            return i;
    return -1;
}

// Appends a child and makes this list's owner its parent. The caller must have taken the child out
// of its former parent first, as SetParent does, because nothing here touches an old list.
QFRESULT LControl::ChildControlList::AddChild(const RCPtr<LControl>& child)
{
    if (!child)
        return QF_E_INVALIDARG;
    // Names are unique among siblings; a set keeps adding n children linear.
    if (!mNames.insert(child->mName.GetCString()).second) {
        AssertionFailure(kFile, 3191);
        return QF_E_FAIL;
    }
    // The child brings its own count of overflowing descendants, plus one if it does not clip
    // itself. A non-clipping child with two such descendants adds 3 to the owner and to each
    // ancestor above it.
    int32_t overflow = child->mOverflowCount;
    if (child->mLayoutRCPtr && !child->mLayoutRCPtr->mClipToParent)
        ++overflow;
    for (LControl* c = mOwner; c; c = c->mParentRCPtr.Get())
        c->mOverflowCount += overflow;
    child->mParentRCPtr = mOwner;
    // The child's parent pointer is a reference back to the owner from something the owner
    // contains. It is counted here, and RemoveChild takes the count back when it clears the
    // pointer.
    mOwner->AdjustContainedRefCount(+1);
    mChildren.push_back(child);
    ++mChangeCount;
    return 0;
}

// Undoes AddChild step by step and returns the list position the child had, or -1 if it is not in
// this list. The search runs from the end, so removing the newest child is quick.
int32_t LControl::ChildControlList::RemoveChild(const RCPtr<LControl>& child)
{
    int32_t index = GetCount() - 1;
    while (index >= 0 && mChildren[static_cast<size_t>(index)] != child)
        --index;
    if (index < 0)
        return -1;
    RCPtr<LControl> keep = child; // the list may hold the last reference
    int32_t overflow = child->mOverflowCount;
    if (child->mLayoutRCPtr && !child->mLayoutRCPtr->mClipToParent)
        ++overflow;
    // This must subtract the same amount AddChild added, so changes to the child's clipping or
    // overflow count in between have to reach the ancestors through AddOverflow or its like.
    for (LControl* c = mOwner; c; c = c->mParentRCPtr.Get())
        c->mOverflowCount -= overflow;
    mOwner->AdjustContainedRefCount(-1);
    child->mParentRCPtr = nullptr;
    mNames.erase(child->mName.GetCString());
    mChildren.erase(mChildren.begin() + index);
    ++mChangeCount;
    // The owner is told last, when list, names and parent pointer already agree. It gets keep
    // rather than child, since child may be a reference to the list element that was just erased.
    mOwner->OnChildRemoved(keep, index);
    return index;
}

QFRESULT LControl::ChildControlList::RemoveAll()
{
    if (mChildren.empty())
        return 1;
    // Goes from the end so that erasing moves no remaining elements. OnChildRemoved may shorten
    // the list further, hence the second range check, and each child is passed as a copy because
    // RemoveChild erases the element itself.
    for (int32_t i = GetCount() - 1; i >= 0; --i)
        if (i < GetCount())
            RemoveChild(RCPtr<LControl>(mChildren[static_cast<size_t>(i)]));
    return 0;
}

void LControl::ChildControlList::TakeAll(std::vector<RCPtr<LControl>>& out)
{
    // The copy comes first: its references keep the children alive while RemoveAll detaches them,
    // so the caller can attach them again.
    out = mChildren;
    RemoveAll();
}

// Returns 1 if the child already has the name, fails if a sibling uses it, and rejects a control
// that is not in this list. The checks come before the first change, so a refused rename leaves
// names and layouts as they were.
QFRESULT LControl::ChildControlList::RenameChild(const RCPtr<LControl>& child, const String& name)
{
    if (child && child->mName == name)
        return 1;
    if (mNames.count(name.GetCString())) {
        AssertionFailure(kFile, 3292);
        return QF_E_FAIL;
    }
    const int32_t position = IndexOf(child.Get(), kListOrder);
    if (position < 0) {
        AssertionFailure(kFile, 3297);
        return QF_E_INVALIDARG;
    }
    const String oldName = child->mName;
    // The name set and the child's own name have to change together, because RemoveChild later
    // erases the set entry by the child's current name. No new sort is needed, as neither order
    // depends on names.
    mNames.erase(oldName.GetCString());
    mNames.insert(name.GetCString());
    child->mName = name;
    // A later sibling may be placed relative to the renamed one.
    for (int32_t i = position + 1; i < GetCount(); ++i)
        if (const auto& layout = mChildren[static_cast<size_t>(i)]->mLayoutRCPtr)
            layout->UpdateControlReferences(oldName, name);
    return 0;
}

QFRESULT LControl::ChildControlList::SwapChildren(int32_t a, int32_t b, bool keepAbsolute)
{
    if (a < 0 || b < 0 || a >= GetCount() || b >= GetCount())
        return QF_E_INVALIDARG;
    LControl* ca = mChildren[static_cast<size_t>(a)].Get();
    LControl* cb = mChildren[static_cast<size_t>(b)].Get();
    if (ca->mLayoutRCPtr && cb->mLayoutRCPtr) {
        // The first CopyPlacement overwrites the placement of ca, so its old values must be saved
        // for the second. If either child lacks a layout, no placement is exchanged.
        RCPtr<LLayoutDescriptor> copyA = ca->mLayoutRCPtr->Clone();
        ca->mLayoutRCPtr->CopyPlacement(*cb->mLayoutRCPtr, keepAbsolute);
        cb->mLayoutRCPtr->CopyPlacement(*copyA, keepAbsolute);
    }
    // Names stay with the list slots, not with the controls. With X named "a" in slot 0 and Y
    // named "b" in slot 1, the swap leaves Y in slot 0 named "a" and X in slot 1 named "b". The
    // set of names is unchanged, so mNames needs no update.
    std::swap(ca->mName, cb->mName);
    std::swap(mChildren[static_cast<size_t>(a)], mChildren[static_cast<size_t>(b)]);
    ++mChangeCount;
    return 0;
}

// ---------------------------------------------------------------------------
// Construction and tear-down

LControl::LControl(const RCPtr<LControl>& parent, const String& name) : mName(name)
{
    mConditionsParamRCPtr = new LConditionsParam(0, 0, PointT<double>(0, 0));
    LConditionsParam::Pool().IndexOf(mConditionsParamRCPtr.Get());
    mStringTableRCPtr = LControlFactory::Get().GetStringTable(parent, name);
}

LControl::~LControl() = default;

QFRESULT LControl::RemoveContainedReferences()
{
    return Uninitialize();
}

// Drops what ties the control to others: clients, the menu updater, children and pending removals,
// then the references of the base class.
QFRESULT LControl::Uninitialize()
{
    RemoveAllClients();
    // The local reference keeps the updater alive after the member is cleared, so that its owner
    // pointer can still be reset. Anyone else holding the updater then sees no owner.
    if (RCPtr<LMenuItemUpdater> updater = mMenuItemUpdaterRCPtr) {
        mMenuItemUpdaterRCPtr = nullptr;
        AdjustContainedRefCount(-1); // its reference back to this control goes
        updater->owner = nullptr;
    }
    mChildren.RemoveAll();
    mPendingRemovals.clear();
    return LNotificationClient::RemoveContainedReferences();
}

// ---------------------------------------------------------------------------
// Tree queries

RCPtr<LControl> LControl::GetTopLevelControl()
{
    LControl* c = this;
    while (c->mParentRCPtr)
        c = c->mParentRCPtr.Get();
    return RCPtr<LControl>(c);
}

RCPtr<LRootWindow> LControl::GetTopLevelRootWindow()
{
    // The window is read from the topmost control, since a control with a parent is not meant to
    // hold one: SetRootWindow refuses such a control. The result is null while the tree is in no
    // window.
    LControl* c = this;
    while (c->mParentRCPtr)
        c = c->mParentRCPtr.Get();
    return c->mRootWindowRCPtr;
}

bool LControl::IsDescendantOf(const LControl* ancestor) const
{
    for (const LControl* c = mParentRCPtr.Get(); c; c = c->mParentRCPtr.Get())
        if (c == ancestor)
            return true;
    return false;
}

bool LControl::IsVisible(bool inherited) const
{
    for (const LControl* c = this; c; c = inherited ? c->mParentRCPtr.Get() : nullptr) {
        // A control without layout or with an empty rectangle counts as hidden, even if its
        // visible flag is set. With inherited set, one such ancestor hides everything below it;
        // otherwise the loop ends after the control itself.
        if (!c->mLayoutRCPtr || !c->mLayoutRCPtr->mIsVisible || c->mRect.width <= 0 || c->mRect.height <= 0)
            return false;
    }
    return true;
}

bool LControl::IsEnabled(bool inherited) const
{
    for (const LControl* c = this; c; c = inherited ? c->mParentRCPtr.Get() : nullptr)
        if (!c->mLayoutRCPtr || !c->mLayoutRCPtr->mIsEnabled)
            return false;
    return true;
}

// Looks at direct children only, whatever their visibility. A child scheduled for removal is still
// found until the removal is flushed.
RCPtr<LControl> LControl::FindChildByName(const String& name) const
{
    for (int32_t i = mChildren.GetCount() - 1; i >= 0; --i)
        if (mChildren.GetConstAt(i, kListOrder)->mName == name)
            return mChildren.GetConstAt(i, kListOrder);
    return nullptr;
}

int32_t LControl::FindDescendantsByName(const String& name, std::vector<RCPtr<LControl>>& out) const
{
    out.clear();
    for (int32_t i = mChildren.GetCount() - 1; i >= 0; --i) {
        const RCPtr<LControl>& child = mChildren.GetConstAt(i, kListOrder);
        if (child->mName == name)
            out.push_back(child);
        std::vector<RCPtr<LControl>> below;
        child->FindDescendantsByName(name, below);
        out.insert(out.end(), below.rbegin(), below.rend());
    }
    return static_cast<int32_t>(out.size());
}

// Fills out in depth-first order, each child directly before its own descendants. For children A
// and B, where A contains A1, the result is A, A1, B. The control itself is not included, and
// earlier contents of out are dropped.
int32_t LControl::ForEachDescendant(std::vector<RCPtr<LControl>>& out) const
{
    out.clear();
    for (int32_t i = 0; i < mChildren.GetCount(); ++i) {
        const RCPtr<LControl>& child = mChildren.GetConstAt(i, kListOrder);
        out.push_back(child);
        std::vector<RCPtr<LControl>> below;
        child->ForEachDescendant(below);
        out.insert(out.end(), below.begin(), below.end());
    }
    return static_cast<int32_t>(out.size());
}

// ---------------------------------------------------------------------------
// Place in the tree

QFRESULT LControl::SetParent(const RCPtr<LControl>& parent)
{
    // Moves the control to another parent, or detaches it when parent is null. The result is 1 if
    // nothing changes, 0 on success and negative if the new parent refuses it.
    if (parent == mParentRCPtr)
        return 1;
    // The old parent's list may hold the last other reference, so this one keeps the control alive
    // between the two lists.
    RCPtr<LControl> self = Self();
    if (RCPtr<LControl> old = mParentRCPtr) {
        Relayout();
        old->mChildren.RemoveChild(self);
        if (mParentRCPtr)
            AssertionFailure(kFile, 412);
        if (mRootWindowRCPtr)
            AssertionFailure(kFile, 413);
    } else {
        // A control without parent may have been the top of a window. It gives the window up here,
        // because as a child it reaches the window through its topmost ancestor.
        mRootWindowRCPtr = nullptr;
    }
    if (parent) {
        // Children waiting for removal still occupy their names in the list. Flushing them first
        // lets a new control take the name of one that was already scheduled to go.
        parent->FlushPendingRemovals();
        if (parent->mChildren.AddChild(self) < 0) {
            // Refused (a sibling of the same name): the control stays without parent.
            AssertionFailure(kFile, 429);
            return QF_E_FAIL;
        }
    }
    if (mParentRCPtr != parent)
        AssertionFailure(kFile, 429);
    return 0;
}

QFRESULT LControl::SetRootWindow(const RCPtr<LRootWindow>& window)
{
    // Only a control without parent can be the top of a window. A null window detaches it, and the
    // attach notice runs only for a real window, after the pointer is set.
    if (mParentRCPtr) {
        AssertionFailure(kFile, 438);
        return QF_E_FAIL;
    }
    mRootWindowRCPtr = window;
    if (window) {
        if (IWindowOSServices* os = window->GetOSServices())
            os->SetTitle(mLabel);
        OnAttachedToRootWindow();
    }
    return 0;
}

void LControl::BumpParentOrder()
{
    if (mParentRCPtr)
        mParentRCPtr->mChildren.Changed();
}

void LControl::AddOverflow(int32_t delta)
{
    // Starts at the parent, because mOverflowCount covers descendants and not the control's own
    // clipping. This is the same chain AddChild and RemoveChild adjust for their child.
    for (LControl* c = mParentRCPtr.Get(); c; c = c->mParentRCPtr.Get())
        c->mOverflowCount += delta;
}

// Changing the value alone would leave the parent's cached order stale, so the list is marked as
// changed before the new layout. Returns 1 if there is no layout or the value is already set.
QFRESULT LControl::SetZOrder(int32_t z)
{
    if (!mLayoutRCPtr || mLayoutRCPtr->mZOrder == z)
        return 1;
    mLayoutRCPtr->mZOrder = z;
    BumpParentOrder();
    Relayout();
    return 0;
}

void LControl::RenumberSiblings(int32_t first)
{
    RCPtr<LControl> parent = mParentRCPtr;
    const int32_t n = parent->mChildren.GetCount();
    // The order is copied before the first change, since each SetZOrder marks the list as changed
    // and the next kZOrder lookup would sort by half-renumbered values.
    std::vector<RCPtr<LControl>> inZ;
    for (int32_t i = 0; i < n; ++i)
        inZ.push_back(parent->mChildren.GetAt(i, kZOrder));
    for (int32_t i = n - 1; i >= 0; --i)
        inZ[static_cast<size_t>(i)]->SetZOrder(i + first);
}

QFRESULT LControl::BringToFront()
{
    if (!mParentRCPtr)
        return 1;
    ChildControlList& siblings = mParentRCPtr->mChildren;
    const int32_t n = siblings.GetCount();
    int32_t largest = INT32_MIN;
    for (int32_t i = 0; i < n; ++i)
        if (const auto& l = siblings.GetAt(i, kListOrder)->mLayoutRCPtr)
            largest = std::max(largest, l->mZOrder);
    // There is no room above INT32_MAX, so the siblings are renumbered 0..n-1 in their present
    // order and this control takes n. With three siblings they become 0, 1, 2 and this one 3.
    // Clipping and docking still rank before Z order.
    if (largest == INT32_MAX) {
        RenumberSiblings(0);
        return SetZOrder(n);
    }
    return SetZOrder(largest + 1);
}

QFRESULT LControl::SendToBack()
{
    if (!mParentRCPtr)
        return 1;
    ChildControlList& siblings = mParentRCPtr->mChildren;
    const int32_t n = siblings.GetCount();
    int32_t smallest = INT32_MAX;
    for (int32_t i = 0; i < n; ++i)
        if (const auto& l = siblings.GetAt(i, kListOrder)->mLayoutRCPtr)
            smallest = std::min(smallest, l->mZOrder);
    // The mirror case of BringToFront: siblings are renumbered 1..n, which frees 0 for this
    // control, because subtracting from INT32_MIN would overflow.
    if (smallest == INT32_MIN) {
        RenumberSiblings(1);
        return SetZOrder(0);
    }
    return SetZOrder(smallest - 1);
}

QFRESULT LControl::SwapChildren(int32_t a, int32_t b, bool keepAbsolute)
{
    const QFRESULT r = mChildren.SwapChildren(a, b, keepAbsolute);
    if (r < 0)
        return r;
    // The child now at the lower position goes first, since later siblings may be placed relative
    // to it.
    RCPtr<LControl> first = mChildren.GetAt(std::min(a, b), kListOrder);
    if (first->RecalcRectangle() == 1) {
        first->Relayout();
        mChildren.GetAt(std::max(a, b), kListOrder)->Relayout();
    }
    return r;
}

// Hides a direct child now and leaves the real detaching to FlushPendingRemovals. Until then the
// child keeps its parent, its place in the list and its name.
QFRESULT LControl::ScheduleChildRemoval(const RCPtr<LControl>& child)
{
    if (!child || child->mParentRCPtr.Get() != this) {
        AssertionFailure(kFile, 332);
        return QF_E_INVALIDARG;
    }
    if (child->mHasCapture)
        child->ReleaseCapture();
    child->SetVisible(false);
    mPendingRemovals.push_back(child);
    // One idle subscription serves the whole queue: it is taken with the first entry and given
    // back when FlushPendingRemovals has emptied it.
    if (mPendingRemovals.size() == 1)
        SubscribeIdle();
    return 0;
}

QFRESULT LControl::FlushPendingRemovals()
{
    if (mPendingRemovals.empty())
        return 0;
    const size_t count = mPendingRemovals.size();
    // The count is fixed at the start, so children scheduled during the flush do not extend it.
    // Detaching runs other code that may shorten the queue, hence the check for empty on each
    // turn.
    for (size_t i = 0; i < count && !mPendingRemovals.empty(); ++i) {
        RCPtr<LControl> child = mPendingRemovals.front();
        child->OnDetachedFromRootWindow();
        mPendingRemovals.erase(mPendingRemovals.begin());
        if (child->mParentRCPtr.Get() == this && FindChildByName(child->mName))
            AssertionFailure(kFile, 386);
    }
    if (mPendingRemovals.empty())
        UnsubscribeIdle();
    return 0;
}

void LControl::OnDetachedFromRootWindow()
{
    // Detaching may drop the last reference in the parent's list, so the control holds itself
    // until the end of the method.
    RCPtr<LControl> self = Self();
    SetVisible(false);
    SetClipToParent(true);
    if (mHasCapture)
        ReleaseCapture();
    // Requests are given back one by one until the count is zero, while the control can still
    // reach its window through its parents. After SetParent or SetRootWindow below that path is
    // gone.
    while (mIdleRequestCount > 0)
        UnsubscribeIdle();
    if (mParentRCPtr)
        SetParent(nullptr);
    else
        SetRootWindow(nullptr);
}

void LControl::OnAttachedToRootWindow()
{
    // Idle requests made while detached subscribe to the new window.
    if (mIdleRequestCount > 0 && !mIdleSourceRCPtr) {
        // The count is saved and cleared before the requests are made again, so the replay starts
        // from zero instead of adding to the old number.
        const int32_t requests = mIdleRequestCount;
        mIdleRequestCount = 0;
        for (int32_t i = 0; i < requests; ++i)
            SubscribeIdle();
    }
    for (int32_t i = 0; i < mChildren.GetCount(); ++i)
        mChildren.GetAt(i, kListOrder)->OnAttachedToRootWindow();
}

// Returns the existing child, or builds it from this control's descriptor. This is how children
// that CreateChildren skipped as deferred come into being; a name unknown to both gives null.
RCPtr<LControl> LControl::FindOrCreateChild(const String& name)
{
    if (RCPtr<LControl> child = FindChildByName(name))
        return child;
    if (mDescriptorRCPtr)
        for (const auto& d : mDescriptorRCPtr->mChildren)
            if (d->mName == name) {
                RCPtr<LControl> made = LControlFactory::Get().CreateChildControl(d, Self());
                if (!made || made->mParentRCPtr.Get() != this)
                    AssertionFailure(kFile, 4163);
            }
    return FindChildByName(name);
}

RCPtr<LControl> LControl::ShowChild(const String& name)
{
    RCPtr<LControl> child = FindOrCreateChild(name);
    if (child)
        child->SetVisible(true);
    else
        AssertionFailure(kFile, 4173);
    return child;
}

QFRESULT LControl::HideChild(const String& name)
{
    RCPtr<LControl> child = FindChildByName(name);
    if (!child)
        return QF_E_FAIL;
    // A deferred child is taken out of the tree instead of hidden, and ShowChild builds a new one
    // later, so state kept in the control does not carry over. The result is 1 in this case and 0
    // for a child that is merely hidden.
    if (IsDeferredCreate(child->mDescriptorRCPtr)) {
        child->OnDetachedFromRootWindow();
        return 1;
    }
    child->SetVisible(false);
    return 0;
}

void LControl::FillClientArea()
{
    if (!mLayoutRCPtr)
        return;
    // For both axes the position becomes offset 0 from the client area and the size the full
    // client size (factor 1, nothing added). The docked flag is read and written back unchanged.
    for (int axis = 0; axis < 2; ++axis) {
        AxisPlacement position;
        bool docked;
        PlacementReference size;
        mLayoutRCPtr->GetAxis(axis, position, docked, size);
        position.mAnchor = 0;
        position.mPosition.mKind = kRefClient;
        position.mPosition.mRel = 0;
        position.mPosition.mAbs = 0;
        size.mKind = kRefClient;
        size.mRel = 1.0f;
        size.mAbs = 0;
        mLayoutRCPtr->SetAxis(axis, position, docked, size);
    }
    RecalcRectangle();
}

RCPtr<LControl> LControl::GetEditCommandTarget()
{
    // The search starts with the control itself and climbs, so the nearest one that supports edit
    // commands wins. Null means none on the way up does.
    for (LControl* control = this; control; control = control->GetParent().Get())
        if (control->SupportsEditCommands())
            return RCPtr<LControl>(control);
    return nullptr;
}

QFRESULT LControl::CanPerformEdit(int32_t)
{
    AssertionFailure(kFile, 586);
    return 0;
}

QFRESULT LControl::PerformEdit(int32_t)
{
    ThrowLogicError(
        BuildExceptionMessage("Logic Error", "LControl::PerformEdit must be overridden", kFile, 591));
}

QFRESULT LControl::SetDragMode(int32_t mode, uint32_t flags)
{
    mDragMode = mode;
    mDragFlags = flags;
    return 0;
}

QFRESULT LControl::OnDrop(const RCPtr<LControl>&)
{
    AssertionFailure(kFile, 683);
    return QF_E_FAIL;
}

QFRESULT LControl::ShowToolTip(bool show, const PointT<int>&)
{
    if (show) {
        const String text = GetToolTipText();
        if (text.IsEmpty()) {
            AssertionFailure(kFile, 5410);
            return 0;
        }
        // The tip is an ordinary child made from the descriptor named "toolTip"; the hiding branch
        // finds it again by that name. A skin without this descriptor simply shows no tip.
        RCPtr<LControlDescriptor> d = LControlFactory::Get().FindControlDescriptor(String("toolTip"));
        if (!d)
            return 0;
        RCPtr<LControl> made = LControlFactory::Get().CreateChildControl(d, Self());
        auto* tip = dynamic_cast<LToolTip*>(made.Get());
        if (!tip) {
            AssertionFailure(kFile, 5417);
            return 0;
        }
        tip->SetText(text);
        tip->Show();
        return 0;
    }
    if (auto* tip = dynamic_cast<LToolTip*>(FindChildByName(String("toolTip")).Get()))
        tip->Hide();
    return 0;
}

// ---------------------------------------------------------------------------
// Notifications, handler table and idle requests

void LControl::PostNotification(const char* name, const RCPtr<LRefCountedObject>& payload)
{
    RCPtr<LNotification> n = LNotification::Create(name, payload);
    if (n)
        LNotificationDistributor::Post(ConstRCPtr<LNotification>(n.Get()));
}

void LControl::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                   const ConstRCPtr<LNotification>& notification)
{
    // Nothing is dispatched before creation has finished.
    if (!mCreated || !mNotificationHandlerRCPtr || !notification)
        return;
    mNotificationHandlerRCPtr->Handle(source, notification);
}

QFRESULT LControl::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // The handler table is cleared before the subscription ends. Names are interned here as they
    // are in LinkValue and UnlinkValue, so the entries match.
    if (mNotificationHandlerRCPtr)
        mNotificationHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LNotificationClient::Unsubscribe(distributor, name);
}

NotificationHandlerResultCode LControl::HandleValueLink(const RCPtr<LNotificationDistributor>&,
                                                        const ConstRCPtr<LNotification>& n)
{
    // Target of the subscriptions made by LinkValue: the payload must be an LValueParam, whose
    // normalized value goes to SetValue. Other payloads are reported and leave the value alone.
    auto* value = dynamic_cast<LValueParam*>(n->GetPayload().Get());
    if (!value) {
        AssertionFailure(kFile, 4908);
        return 1;
    }
    SetValue(value->normalizedValue);
    return 1;
}

QFRESULT LControl::LinkValue(const RCPtr<LNotificationDistributor>& source, const String& name)
{
    if (!source) {
        AssertionFailure(kFile, 4887);
        return QF_E_INVALIDARG;
    }
    // Needs the handler table that Initialize creates, so a link cannot be made earlier. The
    // result is 1 for success, 0 for a failed subscription and negative for a null source;
    // UnlinkValue reports the same way.
    if (!mNotificationHandlerRCPtr ||
        mNotificationHandlerRCPtr->Subscribe(&LControl::HandleValueLink, source,
                                             InternNotificationName(name.GetCString())) < 0) {
        AssertionFailure(kFile, 4892);
        return 0;
    }
    return 1;
}

QFRESULT LControl::UnlinkValue(const RCPtr<LNotificationDistributor>& source, const String& name)
{
    if (!source) {
        AssertionFailure(kFile, 4897);
        return QF_E_INVALIDARG;
    }
    if (!mNotificationHandlerRCPtr ||
        mNotificationHandlerRCPtr->Unsubscribe(source, InternNotificationName(name.GetCString())) != 0) {
        AssertionFailure(kFile, 4902);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Creation

void LControl::RunCreation(const RCPtr<LControlDescriptor>& descriptor)
{
    // The order matters: the layout and looks must exist before children are placed, and the
    // children before Initialize and OnCreated run. A failing step is reported and the next one
    // still runs.
    if (ApplyDescriptor(descriptor) < 0)
        AssertionFailure(kFile, 77);
    if (CreateChildren(descriptor) < 0)
        AssertionFailure(kFile, 78);
    if (Initialize() < 0)
        AssertionFailure(kFile, 79);
    if (OnCreated() < 0)
        AssertionFailure(kFile, 80);
    // Set last, because it opens the gate in ReceiveNotification and makes a later ApplyDescriptor
    // treat the control as one that is getting a new skin.
    mCreated = true;
}

bool LControl::IsDeferredCreate(const RCPtr<LControlDescriptor>& descriptor)
{
    String value;
    return descriptor && descriptor->mCreateParamsRCPtr &&
           descriptor->mCreateParamsRCPtr->Lookup("DEFER_CREATE", value) && IsTrue(value);
}

QFRESULT LControl::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    // On first creation the method only sets up the control, and CreateChildren makes the children
    // afterwards. On a finished control it also keeps user state and puts the existing children
    // back under the new descriptor.
    const bool reapply = mCreated;
    bool visible = true, enabled = true;
    if (reapply) {
        if (!mLayoutRCPtr) {
            AssertionFailure(kFile, 4550);
        } else {
            visible = mLayoutRCPtr->mIsVisible;
            enabled = mLayoutRCPtr->mIsEnabled;
        }
        // The ancestors count non-clipping controls. The old layout is put into the clipping state
        // before it is replaced, and AddOverflow further down counts the new layout if it does not
        // clip.
        SetClipToParent(true);
    }
    mDescriptorRCPtr = descriptor;
    // Each control works on its own clone, so moving, hiding or reordering it does not alter the
    // descriptor, which may build further controls. Without a descriptor layout a default one is
    // used.
    mLayoutRCPtr = descriptor && descriptor->mLayoutRCPtr ? descriptor->mLayoutRCPtr->Clone()
                                                          : RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
    if (mRootWindowRCPtr)
        mLayoutRCPtr->mIsVisible = true;
    if (reapply) {
        // The old state is written into the new layout first, so SetVisible sees a real change and
        // carries it out. Setting the flag directly would skip that work.
        if (mLayoutRCPtr->mIsVisible != visible) {
            const bool wanted = mLayoutRCPtr->mIsVisible;
            mLayoutRCPtr->mIsVisible = visible;
            SetVisible(wanted);
        }
        // The enabled state survives a new skin.
        mLayoutRCPtr->mIsEnabled = enabled;
        // Initialize does not run again for a new skin, so the focus rule of ApplyCreateParams is
        // repeated here: an explicit parameter wins, otherwise a negative tab stop means not
        // focusable.
        String value;
        if (descriptor && descriptor->mCreateParamsRCPtr &&
            descriptor->mCreateParamsRCPtr->Lookup("NOT_FOCUSABLE", value))
            SetNotFocusable(IsTrue(value));
        else
            SetNotFocusable(mLayoutRCPtr->mTabStop < 0);
    }
    // The looks and the font from the look set.
    mLooks.clear();
    mLookWeights.clear();
    if (descriptor && descriptor->mSkinRCPtr) {
        // A loaded skin: one look per filled slot of its look list.
        const LSkinDescriptor& skin = *descriptor->mSkinRCPtr;
        const bool wrap = mLayoutRCPtr && mLayoutRCPtr->mTextOverflowX == kTextWrap;
        const int32_t count = skin.mLookListRCPtr ? skin.mLookListRCPtr->GetCount() : 0;
        for (int32_t i = 0; i < count; ++i) {
            RCPtr<LLookDescriptor> d = skin.mLookListRCPtr->Get(i);
            AddLook(d ? LLook::Create(d, wrap) : RCPtr<LLook>());
        }
        mFontInherits = skin.mFontInheritsFromParent;
        mFontSizeIsRelative = skin.mFontSizeIsRelative;
        SetFont(skin.mFontName, skin.mFontStyle, mFontSizeIsRelative, skin.mFontSize);
    } else if (descriptor) {
        const LookSet& set = descriptor->mLookSet;
        const bool wrap = mLayoutRCPtr && mLayoutRCPtr->mTextOverflowX == kTextWrap;
        for (const auto& d : set.mLooks) {
            RCPtr<LLook> look = d ? RCPtr<LLook>(new LLook(d->mFill, d->mInsets)) : RCPtr<LLook>();
            // A filled look made in code may still lay out its text.
            if (look && d->mHasTextProperties)
                look->Initialize(d, wrap);
            AddLook(look);
        }
        mFontInherits = set.mFontInheritsFromParent;
        mFontSizeIsRelative = set.mFontSizeIsRelative;
        SetFont(set.mFontName, set.mFontStyle, mFontSizeIsRelative, set.mFontSize);
    }
    if (reapply) {
        // Every new look gets the label again.
        const String label = mLabel;
        // Makes the stored label differ from the one passed to SetLabel, so that setting the same
        // text is not taken for no change.
        mLabel.Append(String("~"));
        SetLabel(label, false);
    } else if (mStringTableRCPtr) {
        String label;
        mStringTableRCPtr->Lookup("LABEL", label);
        SetLabel(label, false);
    }
    if (!mLayoutRCPtr->mClipToParent && mParentRCPtr)
        AddOverflow(+1);
    std::vector<RCPtr<LControl>> previous;
    // The children are detached but kept alive in previous. Attaching them again in descriptor
    // order gives the list the order of the new skin.
    mChildren.TakeAll(previous);
    mRect = {0, 0, 0, 0};
    RecalcRectangle();
    if (reapply) {
        mInLayout = true;
        for (const auto& d : descriptor ? descriptor->mChildren : std::vector<RCPtr<LControlDescriptor>>{}) {
            auto it = std::find_if(previous.begin(), previous.end(),
                                   [&d](const RCPtr<LControl>& c) { return c->mName == d->mName; });
            if (it != previous.end()) {
                if (ApplyChildDescriptor(*it, d) < 0)
                    AssertionFailure(kFile, 4684);
                // A matched child leaves previous, so what remains after the loop are the children
                // the new descriptor does not name.
                previous.erase(it);
            } else if (ApplyChildDescriptor(nullptr, d) < 0) {
                AssertionFailure(kFile, 4693);
            }
        }
        for (const auto& c : previous)
            if (ApplyChildDescriptor(c, nullptr) < 0)
                AssertionFailure(kFile, 4701);
        mInLayout = false;
        if (mChildren.GetCount() > 0)
            RecalcRectangle();
        UpdateConditions();
        // OnCreated runs again after each new skin, so overrides must cope with more than one call
        // on the same control.
        OnCreated();
        mChildren.Changed();
        if (mRootWindowRCPtr)
            FillClientArea(); // a re-applied top-level control fills its window
        Relayout();
    } else {
        if (!previous.empty())
            AssertionFailure(kFile, 4713);
        if (!mLooks.empty())
            SelectLook(0);
        // The old conditions must be saved before the next line replaces them.
        mConditionsParamRCPtr->previousConditions = mConditionsParamRCPtr->conditions;
        mConditionsParamRCPtr->conditions = GetConditions();
        mConditionsParamRCPtr->pointerPosition = mPointerPosition;
    }
    return 0;
}

QFRESULT LControl::ApplyChildDescriptor(const RCPtr<LControl>& child,
                                        const RCPtr<LControlDescriptor>& descriptor)
{
    if (!child || !descriptor) {
        AssertionFailure(kFile, 4753);
        return QF_E_FAIL;
    }
    // SetParent returns 1 if the child is already here, which is no failure. The child's own
    // ApplyDescriptor then handles its children the same way, so a new skin travels down the whole
    // tree.
    const QFRESULT r = child->SetParent(Self());
    if (r < 0) {
        AssertionFailure(kFile, 4758);
        return r;
    }
    child->ApplyDescriptor(descriptor);
    return r;
}

QFRESULT LControl::CreateChildren(const RCPtr<LControlDescriptor>& descriptor)
{
    mChildren.RemoveAll();
    if (descriptor)
        for (const auto& d : descriptor->mChildren) {
            // Deferred children are left out here and made by FindOrCreateChild when first needed.
            if (IsDeferredCreate(d))
                continue;
            // The factory itself is expected to attach the new child to this control; the check
            // after it confirms that. A failed child is reported and the remaining ones are still
            // created.
            RCPtr<LControl> child = LControlFactory::Get().CreateChildControl(d, Self());
            if (!child || child->mParentRCPtr.Get() != this)
                AssertionFailure(kFile, 4784);
        }
    RecalcRectangle();
    return 0;
}

QFRESULT LControl::Initialize()
{
    mNotificationCenterRCPtr = GetDefaultNotificationCenter();
    // The handler table has to exist before the subscriptions below. ReceiveNotification,
    // LinkValue and Unsubscribe test for it, as they can be called before this point.
    mNotificationHandlerRCPtr = new LNotificationHandler<LControl>(this);
    if (ApplyCreateParams() < 0)
        AssertionFailure(kFile, 159);
    if (!mStringTableRCPtr)
        return 0;
    mStringTableRCPtr->Lookup("TOOLTIP", mToolTip);
    mHotKeys.RegisterHotKeys(mStringTableRCPtr, "LHK");
    // Sibling keys arrive through the parent as the common distributor, so the parent must be set
    // by now. Controls without parent or without hot keys skip the subscription.
    if (mParentRCPtr && !mHotKeys.IsEmpty()) {
        const char* name = InternNotificationName("NID_SIBLING_KEY");
        mNotificationHandlerRCPtr->Subscribe(&LControl::HandleSiblingKey,
                                             RCPtr<LNotificationDistributor>(mParentRCPtr.Get()), name);
        mNotificationHandlerRCPtr->AddHandler(&LControl::HandleSiblingKey, name);
    }
    // Idle requested before the handler existed.
    if (mIdleRequestCount > 0 && !mIdleSourceRCPtr) {
        const int32_t requests = mIdleRequestCount;
        mIdleRequestCount = 0;
        for (int32_t i = 0; i < requests; ++i)
            SubscribeIdle();
    }
    return 0;
}

QFRESULT LControl::ApplyCreateParams()
{
    const RCPtr<LStringTable> params = mDescriptorRCPtr ? mDescriptorRCPtr->mCreateParamsRCPtr : nullptr;
    String value;
    if (params && params->Lookup("INITIAL_VALUE", value)) {
        char* end = nullptr;
        const double initial = std::strtod(value.GetCString(), &end);
        // The whole text must be a number: end at the start means nothing was read, and only
        // blanks may follow. "0.5 " is accepted, while "0.5x" stops at "x" and an empty text reads
        // nothing, so both leave the value alone.
        if (end == value.GetCString() || *String(end).Trim().GetCString() != '\0')
            gDebugTracer.TraceLine(1, "%s: INITIAL_VALUE \"%s\" is not a number; the value stays",
                                   mName.GetCString(), value.GetCString());
        else
            SetValue(initial);
    }
    // An explicit parameter wins in both directions: "false" keeps a control focusable even if its
    // tab stop is negative. Only when it is absent does the tab stop decide.
    if (params && params->Lookup("NOT_FOCUSABLE", value))
        SetNotFocusable(IsTrue(value));
    else
        SetNotFocusable(mLayoutRCPtr && mLayoutRCPtr->mTabStop < 0);
    if (params && params->Lookup("USE_PARENT_TOOLTIP", value))
        mUseParentToolTip = IsTrue(value);
    if (params && params->Lookup("WANTS_TAB", value))
        mWantsTab = IsTrue(value);
    return 0;
}

} // namespace QF

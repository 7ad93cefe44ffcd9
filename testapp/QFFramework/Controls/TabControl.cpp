/*
 * Pairs tab buttons with pages by index and shows the page of the selected tab. The selection is
 * stored as a name, and the index is looked up among the buttons each time it is needed. Clicks
 * reach OnTabButtonClicked through ReceiveNotification and the handler, and go on to SelectTab,
 * which hides the other pages, shows the new one and posts the notifications. Initialize must find
 * both holders first, since selection depends on them.
 */
#include "QFFramework/Controls/TabControl.h"

#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

namespace {
constexpr const char* kFile = "Controls/TabControl";
}

LTabControl::~LTabControl()
{
    mTabHandlerRCPtr = nullptr;
}

QFRESULT LTabControl::Initialize()
{
    if (LPanel::Initialize() < 0)
        return QF_E_FAIL;
    mButtonHolderRCPtr = FindChildByName(String("buttonHolder"));
    if (!mButtonHolderRCPtr)
        AssertionFailure(kFile, 35);
    mPageHolderRCPtr = FindChildByName(String("pageHolder"));
    if (!mPageHolderRCPtr)
        AssertionFailure(kFile, 37);
    // The first tab is selected before the clicks are subscribed. A button holder without children
    // makes this fail, and Initialize returns the failure.
    const QFRESULT selected = SelectTabAt(0);
    if (selected < 0) {
        AssertionFailure(kFile, 40);
        return selected;
    }
    mTabHandlerRCPtr = new LNotificationHandler<LTabControl>(this);
    const char* click = InternNotificationName("NID_LEFT_CLICK");
    // Each button present now gets its own subscription; one added to the holder later is not
    // covered by this loop.
    for (int32_t i = 0; i < mButtonHolderRCPtr->GetChildCount(); ++i) {
        RCPtr<LControl> button = mButtonHolderRCPtr->GetChild(i);
        if (!button) {
            AssertionFailure(kFile, 49);
            continue;
        }
        if (mTabHandlerRCPtr->Subscribe(&LTabControl::OnTabButtonClicked,
                                        RCPtr<LNotificationDistributor>(button.Get()), click) < 0)
            AssertionFailure(kFile, 51);
    }
    return selected;
}

int32_t LTabControl::GetTabCount() const
{
    if (!mButtonHolderRCPtr) {
        AssertionFailure("Controls/TabControl.h", 48);
        return 0;
    }
    return mButtonHolderRCPtr->GetChildCount();
}

int32_t LTabControl::FindTabIndex(const String& name) const
{
    if (!mButtonHolderRCPtr) {
        AssertionFailure(kFile, 163);
        return -1;
    }
    // Runs from the end, so if two buttons share a name the one with the higher index is found.
    for (int32_t i = mButtonHolderRCPtr->GetChildCount() - 1; i >= 0; --i) {
        RCPtr<LControl> button = mButtonHolderRCPtr->GetChild(i);
        if (button && button->GetName() == name)
            return i;
    }
    return -1;
}

RCPtr<LControl> LTabControl::GetSelectedPage() const
{
    const int32_t index = GetSelectedTabIndex();
    // The cast turns the -1 of an unknown name into a huge unsigned number, so one comparison
    // rejects both negative and too large indexes.
    if (!mPageHolderRCPtr ||
        static_cast<uint32_t>(index) >= static_cast<uint32_t>(mPageHolderRCPtr->GetChildCount()))
        return nullptr;
    RCPtr<LControl> page = mPageHolderRCPtr->GetChild(index);
    if (page && !(page->GetName() == mSelectedTabName))
        AssertionFailure(kFile, 187);
    return page;
}

RCPtr<LControl> LTabControl::GetPageAt(int32_t index) const
{
    // Bounded by the pages too: a skin with fewer pages than buttons hides
    // and shows only the pages it has.
    if (!mPageHolderRCPtr || static_cast<uint32_t>(index) >= static_cast<uint32_t>(GetTabCount()) ||
        index >= mPageHolderRCPtr->GetChildCount()) {
        AssertionFailure(kFile, 194);
        return nullptr;
    }
    return mPageHolderRCPtr->GetChild(index);
}

RCPtr<LControl> LTabControl::GetTabButtonAt(int32_t index) const
{
    if (!mButtonHolderRCPtr || static_cast<uint32_t>(index) >= static_cast<uint32_t>(GetTabCount())) {
        AssertionFailure(kFile, 205);
        return nullptr;
    }
    return mButtonHolderRCPtr->GetChild(index);
}

RCPtr<LControl> LTabControl::GetPage(const String& name) const
{
    if (!mPageHolderRCPtr) {
        AssertionFailure(kFile, 222);
        return nullptr;
    }
    // The name is looked up among the buttons, and the resulting index is used on the pages.
    // Unlike GetPageAt, an unknown name or a missing page returns null without an assertion.
    const int32_t index = FindTabIndex(name);
    if (index < 0 || index >= mPageHolderRCPtr->GetChildCount())
        return nullptr;
    return mPageHolderRCPtr->GetChild(index);
}

RCPtr<LControl> LTabControl::GetTabButton(const String& name) const
{
    if (!mButtonHolderRCPtr) {
        AssertionFailure(kFile, 235);
        return nullptr;
    }
    const int32_t index = FindTabIndex(name);
    return index < 0 ? nullptr : mButtonHolderRCPtr->GetChild(index);
}

QFRESULT LTabControl::SelectTabAt(int32_t index)
{
    if (!mButtonHolderRCPtr) {
        AssertionFailure(kFile, 79);
        return QF_E_FAIL;
    }
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(mButtonHolderRCPtr->GetChildCount()))
        return QF_E_FAIL;
    // The index counts in kZOrder here. It is turned into a name, and SelectTab finds its own
    // index from that, so the pairing with the page does not depend on this order.
    RCPtr<LControl> button = mButtonHolderRCPtr->GetChild(index, kZOrder);
    if (!button) {
        AssertionFailure(kFile, 84);
        return QF_E_FAIL;
    }
    return SelectTab(button->GetName());
}

QFRESULT LTabControl::SelectTab(const String& name)
{
    if (!mButtonHolderRCPtr) {
        AssertionFailure(kFile, 99);
        return QF_E_FAIL;
    }
    if (!mPageHolderRCPtr) {
        AssertionFailure(kFile, 119);
        return QF_E_FAIL;
    }
    // Holds a reference to the control for the whole call, since listeners and the OnTabSelected
    // hook run while members are still in use.
    RCPtr<LControl> self = Self();
    // Read before mSelectedTabName changes, and for the same reason the unselect notification is
    // posted here, while GetSelectedPage still gives the old page. Selecting the current tab again
    // skips that notification but still posts NID_TAB_SELECTED at the end.
    const int32_t old = GetSelectedTabIndex();
    const int32_t selected = FindTabIndex(name);
    if (old >= 0 && old != selected)
        PostNotification("NID_TAB_BECOMING_UNSELECTED", RCPtr<LRefCountedObject>(GetSelectedPage().Get()));
    // With 4 buttons and 3 pages only indexes 0 to 2 are visited.
    const int32_t pages = std::min(GetTabCount(), mPageHolderRCPtr->GetChildCount());
    if (pages < GetTabCount())
        AssertionFailure(kFile, 194);
    for (int32_t i = pages - 1; i >= 0; --i) {
        RCPtr<LControl> page = mPageHolderRCPtr->GetChild(i);
        // The other pages are hidden before the new one is shown, so two pages are not visible
        // together on the way.
        if (i != selected && page)
            page->SetVisible(false);
    }
    // Stored before the hook is called, so an override of OnTabSelected that asks for the
    // selection gets the new tab.
    mSelectedTabName = name;
    OnTabSelected(selected);
    if (RCPtr<LControl> page = GetPageAt(selected))
        page->SetVisible(true);
    PostNotification("NID_TAB_SELECTED", RCPtr<LRefCountedObject>(GetSelectedPage().Get()));
    return 0;
}

NotificationHandlerResultCode LTabControl::OnTabButtonClicked(const RCPtr<LNotificationDistributor>& source,
                                                              const ConstRCPtr<LNotification>&)
{
    auto* button = dynamic_cast<LControl*>(source.Get());
    if (!button) {
        AssertionFailure(kFile, 243);
        return 1;
    }
    // Keeps the button alive while listeners and the page change run, because its name is still
    // needed after the first notification.
    RCPtr<LControl> keep(button);
    const int32_t index = FindTabIndex(button->GetName());
    if (index >= 0)
        PostNotification("NID_TAB_BUTTON_CLICKED", RCPtr<LRefCountedObject>(button));
    else
        AssertionFailure(kFile, 246);
    SelectTab(button->GetName());
    if (index < 0) {
        AssertionFailure(kFile, 251);
    } else if (RCPtr<LControl> page = GetPageAt(index)) {
        // Focus comes after SelectTab, when the page has been made visible.
        page->SetFocus(true);
    }
    return 1;
}

QFRESULT LTabControl::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    const QFRESULT result = LPanel::ApplyDescriptor(descriptor);
    // Once the control exists, the selection is applied again after a new descriptor, so page
    // visibility matches the stored tab whatever the descriptor set.
    if (IsCreated())
        SelectTab(mSelectedTabName);
    return result;
}

void LTabControl::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                      const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && mTabHandlerRCPtr && notification && mTabHandlerRCPtr->Handle(source, notification))
        return;
    LPanel::ReceiveNotification(source, notification);
}

QFRESULT LTabControl::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mTabHandlerRCPtr)
        mTabHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LPanel::Unsubscribe(distributor, name);
}

} // namespace QF

/*
 * Sets out the contract between the base control and its subclasses: input arrives through the
 * pure virtual methods of UITarget, LControl overrides them, and many small virtual hooks with an
 * empty body or a fixed answer leave a subclass room to react. CreateInstance first counts a new
 * object, then attaches it to its parent, and only then runs the virtual creation steps, so the
 * constructor alone does not give a finished control. Parent and children hold counted handles on
 * each other. The inline setters here only store fields, so any relayout, redraw or font work has
 * to be started separately. Per-axis state sits in two-element arrays indexed by 0 or 1.
 */
#pragma once

// The base class of every visible element of the test application: a node of
// the control tree with its placement, value, looks, pointer and keyboard
// state, notifications and creation from a skin descriptor.

#include "QFFramework/ControlBase/ControlDescriptor.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/ControlBase/LayoutDescriptor.h"
#include "QFFramework/ControlBase/Look.h"
#include "QFFramework/Controls/MenuDescriptor.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "QFFramework/Renderer/Renderer.h"
#include "QFFramework/System/HotKeyManager.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace QF {

// Both classes are named ahead of their definitions because the declarations below need only RCPtr
// handles and pointers to them. Code that calls into LRootWindow must include its own header.
class LControl;
class LRootWindow;

// The control's input entry points (its first thirteen slots).
class UITarget
{
public:
    // Virtual, so that deleting an object through a UITarget pointer runs the destructor of the
    // real class.
    virtual ~UITarget() = default;
    virtual QFRESULT OnMouseEnter() = 0;
    virtual QFRESULT OnMouseMove(const RCPtr<LPointWithModifiersParam>& p) = 0;
    virtual QFRESULT OnMouseDown(const RCPtr<LMouseButtonParam>& p) = 0;
    virtual QFRESULT OnMouseUp(const RCPtr<LMouseButtonParam>& p) = 0;
    virtual QFRESULT OnMouseLeave() = 0;
    virtual QFRESULT SetCapture(int32_t button, const PointT<int>& point) = 0;
    virtual QFRESULT ReleaseCapture() = 0;
    virtual QFRESULT OnKey(const RCPtr<LKeyParam>& key) = 0;
    virtual QFRESULT OnWheel(const RCPtr<LMouseWheelParam>& p) = 0;
    virtual QFRESULT OnWheel2(const RCPtr<LMouseWheelParam>& p) = 0;
    virtual QFRESULT OnParentResized() = 0;
    virtual QFRESULT AllowFocusChange(bool forward) = 0;
    virtual QFRESULT KillFocus() = 0;
};

// Condition bits.
constexpr uint32_t kCondHasFocus = 0x1;
// Each condition is a single bit of its own, so conditions combine with OR and are tested with
// AND. An enabled, visible control under the pointer gives 0x400 + 0x800 + 0x4 = 0xC04. A new
// condition needs a bit that none of the others uses.
constexpr uint32_t kCondContainsFocus = 0x2;
constexpr uint32_t kCondHover = 0x4;
constexpr uint32_t kCondCapture = 0x8;
constexpr uint32_t kCondLeftDown = 0x10;
constexpr uint32_t kCondMiddleDown = 0x20;
constexpr uint32_t kCondRightDown = 0x40;
constexpr uint32_t kCondLeftDrag = 0x80;
constexpr uint32_t kCondMiddleDrag = 0x100;
constexpr uint32_t kCondRightDrag = 0x200;
constexpr uint32_t kCondEnabled = 0x400;
constexpr uint32_t kCondVisible = 0x800;
// A separate bit from kCondHover, so one can be set without the other and a test for hover must
// choose which of the two it means.
constexpr uint32_t kCondHoverShown = 0x1000;

// All bases are virtual, so a subclass that reaches one of them by several paths still holds a
// single copy. Two C++ rules follow: the most derived class constructs the virtual bases, and a
// base handle cannot be turned into an LControl with static_cast, only with a dynamic cast.
class LControl : public virtual LNotificationClient,
                 public virtual LNotificationDistributor,
                 public virtual LTaggableObject,
                 public virtual UITarget
{
public:
    // Plain enum values convert to the int "order" parameter of GetAt, IndexOf and GetChild
    // without a cast. The numbers start at 0 and GetChild defaults to kListOrder.
    enum Order
    {
        kListOrder = 0,
        kZOrder = 1,
        kTabOrder = 2
    };

    // The children in list order, with the Z and tab-stop orders kept as
    // index arrays that are re-sorted lazily after any change.
    class ChildControlList
    {
    public:
        // Runs from the initializer of mChildren while the owning control is still under
        // construction, so it may store the pointer but must not call anything on the owner.
        explicit ChildControlList(LControl* owner) : mOwner(owner) {}
        virtual ~ChildControlList() = default;
        // Hands out a reference to a handle, not a copy. Code that adds or removes children while
        // it works on the result should copy the handle first, as LControl::GetChild does by
        // returning by value.
        RCPtr<LControl>& GetAt(int32_t index, int order);
        const RCPtr<LControl>& GetConstAt(int32_t index, int order) const;
        int32_t GetCount() const { return static_cast<int32_t>(mChildren.size()); }
        bool ContainsChild(const LControl* child) const;
        int32_t IndexOf(const LControl* child, int order) const;
        QFRESULT AddChild(const RCPtr<LControl>& child);
        int32_t RemoveChild(const RCPtr<LControl>& child);
        QFRESULT RemoveAll();
        void TakeAll(std::vector<RCPtr<LControl>>& out);
        QFRESULT RenameChild(const RCPtr<LControl>& child, const String& name);
        QFRESULT SwapChildren(int32_t a, int32_t b, bool keepAbsolute);
        // Both axes placed to fill the client area (of the parent or the window).
        void FillClientArea();
        // Marks the sorted orders as out of date without sorting at once, so a series of changes
        // costs one sort at the next ordered lookup. Three calls on a new list take the count from
        // 1 to 4. Anything that alters a child's Z or tab position has to end here, or lookups
        // keep using the old order.
        void Changed() { ++mChangeCount; }

    private:
        // Const although it rewrites the order arrays, which are mutable for this purpose: a const
        // lookup such as GetConstAt can then refresh them too. A const list may therefore still
        // change inside.
        bool Sort() const;
        // The only place in the list that holds the children themselves; the two order arrays hold
        // positions in this vector. Removing or moving an element shifts those positions, so such
        // a change must also count as one in mChangeCount.
        std::vector<RCPtr<LControl>> mChildren;
        // A set keeps each name once, so it can answer whether a name is taken without a walk over
        // the children. It has to follow every add, remove and rename, or it would go on reporting
        // names that have left the list.
        std::unordered_set<std::string> mNames;
        // Holds indexes, not handles. With children A, B, C in list order, the contents {2, 0, 1}
        // stand for the order C, A, B.
        mutable std::vector<uint32_t> mTabOrder;
        mutable std::vector<uint32_t> mZOrder;
        // Starts at 1 while mSortedCount starts at 0. The two differ from the beginning, so the
        // orders of a new list count as unsorted before any call of Changed.
        int32_t mChangeCount = 1;
        mutable int32_t mSortedCount = 0;
        // A raw pointer, because the list is a member of its owner and cannot outlive it. A
        // counted handle here would make the control hold a reference to itself, and its count
        // could never fall to zero.
        LControl* mOwner;
    };

    // Receives the parent but is not the place where the control joins the tree: CreateInstance
    // calls SetParent afterwards. Code that builds a control with plain new has to take over that
    // step and RunCreation as well.
    LControl(const RCPtr<LControl>& parent, const String& name);
    ~LControl() override;

    // ---- Slots 0-12 (UITarget) ----
    QFRESULT OnMouseEnter() override;
    QFRESULT OnMouseMove(const RCPtr<LPointWithModifiersParam>& p) override;
    QFRESULT OnMouseDown(const RCPtr<LMouseButtonParam>& p) override;
    QFRESULT OnMouseUp(const RCPtr<LMouseButtonParam>& p) override;
    QFRESULT OnMouseLeave() override;
    QFRESULT SetCapture(int32_t button, const PointT<int>& point) override;
    QFRESULT ReleaseCapture() override;
    QFRESULT OnKey(const RCPtr<LKeyParam>& key) override;
    QFRESULT OnWheel(const RCPtr<LMouseWheelParam>& p) override;
    QFRESULT OnWheel2(const RCPtr<LMouseWheelParam>& p) override;
    QFRESULT OnParentResized() override;
    // Answers 1 for both directions. A subclass whose answer depends on the direction overrides
    // this and reads the flag.
    QFRESULT AllowFocusChange(bool) override { return 1; }
    QFRESULT KillFocus() override;
    // ---- 13-29 ----
    virtual bool SetText(const String& text) { return !SetLabel(text, true); }
    virtual double SetValue(double value);
    virtual void OnValueChanged() {}
    virtual QFRESULT SetValueRange(int32_t mapping, double minimum, double maximum);
    virtual void OnBeforeRectangleChange();
    virtual void OnRectangleChanged();
    // Gets both offsets because GetScrollOffset can report only one of them. An override can work
    // out the distance scrolled as new minus old, for example 50 - 20 = 30 on one axis.
    virtual void OnScrollOffsetChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset);
    virtual void InvalidateChildOffscreen(const RCPtr<LControl>& child);
    virtual PointT<double> GetNaturalSize();
    virtual PointT<double> GetMaxSize();
    virtual bool SetClipToParent(bool clip);
    virtual PointT<double> SetScrollOffset(const PointT<double>& offset);
    virtual RCPtr<LStringTable> GetStringTable() const { return mStringTableRCPtr; }
    // False here, so the search in GetEditCommandTarget goes on to the parent until it meets a
    // class that overrides this with true.
    virtual bool SupportsEditCommands() { return false; }
    // The nearest control from this one up its parents that takes edit commands.
    virtual RCPtr<LControl> GetEditCommandTarget();
    virtual QFRESULT CanPerformEdit(int32_t operation);
    virtual QFRESULT PerformEdit(int32_t operation);
    // ---- 30-45: dragging ----
    virtual QFRESULT SetDragMode(int32_t mode, uint32_t flags);
    virtual void OnDragStart();
    virtual void SaveDragStartState();
    virtual void OnDrag(const RCPtr<LPointWithModifiersParam>& p);
    virtual void OnDragged(const RCPtr<LPointWithModifiersParam>&) {}
    virtual void OnDragEnd();
    virtual RCPtr<LControl> FindDropTarget(const RCPtr<LControl>& dragged, const PointT<int>& point);
    // A plain control refuses every drop. A class that wants drops must override this besides
    // OnDrop.
    virtual bool AcceptsDrop(const RCPtr<LControl>&) { return false; }
    virtual uint32_t GetAutoScrollEdges(const RCPtr<LControl>&) { return 0; }
    // Default arguments of virtual functions are taken from the static type of the call, not from
    // the object. An override should repeat the nullptr default so that calls through either type
    // mean the same.
    virtual RectT<double> GetAutoScrollArea(const RCPtr<LControl>& = nullptr)
    {
        // Starts at 0, 0 and is so wide and high that ordinary coordinates never reach the right
        // or bottom edge. Only the left and top sides limit anything until a subclass returns a
        // real area.
        return {0, 0, 4503599627370496.0, 4503599627370496.0};
    }
    virtual RectT<double> GetClientRect();
    // The rectangle is passed by reference and left as it is here. An override narrows or widens
    // the drag area by writing to it.
    virtual void AdjustDragArea(RectT<double>&) {}
    virtual void OnDragEnter(const RCPtr<LControl>&) {}
    virtual void OnDragOver(const RCPtr<LControl>&, const PointT<int>&) {}
    virtual void OnDragLeave(const RCPtr<LControl>&) {}
    virtual QFRESULT OnDrop(const RCPtr<LControl>&);
    // ---- 46-69 ----
    virtual QFRESULT SetFocus(bool forward);
    virtual void SetNotFocusable(bool notFocusable);
    virtual bool HasFocusableChild();
    virtual void OnConditionsChanged(const RCPtr<LConditionsParam>&) {}
    virtual void OnDetachedFromRootWindow();
    virtual void OnAttachedToRootWindow();
    virtual void OnChildRemoved(const RCPtr<LControl>&, int32_t) {}
    virtual bool SetVisible(bool visible);
    virtual bool HitTestLooks(const PointT<int>& point);
    virtual uint32_t HitTestLook(const PointT<int>& point, int32_t index);
    // Lets the control set an item's state before its menu shows; 1: unchanged.
    virtual QFRESULT UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int32_t, const String&, MenuItemState&)
    {
        return 1;
    }
    // Returns the stored menu handle, which is null until a menu has been set. A subclass can
    // override this to build its menu at the moment it is asked for.
    virtual RCPtr<LMenuDescriptor> GetContextMenuItems() { return mMenuRCPtr; }
    virtual void OnContextMenuCreated(const RCPtr<LControl>&) {}
    // Treats selecting a look as giving it the full weight of 1.0 with the exclusive flag set. For
    // a blend of several looks, call SetValueAt directly with exclusive false and smaller weights.
    virtual QFRESULT SelectLook(int32_t index) { return SetValueAt(index, true, 1.0f); }
    virtual int32_t AddLook(const RCPtr<LLook>& look);
    // Reports 0 and leaves the rectangle untouched. An override changes the window rectangle by
    // writing through the reference.
    virtual QFRESULT AdjustRootWindowRect(RectT<int>&) { return 0; }
    virtual void SetEnabled(bool enabled);
    virtual QFRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor);
    virtual QFRESULT Draw(LRenderer& renderer, const RgnLight& dirty, std::vector<RCPtr<LControl>>& overflow,
                          bool overflowPass);
    virtual QFRESULT InvalidateRect(const RectT<double>& rect, bool clip);
    virtual QFRESULT InvalidateParentRect(const RectT<double>& rootRect, bool clip,
                                          const RectT<double>& rect);
    // Besides the control it returns, this reports through local and z. Both are plain references,
    // so the caller must supply variables for them even when it needs only the control.
    virtual RCPtr<LControl> ControlFromPoint(const PointT<int>& point, bool clipAllowed, PointT<int>& local,
                                             int32_t& z);
    virtual void OnFontChanged() {}
    virtual QFRESULT RequestFocus(const RCPtr<LControl>& requester);
    // ---- 70-96 ----
    virtual void OnLeftButtonDown(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnLeftButtonUp(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnMiddleButtonDown(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnMiddleButtonUp(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnRightButtonDown(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnRightButtonUp(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>&) {}
    // Does nothing and answers 1, where do-nothing hooks such as DrawBackground answer 0, so a
    // caller can tell the two kinds of result apart. An override must choose its result with that
    // difference in mind.
    virtual QFRESULT HandleVerticalWheel(const RCPtr<LMouseWheelParam>&) { return 1; }
    virtual QFRESULT HandleHorizontalWheel(const RCPtr<LMouseWheelParam>&) { return 1; }
    virtual QFRESULT OnClick(const RCPtr<LMouseButtonParam>& p);
    virtual QFRESULT OnLeftClick(const RCPtr<LMouseButtonParam>& p);
    virtual QFRESULT OnMiddleClick(const RCPtr<LMouseButtonParam>& p);
    virtual QFRESULT OnRightClick(const RCPtr<LMouseButtonParam>& p);
    virtual void OnLeftClickHook(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnMiddleClickHook(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnRightClickHook(const RCPtr<LMouseButtonParam>&) {}
    virtual bool ContainsPoint(const PointT<int>& point);
    virtual RCPtr<LControl> GetNextTabChild(const RCPtr<LControl>& child, bool backward);
    // Answers 1 like the wheel hooks above. Keys of its own are handled by a subclass here, while
    // OnKey stays the entry point that outside code calls.
    virtual QFRESULT ProcessKey(const RCPtr<LKeyParam>&) { return 1; }
    virtual QFRESULT OnSiblingKey(const RCPtr<LKeyParam>& key);
    virtual QFRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key);
    virtual QFRESULT OnUnhandledKey(const RCPtr<LKeyParam>& key);
    virtual QFRESULT GetTabOrder(const RCPtr<LKeyParam>& key,
                                 const RCPtr<LNotificationDistributor::LNotificationClientPool>& listeners,
                                 std::vector<int32_t>& out);
    virtual QFRESULT OnParentFontChanged();
    virtual QFRESULT OnParentScrolled();
    virtual void OnChildRectangleChanged(const RCPtr<LControl>& child);
    virtual void ProcessIdle() {}
    // ---- 97-111 ----
    virtual QFRESULT DrawBackground(LRenderer&) { return 0; }
    virtual QFRESULT DrawForeground(LRenderer&) { return 0; }
    virtual QFRESULT CreateChildren(const RCPtr<LControlDescriptor>& descriptor);
    virtual QFRESULT Uninitialize();
    virtual QFRESULT Initialize();
    virtual QFRESULT ApplyCreateParams();
    virtual QFRESULT ApplyChildDescriptor(const RCPtr<LControl>& child,
                                          const RCPtr<LControlDescriptor>& descriptor);
    // The last hook of the creation sequence. Children exist and initialisation has run by then,
    // so work that needs the whole subtree belongs here and not in the constructor.
    virtual QFRESULT OnCreated() { return 0; }
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    // The virtual way to the tool tip, returned by value so that an override can compute the text.
    // GetToolTip is not virtual and gives the stored string, whatever a subclass does here.
    virtual String GetToolTipText() const { return mToolTip; }
    virtual QFRESULT ShowToolTip(bool show, const PointT<int>& position);
    virtual RectT<double> GetContentRect();

    QFRESULT RemoveContainedReferences() override;

    // ---- Creation ----
    // The creator sequence of every class: construct, apply the descriptor,
    // create the children, initialise, OnCreated, created.
    template <class T>
    static RCPtr<LControl> CreateInstance(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& d)
    {
        // A null descriptor is allowed and gives the control an empty name. The handle takes the
        // first reference at once, so the later steps can make and drop handles of their own
        // without destroying the object. T needs an accessible constructor that takes the parent
        // and the name.
        RCPtr<LControl> control(new T(parent, d ? d->mName : String()));
        // Attached once counted: attaching inside the constructor would count
        // and drop the first reference of a half-made object.
        if (parent)
            control->SetParent(parent);
        // Runs after SetParent, so the creation steps can already reach the parent. The descriptor
        // may still be null at this point, because only the name above was guarded against that.
        control->RunCreation(d);
        return control;
    }
    // Not virtual: the order of the steps is the same for every class, and subclasses change the
    // steps themselves. It is called after the constructor has finished, because virtual calls
    // made inside the LControl constructor would reach the LControl versions and not those of the
    // subclass.
    void RunCreation(const RCPtr<LControlDescriptor>& descriptor);
    // Static and based on the descriptor alone, so the question can be asked before any control
    // exists.
    static bool IsDeferredCreate(const RCPtr<LControlDescriptor>& descriptor);
    bool IsCreated() const { return mCreated; }

    // ---- Tree ----
    const String& GetName() const { return mName; }
    // Returns a reference to the member, which changes as soon as the control is moved or
    // detached. Copy the handle to keep hold of the old parent across such a change.
    const RCPtr<LControl>& GetParent() const { return mParentRCPtr; }
    const RCPtr<LControlDescriptor>& GetDescriptor() const { return mDescriptorRCPtr; }
    const RCPtr<LLayoutDescriptor>& GetLayout() const { return mLayoutRCPtr; }
    ChildControlList& Children() { return mChildren; }
    const ChildControlList& Children() const { return mChildren; }
    int32_t GetChildCount() const { return mChildren.GetCount(); }
    // Returns a counted copy, so the child stays alive for the caller even if it is removed from
    // the tree meanwhile.
    RCPtr<LControl> GetChild(int32_t index, int order = kListOrder) { return mChildren.GetAt(index, order); }
    RCPtr<LControl> GetTopLevelControl();
    RCPtr<LRootWindow> GetTopLevelRootWindow();
    const RCPtr<LRootWindow>& GetRootWindow() const { return mRootWindowRCPtr; }
    bool IsDescendantOf(const LControl* ancestor) const;
    bool IsVisible(bool inherited) const;
    bool IsEnabled(bool inherited) const;
    // Asks both questions with inherited set to true. IsEnabled is not called at all when the
    // visibility test already fails.
    bool IsVisibleAndEnabled() const { return IsVisible(true) && IsEnabled(true); }
    RCPtr<LControl> FindChildByName(const String& name) const;
    int32_t IndexOfChild(const LControl* child, int order) const { return mChildren.IndexOf(child, order); }
    // Fills a vector, since one name can occur in different branches below this control.
    // FindChildByName returns a single handle instead.
    int32_t FindDescendantsByName(const String& name, std::vector<RCPtr<LControl>>& out) const;
    int32_t ForEachDescendant(std::vector<RCPtr<LControl>>& out) const;
    QFRESULT SetParent(const RCPtr<LControl>& parent);
    QFRESULT SetRootWindow(const RCPtr<LRootWindow>& window);
    QFRESULT SetZOrder(int32_t z);
    QFRESULT BringToFront();
    QFRESULT SendToBack();
    QFRESULT SwapChildren(int32_t a, int32_t b, bool keepAbsolute);
    // Both axes placed to fill the client area (of the parent or the window).
    void FillClientArea();
    QFRESULT RenameChild(const RCPtr<LControl>& child, const String& name)
    {
        return mChildren.RenameChild(child, name);
    }
    // Removal in two steps: the child is handed over here and FlushPendingRemovals is the call
    // that completes it. This lets code ask for a removal while a loop over the children is still
    // running.
    QFRESULT ScheduleChildRemoval(const RCPtr<LControl>& child);
    QFRESULT FlushPendingRemovals();
    RCPtr<LControl> FindOrCreateChild(const String& name);
    RCPtr<LControl> ShowChild(const String& name);
    QFRESULT HideChild(const String& name);
    int32_t GetOverflowCount() const { return mOverflowCount; }

    // ---- Placement ----
    QFRESULT RecalcRectangle();
    QFRESULT SetRectangle(const RectT<double>& rect);
    const RectT<double>& GetRect() const { return mRect; }
    const PointT<double>& GetScrollOffset() const { return mScrollOffset; }
    QFRESULT GetAxisPlacement(int axis, AxisPlacement& position, bool& docked,
                              PlacementReference& size) const;
    bool SetAxisPlacement(int axis, const AxisPlacement& position, bool docked,
                          const PlacementReference& size);
    bool SetPlacements(const AxisPlacement& xPosition, bool xDocked, const PlacementReference& xSize,
                       const AxisPlacement& yPosition, bool yDocked, const PlacementReference& ySize);
    QFRESULT GetLimitPlacement(int axis, SizeLimit& minimum, SizeLimit& maximum) const;
    bool SetLimitPlacement(int axis, const SizeLimit& minimum, const SizeLimit& maximum);
    RectT<double> GetBoundsInParent() const;
    PointT<double> GetPositionInRoot() const;
    // Takes the position from GetPositionInRoot and only the size from mRect; the x and y of mRect
    // play no part. A control of 100 by 20 whose root position is 30, 40 gives {30, 40, 100, 20}.
    RectT<double> GetRectInRoot() const
    {
        return {GetPositionInRoot().x, GetPositionInRoot().y, mRect.width, mRect.height};
    }
    RectT<double> LocalToRoot(const RectT<double>& r) const;
    RectT<double> RootToLocal(const RectT<double>& r) const;
    PointT<int> ConvertPoint(const PointT<int>& point, const LControl& other) const;
    PointT<double> GetContentOriginInRoot() const;
    RectT<int> GetChildrenBounds() const;
    QFRESULT RecalcChildrenFrom(int32_t index);
    bool GetDocking(int kind) const;
    int32_t GetEffectiveZOrder() const;

    // The placement computation (static: it also serves the root window).
    static QFRESULT CalcRectRelativeTo(const RCPtr<LLayoutDescriptor>& layout, const LControl* parent,
                                       const RectT<double>& referenceRect,
                                       const PointT<double>& referenceSize,
                                       const PointT<double>& referencePoint, RectT<double>& out);
    QFRESULT ApplyMinimumSize(PointT<double>& position, PointT<double>& size);
    QFRESULT ApplyMaximumSize(PointT<double>& position, PointT<double>& size);

    // ---- Values and looks ----
    double GetValue() const { return mValue; }
    double NormalizedToValue(double normalized) const;
    double ValueToNormalized(double value) const;
    QFRESULT LinkValue(const RCPtr<LNotificationDistributor>& source, const String& name);
    QFRESULT UnlinkValue(const RCPtr<LNotificationDistributor>& source, const String& name);
    RCPtr<LLook> GetLook(int32_t index);
    int32_t GetActiveLookIndex() const;
    // Unsigned, while look indexes are int32_t. Compared directly with this count, an index of -1
    // turns into 4294967295, so test for negative indexes first or cast the count.
    uint32_t GetLookCount() const { return static_cast<uint32_t>(mLooks.size()); }
    bool HasLook(int32_t index) const;
    float GetLookWeight(int32_t index) const;
    QFRESULT SetValueAt(int32_t index, bool exclusive, float weight);
    RectT<double> GetLookRect(int32_t index) const;
    bool SetLabel(const String& text, bool relayout);
    // A reference to the stored label, which the next change of the label alters. Copy it when the
    // old text is needed afterwards, for instance to compare the two.
    const String& GetLabel() const { return mLabel; }
    bool IsLabelTruncated();
    // The whole caption while it does not fit its look's text area, else the tool tip.
    String CaptionOrToolTip();
    QFRESULT SetFont(const String& name, int32_t style, bool relative, float size);
    QFRESULT ApplyFont(const RCPtr<LFont>& font);
    const RCPtr<LFont>& GetFont() const { return mFontRCPtr; }
    // Stores the two flags and nothing more: the current font, its size and the layout stay as
    // they are. The font has to be applied again before the new setting can show.
    void SetFontInherits(bool inherits, bool sizeIsRelative)
    {
        mFontInherits = inherits;
        mFontSizeIsRelative = sizeIsRelative;
    }
    QFRESULT SetLookBitmap(const RCPtr<LBitmap>& bitmap, int32_t index);
    QFRESULT SetLookImage(const RCPtr<LBitmap>& bitmap, int32_t kind, int32_t index, bool flag);
    QFRESULT SetAllLooksImage(const RCPtr<LBitmap>& bitmap, int32_t kind, bool flag);
    RCPtr<LBitmap> GetLookImage(int32_t index) const;
    QFRESULT SetLookRegion(int32_t index, const RgnLight& region);
    QFRESULT CopyLookRegionComplement(int32_t target, int32_t source);
    QFRESULT ClearLookRegion(int32_t index);
    void ClearAllLookRegions();
    RCPtr<LControl> OpaqueChildAt(const PointT<int>& point);
    const RCPtr<LMenuItemUpdater>& GetMenuItemUpdater();
    const String& GetToolTip() const { return mToolTip; }
    // An empty tool tip then shows the parent's (create parameter "USE_PARENT_TOOLTIP").
    bool UsesParentToolTip() const { return mUseParentToolTip; }
    // Only records the choice. mToolTip keeps its own text, so switching the flag off again brings
    // back the earlier behaviour.
    void SetUseParentToolTip(bool use) { mUseParentToolTip = use; }

    // ---- Pointer ----
    uint32_t GetConditions() const;
    void UpdateConditions();
    void SetForcedHover(bool hover);
    // Left out of every hit search: the pointer reaches what lies below.
    void SetMouseTransparent(bool transparent) { mMouseTransparent = transparent; }
    bool IsMouseTransparent() const { return mMouseTransparent; }
    QFRESULT RouteWheel(const RCPtr<LMouseWheelParam>& p);
    const RCPtr<LConditionsParam>& GetConditionsParam() const { return mConditionsParamRCPtr; }
    bool HasCapture() const { return mHasCapture; }
    bool IsHovered() const { return mHover; }
    int32_t GetDragMode() const { return mDragMode; }
    QFRESULT SetDragThreshold(int32_t pixels)
    {
        // A negative distance is refused and the previous threshold stays in force. Zero is
        // accepted, and a control that never calls this keeps the initial threshold of 1.
        if (pixels < 0)
            return QF_E_INVALIDARG;
        mDragThreshold = pixels;
        return 0;
    }
    bool IsDragContainer() const { return false; }
    static RCPtr<LControl> FindDragContainer(const RCPtr<LControl>& control);
    const RCPtr<LControl>& GetDropTarget() const { return mDropTargetRCPtr; }
    const PointT<double>& GetKineticVelocity() const { return mKineticVelocity; }

    void SetCursor(int32_t cursor);
    int32_t ApplyCursor();
    QFRESULT ShowContextMenu(const RCPtr<LMenuDescriptor>& menu);
    QFRESULT BuildContextMenus(std::vector<RCPtr<LMenuDescriptor>>& menus);

    // ---- Focus and keys ----
    bool HasFocus() const { return mHasFocus; }
    bool ContainsFocus() const { return mContainsFocus; }
    // True when either flag is set: focus on this control itself or focus recorded as lying within
    // it. Use HasFocus when only the control itself should count.
    bool HasOrContainsFocus() const { return mHasFocus || mContainsFocus; }
    bool IsNotFocusable(bool withAncestors) const;
    void SetFocusRoot(bool root) { mFocusRoot = root; }
    bool CanTakeFocus();
    bool AcceptsFocus();
    RCPtr<LControl> GetFocusedChild() const;
    RCPtr<LControl> GetFirstFocusableChild();
    RCPtr<LControl> GetLastFocusableChild();
    QFRESULT SetContainsFocus(const RCPtr<LControl>& child);
    NotificationHandlerResultCode HandleSiblingKey(const RCPtr<LNotificationDistributor>& source,
                                                   const ConstRCPtr<LNotification>& n);
    // Hot keys are looked up by name in this control's own manager; parents and children are not
    // asked.
    bool HasHotKey(const String& name) const { return mHotKeys.HasHotKey(name); }
    std::vector<KeyCode> GetKeyCodes(const String& name) const { return mHotKeys.GetKeyCodes(name); }
    KeyCode GetHotKeyCode(const String& name) const;
    bool WantsTab() const { return mWantsTab; }
    QFRESULT SetMenu(const RCPtr<LMenuDescriptor>& menu);
    QFRESULT RegisterMenuHotKeys(const RCPtr<LMenuDescriptor>& menu, bool doRegister);
    NotificationHandlerResultCode ForwardHotKeyNotification(const RCPtr<LNotificationDistributor>& source,
                                                            const ConstRCPtr<LNotification>& n);

    // ---- Idle ----
    QFRESULT SubscribeIdle();
    QFRESULT UnsubscribeIdle();
    int32_t GetIdleRequestCount() const { return mIdleRequestCount; }
    QFRESULT StartScrollAnimation(int axis, const RCPtr<LControl>& source, double velocity, double upper,
                                  double lower);
    QFRESULT StopScrollAnimation(int axis);
    QFRESULT StartGrow(int axis);
    QFRESULT StartShrink(int axis);
    QFRESULT MoveBy(const PointT<double>& offset);
    // Sets the flag without touching the animation state, so the per-axis flags, ticks and
    // velocities are kept while it is on.
    void SetAnimationsSuspended(bool suspended) { mAnimationsSuspended = suspended; }
    // The axis is checked before it is used as an index, since the array has only two elements. An
    // axis of 2 or -1 gives false and reads nothing.
    bool IsScrollAnimating(int axis) const { return (axis == 0 || axis == 1) && mScrollAnimating[axis]; }
    // The whole "or" expression is the condition of the "?:", so any axis other than 0 or 1 gives
    // 0. That equals the answer for an axis at rest; ask IsScrollAnimating to learn whether an
    // animation is running.
    double GetScrollVelocity(int axis) const { return axis == 0 || axis == 1 ? mScrollVelocity[axis] : 0; }
    void SetWantsHold(bool wantsHold) { mWantsHold = wantsHold; }

    // ---- Invalidation and drawing ----
    void Relayout();
    void InvalidateOverflow();
    void DrawChildren(LRenderer& renderer, const RgnLight& dirty, int32_t lookIndex,
                      std::vector<RCPtr<LControl>>& overflow);
    QFRESULT SetOffscreen(bool on);
    bool IsOffscreen() const { return mOffscreen; }
    const RectT<double>& GetOffscreenRect() const { return mOffscreenRect; }
    // The part of the content the offscreen surface must cover: the visible content here.
    virtual RectT<double> MeasureOffscreenRect() { return GetContentRect(); }
    QFRESULT RebuildOffscreen();
    QFRESULT RefreshOffscreen();
    bool InvalidateOffscreen(const RectT<double>& contentRect, bool onScreen);
    void TakeOffscreenInvalid(RgnLight& out);
    // Gives a look at the region without handing it over. Use TakeOffscreenInvalid to receive it
    // in a region of the caller's own.
    const RgnLight& GetOffscreenInvalid() const { return mOffscreenInvalid; }
    static void DrawRegionOutline(LRenderer& renderer, const RgnLight& region);
    void SetOffscreenDump(uint32_t flags, const String& folder);
    // Clears the flags but leaves mDumpFolder and mDumpName as they are. HasOffscreenDumpFlag
    // answers false for every mask from then on.
    void ClearOffscreenDump() { mDumpFlags = 0; }
    // True when at least one of the given bits is set, not only when all are. With mDumpFlags at
    // 0x5, the mask 0x6 gives 0x4 and so true, while 0x2 gives false. To require several bits, ask
    // for each of them separately.
    bool HasOffscreenDumpFlag(uint32_t bits) const { return (mDumpFlags & bits) != 0; }
    int32_t GetDrawCount() const { return mDrawCount; }
    // Stores the value as given, with no clamping to the range 0 to 1 and no invalidation. The
    // caller keeps the value in range and asks for the redraw.
    void SetOpacity(float opacity) { mOpacity = opacity; }
    float GetOpacity() const { return mOpacity; }

    // ---- Handler table ----
    const RCPtr<LNotificationHandler<LControl>>& GetNotificationHandler() const
    {
        return mNotificationHandlerRCPtr;
    }
    // Has the same parameters and result type as HandleIdle, HandleSiblingKey and
    // ForwardHotKeyNotification, so one handler table of type LNotificationHandler<LControl> can
    // serve them all. Keep the signatures alike when adding a handler.
    NotificationHandlerResultCode HandleValueLink(const RCPtr<LNotificationDistributor>& source,
                                                  const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode HandleIdle(const RCPtr<LNotificationDistributor>& source,
                                             const ConstRCPtr<LNotification>& n);

    // Posts a notification of this control's distributor.
    void PostNotification(const char* name, const RCPtr<LRefCountedObject>& payload = nullptr);

protected:
    // Makes a new counted handle from the bare pointer, for calls that expect an RCPtr. Use it
    // only once some other handle already holds the control: in a constructor this temporary would
    // be the first reference, and dropping it would destroy the object before it is finished.
    RCPtr<LControl> Self() { return RCPtr<LControl>(this); }
    // Takes a signed change and not a new total, so the same call serves for a control that starts
    // to overflow and for one that stops.
    void AddOverflow(int32_t delta);
    void BumpParentOrder();

    RCPtr<LNotificationHandler<LControl>> mNotificationHandlerRCPtr;
    String mName;
    RCPtr<LControlDescriptor> mDescriptorRCPtr;
    RCPtr<LLayoutDescriptor> mLayoutRCPtr;
    RectT<double> mRect;
    PointT<double> mScrollOffset;
    int32_t mOverflowCount = 0;
    RCPtr<LConditionsParam> mConditionsParamRCPtr;
    bool mHasFocus = false, mContainsFocus = false, mHover = false, mHasCapture = false;
    bool mLeftDown = false, mMiddleDown = false, mRightDown = false;
    bool mLeftDrag = false, mMiddleDrag = false, mRightDrag = false;
    bool mForcedHover = false;
    bool mHitTestExcluded = false;
    bool mMouseTransparent = false;
    bool mWantsHold = false;
    // Counted, so the control recorded for a press stays alive as long as it is stored here. Clear
    // it when the press is over, or it keeps that control from being freed.
    RCPtr<LControl> mPressTargetRCPtr;
    PointT<int> mPressPoint;
    int32_t mPressTargetZ = 0;
    RCPtr<LMouseButtonParam> mLeftDownParamRCPtr;
    PointT<double> mPointerPosition;
    PointT<double> mDragStartParentScroll;
    int32_t mDragMode = 0;
    uint32_t mDragFlags = 0;
    PointT<double> mDragStartSize;
    double mDragStartPlacement[4] = {0, 0, 0, 0};
    bool mDragUnclipped = false, mDragXFixed = false, mDragYFixed = false;
    RCPtr<LControl> mDropTargetRCPtr;
    bool mInDrag = false;
    PointT<double> mDragPosition;
    // In pixels. SetDragThreshold keeps it from becoming negative, so comparisons with a distance
    // need no check of the sign.
    int32_t mDragThreshold = 1;
    // Unsigned 32-bit values, so the later time minus the earlier one stays right when the clock
    // wraps: 5 - 4294967290 gives 11. Comparing the two with "less than" would fail at that point.
    uint32_t mLastMoveTime = 0, mPrevMoveTime = 0;
    double mValue = 0;
    // Both bounds start at 0, so a new control has an empty range until one is set. Any scaling by
    // maximum minus minimum has to allow for a span of 0.
    double mValueMin = 0, mValueMax = 0;
    int32_t mValueMapping = 0;
    std::vector<RCPtr<LLook>> mLooks;
    // Addressed by the same index as mLooks, whose size is what GetLookCount reports. The two
    // vectors must grow together, or a valid look index would run past the end here.
    std::vector<float> mLookWeights;
    float mOpacity = 1.0f;
    // A counted handle, while the parent's list holds a counted handle on this control. The two
    // keep each other alive, so a branch is freed only after one of these links has been cut,
    // however many outside handles are dropped.
    RCPtr<LControl> mParentRCPtr;
    // Kept in each control so that GetRootWindow need not climb the tree. It must therefore be
    // updated for a whole branch when that branch moves to another window.
    RCPtr<LRootWindow> mRootWindowRCPtr;
    RCPtr<LStringTable> mStringTableRCPtr;
    bool mWantsTab = false;
    LGlobalHotKeyManager mHotKeys;
    // Starts as true: a control takes no focus until SetNotFocusable is called with false. A new
    // focusable class has to do this itself.
    bool mNotFocusable = true;
    bool mFocusRoot = false;
    bool mFontInherits = false, mFontNameInherited = false, mFontSizeRelativeInEffect = false;
    bool mFontStyleInherited = false, mFontSizeIsRelative = false;
    float mFontSizeFactor = 1.0f;
    RCPtr<LFont> mFontRCPtr;
    String mLabel;
    RCPtr<LMenuDescriptor> mMenuRCPtr;
    RCPtr<LMenuItemUpdater> mMenuItemUpdaterRCPtr;
    String mToolTip;
    bool mUseParentToolTip = false;
    bool mCreated = false;
    bool mInLayout = false;
    int32_t mIdleRequestCount = 0;
    RCPtr<LNotificationDistributor> mIdleSourceRCPtr;
    uint32_t mPressTime = 0, mFlickTime = 0;
    // One entry per axis, and growing is kept apart from shrinking, each with its own tick. Width
    // and height can thus be animated at different times without disturbing each other.
    bool mGrowing[2] = {false, false}, mShrinking[2] = {false, false};
    uint32_t mGrowTick[2] = {0, 0}, mShrinkTick[2] = {0, 0};
    bool mAnimationsSuspended = false;
    bool mScrollAnimating[2] = {false, false};
    double mScrollTick[2] = {0, 0}, mScrollVelocity[2] = {0, 0};
    double mScrollMin[2] = {0, 0}, mScrollMax[2] = {0, 0};
    // One source per axis, held by count so that it cannot vanish during an animation. An entry
    // that is not reset afterwards goes on keeping its control alive.
    RCPtr<LControl> mAutoScrollSourceRCPtr[2];
    bool mMoving = false;
    PointT<double> mMoveTarget, mMovePosition;
    uint32_t mMoveTick = 0;
    double mKineticDeceleration = 1000.0;
    bool mKinetic[2] = {false, false};
    PointT<double> mKineticVelocity;
    int32_t mCursor = 0, mPreviousCursor = 0;
    // The counted handles keep a child alive between the request for its removal and the flush,
    // even if nothing else refers to it any more.
    std::vector<RCPtr<LControl>> mPendingRemovals;
    RCPtr<LNotificationCenter> mNotificationCenterRCPtr;
    // Hands the list its owner while later members are not yet constructed, which works because
    // the list only stores the pointer. Members are destroyed in reverse order, so the children
    // are released before the fields declared above this one, and those fields still exist at that
    // time.
    ChildControlList mChildren{this};
    bool mLooksScroll = false;
    uint32_t mDumpFlags = 0;
    String mDumpFolder, mDumpName;
    int32_t mDrawCount = 0;
    bool mOffscreen = false;
    bool mDockedOutsideOffscreen = true;
    RCPtr<LRenderContextInfo> mOffscreenSurfaceRCPtr;
    PointT<double> mOffscreenCapacity;
    RectT<double> mOffscreenRect;
    RgnLight mOffscreenInvalid, mOffscreenValid;
    bool mScrolling = false, mInChildNotification = false, mRectChangePending = false;
    // Kept beside mRectChangePending so that the old rectangle is still known after mRect has been
    // overwritten, for example to redraw the area the control has left.
    RectT<double> mRectBeforeChange;

private:
    void TextFitMinimum(int axis, const PointT<double>& size, double& m);
    // The rectangle goes out through q and the bool is the direct result, so test the result
    // before using q. The method is const and changes nothing in the control.
    bool LimitReference(int axis, const SizeLimit& limit, const PointT<double>& position, double anchor,
                        bool minimum, RectT<double>& q) const;
    void AddChildrenMargin(int axis, const SizeLimit& limit, double& extent, int missingLookLine) const;
    void RenumberSiblings(int32_t first);
    void DrawDirtyHook(LRenderer& renderer, const RgnLight& dirty, bool foreground);
    // position is a reference and so carries its value from one call to the next: drawing the runs
    // in several calls goes on from where the previous call left it. Pass the same variable to all
    // calls of one drawing pass.
    void DrawChildRuns(LRenderer& renderer, const RgnLight& dirty, const RectT<double>& client,
                       std::vector<RCPtr<LControl>>& overflow, bool intoSurface, int firstRun, int lastRun,
                       size_t& position);
    void CollectOverflow(std::vector<RCPtr<LControl>>& out, bool includeSelf);
    void DumpOffscreen(int step, int number);
};

} // namespace QF

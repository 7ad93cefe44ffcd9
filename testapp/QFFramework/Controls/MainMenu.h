#pragma once

// The menu bar of a window: its menus are child combo menus, those of the
// skin first, then menus added at run time from a template (a "templateMenu"
// child, else the first skin menu). It reads captions ("MENU_LABEL.<n>") and
// contents ("CONTEXT_MENU..." groups) from its string table, routes item
// updates to an optional updater, and remembers the control that had the
// focus before the bar, which gets it back when a command is chosen.

#include "QFFramework/ControlBase/Control.h"

namespace QF {

class LComboMenu;

class LMainMenu : public LControl
{
public:
    using LControl::LControl;
    ~LMainMenu() override;

    QFRESULT Initialize() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    void OnAttachedToRootWindow() override;
    QFRESULT UpdateMenuItem(const RCPtr<LMenuDescriptor>& menu, int32_t index, const String& id,
                            MenuItemState& state) override;
    // Edit commands given while the bar has the focus go to the control that had it.
    RCPtr<LControl> GetEditCommandTarget() override;

    // ---- Menus (indexes over all menus unless "added") ----
    int32_t GetMenuCount() const;
    RCPtr<LComboMenu> GetMenu(int32_t index) const;
    int32_t FindMenuByName(const String& name) const;
    int32_t GetAddedMenuCount() const { return GetMenuCount() - mFixedMenuCount; }
    String GetMenuName(int32_t addedIndex) const;
    RCPtr<LMenuDescriptor> GetMenuDescriptor(int32_t index) const;
    QFRESULT InsertMenuAt(int32_t addedIndex, const String& name, const String& caption,
                          const RCPtr<LMenuDescriptor>& menu);
    QFRESULT InsertMenu(const String& before, const String& name, const String& caption,
                        const RCPtr<LMenuDescriptor>& menu);
    QFRESULT AddMenu(const String& name);
    QFRESULT RemoveMenu(int32_t addedIndex);
    QFRESULT RemoveAllMenus();
    QFRESULT SetMenuDescriptor(int32_t index, const RCPtr<LMenuDescriptor>& menu);
    QFRESULT SetItemUpdater(const RCPtr<LMenuItemUpdater>& updater);

    const RCPtr<LControl>& GetPreviousFocus() const { return mSavedFocus; }

private:
    struct MenuContent
    {
        RCPtr<LMenuDescriptor> menu;
        String caption;
        String name;
    };
    MenuContent TakeContent(int32_t index) const;
    void GiveContent(int32_t index, const MenuContent& content);
    void PrepareMenu(LComboMenu& menu);

    RCPtr<LControl> mSavedFocus;
    RCPtr<LControlDescriptor> mTemplateDescriptor;
    RCPtr<LMenuItemUpdater> mItemUpdater;
    int32_t mFixedMenuCount = 0;
    bool mHasTemplateChild = false;
};

} // namespace QF

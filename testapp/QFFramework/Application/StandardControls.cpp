/*
 * Ties skin class names to the creator functions of the control classes and offers each pair to a
 * registrar supplied by the caller. All the knowledge sits in one constant table;
 * RegisterStandardControls only walks it and turns a refusal into an exception. Nothing is kept
 * here between calls, so where the pairs end up is the registrar's affair. A new standard control
 * needs its header included and a row in the table.
 */
#include "QFFramework/Application/StandardControls.h"

#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/CenteredSlider.h"
#include "QFFramework/Controls/CheckedComboBox.h"
#include "QFFramework/Controls/CheckedListBox.h"
#include "QFFramework/Controls/ComboMenu.h"
#include "QFFramework/Controls/ComboSlider.h"
#include "QFFramework/Controls/FileDropper.h"
#include "QFFramework/Controls/Knob.h"
#include "QFFramework/Controls/Label.h"
#include "QFFramework/Controls/LevelMeter.h"
#include "QFFramework/Controls/ListBox.h"
#include "QFFramework/Controls/ListBoxItem.h"
#include "QFFramework/Controls/MainMenu.h"
#include "QFFramework/Controls/MenuListBoxItem.h"
#include "QFFramework/Controls/MultiColumnListBox.h"
#include "QFFramework/Controls/NumericUpDown.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Controls/PopupMenu.h"
#include "QFFramework/Controls/ProgressBar.h"
#include "QFFramework/Controls/ScrollBar.h"
#include "QFFramework/Controls/Splitter.h"
#include "QFFramework/Controls/StatusBar.h"
#include "QFFramework/Controls/TabControl.h"
#include "QFFramework/Controls/TextBox.h"
#include "QFFramework/Controls/ToolTip.h"
#include "QFFramework/Controls/TreeView.h"
#include "QFFramework/ObjectBase/Exception.h"

namespace QF {

namespace {

// One row of the table, filled by position: number, name, creator. The numbers have gaps (94, 97,
// 99, and 133 followed by 135), so they are stored with each row and can't be worked out from its
// index.
struct StandardControl
{
    int line; // named by a refused registration
    const char* name;
    // The class to build is fixed here, not by the name: Framework.ListBox and
    // Framework.listboxNoScroll carry the same creator, and Framework.OverlayButton makes an
    // LListBoxItem.
    ControlCreator create;
};

// In table order; the line is the one a refused registration names.
const StandardControl kStandardControls[] = {
    {94, "Framework.Button", &LControl::CreateInstance<LButton>},
    {97, "Framework.OverlayButton", &LControl::CreateInstance<LListBoxItem>},
    {99, "Framework.ListBox", &LControl::CreateInstance<LListBox>},
    {100, "Framework.listboxNoScroll", &LControl::CreateInstance<LListBox>},
    {101, "Framework.ListBoxItem", &LControl::CreateInstance<LListBoxItem>},
    {102, "Framework.CheckedListBox", &LControl::CreateInstance<LCheckedListBox>},
    {103, "Framework.CheckedListBoxItem", &LControl::CreateInstance<LCheckedListBoxItem>},
    {104, "Framework.ListBoxWithIcons", &LControl::CreateInstance<LCheckedListBox>},
    {105, "Framework.listbox2ColumnSortable", &LControl::CreateInstance<LMultiColumnListBox>},
    {106, "Framework.ScrollBar", &LControl::CreateInstance<LScrollbar>},
    {107, "Framework.ScrollChannel", &LControl::CreateInstance<LPanel>},
    {108, "Framework.ComboBox", &LControl::CreateInstance<LComboBox>},
    {109, "Framework.ComboTextBox", &LControl::CreateInstance<LComboBox>},
    {110, "Framework.CheckedComboBox", &LControl::CreateInstance<LCheckedComboBox>},
    {111, "Framework.ComboBoxWithIcons", &LControl::CreateInstance<LCheckedComboBox>},
    {112, "Framework.ComboSlider", &LControl::CreateInstance<LComboSlider>},
    {113, "Framework.ComboSlider.DropDownPanel", &LControl::CreateInstance<LPanel>},
    {114, "Framework.Slider", &LControl::CreateInstance<LSlider>},
    {115, "Framework.Knob", &LControl::CreateInstance<LKnob>},
    {116, "Framework.TabControl", &LControl::CreateInstance<LTabControl>},
    {117, "Framework.Label", &LControl::CreateInstance<LLabel>},
    {118, "Framework.TextBox", &LControl::CreateInstance<LTextBox>},
    {119, "Framework.NumericUpDown", &LControl::CreateInstance<LNumericUpDown>},
    {120, "Framework.Panel", &LControl::CreateInstance<LPanel>},
    {121, "Framework.ToolTip", &LControl::CreateInstance<LToolTip>},
    {122, "Framework.PopupMenu", &LControl::CreateInstance<LPopupMenu>},
    {123, "Framework.MenuItem", &LControl::CreateInstance<LMenuListBoxItem>},
    {124, "Framework.ComboMenu", &LControl::CreateInstance<LComboMenu>},
    {125, "Framework.MainMenu", &LControl::CreateInstance<LMainMenu>},
    {126, "Framework.FileDropper", &LControl::CreateInstance<LFileDropper>},
    {127, "Framework.StatusBar", &LControl::CreateInstance<LStatusBar>},
    {128, "Framework.SplitterH", &LControl::CreateInstance<LSplitterH>},
    {129, "Framework.SplitterV", &LControl::CreateInstance<LSplitterV>},
    {130, "Framework.LevelMeter", &LControl::CreateInstance<LLevelMeter>},
    {131, "Framework.ProgressBar", &LControl::CreateInstance<LProgressBar>},
    {132, "Framework.TreeView", &LControl::CreateInstance<LTreeView>},
    {133, "Framework.TreeViewItem", &LControl::CreateInstance<LTreeViewItem>},
    {135, "Framework.CenteredSlider", &LControl::CreateInstance<LCenteredSlider>},
    {136, "Framework.CenteredSliderBounds", &LControl::CreateInstance<LPanel>},
};

} // namespace

// The registrar is called once per row until one is refused. Rows accepted before that stay with
// the registrar, as nothing here takes them back, so a caller that catches the exception is left
// with the front part of the table. An empty registrar throws std::bad_function_call at the first
// row.
void RegisterStandardControls(const ControlClassRegistrar& registrar)
{
    for (const StandardControl& row : kStandardControls) {
        const QFRESULT result = registrar(String(row.name), row.create);
        // Only a negative result counts as a refusal; zero and positive ones let the loop go on.
        // If Framework.ListBox is refused, the exception names 99, and the two rows before it have
        // already been registered.
        if (result < 0)
            ThrowFailedResult(result, "Application/FrameworkApp", row.line);
    }
}

} // namespace QF

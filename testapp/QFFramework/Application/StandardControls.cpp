#include "Application/StandardControls.h"

#include "Controls/Button.h"
#include "Controls/CenteredSlider.h"
#include "Controls/CheckedComboBox.h"
#include "Controls/CheckedListBox.h"
#include "Controls/ComboMenu.h"
#include "Controls/ComboSlider.h"
#include "Controls/FileDropper.h"
#include "Controls/Knob.h"
#include "Controls/Label.h"
#include "Controls/LevelMeter.h"
#include "Controls/ListBox.h"
#include "Controls/ListBoxItem.h"
#include "Controls/MainMenu.h"
#include "Controls/MenuListBoxItem.h"
#include "Controls/MultiColumnListBox.h"
#include "Controls/NumericUpDown.h"
#include "Controls/Panel.h"
#include "Controls/PopupMenu.h"
#include "Controls/ProgressBar.h"
#include "Controls/ScrollBar.h"
#include "Controls/Splitter.h"
#include "Controls/StatusBar.h"
#include "Controls/TabControl.h"
#include "Controls/TextBox.h"
#include "Controls/ToolTip.h"
#include "Controls/TreeView.h"
#include "ObjectBase/Exception.h"

namespace QF {

namespace {

struct StandardControl
{
    int line; // named by a refused registration
    const char* name;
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

void RegisterStandardControls(const ControlClassRegistrar& registrar)
{
    for (const StandardControl& row : kStandardControls) {
        const QFRESULT result = registrar(String(row.name), row.create);
        if (result < 0)
            ThrowFailedResult(result, "Application/FrameworkApp", row.line);
    }
}

} // namespace QF

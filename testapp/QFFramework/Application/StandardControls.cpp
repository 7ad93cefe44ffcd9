#include "Application/StandardControls.h"

#include "Controls/Button.h"
#include "Controls/CenteredSlider.h"
#include "Controls/FileDropper.h"
#include "Controls/Knob.h"
#include "Controls/Label.h"
#include "Controls/LevelMeter.h"
#include "Controls/ListBox.h"
#include "Controls/ListBoxItem.h"
#include "Controls/NumericUpDown.h"
#include "Controls/Panel.h"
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

// The classes built so far, in table order; the others join their rows as they come.
const StandardControl kStandardControls[] = {
    {94, "Framework.Button", &LControl::CreateInstance<LButton>},
    {97, "Framework.OverlayButton", &LControl::CreateInstance<LListBoxItem>},
    {99, "Framework.ListBox", &LControl::CreateInstance<LListBox>},
    {100, "Framework.listboxNoScroll", &LControl::CreateInstance<LListBox>},
    {101, "Framework.ListBoxItem", &LControl::CreateInstance<LListBoxItem>},
    {106, "Framework.ScrollBar", &LControl::CreateInstance<LScrollbar>},
    {107, "Framework.ScrollChannel", &LControl::CreateInstance<LPanel>},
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

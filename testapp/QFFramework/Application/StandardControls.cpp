#include "Application/StandardControls.h"

#include "Controls/Panel.h"
#include "Controls/StatusBar.h"
#include "Controls/ToolTip.h"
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
    {107, "Framework.ScrollChannel", &LControl::CreateInstance<LPanel>},
    {113, "Framework.ComboSlider.DropDownPanel", &LControl::CreateInstance<LPanel>},
    {120, "Framework.Panel", &LControl::CreateInstance<LPanel>},
    {121, "Framework.ToolTip", &LControl::CreateInstance<LToolTip>},
    {122, "Framework.PopupMenu", &LControl::CreateInstance<LPopupMenu>},
    {127, "Framework.StatusBar", &LControl::CreateInstance<LStatusBar>},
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

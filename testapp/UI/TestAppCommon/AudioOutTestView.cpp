#include "TestAppCommon/AudioOutTestView.h"

#include "Controls/TabControl.h"
#include "ObjectBase/Assert.h"

#include <vector>

namespace QF {

namespace {
constexpr const char* kFile = "UI/TestAppCommon/TabControlTestModuleView";
} // namespace

RCPtr<IAudioOutTestConfiguration> LAudioOutTestView::GetAudioOutTestConfiguration(int32_t index)
{
    std::vector<RCPtr<LControl>> descendants;
    ForEachDescendant(descendants);
    LTabControl* tabs = nullptr;
    for (const RCPtr<LControl>& control : descendants)
        if ((tabs = dynamic_cast<LTabControl*>(control.Get())))
            break;
    if (!tabs) {
        AssertionFailure(kFile, 85);
        return nullptr;
    }
    const RCPtr<LControl> page = index >= 0 && index < tabs->GetTabCount() ? tabs->GetPageAt(index) : nullptr;
    if (!page) {
        AssertionFailure(kFile, 87);
        return nullptr;
    }
    auto* configuration = dynamic_cast<IAudioOutTestConfiguration*>(page.Get());
    if (!configuration) {
        AssertionFailure(kFile, 89);
        return nullptr;
    }
    return RCPtr<IAudioOutTestConfiguration>(configuration);
}

} // namespace QF

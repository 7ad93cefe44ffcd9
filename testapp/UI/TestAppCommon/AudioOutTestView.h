#pragma once

// The audio-out test: one tab page per audio output configuration.

#include "UI/TestAppCommon/AudioOutTestConfigurationView.h"
#include "UI/TestAppCommon/TabControlTestModuleView.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

namespace QF {

class LAudioOutTestView : public LTabControlTestModuleView, public IAudioOutTest
{
public:
    using LTabControlTestModuleView::LTabControlTestModuleView;

    // Page `index` of the view's tab control; null (and an assertion) when
    // there is no tab control, no such page or a page of another kind.
    RCPtr<IAudioOutTestConfiguration> GetAudioOutTestConfiguration(int32_t index) override;
};

} // namespace QF

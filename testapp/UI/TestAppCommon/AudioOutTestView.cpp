/*
 * Hands out the tab control's configuration pages by their index.
 */
#include "UI/TestAppCommon/AudioOutTestView.h"

namespace QF {

RCPtr<IAudioOutTestConfiguration> LAudioOutTestView::GetAudioOutTestConfiguration(int32_t index)
{
    return GetPageTestModule<IAudioOutTestConfiguration>(index);
}

} // namespace QF

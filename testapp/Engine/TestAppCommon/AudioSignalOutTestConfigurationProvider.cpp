#include "Engine/TestAppCommon/AudioSignalOutTestConfigurationProvider.h"

#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

namespace {

const char* const kBoardCardPattern = "QM21.*Direct hardware device without any conversions";
const float kSampleRates[] = {44100.0f, 96000.0f};

} // namespace

uint32_t AudioSignalOutTestConfigurationProvider::GetConfigurationCount()
{
    return 2;
}

bool AudioSignalOutTestConfigurationProvider::GetConfiguration(uint32_t index,
                                                               AudioSignalOutConfiguration& configuration)
{
    if (index >= GetConfigurationCount()) {
        AssertionFailure("Engine/TestAppCommon/AudioSignalOutTestConfigurationProvider", 17);
        return false;
    }
    configuration.device.mName = String(kBoardCardPattern);
    configuration.device.mType = LAudioDevice::ALSA;
    configuration.sampleRate = kSampleRates[index];
    return true;
}

} // namespace QF

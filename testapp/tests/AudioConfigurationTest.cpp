// The signal-out test's configurations and how a device-name pattern finds
// the board's own sound card among the listed devices.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ListedAudioDevices.h"

#include "Engine/TestAppCommon/AudioManager.h"
#include "Engine/TestAppCommon/AudioSignalOutTestConfigurationProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;

TEST(AudioConfigurations, TwoConfigurationsOfTheBoardsCard)
{
    EXPECT_EQ(AudioSignalOutTestConfigurationProvider::GetConfigurationCount(), 2u);
    // Both rates are whole numbers that a float holds exactly, so comparing them with == is sound.
    for (const auto& [index, rate] : {std::pair<uint32_t, float>{0, 44100.0f}, {1, 96000.0f}}) {
        AudioSignalOutConfiguration configuration;
        ASSERT_TRUE(AudioSignalOutTestConfigurationProvider::GetConfiguration(index, configuration));
        EXPECT_EQ(configuration.device.mName, String("QM21.*Direct hardware device without any conversions"));
        EXPECT_EQ(configuration.device.mType, LAudioDevice::ALSA);
        EXPECT_EQ(configuration.sampleRate, rate);
    }

    // Filled with values that no configuration has, so that a failed call which still wrote to its
    // output would be noticed. Index 2 is the first one past the two configurations.
    AudioSignalOutConfiguration untouched;
    untouched.device.mName = String("mine");
    untouched.sampleRate = 1.0f;
    qm25ta::AssertionRecorder assertions;
    EXPECT_FALSE(AudioSignalOutTestConfigurationProvider::GetConfiguration(2, untouched));
    // The number is a position in the provider's source and has to follow when that assertion
    // moves.
    EXPECT_TRUE(assertions.Has("Engine/TestAppCommon/AudioSignalOutTestConfigurationProvider", 17));
    EXPECT_EQ(untouched.device.mName, String("mine"));
    EXPECT_EQ(untouched.sampleRate, 1.0f);
}

TEST(AudioConfigurations, ThePatternFindsTheFirstRawDeviceOfTheCard)
{
    AudioSignalOutConfiguration board;
    ASSERT_TRUE(AudioSignalOutTestConfigurationProvider::GetConfiguration(0, board));
    const std::string raw = "QM21, USB Audio; Direct hardware device without any conversions";
    struct Row
    {
        const char* what;
        std::vector<std::string> names;
        std::string found;
    };
    // An empty found means no match. The HDMI device has the right ending but lacks QM21. The name
    // with " (2)" would match as well, since the pattern may end before the name does, but it
    // comes later in the list. Case counts, so "qm21" is not found.
    const Row rows[] = {
        {"only converting devices",
         {"QM21, USB Audio; Default Audio Device", "QM21, USB Audio; Front output"},
         ""},
        {"first match in list order",
         {"HDMI; Direct hardware device without any conversions", raw, raw + " (2)"},
         raw},
        {"card name in lower case", {"qm21, USB Audio; Direct hardware device without any conversions"}, ""},
        {"no devices", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row replaces the whole list, so no names carry over from the row before.
        qm25ta::ListedAudioDevices::Install(row.names);
        EXPECT_EQ(std::string(LAudioManager::FindDeviceName(board.device).GetCString()), row.found);
    }

    qm25ta::ListedAudioDevices::Install({"a", "b"});
    // The unclosed parentheses make the expression invalid. The search must answer with an empty
    // name, the same as for no match, and not let an error escape.
    LAudioDevice::AudioDeviceID bad{String("QM21(("), LAudioDevice::ALSA};
    EXPECT_EQ(LAudioManager::FindDeviceName(bad).GetLength(), 0) << "a pattern that does not compile";
    LAudioDevice::AudioDeviceID any{String(), LAudioDevice::ALSA};
    EXPECT_EQ(LAudioManager::FindDeviceName(any), String("a")) << "an empty pattern takes the first device";
    // Clears the global factory, so that the lists installed here do not reach later tests.
    SetAudioIODeviceTypeFactory(nullptr);
}

} // namespace

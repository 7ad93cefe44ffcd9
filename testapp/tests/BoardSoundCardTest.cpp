// The desktop board's sound card: the board folder's list of devices, offered
// as ALSA devices, paced on their own, telling which outputs sound.

#include "QFFramework/MidiAndAudio/Audio/Board/BoardSoundCard.h"

#include "tests/support/FakeBoard.h"
#include "tests/support/StandInDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

namespace {

using namespace QF;
using qm25::boardaudio::Card;

TEST(BoardSoundCard, TheListNamesEachCardOnceWithItsChannels)
{
    const std::vector<Card> cards = qm25::boardaudio::ParseCards(
        "# the board's card\n"
        "qm21 2 6 QM21 USB Audio, Direct hardware device without any conversions  \n"
        "usb 0 2 USB Audio # a second one\n"
        "\n"
        "broken two 6 Not a card\n"
        "../up 2 2 Out of the folder\n"
        "wide 2 65 Too many outputs\n"
        "nameless 2 2\n");
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].key, "qm21");
    EXPECT_EQ(cards[0].inputs, 2);
    EXPECT_EQ(cards[0].outputs, 6);
    EXPECT_EQ(cards[0].name, "QM21 USB Audio, Direct hardware device without any conversions");
    EXPECT_EQ(cards[1].name, "USB Audio");
}

// Plays a tone on the outputs asked for, silence on the others.
struct Tone : AudioIODeviceCallback
{
    void AudioDeviceIOCallback(const float**, int, float** outputs, int count, int frames) override
    {
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < frames; ++i)
                outputs[k][i] = (sounding.load() >> k & 1) ? 0.5f * float(i % 2 ? 1 : -1) : 0.0f;
        ++periods;
    }
    void AudioDeviceAboutToStart(AudioIODevice*) override { started = true; }
    void AudioDeviceStopped() override { stopped = true; }
    std::atomic<uint64_t> sounding{0};
    std::atomic<int> periods{0};
    bool started = false, stopped = false;
};

TEST(BoardSoundCard, AStartedDeviceRunsOnItsOwnAndTellsWhichOutputsSound)
{
    const std::string folder = qm25ta::SysrootPath("/fake/audio-card-test");
    std::filesystem::create_directories(folder);
    const std::vector<Card> cards = qm25::boardaudio::ParseCards("qm21 2 6 QM21 USB Audio\n");
    std::unique_ptr<AudioIODeviceType> type(qm25::boardaudio::CreateDeviceType(folder, cards));
    EXPECT_EQ(type->GetTypeName(), String("ALSA"));
    ASSERT_EQ(type->GetDeviceNames(false).GetCount(), 1);
    EXPECT_EQ(type->CreateDevice(String("Another card"), String()), nullptr);
    std::unique_ptr<AudioIODevice> device(type->CreateDevice(String("QM21 USB Audio"), String()));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetOutputChannelNames().GetCount(), 6);
    EXPECT_FALSE(device->Open(0, 0x3F, 22050.0, 256).IsEmpty()) << "a rate the card has not";
    EXPECT_EQ(device->GetDefaultBufferSize(), 1024);
    // Outputs 2, 4 and 5 open: the callback's three channels.
    ASSERT_TRUE(device->Open(0, 0x1A, 44100.0, 256).IsEmpty());
    EXPECT_EQ(device->GetCurrentBufferSizeSamples(), 1024) << "its own period for a size it has not";
    EXPECT_EQ(device->GetActiveOutputChannels(), 0x1Au);

    const auto Report = [&] { return qm25ta::ReadSysrootFile("/fake/audio-card-test/qm21.out"); };
    Tone tone;
    tone.sounding = 0x5; // the callback's first and third: outputs 2 and 5
    device->Start(&tone);
    EXPECT_TRUE(tone.started);
    EXPECT_TRUE(qm25ta::WaitFor([&] { return Report() == "outputs sounding: 2 5\n"; })) << Report();
    tone.sounding = 0;
    EXPECT_TRUE(qm25ta::WaitFor([&] {
        return Report() == "outputs sounding: 2 5\noutputs sounding: none\n";
    })) << Report();
    tone.sounding = 0x2;
    EXPECT_TRUE(qm25ta::WaitFor([&] { return Report().find("outputs sounding: 4\n") != std::string::npos; }));
    device->Stop();
    EXPECT_TRUE(tone.stopped);
    EXPECT_EQ(Report().substr(Report().size() - 23), "outputs sounding: none\n") << "stopped: silent";
    const int periods = tone.periods;
    EXPECT_FALSE(device->IsPlaying());
    EXPECT_EQ(tone.periods, periods) << "no period after the stop";
    device->Close();
    std::filesystem::remove_all(folder);
}

} // namespace

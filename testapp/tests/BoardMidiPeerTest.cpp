// The desktop board's MIDI peer as the program meets it: the port detection's
// identity request answered as the surface's processor does, what the program
// sends kept in the board folder, and a file of the board folder delivered as
// what the surface's controls sent, good lines in order and nothing else.

#include "QFFramework/MidiAndAudio/Midi/Board/BoardMidiPeer.h"
#include "tests/support/StandInDevice.h"

#include "core/sysroot/SysRoot.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qm25::boardmidi::BoardMidiPeer;
using Bytes = BoardMidiPeer::Bytes;

struct Collector : juce::MidiInputCallback
{
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        const uint8_t* data = message.getRawData();
        messages.emplace_back(data, data + message.getRawDataSize());
    }
    std::vector<Bytes> Taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    std::mutex mutex;
    std::vector<Bytes> messages;
};

class BoardMidiPeerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::path(qm25::sysroot::root()) / "boardmidi-test";
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    void WritePorts(const std::string& text) const { std::ofstream(folder / "ports") << text; }
    std::string Read(const char* name) const
    {
        std::ifstream in(folder / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path folder;
};

TEST_F(BoardMidiPeerTest, ListsOnlyWellFormedPairsAndNoneWithoutAList)
{
    EXPECT_EQ(BoardMidiPeer::Open(folder.string()), nullptr) << "no ports file: the player's own layer stays";
    WritePorts("# comment\nsurface 0 KB90 Control Surface\n../up 1 Escapes\nnoid x Name\nbare 2\n"
               "display 1 KB90 Jog Wheel Display\n");
    const auto peer = BoardMidiPeer::Open(folder.string());
    ASSERT_NE(peer, nullptr);
    const QF::StringArrayT names = peer->GetInputNames();
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_STREQ(names[0].GetCString(), "KB90 Control Surface");
    EXPECT_STREQ(names[1].GetCString(), "KB90 Jog Wheel Display");
    EXPECT_EQ(peer->GetOutputNames().GetCount(), 2);
    EXPECT_EQ(peer->OpenOutput(2), nullptr);
}

TEST_F(BoardMidiPeerTest, AnswersTheIdentityRequestKeepsWhatWasSentAndDeliversTheControlsFile)
{
    WritePorts("surface 0 KB90 Control Surface\ndisplay 1 KB90 Jog Wheel Display\n");
    // A press left from an earlier run is not one of this run.
    std::ofstream(folder / "surface.in") << "90 01 7F\n";
    const auto peer = BoardMidiPeer::Open(folder.string());
    ASSERT_NE(peer, nullptr);
    Collector surface, display;
    const auto surfaceIn = peer->OpenInput(0, &surface);
    const auto displayIn = peer->OpenInput(1, &display);
    ASSERT_TRUE(surfaceIn && displayIn);
    surfaceIn->Start();
    displayIn->Start();
    const auto displayOut = peer->OpenOutput(1);
    const Bytes request{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    displayOut->SendNow(request.data(), static_cast<int>(request.size()));
    ASSERT_TRUE(qm25ta::WaitFor([&] { return display.Taken().size() == 1; }));
    const Bytes reply = display.Taken()[0];
    ASSERT_EQ(reply.size(), 37u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 11),
              (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x02, 0x0B, 0x0A, 0x00, 25}));
    EXPECT_EQ(reply[15], 1) << "the display's device ID";
    EXPECT_EQ(Read("display.out"), "F0 7E 7F 06 01 F7\n");
    // A picture's chunk: its head and its length.
    Bytes chunk{0xF0, 0x00, 0x02, 0x0B, 0x01, 0x0A, 0x0D};
    chunk.resize(200, 0x11);
    chunk.push_back(0xF7);
    displayOut->SendNow(chunk.data(), static_cast<int>(chunk.size()));
    EXPECT_EQ(Read("display.out"),
              "F0 7E 7F 06 01 F7\nF0 00 02 0B 01 0A 0D 11 11 11 11 11 11 11 11 11 ... (201 bytes)\n");
    EXPECT_TRUE(surface.Taken().empty()) << "the reply goes to the asking pair only";

    std::ofstream(folder / "surface.in.new") << "# Eject\n90 0F 7F\n\n80 0f 00 # let go\n90 0F\n0F 7F\nzz\n"
                                             << "90 0F 7\nF0 7E 7F 06 01\nF0 7E 7F 06 01 F7\nB0 06 01\n";
    fs::rename(folder / "surface.in.new", folder / "surface.in");
    ASSERT_TRUE(qm25ta::WaitFor([&] { return !fs::exists(folder / "surface.in"); }));
    ASSERT_TRUE(qm25ta::WaitFor([&] { return surface.Taken().size() == 4; }));
    EXPECT_EQ(surface.Taken(),
              (std::vector<Bytes>{{0x90, 0x0F, 0x7F}, {0x80, 0x0F, 0x00}, request, {0xB0, 0x06, 0x01}}))
        << "whole messages in order; a short one, one without its status byte, no hex, half a byte "
           "or an unended SysEx are none";

    // A stopped input gets nothing more.
    surfaceIn->Stop();
    std::ofstream(folder / "surface.in") << "90 10 7F\n";
    ASSERT_TRUE(qm25ta::WaitFor([&] { return !fs::exists(folder / "surface.in"); }));
    EXPECT_EQ(surface.Taken().size(), 4u);
}

TEST_F(BoardMidiPeerTest, AProcessorKeepsTheManufacturingDataWrittenToItForItsNextReply)
{
    WritePorts("surface 0 KB90 Control Surface\ndisplay 1 KB90 Jog Wheel Display\n");
    const auto peer = BoardMidiPeer::Open(folder.string());
    ASSERT_NE(peer, nullptr);
    Collector surface;
    const auto surfaceIn = peer->OpenInput(0, &surface);
    surfaceIn->Start();
    const auto surfaceOut = peer->OpenOutput(0);
    const Bytes request{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    // Manufacturing data, bytes 20 to 35 of the identity reply (after a three-byte maker ID).
    const auto ReplyData = [&] {
        const size_t before = surface.Taken().size();
        surfaceOut->SendNow(request.data(), static_cast<int>(request.size()));
        EXPECT_TRUE(qm25ta::WaitFor([&] { return surface.Taken().size() == before + 1; }));
        const Bytes reply = surface.Taken().back();
        return reply.size() == 37 ? Bytes(reply.begin() + 20, reply.begin() + 36) : reply;
    };
    EXPECT_EQ(ReplyData(), Bytes(16, 0x00)) << "none written yet";

    // The serial programmer's message: header, 16 bytes (15 of the serial, 00), end.
    const std::string serial = "KB900000012345X";
    const auto Written = [&](uint8_t deviceID, uint8_t messageID) {
        Bytes message{0xF0, 0x00, 0x02, 0x0B, deviceID, 0x0A, messageID, 0x00, 0x10};
        message.insert(message.end(), serial.begin(), serial.end());
        message.push_back(0x00);
        message.push_back(0xF7);
        return message;
    };
    for (const Bytes& ignored : {Written(1, 0x79), Written(0, 0x78)}) {
        surfaceOut->SendNow(ignored.data(), static_cast<int>(ignored.size()));
        EXPECT_EQ(ReplyData(), Bytes(16, 0x00)) << "another processor's, or another message";
    }
    const Bytes write = Written(0, 0x79);
    surfaceOut->SendNow(write.data(), static_cast<int>(write.size()));
    Bytes expected(serial.begin(), serial.end());
    expected.push_back(0x00);
    EXPECT_EQ(ReplyData(), expected) << "the serial read back";
}

} // namespace

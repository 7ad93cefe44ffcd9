// The MIDI ports by function: the identity inquiry that finds them, the
// client that sends through them.

#include "AnsweringMidiDevices.h"
#include "AssertionRecorder.h"

#include "TestAppCommon/MidiClient.h"
#include "TestAppCommon/MidiInquirerAndSerialProgrammer.h"
#include "TestAppCommon/MidiManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QF;
using qm25ta::AnsweringMidiDevices;
using Bytes = AnsweringMidiDevices::Bytes;

struct MidiPorts : testing::Test
{
    void Install(std::vector<AnsweringMidiDevices::Pair> pairs)
    {
        devices = std::make_shared<AnsweringMidiDevices>(std::move(pairs));
        SetMidiDeviceAccess(devices);
        manager = LMidiManager::Create();
        manager->SetProbePause(1);
        SetMidiManagerSource([this] { return manager; });
    }
    ~MidiPorts() override
    {
        SetMidiManagerSource(nullptr);
        if (manager)
            if (auto* comm = dynamic_cast<LMidiComm*>(manager->GetCommInterface().Get()))
                comm->StopDistribution();
        manager = nullptr;
        SetMidiDeviceAccess(nullptr);
    }
    std::shared_ptr<AnsweringMidiDevices> devices;
    RCPtr<LMidiManager> manager;
};

TEST_F(MidiPorts, DetectionAssignsEachFunctionThePairThatAnswersWithItsDevice)
{
    Install({{"Keys In", 0, false},
             {"Silent", -1},
             {"Wheel", 1},
             {"Other", 2},
             {"Surface", 0},
             {"Surface 2", 0}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(manager->DetectRequiredPorts(), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Skipping inquiry for input port \"Keys In\": no matching output port"),
              std::string::npos);
    EXPECT_NE(log.find("  Inquiry error   : no valid response"), std::string::npos) << "the silent pair";

    String input, output;
    EXPECT_EQ(GetMidiPortNames(0, 0, input, output), 0);
    EXPECT_STREQ(input.GetCString(), "Surface") << "the first of two answering alike";
    EXPECT_STREQ(output.GetCString(), "Surface");
    EXPECT_STREQ(GetMidiOutputPortName(1, 0).GetCString(), "Wheel");
    MidiPortProperties wheel;
    ASSERT_EQ(GetMidiPortProperties(1, 0, wheel), 0);
    EXPECT_EQ(wheel.firmwareVersion, (std::vector<int8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(wheel.manufacturingData.empty()) << "not copied into the table";
    EXPECT_EQ(GetMidiPortProperties(0, 1, wheel), QF_E_FAIL);
    EXPECT_TRUE(GetMidiInputPortName(0, 1).IsEmpty());

    // One request per answering pair; the keys' input was never asked.
    std::vector<std::string> asked;
    for (const auto& [port, bytes] : devices->Sent())
        asked.push_back(port);
    EXPECT_EQ(asked, (std::vector<std::string>{"Silent", "Wheel", "Other", "Surface", "Surface 2"}));
}

TEST_F(MidiPorts, WithoutPortsEveryFunctionStaysUnassignedAndTheClientSendsNothing)
{
    Install({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(manager->DetectRequiredPorts(), QF_E_FAIL);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Checking required MIDI port: functionID=1, functionIndex=0, manufacturerID=00020B, "
                       "productID=0x0A, deviceID=0x01, inputPortName=\"\", outputPortName=\"\"\n"
                       "  Could not find required MIDI ports"),
              std::string::npos)
        << log;
    const RCPtr<LMidiClient> client = LMidiClient::Create(0, 0, nullptr);
    EXPECT_EQ(client->Open(), QF_E_INVALIDARG);
    EXPECT_FALSE(client->IsOpen());
    EXPECT_EQ(client->SendHexMessage(String("F000020B000A420000F7")), static_cast<QFRESULT>(0x80000004u));
    EXPECT_TRUE(devices->Sent().empty());
}

TEST_F(MidiPorts, AClientWithoutReceiverOpensOnlyItsOutput)
{
    Install({{"Surface", 0}});
    manager->DetectRequiredPorts();
    const RCPtr<LMidiClient> client = LMidiClient::Create(0, 0, nullptr);
    ASSERT_EQ(client->Open(), 0);
    EXPECT_TRUE(client->IsOutputOpen());
    EXPECT_FALSE(client->IsInputOpen());
    EXPECT_EQ(client->SendHexMessage(String("F000020B000A420000F7")), 0);
    const auto sent = devices->Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().second, (Bytes{0xF0, 0x00, 0x02, 0x0B, 0x00, 0x0A, 0x42, 0x00, 0x00, 0xF7}));
}

struct CountingReceiver : LMidiClientCallbackReceiver
{
    void OnMidiMessage(const MidiMessage& message, uint32_t) override
    {
        if (message.GetCount() > 0)
            ++received;
    }
    std::atomic<int> received{0};
};

TEST_F(MidiPorts, CapturedMessagesReachEveryClientOfTheirPortAndNoOther)
{
    Install({{"Surface", 0}, {"Wheel", 1}});
    RCPtr<CountingReceiver> first(new CountingReceiver), second(new CountingReceiver),
        other(new CountingReceiver);
    const RCPtr<LMidiClient> a = LMidiClient::CreateForPorts(String("Surface"), String("Surface"), first);
    const RCPtr<LMidiClient> b = LMidiClient::CreateForPorts(String("Surface"), String(), second);
    const RCPtr<LMidiClient> c = LMidiClient::CreateForPorts(String("Wheel"), String(), other);
    for (const RCPtr<LMidiClient>& client : {a, b, c})
        ASSERT_EQ(client->Open(), 0);
    EXPECT_TRUE(b->IsInputOpen());
    EXPECT_FALSE(b->IsOutputOpen());
    // The surface answers the identity request on its input.
    ASSERT_EQ(a->SendMessage(MidiInquiryProtocol::CreateIdentityRequest(0x7F)), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((first->received < 1 || second->received < 1) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(first->received, 1);
    EXPECT_EQ(second->received, 1);
    a->Close();
    b->Close();
    c->Close();
    EXPECT_EQ(other->received, 0) << "another port's message";
}

TEST(MidiInquiryProtocol, ExtendedIdentityReplies)
{
    const Bytes good = AnsweringMidiDevices::IdentityReply(1);
    auto with = [&](size_t index, uint8_t value) {
        Bytes b = good;
        b[index] = value;
        return b;
    };
    Bytes oneByteMaker = {0xF0, 0x7E, 0x10, 0x06, 0x02, 0x41, 0x0A, 0x00, 25, 9, 8, 7, 6, 3};
    oneByteMaker.insert(oneByteMaker.end(), 4 + 16, 0x11);
    oneByteMaker.push_back(0x33); // additional data
    oneByteMaker[8] = 26;
    oneByteMaker.push_back(0xF7);
    struct Row
    {
        const char* what;
        Bytes bytes;
        QFRESULT result;
    };
    const Row rows[] = {
        {"three-byte maker ID", good, 0},
        {"one-byte maker ID with additional data", oneByteMaker, 0},
        {"not a reply", with(4, 0x01), QF_E_INVALIDARG},
        {"length disagrees", with(10, 26), QF_E_INVALIDARG},
        {"too short", Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0xF7}, QF_E_INVALIDARG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MidiInquiryReply reply;
        EXPECT_EQ(
            MidiInquiryProtocol::ParseIdentityReply(MidiMessage(row.bytes.data(), row.bytes.size()), reply),
            row.result);
    }
    MidiInquiryReply reply;
    ASSERT_EQ(
        MidiInquiryProtocol::ParseIdentityReply(MidiMessage(oneByteMaker.data(), oneByteMaker.size()), reply),
        0);
    EXPECT_EQ(reply.manufacturerID, std::vector<int8_t>{0x41});
    EXPECT_EQ(reply.productID, 0x0A);
    EXPECT_EQ(reply.deviceID, 3);
    EXPECT_EQ(reply.firmwareVersion, (std::vector<int8_t>{9, 8, 7, 6}));
    EXPECT_EQ(reply.additionalData, std::vector<int8_t>{0x33});
    EXPECT_EQ(reply.channel, 0x10);
}

} // namespace

// The MIDI ports by function: the identity inquiry that finds them, the
// client that sends through them.

#include "tests/support/AnsweringMidiDevices.h"
#include "tests/support/AssertionRecorder.h"

#include "Engine/TestAppCommon/EncoderMidiClient.h"
#include "Engine/TestAppCommon/MidiClient.h"
#include "Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"
#include "Engine/TestAppCommon/MidiManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QF;
using qm25ta::AnsweringMidiDevices;
using Bytes = AnsweringMidiDevices::Bytes;
using Responder = AnsweringMidiDevices::Responder;
constexpr QFRESULT kNoValidReply = static_cast<QFRESULT>(0x8000ffffu);

template <class Condition> bool WaitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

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
        if (devices)
            devices->JoinLateReplies();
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
    ASSERT_EQ(a->SendMessage(MidiInquiryProtocol().CreateIdentityRequest(0x7F)), 0);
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
            MidiInquiryProtocol().ParseIdentityReply(MidiMessage(row.bytes.data(), row.bytes.size()), reply),
            row.result);
    }
    MidiInquiryReply reply;
    ASSERT_EQ(MidiInquiryProtocol().ParseIdentityReply(MidiMessage(oneByteMaker.data(), oneByteMaker.size()),
                                                       reply),
              0);
    EXPECT_EQ(reply.manufacturerID, std::vector<int8_t>{0x41});
    EXPECT_EQ(reply.productID, 0x0A);
    EXPECT_EQ(reply.deviceID, 3);
    EXPECT_EQ(reply.firmwareVersion, (std::vector<int8_t>{9, 8, 7, 6}));
    EXPECT_EQ(reply.additionalData, std::vector<int8_t>{0x33});
    EXPECT_EQ(reply.channel, 0x10);
}

TEST_F(MidiPorts, AnInquiryReadsTheAnsweringProcessorAndLogsEachStep)
{
    Install({{"Surface", 0}});
    const RCPtr<LMidiInquirer> inquirer = LMidiInquirer::Create();
    testing::internal::CaptureStderr();
    EXPECT_EQ(inquirer->Inquire(String("Surface"), String("Surface"), 0x7F, 3, 5000), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    const char* lines[] = {"\nStarting MIDI inquiry",
                           "  Inquiry output  : Surface",
                           "  Inquiry input   : Surface",
                           "  Inquiry attempt : 1",
                           "  Inquiry request : F07E7F0601F7",
                           "  Parsing message : F07E7F0602",
                           "    ManufacturerID: 00020B",
                           "    ProductID     : 0A",
                           "    DeviceID      : 00",
                           "    FWVersion     : 12.34",
                           "    MfgData       : 4142434445464748494A4B4C4D4E4F50",
                           "    AdditionalData: \n",
                           "Finished MIDI inquiry\n"};
    size_t at = 0;
    for (const char* line : lines) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    }
    EXPECT_EQ(log.find("  Inquiry attempt : 2"), std::string::npos) << "the first reply ends the loop";
    MidiInquiryReply reply;
    ASSERT_EQ(inquirer->GetReply(reply), 0);
    EXPECT_EQ(reply.deviceID, 0);
    EXPECT_STREQ(inquirer->GetFirmwareVersionText().GetCString(), "12.34");
    inquirer->SetVersionFormat(1);
    EXPECT_STREQ(inquirer->GetFirmwareVersionText().GetCString(), "1.2.3.4");
    EXPECT_STREQ(inquirer->GetAdditionalDataText().GetCString(), "N/A") << "L = 25";
    EXPECT_STREQ(inquirer->GetManufacturingDataText().GetCString(), "4142434445464748494A4B4C4D4E4F50");
    {
        qm25ta::AssertionRecorder assertions;
        inquirer->SetVersionFormat(7);
        EXPECT_STREQ(inquirer->GetFirmwareVersionText().GetCString(), "12.34");
        EXPECT_TRUE(assertions.Has("Engine/TestAppCommon/MidiInquirerAndSerialProgrammer", 135));
    }
    EXPECT_EQ(GetMidiInputPortName(0, 0), String()) << "an inquiry assigns nothing";
    EXPECT_FALSE(devices->IsInputOpen("Surface")) << "no port stays open between inquiries";
}

TEST_F(MidiPorts, InquiriesThatGetNoAcceptableReplyFailAfterEveryAttempt)
{
    Install({{"Silent", -1},
             {"Malformed", 0, true, Responder::Malformed},
             {"Foreign", 0, true, Responder::Foreign},
             {"Late", 0, true, Responder::Late, 400}});
    const RCPtr<LMidiInquirer> inquirer = LMidiInquirer::Create();
    for (const char* port : {"Silent", "Malformed", "Foreign", "Late"}) {
        SCOPED_TRACE(port);
        testing::internal::CaptureStderr();
        EXPECT_EQ(inquirer->Inquire(String(port), String(port), 0x7F, 2, 60), QF_E_FAIL);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("  Inquiry attempt : 2"), std::string::npos);
        EXPECT_NE(log.rfind("  Inquiry error   : no valid response\nFinished MIDI inquiry\n"),
                  std::string::npos)
            << log;
        MidiInquiryReply reply;
        EXPECT_EQ(inquirer->GetReply(reply), kNoValidReply);
        EXPECT_STREQ(inquirer->GetFirmwareVersionText().GetCString(), "N/A");
        EXPECT_EQ(devices->SentTo(port).size(), 2u);
    }
    // The late replies arrive after the inquiry gave up: nobody takes them.
    devices->JoinLateReplies();
    MidiInquiryReply reply;
    EXPECT_EQ(inquirer->GetReply(reply), kNoValidReply);

    // A reply that comes late but within the wait is taken.
    EXPECT_EQ(inquirer->Inquire(String("Late"), String("Late"), 0x7F, 1, 5000), 0);
    EXPECT_EQ(inquirer->GetReply(reply), 0);
}

TEST_F(MidiPorts, AnInquiryWithoutAttemptsOrPortsSendsNothing)
{
    Install({{"Surface", 0}, {"Keys", 0, false}});
    const RCPtr<LMidiInquirer> inquirer = LMidiInquirer::Create();
    EXPECT_EQ(inquirer->Inquire(String("Surface"), String("Surface"), 0x7F, 0, 1000), 0);
    MidiInquiryReply reply;
    EXPECT_EQ(inquirer->GetReply(reply), kNoValidReply);

    testing::internal::CaptureStderr();
    EXPECT_EQ(inquirer->Inquire(String("Keys"), String("Keys"), 0x7F, 1, 1000), QF_E_FAIL);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("  Inquiry error   : failed to open MIDI ports"),
              std::string::npos);
    EXPECT_EQ(inquirer->Inquire(String(), String(), 0x7F, 1, 1000), QF_E_INVALIDARG);
    EXPECT_TRUE(devices->Sent().empty());
}

TEST_F(MidiPorts, TwoSameNamedPairsAreToldApartByTheirDeviceIDs)
{
    Install({{"KB90 MIDI 1", 1}, {"KB90 MIDI 2", 0}});
    EXPECT_EQ(manager->DetectRequiredPorts(), 0);
    EXPECT_STREQ(GetMidiInputPortName(0, 0).GetCString(), "KB90 MIDI 2");
    EXPECT_STREQ(GetMidiInputPortName(1, 0).GetCString(), "KB90 MIDI 1");
    EXPECT_EQ(devices->Sent().size(), 2u) << "one request per pair";
    // A second run starts from the built-in table and asks again.
    EXPECT_EQ(manager->DetectRequiredPorts(), 0);
    EXPECT_EQ(devices->Sent().size(), 4u);
}

TEST_F(MidiPorts, TheProgrammerWritesTheSerialNumberThatTheNextInquiryReadsBack)
{
    Install({{"Surface", 0}});
    ASSERT_EQ(manager->DetectRequiredPorts(), QF_E_FAIL) << "the display does not answer";
    MidiPortProperties port;
    ASSERT_EQ(GetMidiPortProperties(0, 0, port), 0);
    MidiManufacturingDataProgrammer programmer;
    programmer.SetPortProperties(port);
    const std::string serial = "ABCDEFGHIJKLMNO";
    const std::vector<int8_t> data = programmer.GetProtocol().SerialNumberToManufacturingData(
        std::vector<int8_t>(serial.begin(), serial.end()));
    EXPECT_EQ(programmer.Program(data), 0);

    Bytes expected = {0xF0, 0x00, 0x02, 0x0B, 0x00, 0x0A, 0x79, 0x00, 0x10};
    for (char c : serial)
        expected.push_back(static_cast<uint8_t>(c));
    expected.insert(expected.end(), {0x00, 0xF7});
    EXPECT_EQ(devices->SentTo("Surface").back(), expected);
    EXPECT_FALSE(devices->IsInputOpen("Surface")) << "the programmer listens to nothing";

    const RCPtr<LMidiInquirer> inquirer = LMidiInquirer::Create();
    ASSERT_EQ(inquirer->Inquire(String("Surface"), String("Surface"), port.inquiryDeviceID, 1, 5000), 0);
    MidiInquiryReply reply;
    ASSERT_EQ(inquirer->GetReply(reply), 0);
    EXPECT_STREQ(programmer.GetProtocol()
                     .FormatSerialNumber(
                         programmer.GetProtocol().ManufacturingDataToSerialNumber(reply.manufacturingData))
                     .GetCString(),
                 "ABCDEFGHIJKLMNO");

    // A wrong length programs nothing: the empty message is refused.
    const size_t sent = devices->SentTo("Surface").size();
    EXPECT_EQ(programmer.Program(std::vector<int8_t>(15, 'Z')), QF_E_INVALIDARG);
    EXPECT_EQ(devices->SentTo("Surface").size(), sent);
    // A processor that detection did not find cannot be programmed.
    MidiPortProperties display;
    ASSERT_EQ(GetMidiPortProperties(1, 0, display), 0);
    programmer.SetPortProperties(display);
    EXPECT_EQ(programmer.Program(data), QF_E_INVALIDARG);
}

struct RecordingReceiver : LMidiClientCallbackReceiver
{
    void OnMidiMessage(const MidiMessage& message, uint32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.emplace_back(message.GetBytes(), message.GetBytes() + message.GetCount());
    }
    std::vector<Bytes> Messages()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    std::mutex mutex;
    std::vector<Bytes> messages;
};

TEST_F(MidiPorts, CaptureCanBeSwitchedAndFilteredWhileTheClientIsOpen)
{
    Install({{"Surface", 0}});
    RCPtr<RecordingReceiver> receiver(new RecordingReceiver), marker(new RecordingReceiver);
    const RCPtr<LMidiClient> client = LMidiClient::CreateForPorts(String("Surface"), String(), receiver);
    // A second client on the port, always capturing, tells when a message has
    // gone through the delivery thread.
    const RCPtr<LMidiClient> witness = LMidiClient::CreateForPorts(String("Surface"), String(), marker);
    ASSERT_EQ(witness->Open(), 0);
    auto injectAndSettle = [&](const Bytes& bytes) {
        const size_t before = marker->Messages().size();
        ASSERT_TRUE(devices->Inject("Surface", bytes));
        ASSERT_TRUE(WaitFor([&] { return marker->Messages().size() > before; }));
    };

    client->SetCaptureEnabled(false);
    RCPtr<LMidiFilterByDenyAllowPrefixLists> filter = LMidiFilterByDenyAllowPrefixLists::Create();
    Array<MidiMessage> allow;
    allow.Add(MidiMessage(0xB0));
    filter->SetAllowPrefixes(allow);
    client->SetMidiFilter(RCPtr<LIMidiFilter>(filter.Get()));
    ASSERT_EQ(client->Open(), 0);
    injectAndSettle({0xB0, 0x10, 0x01});
    EXPECT_TRUE(receiver->Messages().empty()) << "capture off before Open";

    client->SetCaptureEnabled(true);
    injectAndSettle({0x90, 0x3C, 0x7F});
    injectAndSettle({0xB0, 0x10, 0x02});
    EXPECT_EQ(receiver->Messages(), (std::vector<Bytes>{{0xB0, 0x10, 0x02}})) << "the filter set before Open";

    client->SetMidiFilter(nullptr);
    injectAndSettle({0x90, 0x3C, 0x7F});
    EXPECT_EQ(receiver->Messages().size(), 2u) << "no filter: everything";

    client->SetCaptureEnabled(false);
    injectAndSettle({0xB0, 0x10, 0x03});
    EXPECT_EQ(receiver->Messages().size(), 2u) << "capture off again";
    client->Close();
    witness->Close();
}

TEST_F(MidiPorts, SendingListsStopsAtTheFirstFailure)
{
    Install({{"Surface", 0}, {"Keys", 0, false}});
    const RCPtr<LMidiClient> client = LMidiClient::CreateForPorts(String(), String("Surface"), nullptr);
    ASSERT_EQ(client->Open(), 0);
    EXPECT_EQ(client->SendMessages(Array<MidiMessage>()), 1);
    Array<MidiMessage> three;
    three.Add(MidiMessage(0x90, 0x3C, 0x7F));
    three.Add(MidiMessage());
    three.Add(MidiMessage(0x80, 0x3C, 0x00));
    EXPECT_EQ(client->SendMessages(three), QF_E_INVALIDARG);
    EXPECT_EQ(devices->SentTo("Surface"), (std::vector<Bytes>{{0x90, 0x3C, 0x7F}}));
    StringArrayT hex;
    hex.Add(String("B0067F"));
    hex.Add(String("B00600"));
    EXPECT_EQ(client->SendHexMessages(hex), 0);
    EXPECT_EQ(devices->SentTo("Surface").size(), 3u);

    // An input that exists with an output that does not: closed, not capturing.
    const RCPtr<LMidiClient> keys = LMidiClient::CreateForPorts(String("Keys"), String("Keys"), nullptr);
    EXPECT_EQ(keys->Open(), QF_E_FAIL);
    EXPECT_FALSE(keys->IsOpen());
    EXPECT_FALSE(keys->IsInputOpen());

    // Every client is on the process's list while it lives.
    LMidiClient* raw = keys.Get();
    const auto live = LMidiClient::GetLiveClients();
    EXPECT_NE(std::find(live.begin(), live.end(), raw), live.end());
}

struct Steps : LEncoderMidiClientCallbackReceiver
{
    void OnEncoderDecrement() override { ++down; }
    void OnEncoderIncrement() override { ++up; }
    std::atomic<int> down{0}, up{0};
};

TEST_F(MidiPorts, TheEncoderClientTurnsWholeStepMessagesIntoSteps)
{
    Install({{"Surface", 0}});
    manager->DetectRequiredPorts();
    RCPtr<Steps> steps(new Steps);
    RCPtr<LEncoderMidiClient> encoder = LEncoderMidiClient::Create(0, 0, steps);
    Array<MidiMessage> down, up;
    down.Add(MidiMessage(0xB0, 0x10, 0x7F));
    down.Add(MidiMessage(0xB0, 0x20, 0x01)); // listed in both: a decrement
    up.Add(MidiMessage(0xB0, 0x10, 0x01));
    up.Add(MidiMessage(0xB0, 0x20, 0x01));
    encoder->SetEncoderMessages(down, up);
    ASSERT_EQ(encoder->Start(), 0);

    RCPtr<RecordingReceiver> marker(new RecordingReceiver);
    const RCPtr<LMidiClient> witness = LMidiClient::CreateForPorts(String("Surface"), String(), marker);
    ASSERT_EQ(witness->Open(), 0);
    auto turn = [&](const Bytes& bytes) {
        const size_t before = marker->Messages().size();
        ASSERT_TRUE(devices->Inject("Surface", bytes));
        ASSERT_TRUE(WaitFor([&] { return marker->Messages().size() > before; }));
    };
    // The witness hears a message on its own client: the encoder's client may take it a little
    // later, so steps are waited for; what must not step is checked after a later step arrived.
    turn({0xB0, 0x10, 0x01});
    EXPECT_TRUE(WaitFor([&] { return steps->up == 1; }));
    turn({0xB0, 0x10, 0x01, 0x00}); // passes the filter, is no step
    turn({0xB0, 0x11, 0x01});       // filtered out
    turn({0xB0, 0x10});             // shorter than a step
    EXPECT_EQ(steps->up, 1);
    EXPECT_EQ(steps->down, 0);
    turn({0xB0, 0x20, 0x01});
    turn({0xB0, 0x10, 0x7F});
    EXPECT_TRUE(WaitFor([&] { return steps->down == 2; }));
    EXPECT_EQ(steps->up, 1);

    encoder->Stop();
    turn({0xB0, 0x10, 0x01});
    EXPECT_EQ(steps->up, 1) << "stopped";
    ASSERT_EQ(encoder->Start(), 0);
    turn({0xB0, 0x10, 0x01});
    EXPECT_TRUE(WaitFor([&] { return steps->up == 2; }));
    witness->Close();

    // The encoder and its MIDI client die with the last outside reference.
    LMidiClient* inner = nullptr;
    for (LMidiClient* c : LMidiClient::GetLiveClients())
        if (c != witness.Get())
            inner = c;
    ASSERT_NE(inner, nullptr);
    encoder = nullptr;
    const auto live = LMidiClient::GetLiveClients();
    EXPECT_EQ(std::find(live.begin(), live.end(), inner), live.end());

    // Without a detected port nothing can be heard.
    SetMidiManagerSource([] { return RCPtr<LMidiManager>(); });
    RCPtr<LEncoderMidiClient> unresolved = LEncoderMidiClient::Create(1, 0, steps);
    EXPECT_EQ(unresolved->Start(), QF_E_INVALIDARG);
}

} // namespace

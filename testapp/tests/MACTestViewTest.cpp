// The MAC address test as the technician runs it: twelve digits typed into
// the box are written once they rest for 300 ms, through the boot
// environment's and the interface's fake tools, and read back.

#include "tests/support/BoardViewHarness.h"
#include "tests/support/FakeBoard.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModules.h"
#include "UI/KB90Common/MACTestView.h"
#include "Engine/KB90Common/Platform/KB90Network.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using R = ITestModule::TestResult;

constexpr const char* kAddressFile = "/sys/class/net/eth0/address";

class MACPage : public qm25ta::BoardViewHarness
{
protected:
    void SetUp() override
    {
        BoardViewHarness::SetUp();
        qm25ta::ResetFakeTools();
    }
    void TearDown() override
    {
        if (recorder)
            recorder->Unsubscribe(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter().Get()),
                                  kNID_PARAM_MODULE_STATE_CHANGE);
        recorder = nullptr;
        view = nullptr;
        BoardViewHarness::TearDown();
        qm25ta::ResetFakeTools();
    }
    void Build()
    {
        auto page =
            qm25ta::LooksDescriptor("TestApp.System.MACTestView", "macTest", {}, 1, {}, mainDescriptor);
        qm25ta::LooksDescriptor("Framework.Label", "instructionsLabel", {}, 1, {}, page);
        qm25ta::LooksDescriptor("Framework.TextBox", "ethernetMACInputTextBox", {}, 1, {}, page);
        for (const char* name : {"ethernetCurrentMACLabel", "ethernetPermanentMACLabel"}) {
            qm25ta::LooksDescriptor("TestApp.MultiStateLabel.TestLabel", name, {}, 4, {}, page);
            LControlFactory::Get().RegisterStringTable(
                String((std::string("TestApp.System.MACTestView|") + name).c_str()),
                LStringTable::Create({{"LABEL", String(name[8] == 'C' ? "current %s" : "permanent %s")}}));
        }
        Create();
        view =
            RCPtr<LMACTestView>(dynamic_cast<LMACTestView*>(main->FindChildByName(String("macTest")).Get()));
        ASSERT_TRUE(view);
        view->SetMillisecondSource([this] { return now; });
        id = FirstIdOf<LMACTest>();
        recorder = RCPtr<qm25ta::ParamChangeRecorder>(new qm25ta::ParamChangeRecorder(id));
        recorder->Subscribe(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter().Get()),
                            kNID_PARAM_MODULE_STATE_CHANGE);
        Attach();
        view->Init(nullptr, id, 0);
        Drain();
    }
    RCPtr<LTextBox> Box()
    {
        return RCPtr<LTextBox>(
            dynamic_cast<LTextBox*>(view->FindChildByName(String("ethernetMACInputTextBox")).Get()));
    }
    void Type(const std::string& text, int64_t pauseMs)
    {
        Box()->SetText(String(text.c_str()));
        Drain();
        Idle(pauseMs);
    }
    void Idle(int64_t advanceMs)
    {
        now += advanceMs;
        window->DispatchKeyParams(true);
        Drain();
    }
    std::string Label(const char* name)
    {
        return view->FindChildByName(String(name))->GetLabel().GetCString();
    }
    std::vector<std::string> Writes()
    {
        std::vector<std::string> out;
        for (const std::string& call : qm25ta::FakeToolCalls())
            if (call.rfind("fw_setenv", 0) == 0 || call.rfind("ifconfig", 0) == 0)
                out.push_back(call);
        return out;
    }

    RCPtr<LMACTestView> view;
    RCPtr<qm25ta::ParamChangeRecorder> recorder;
    int32_t id = 0;
    int64_t now = 100000;
};

TEST_F(MACPage, TwelveDigitsAreWrittenOnce300msAfterTheLastKeystrokeAndReadBack)
{
    qm25ta::WriteSysrootFile(kAddressFile, "00:00:00:00:00:00\n");
    Build();
    EXPECT_EQ(Label("ethernetPermanentMACLabel"), "permanent UNKNOWN");
    EXPECT_EQ(Label("ethernetCurrentMACLabel"), "current 00:00:00:00:00:00");
    recorder->values.clear();

    // One digit at a time, quicker than 300 ms: nothing until the pause.
    const std::string address = "001a2B3c4D5e";
    for (size_t n = 1; n <= address.size(); ++n)
        Type(address.substr(0, n), 100);
    EXPECT_TRUE(Writes().empty());
    Idle(199);
    EXPECT_TRUE(Writes().empty());
    // The fake interface keeps its address file; the board's would follow.
    qm25ta::WriteSysrootFile(kAddressFile, "00:1a:2b:3c:4d:5e\n");
    Idle(1);
    EXPECT_EQ(Writes(),
              (std::vector<std::string>{"fw_setenv ethaddr 00:1A:2B:3C:4D:5E", "ifconfig eth0 down",
                                        "ifconfig eth0 hw ether 00:1A:2B:3C:4D:5E", "ifconfig eth0 up"}));
    EXPECT_EQ(recorder->values, (std::vector<int>{3, 2}));
    EXPECT_EQ(view->GetTestResult(), R::Passed);
    EXPECT_EQ(Label("ethernetPermanentMACLabel"), "permanent 00:1A:2B:3C:4D:5E");
    EXPECT_EQ(Label("ethernetCurrentMACLabel"), "current 00:1A:2B:3C:4D:5E");
    EXPECT_EQ(view->FindChildByName(String("ethernetPermanentMACLabel"))->GetActiveLookIndex(), 2);

    Idle(1000);
    EXPECT_EQ(Writes().size(), 4u) << "written once";

    // A boot environment that keeps another value: failed.
    qm25ta::ResetFakeTools();
    qm25ta::WriteSysrootFile("/fake/fw_printenv.out", "ethaddr=00:00:00:00:00:01\n");
    recorder->values.clear();
    Type("0A0B0C0D0E0F", 300);
    EXPECT_EQ(recorder->values, (std::vector<int>{3, 1}));
}

TEST_F(MACPage, OnlyExactlyTwelveHexDigitsReachTheTools)
{
    Build();
    const std::vector<std::string> refused = {
        "00:1A:2B:3C:4D:5E", "001A2B3C4D5",  "001A2B3C4D5E6", "001A2B3C4D5G",
        "001A2B 3C4D5",      "001A2B3C4D5;", "$(poweroff)1",  "",
    };
    for (const std::string& text : refused) {
        recorder->values.clear();
        Type(text, 300);
        EXPECT_TRUE(Writes().empty()) << text;
        EXPECT_TRUE(recorder->values.empty()) << text << ": the result stays";
    }
    Array<unsigned char> bytes;
    EXPECT_TRUE(LMACTestView::DecodeTypedAddress(String("ffFF00aA9910"), bytes));
    EXPECT_STREQ(KB90::BytesToHexString(bytes).GetCString(), "FF:FF:00:AA:99:10");
}

TEST_F(MACPage, TheFirstResultNeedsAPermanentAddressOtherThanZeroThatTheInterfaceShares)
{
    struct Case
    {
        const char* permanent; // fw_printenv output; null: unset
        const char* current;
        int result;
    };
    const std::vector<Case> cases = {
        {"ethaddr=00:1A:2B:3C:4D:5E\n", "00:1a:2b:3c:4d:5e\n", 2},
        {"ethaddr=00:00:00:00:00:00\n", "00:00:00:00:00:00\n", 0},
        {nullptr, "00:1a:2b:3c:4d:5e\n", 0},
        {"ethaddr=00:1A:2B:3C:4D:5E\n", "00:1a:2b:3c:4d:5f\n", 0},
    };
    Build();
    for (const Case& c : cases) {
        qm25ta::ResetFakeTools();
        if (c.permanent)
            qm25ta::WriteSysrootFile("/fake/fw_printenv.out", c.permanent);
        else
            qm25ta::WriteSysrootFile("/fake/fw_printenv.status", "1\n");
        qm25ta::WriteSysrootFile(kAddressFile, c.current);
        view->Init(nullptr, id, 0);
        Drain();
        EXPECT_EQ(view->GetTestResult(), c.result) << (c.permanent ? c.permanent : "unset");
    }
    EXPECT_EQ(Label("ethernetPermanentMACLabel"), "permanent 00:1A:2B:3C:4D:5E");
}

TEST_F(MACPage, EnterInTheBoxIsConsumedAndResetEmptiesTheBox)
{
    Build();
    Box()->SetText(String("001A"));
    EXPECT_EQ(view->OnUnhandledChildKey(LKeyParam::Create(KeyCode{0x200D0000, 0, 0}, false)), 0);
    view->ResetTestResults();
    EXPECT_EQ(std::string(Box()->GetModel().GetText().GetCString()), "");
    Idle(300);
    EXPECT_TRUE(Writes().empty());
}

} // namespace

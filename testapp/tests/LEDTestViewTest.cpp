// The LED test page as the technician walks it: encoder turns on the
// virtual surface step through all on, all off and every look of every LED
// while the LEDs' messages go out and their labels show the same look.

#include "tests/support/AnsweringMidiDevices.h"
#include "tests/support/AssertionRecorder.h"
#include "Main/ControlClassRegistration.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/StandInDevice.h"
#include "tests/support/VirtualMidiPorts.h"

#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "UI/TestAppCommon/LEDTestView.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/MidiProtocol.h"
#include "UI/TestAppCommon/UIUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QF;
using qm25ta::AnsweringMidiDevices;
using Bytes = AnsweringMidiDevices::Bytes;

// Drives the LED test page over virtual MIDI ports and checks the bytes sent to the surface, the
// looks of the labels and the page's position in its walk. Each test adjusts the fixture's
// configuration, calls Build to create the control tree, then Focus to begin and Turn to step.
// Injected MIDI arrives on another thread, so Turn waits for the fence port and drains the
// notification queue before results are read. This pointer carries the configuration to a page
// that the control factory creates; SetUp sets it, and it has to stay set while a page lives.
LEDTestConfiguration* gConfiguration = nullptr;

// The fence port shares the delivery thread with the surface port: once the
// fence is seen, every earlier surface message has been handed on.
// The page with a small panel of its own instead of the board's 45 LEDs.
class SmallPanelLEDTestView : public LLEDTestView
{
public:
    using LLEDTestView::LLEDTestView;

protected:
    const LEDTestConfiguration& GetConfiguration() const override { return *gConfiguration; }
};

StringArrayT Path(const char* name)
{
    return UIUtils::MakeControlPath("ledGroup", name);
}

struct LEDPage : testing::Test, qm25ta::VirtualMidiPorts
{
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenMidi({{"Surface", 0}, {"Fence", -1}}));
        // The port properties below are read from (0, 0), so that place has to be the surface and
        // not the fence.
        ASSERT_STREQ(GetMidiOutputPortName(0, 0).GetCString(), "Surface");
        qm25ta::RegisterProgramControls();
        qm25ta::RegisterControlClass(String("Test.SmallLEDTest"),
                                     &LControl::CreateInstance<SmallPanelLEDTestView>);

        MidiPortProperties port;
        GetMidiPortProperties(0, 0, port);
        config.SetPort(port);
        // Backward comes first, then forward: Turn injects B00601 for a step forward and B0067F
        // for a step back.
        config.SetEncoderMessages(MidiMessage(String("B0067F")), MidiMessage(String("B00601")));
        // The LED number reappears in hex in the expected messages: 45 is 2D, so this LED is lit
        // by 902D02 and darkened by 802D00.
        config.AddLEDBinding(Path("led01USB"), 1, 0, 45);
        config.AddRGBLEDBinding(Path("button05Layer"), 0, 11, false);
        config.AddLEDBinding(Path("led02SD"), 1, 0, 46);
        gConfiguration = &config;
    }
    // References go from the page outwards, and the window lets go of its root before main is
    // released. The ports close before the last Drain, so whatever they had posted is worked off
    // while the factory and the configuration are still in place.
    void TearDown() override
    {
        view = nullptr;
        if (window)
            window->SetRootControl(nullptr);
        main = nullptr;
        window = nullptr;
        CloseMidi();
        Drain();
        LControlFactory::Get().Clear();
        gConfiguration = nullptr;
    }
    static void Drain() { GetDefaultNotificationCenter()->ProcessNotifications(true); }

    void Build(bool statusLabel = true)
    {
        auto mainDescriptor =
            LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
        auto page = qm25ta::LooksDescriptor("Test.SmallLEDTest", "ledTestView", {}, 1, {}, mainDescriptor);
        auto group = qm25ta::LooksDescriptor("Framework.Panel", "ledGroup", {}, 1, {}, page);
        // Five looks each, because the RGB label goes up to look 4: 0 is dark, 1 all on, and 2, 3
        // and 4 are red, green and blue.
        for (const char* name : {"led01USB", "button05Layer", "led02SD"})
            qm25ta::LooksDescriptor("Framework.Label", name, {}, 5, {}, group);
        auto verdict = qm25ta::LooksDescriptor("TestApp.ManualVerificationTest", "manualVerificationTest", {},
                                               1, {}, page);
        qm25ta::LooksDescriptor("Framework.Button", "passButton", {}, 1, {}, verdict);
        qm25ta::LooksDescriptor("Framework.Button", "failButton", {}, 1, {}, verdict);
        if (statusLabel) {
            qm25ta::LooksDescriptor("Framework.Label", "midiStatusLabel", {}, 1, {}, page);
            // Keyed by the page's class and the label's name, and registered before the tree is
            // created because builtStatus reads the text straight after creation.
            LControlFactory::Get().RegisterStringTable(
                String("Test.SmallLEDTest|midiStatusLabel"),
                LStringTable::Create({{"DEVICE_CONNECTED_LABEL", String("connected")},
                                      {"DEVICE_DISCONNECTED_LABEL", String("disconnected")}}));
        }
        window = LRootWindow::Create();
        main = LControl::CreateInstance<LMainControl>(nullptr, mainDescriptor);
        ASSERT_TRUE(main);
        view = RCPtr<LLEDTestView>(
            dynamic_cast<LLEDTestView*>(main->FindChildByName(String("ledTestView")).Get()));
        ASSERT_TRUE(view);
        // Status needs the label, so it is asked only when one was built. Both snapshots are taken
        // before the window gets its root, so they show what creation alone did.
        builtStatus = statusLabel ? Status() : std::string();
        builtSent = SentSince(0);
        window->SetRootControl(main);
        Drain();
    }
    void Focus(bool on)
    {
        // Calls the handler directly, with the conditions changing from 0 to 1, or from 1 to 0 on
        // leaving, so the window takes no part in it.
        view->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(on ? 0 : 1, on ? 1 : 0, {})));
    }
    // Turns the encoder one step; returns once the page has handled it.
    void Turn(bool forward)
    {
        // Counted before anything is injected; taken later, the count could already include this
        // turn's fence and the wait would run out.
        const int before = fence->seen;
        ASSERT_TRUE(midi->Inject("Surface", forward ? Bytes{0xB0, 0x06, 0x01} : Bytes{0xB0, 0x06, 0x7F}));
        ASSERT_TRUE(midi->Inject("Fence", {0xF8}));
        ASSERT_TRUE(qm25ta::WaitFor([&] { return fence->seen > before; }));
        // The fence proves only that the message was handed on; the page's reaction also needs the
        // queued notifications to be processed.
        Drain();
    }
    // Hex of what went to the surface since the mark, identity requests left out.
    std::vector<std::string> SentSince(size_t mark)
    {
        std::vector<std::string> out;
        // The mark is a position among all messages, identity requests included, so callers take
        // it from SentTo and not from the size of a filtered result.
        const auto sent = midi->SentTo("Surface");
        for (size_t i = mark; i < sent.size(); ++i)
            if (!(sent[i].size() == 6 && sent[i][1] == 0x7E))
                out.emplace_back(MidiBytesToHex(sent[i].data(), sent[i].size()).GetCString());
        return out;
    }
    int Look(const char* name)
    {
        return UIUtils::FindChildControl(RCPtr<LControl>(view), Path(name))->GetActiveLookIndex();
    }
    bool VerdictShown() { return view->FindChildByName(String("manualVerificationTest"))->IsVisible(false); }
    std::string Status() { return view->FindChildByName(String("midiStatusLabel"))->GetLabel().GetCString(); }

    std::string builtStatus;
    std::vector<std::string> builtSent;
    LEDTestConfiguration config;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> main;
    RCPtr<LLEDTestView> view;
};

// One RGB message as SentSince prints it. Rgb(11, 0x7F, 0, 0) gives F000020B000A0300040B7F0000F7:
// LED 11 becomes 0B, followed by the three colour values.
std::string Rgb(int led, int r, int g, int b)
{
    char text[64];
    std::snprintf(text, sizeof text, "00020B000A030004%02X%02X%02X%02XF7", led, r, g, b);
    return std::string("F0") + text;
}

TEST_F(LEDPage, EncoderWalksAllOnAllOffEveryLookThenTheVerdictAndBack)
{
    config.AllOffMessages().Add(MidiMessage(String("807500")));
    config.AllOnMessages().Add(MidiMessage(String("907501")));
    Build();
    EXPECT_EQ(builtSent, (std::vector<std::string>{"807500"})) << "switched off once when built";
    EXPECT_EQ(builtStatus, "disconnected");
    EXPECT_FALSE(VerdictShown());

    Focus(true);
    EXPECT_EQ(Status(), "connected");
    // Marked before the refused step back, so the expectation after the next turn also proves that
    // this step sent nothing.
    size_t mark = midi->SentTo("Surface").size();
    Turn(false); // nothing before the start
    EXPECT_EQ(view->GetSubtest(), LLEDTestView::Start);

    Turn(true);
    EXPECT_EQ(SentSince(mark), (std::vector<std::string>{"907501"}));
    EXPECT_EQ(Look("button05Layer"), 1);
    mark = midi->SentTo("Surface").size();
    Turn(true);
    EXPECT_EQ(SentSince(mark), (std::vector<std::string>{"807500"}));
    EXPECT_EQ(Look("led01USB"), 0);

    // Every look of every LED, each left dark before the next.
    const std::vector<std::vector<std::string>> steps = {
        {"902D02"},
        {"802D00", Rgb(11, 0x7F, 0, 0)},
        {Rgb(11, 0, 0, 0), Rgb(11, 0, 0x7F, 0)},
        {Rgb(11, 0, 0, 0), Rgb(11, 0, 0, 0x7F)},
        {Rgb(11, 0, 0, 0), "902E02"},
    };
    const std::vector<int> looks = {1, 2, 3, 4, 1};
    for (size_t i = 0; i < steps.size(); ++i) {
        mark = midi->SentTo("Surface").size();
        Turn(true);
        EXPECT_EQ(SentSince(mark), steps[i]) << "step " << i;
        EXPECT_EQ(view->GetSubtest(), LLEDTestView::SingleLook);
    }
    EXPECT_EQ(Look("led02SD"), 1);
    EXPECT_EQ(Look("button05Layer"), 0);

    mark = midi->SentTo("Surface").size();
    Turn(true);
    // The last LED is darkened by its own message first, then the whole panel by the panel-wide
    // one.
    EXPECT_EQ(SentSince(mark), (std::vector<std::string>{"802E00", "807500"}));
    EXPECT_EQ(view->GetSubtest(), LLEDTestView::Verification);
    EXPECT_TRUE(VerdictShown());
    mark = midi->SentTo("Surface").size();
    Turn(true); // nothing after the verdict
    EXPECT_EQ(view->GetSubtest(), LLEDTestView::Verification);

    // Back: the verdict hides, the last look of the last LED, then the RGB LED's last look.
    Turn(false);
    EXPECT_FALSE(VerdictShown());
    EXPECT_EQ(view->GetBindingIndex(), 2);
    Turn(false);
    EXPECT_EQ(view->GetBindingIndex(), 1);
    // Stepping back enters the RGB row at its last look: look index 2 is blue, which the label
    // shows as look 4.
    EXPECT_EQ(view->GetLookIndex(), 2);
    EXPECT_EQ(Look("button05Layer"), 4);
    Turn(false);
    Turn(false);
    Turn(false);
    EXPECT_EQ(view->GetBindingIndex(), 0);
    Turn(false);
    EXPECT_EQ(view->GetSubtest(), LLEDTestView::AllOff);
    Turn(false);
    EXPECT_EQ(view->GetSubtest(), LLEDTestView::AllOn);
    // Going back ends at all on; the page returns to Start when it is left.
    Turn(false);
    EXPECT_EQ(view->GetSubtest(), LLEDTestView::AllOn);

    // Leaving the page starts it again from the beginning, dark.
    Turn(true);
    Turn(true);
    mark = midi->SentTo("Surface").size();
    Focus(false);
    EXPECT_EQ(SentSince(mark), (std::vector<std::string>{"802D00", "807500"}));
    EXPECT_EQ(view->GetSubtest(), LLEDTestView::Start);
    EXPECT_EQ(Status(), "disconnected");
    Focus(true);
    EXPECT_EQ(view->GetSubtest(), LLEDTestView::Start);
    EXPECT_FALSE(VerdictShown());
}

TEST_F(LEDPage, WithoutPanelWideMessagesEachLEDIsSwitchedByItsOwnAndBindingsWithoutLooksAreSkipped)
{
    // The row stays in the table but is passed over everywhere: neither 802E00 nor 902E02 is
    // expected in this test.
    config.Bindings()[2].cycledLooks.SetCount(0); // a faulty table row
    Build(false);
    EXPECT_EQ(builtSent, (std::vector<std::string>{"802D00", Rgb(11, 0, 0, 0)}));
    Focus(true);
    size_t mark = midi->SentTo("Surface").size();
    Turn(true);
    // All on is now made of the rows' own messages. For the RGB LED that is white, 7F in all three
    // colours, which is not among the looks stepped through singly.
    EXPECT_EQ(SentSince(mark), (std::vector<std::string>{"902D02", Rgb(11, 0x7F, 0x7F, 0x7F)}));
    Turn(true);
    for (int i = 0; i < 4; ++i)
        Turn(true);
    EXPECT_EQ(view->GetBindingIndex(), 1);
    EXPECT_EQ(view->GetLookIndex(), 2);
    Turn(true);
    EXPECT_EQ(view->GetSubtest(), LLEDTestView::Verification) << "the row without looks is not stepped to";
    EXPECT_TRUE(VerdictShown());
    Focus(false);
}

TEST_F(LEDPage, NoSteppableLEDGoesFromAllOffToTheVerdict)
{
    // With every row emptied the walk has no single look to stop at, in either direction.
    for (int i = 0; i < 3; ++i)
        config.Bindings()[i].cycledLooks.SetCount(0);
    Build(false);
    Focus(true);
    Turn(true);
    Turn(true);
    EXPECT_EQ(view->GetSubtest(), LLEDTestView::AllOff);
    Turn(true);
    EXPECT_EQ(view->GetSubtest(), LLEDTestView::Verification);
    Turn(false);
    EXPECT_EQ(view->GetSubtest(), LLEDTestView::AllOff);
    Focus(false);
}

} // namespace

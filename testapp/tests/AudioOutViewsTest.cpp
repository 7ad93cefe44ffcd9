// The audio-out test's output select panel and configuration page, built
// from a skin of their own and played on the virtual sound card: clicks on
// the output buttons, the toggle-all button, the signal-type box and the
// page's visibility reach the engine as the operator would drive them.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/StandInDevice.h"
#include "tests/support/StandInEngine.h"
#include "tests/support/VirtualSoundCard.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/ComboBox.h"
#include "QFFramework/Controls/ListBox.h"
#include "QFFramework/Controls/TabControl.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModules.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "UI/TestAppCommon/AudioOutTestConfigurationView.h"
#include "UI/TestAppCommon/AudioOutTestView.h"
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"
#include "UI/TestAppCommon/ManualVerificationTestPanel.h"
#include "UI/TestAppCommon/OutputSelectPanel.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

using namespace QF;
using qm25ta::LayoutValues;
using qm25ta::Trace;
using qm25ta::VirtualSoundCard;

// Control trees are built from descriptors made in code, hosted under a root window, driven by
// clicks, selection and visibility, and judged by masks, posted notifications and the state of a
// virtual sound card. The fixtures stack: the base holds window, trace and recorder, the next adds
// the card and the page descriptors, and the last adds an engine and the main control. Descriptors
// are built parent first, as a child joins the tree by being given its parent; Make then turns
// them into live controls. Direct clicks take effect at once, while posted verdict clicks need the
// notification centre drained.
struct AudioOutViews : testing::Test, qm25ta::StandInEngine
{
    AudioOutViews()
    {
        // The app clock stands still at 1000, so no result can depend on how long a test takes.
        SetAppTickCountProvider([] { return 1000u; });
        window = LRootWindow::Create();
        // Make hands this panel to the controls it creates as their parent.
        top = qm25ta::MakeControl<LPanel>(nullptr, "top", {0, 0, true, 0, 0, 800, 600});
        window->SetRootControl(top);
        recorder = new qm25ta::NotificationRecorder(trace);
    }
    ~AudioOutViews() override
    {
        // The recorder writes into `trace`, which dies with the fixture, so its subscriptions end
        // here, before the members are destroyed.
        recorder->UnsubscribeAll();
        window->SetRootControl(nullptr);
        // Takes back the frozen clock, which would otherwise outlast the fixture.
        SetAppTickCountProvider(nullptr);
    }
    // Passing the parent is what puts the new 20 by 20 control into the tree, so a caller may drop
    // the result, as PanelDescriptor does for its buttons. It is returned for callers that hang
    // further children below it.
    static RCPtr<LControlDescriptor> Child(const RCPtr<LControlDescriptor>& parent, const char* name,
                                           const ControlCreateFunction& create, double x = 0)
    {
        auto d = qm25ta::LooksDescriptor("Control", name, {-1, 0, true, x, 0, 20, 20}, 14, {}, parent);
        // Decides which control class the descriptor becomes when the tree is created.
        d->mCreateFunction = create;
        return d;
    }
    // A panel with the toggle button, `outputs` output buttons (the last one
    // inside a sub-panel) and a label between them.
    static RCPtr<LControlDescriptor> PanelDescriptor(const RCPtr<LControlDescriptor>& parent, int outputs)
    {
        auto d = qm25ta::LooksDescriptor("Control", "outputChannelSelectPanel", {-1, 0, true, 0, 0, 400, 40},
                                         1, {}, parent);
        d->mCreateFunction = &LControl::CreateInstance<LOutputSelectPanel>;
        Child(d, "toggleAllOutputsButton", &LControl::CreateInstance<LButton>);
        // Stops one short of `outputs`: for 4 it adds output0 to output2 at x 20, 40 and 60, and
        // output3 goes into the group below. For 0 or 1 it adds nothing.
        for (int i = 0; i + 1 < outputs; ++i) {
            Child(d, ("output" + std::to_string(i)).c_str(), &LControl::CreateInstance<LButton>,
                  20.0 * (i + 1));
            // Sits between output0 and output1 in child order, so a panel that took each child for
            // an output would number the later buttons wrongly.
            if (i == 0)
                Child(d, "caption", &LControl::CreateInstance<LControl>, 300);
        }
        // The last output is nested one level down, so the panel has to search below its direct
        // children. With 0 outputs there is no group either.
        if (outputs > 0) {
            auto group = Child(d, "group", &LControl::CreateInstance<LPanel>, 350);
            Child(group, ("output" + std::to_string(outputs - 1)).c_str(),
                  &LControl::CreateInstance<LButton>);
        }
        return d;
    }
    // Yields null if the created control is not a T, so callers assert on the result before using
    // it. An exception thrown while the control is being created passes through to the caller.
    template <class T> RCPtr<T> Make(const RCPtr<LControlDescriptor>& d)
    {
        RCPtr<LControl> c = LControl::CreateInstance<T>(top, d);
        return RCPtr<T>(dynamic_cast<T*>(c.Get()));
    }
    // Calls the handler directly, with no hit test and no queue: the effect is there when this
    // returns, and buttons on a hidden page can be clicked too.
    static void Click(const RCPtr<LControl>& control)
    {
        control->OnLeftClick(LMouseButtonParam::Create(1, {1, 1}, 0, false, 0, 0));
    }
    // Element i is the on state of output button i, to be held against bit i of the mask: mask 1
    // on four outputs goes with {true, false, false, false}.
    static std::vector<bool> Checked(const LOutputSelectPanel& panel)
    {
        std::vector<bool> checked;
        for (int32_t i = 0; i < panel.GetOutputCount(); ++i)
            checked.push_back(panel.GetOutputButton(i)->IsOn());
        return checked;
    }
    // Counts over the whole trace, which is not cleared between steps, so the expected numbers in
    // a test add up from its start.
    size_t Changes() const
    {
        size_t n = 0;
        for (const std::string& line : trace)
            n += line.find("NID_OUTPUT_SELECTION_CHANGED") != std::string::npos;
        return n;
    }

    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
    // Declared ahead of `recorder`, so on destruction the fixture's reference to the recorder goes
    // first.
    Trace trace;
    RCPtr<qm25ta::NotificationRecorder> recorder;
};

// After each step the mask and the buttons' on states must tell the same story, whether the change
// came from a button, the toggle or SetOutputMask.
TEST_F(AudioOutViews, OutputButtonsAndToggleAll)
{
    RCPtr<LOutputSelectPanel> panel = Make<LOutputSelectPanel>(PanelDescriptor(nullptr, 4));
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->GetOutputCount(), 4) << "the label is no output; the nested button is";
    EXPECT_EQ(panel->GetOutputButton(3)->GetName(), String("output3"));
    recorder->Listen(RCPtr<LControl>(panel.Get()), {"NID_OUTPUT_SELECTION_CHANGED"});
    // Lives to the end of the test, so the closing count covers the clicks and the mask set by
    // hand.
    qm25ta::AssertionRecorder assertions;

    // Four outputs give the full mask 0xF. The second click finds them all on and clears the mask
    // to 0.
    Click(RCPtr<LControl>(panel->GetToggleAllButton().Get()));
    EXPECT_EQ(panel->GetOutputMask(), 0xFu);
    EXPECT_EQ(Checked(*panel), std::vector<bool>(4, true));
    Click(RCPtr<LControl>(panel->GetToggleAllButton().Get()));
    EXPECT_EQ(panel->GetOutputMask(), 0u);
    EXPECT_EQ(Checked(*panel), std::vector<bool>(4, false));

    Click(RCPtr<LControl>(panel->GetOutputButton(0).Get()));
    EXPECT_EQ(panel->GetOutputMask(), 1u);
    EXPECT_EQ(Checked(*panel), (std::vector<bool>{true, false, false, false}));
    Click(RCPtr<LControl>(panel->GetOutputButton(0).Get()));
    EXPECT_EQ(panel->GetOutputMask(), 0u) << "two clicks restore the mask";
    // Two toggle clicks and two clicks on output 0 make four.
    EXPECT_EQ(Changes(), 4u) << "every click announces the change";

    // Output 2 alone gives mask 4. Since that is not the full 0xF, the toggle fills the mask
    // instead of clearing it.
    Click(RCPtr<LControl>(panel->GetOutputButton(2).Get()));
    Click(RCPtr<LControl>(panel->GetToggleAllButton().Get()));
    EXPECT_EQ(panel->GetOutputMask(), 0xFu) << "one output off: toggle turns all on";

    // Bits past the buttons stay until an output is cleared by a click.
    panel->SetOutputMask(0x31u);
    // The four from before plus the two clicks just above; the mask set by hand added none.
    EXPECT_EQ(Changes(), 6u) << "SetOutputMask posts nothing";
    // 0x31 is binary 110001: bit 0 lights the first button, while bits 4 and 5 have no button on a
    // panel of four.
    EXPECT_EQ(Checked(*panel), (std::vector<bool>{true, false, false, false}));
    Click(RCPtr<LControl>(panel->GetOutputButton(1).Get()));
    // Switching an output on merely adds its bit: 0x31 with 0x2 is 0x33, so bits 4 and 5 are still
    // there.
    EXPECT_EQ(panel->GetOutputMask(), 0x33u);
    Click(RCPtr<LControl>(panel->GetOutputButton(0).Get()));
    // Switching off clears bit 0 and also drops what lies past the four buttons: 0x33 becomes
    // 0x32, and within 0xF that leaves 0x2.
    EXPECT_EQ(panel->GetOutputMask(), 0x2u);
    EXPECT_EQ(assertions.Count(), 0u);
}

// Two borders of the panel's needs: having no outputs is allowed, having no toggle button makes
// its creation throw.
TEST_F(AudioOutViews, APanelWithoutOutputsOrToggleButton)
{
    RCPtr<LOutputSelectPanel> empty = Make<LOutputSelectPanel>(PanelDescriptor(nullptr, 0));
    ASSERT_TRUE(empty);
    recorder->Listen(RCPtr<LControl>(empty.Get()), {"NID_OUTPUT_SELECTION_CHANGED"});
    // There is no bit to set or clear, yet both clicks are still announced.
    Click(RCPtr<LControl>(empty->GetToggleAllButton().Get()));
    Click(RCPtr<LControl>(empty->GetToggleAllButton().Get()));
    EXPECT_EQ(empty->GetOutputMask(), 0u);
    EXPECT_EQ(Changes(), 2u);

    // Has an output but no toggle button, so the missing toggle is the one thing wrong with it.
    auto bare = qm25ta::LooksDescriptor("Control", "bare", {-1, 0, true, 0, 0, 40, 40}, 1);
    bare->mCreateFunction = &LControl::CreateInstance<LOutputSelectPanel>;
    Child(bare, "output0", &LControl::CreateInstance<LButton>);
    // Caught by hand because the message is checked as well as the throw. If Make returns
    // normally, the next line records the failure.
    try {
        Make<LOutputSelectPanel>(bare);
        ADD_FAILURE() << "a panel without its toggle button is unusable";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Null Pointer : Cannot find toggleAllOutputsButton :  : "
                                             "UI/TestAppCommon/OutputSelectPanel : Line 32"),
                  std::string::npos)
            << e.what();
    }
}

struct AudioOutPage : AudioOutViews
{
    // Visibility is switched off in the descriptor, before Make reads it, so the page starts
    // hidden and the test's own SetVisible(true) is its first showing.
    RCPtr<LAudioOutTestConfigurationView> MakePage(bool withComboBox)
    {
        auto d = PageDescriptor(nullptr, "page", withComboBox);
        d->mLayoutRCPtr->mIsVisible = false; // a tab page not on show
        return Make<LAudioOutTestConfigurationView>(d);
    }
    // Builds one page with six outputs, so its toggle-all mask is 0x3F. The signal-type box and
    // the verdict panel are optional. Being static, it also serves AudioOutViewDescriptor, which
    // places pages below a tab control.
    static RCPtr<LControlDescriptor> PageDescriptor(const RCPtr<LControlDescriptor>& parent, const char* name,
                                                    bool withComboBox, bool withVerdict = false)
    {
        auto d = qm25ta::LooksDescriptor("Control", name, {-1, 0, true, 0, 0, 600, 200}, 1, {}, parent);
        d->mCreateFunction = &LControl::CreateInstance<LAudioOutTestConfigurationView>;
        PanelDescriptor(d, 6);
        if (withVerdict) {
            auto verdict =
                Child(d, "manualVerificationTest", &LControl::CreateInstance<LManualVerificationTestPanel>);
            // Give looks the two verdict buttons up by these names.
            Child(verdict, "passButton", &LControl::CreateInstance<LButton>);
            Child(verdict, "failButton", &LControl::CreateInstance<LButton>, 20);
        }
        if (withComboBox) {
            // The box needs three nested levels: the combo box, its list box, and a template item
            // in the list. No real items are described here; the page fills in its two signal
            // types itself.
            auto combo = qm25ta::LooksDescriptor("Control", "signalTypeComboBox",
                                                 {1, 0, true, 0, 60, 100, 20}, 7, {}, d);
            combo->mCreateFunction = &LControl::CreateInstance<LComboBox>;
            auto list =
                qm25ta::LooksDescriptor("Control", "listBox", {-1, 0, true, 0, 20, 100, 100}, 3, {}, combo);
            list->mCreateFunction = &LControl::CreateInstance<LListBox>;
            qm25ta::LooksDescriptor("Control", "templateItem", {-1, 0, true, 0, 0, 100, 14}, 14, {}, list)
                ->mCreateFunction = &LControl::CreateInstance<LListBoxItem>;
        }
        return d;
    }
    // The largest absolute sample of one channel in one period, periods counted from 0. A result
    // of exactly 0 means the whole period was silent.
    float Peak(int channel, int period)
    {
        float peak = 0.0f;
        for (float v : card.Period(VirtualSoundCard::kRawDevice, channel, period))
            peak = std::max(peak, std::fabs(v));
        return peak;
    }
    // As a member of the derived fixture, the card is destroyed before the base fixture releases
    // its window and panel. Hiding the page at the end of a test stops the engine while the card
    // still exists.
    VirtualSoundCard card;
};

// The page owns its engine from creation on, but the engine holds a test only between showing and
// hiding. The steps follow that cycle twice, with choices made both while playing and while
// hidden.
TEST_F(AudioOutPage, VisibilityStartsAndStopsTheEngineAndTheControlsSteerIt)
{
    RCPtr<LAudioOutTestConfigurationView> page = MakePage(true);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->GetEngine());
    ASSERT_TRUE(page->GetSignalTypeComboBox());
    LComboBox& box = *page->GetSignalTypeComboBox();
    ASSERT_EQ(box.GetItemCount(), 2);
    EXPECT_EQ(box.GetListBox()->GetItemText(0), String("Sine wave"));
    EXPECT_EQ(box.GetListBox()->GetItemText(1), String("White noise"));
    EXPECT_EQ(box.GetSelectedIndex(), 0);
    EXPECT_FALSE(page->GetEngine()->GetTest()) << "nothing plays while hidden";

    LOutputSelectPanel& panel = *page->GetOutputSelectPanel();
    // Done while hidden so that the mask is not 0 beforehand; otherwise the reset on showing could
    // not be seen.
    Click(RCPtr<LControl>(panel.GetToggleAllButton().Get()));
    EXPECT_EQ(panel.GetOutputMask(), 0x3Fu);

    page->SetVisible(true);
    // Belongs to the first showing. Hiding makes the engine let go of it, so the second showing is
    // read through GetTest() again.
    RCPtr<LAudioSignalOutTest> test = page->GetEngine()->GetTest();
    ASSERT_TRUE(test);
    EXPECT_TRUE(card[VirtualSoundCard::kRawDevice].open);
    EXPECT_EQ(card[VirtualSoundCard::kRawDevice].rate, 44100.0) << "page 0 plays configuration 0";
    EXPECT_EQ(panel.GetOutputMask(), 0u) << "shown with all outputs off";
    EXPECT_EQ(Checked(panel), std::vector<bool>(6, false));
    EXPECT_EQ(test->GetOutputMask(), 0u);
    EXPECT_EQ(test->GetSignalType(), 0);

    // The technician picks output 1 and hears the sine there.
    Click(RCPtr<LControl>(panel.GetOutputButton(1).Get()));
    // Output 1 is bit 1, hence the value 2.
    EXPECT_EQ(test->GetOutputMask(), 2u);
    // Two periods are rendered ahead with mask 0, so the third, index 2, is the first to carry the
    // choice.
    ASSERT_TRUE(card.Pump(VirtualSoundCard::kRawDevice, 3));
    EXPECT_NEAR(Peak(1, 2), 1.0f, 1e-3);
    EXPECT_EQ(Peak(0, 2), 0.0f);

    // Read from the test directly, without pumping, since the setting itself changes at once even
    // though the sound follows later.
    box.SetSelectedIndex(1);
    EXPECT_EQ(test->GetSignalType(), 1) << "white noise at once while visible";

    page->SetVisible(false);
    EXPECT_FALSE(page->GetEngine()->GetTest());
    EXPECT_FALSE(card[VirtualSoundCard::kRawDevice].open);

    // Hidden, a choice waits for the page to show; the type selection stays.
    box.SetSelectedIndex(0);
    // The box already stood at 1; going by way of 0 makes this a real change while hidden. The
    // next showing takes type 1 from the box but starts again with mask 0.
    box.SetSelectedIndex(1);
    page->SetVisible(true);
    ASSERT_TRUE(page->GetEngine()->GetTest());
    EXPECT_EQ(page->GetEngine()->GetTest()->GetSignalType(), 1);
    EXPECT_EQ(page->GetEngine()->GetTest()->GetOutputMask(), 0u);
    page->SetVisible(false);
}

// The signal-type box is optional in a skin, and the module index decides which configuration a
// showing starts.
TEST_F(AudioOutPage, WithoutASignalTypeBoxThePageStillPlays)
{
    RCPtr<LAudioOutTestConfigurationView> page = MakePage(false);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->GetSignalTypeComboBox());
    // Set before showing, because the configuration is chosen when the engine starts: index 1
    // gives 96000 where the default page gives 44100.
    page->SetModuleIndex(1);
    page->SetVisible(true);
    ASSERT_TRUE(page->GetEngine()->GetTest());
    EXPECT_EQ(card[VirtualSoundCard::kRawDevice].rate, 96000.0);
    EXPECT_EQ(page->GetEngine()->GetTest()->GetSignalType(), 0) << "the engine's own start value";
    page->SetVisible(false);

    // Configuration 2 does not exist: the start fails and is traced, the page stays usable.
    page->SetModuleIndex(2);
    // The recorder and the stderr capture must both be in place before the page is shown, as the
    // start runs inside SetVisible.
    qm25ta::AssertionRecorder assertions;
    testing::internal::CaptureStderr();
    page->SetVisible(true);
    // Ends the capture; googletest allows one stderr capture at a time.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Failed to start Audio Out Test"), std::string::npos);
    EXPECT_TRUE(assertions.Has("Engine/TestAppCommon/AudioSignalOutTestConfigurationProvider", 17));
    // After the failed start GetTest() is still not null, so bit 0 has somewhere to go. Hiding
    // then drops this test as it drops a playing one.
    Click(RCPtr<LControl>(page->GetOutputSelectPanel()->GetOutputButton(0).Get()));
    EXPECT_EQ(page->GetEngine()->GetTest()->GetOutputMask(), 1u) << "the failed test keeps the choices";
    page->SetVisible(false);
    EXPECT_FALSE(page->GetEngine()->GetTest());
}

// The audio-out view's skin: a tab per output configuration.
RCPtr<LControlDescriptor> AudioOutViewDescriptor(const RCPtr<LControlDescriptor>& parent, bool withVerdicts)
{
    auto d = qm25ta::LooksDescriptor("Control", "audioOut", {-1, 0, true, 0, 0, 700, 300}, 1, {}, parent);
    d->mCreateFunction = &LControl::CreateInstance<LAudioOutTestView>;
    // The tab control gets two holders, one for the tab buttons and one for the pages they show.
    auto tabs = AudioOutPage::Child(d, "tabControl", &LControl::CreateInstance<LTabControl>);
    auto buttons = AudioOutPage::Child(tabs, "buttonHolder", &LControl::CreateInstance<LPanel>);
    auto pages = AudioOutPage::Child(tabs, "pageHolder", &LControl::CreateInstance<LPanel>);
    // The order here is the tab order: "44k" becomes page 0, which plays configuration 0 at 44100,
    // and "96k" page 1 at 96000.
    for (const char* name : {"44k", "96k"}) {
        // Button and page are added in the same pass under the same name, which keeps the two
        // holders in step.
        AudioOutPage::Child(buttons, name, &LControl::CreateInstance<LButton>);
        AudioOutPage::PageDescriptor(pages, name, true, withVerdicts);
    }
    return d;
}

TEST_F(AudioOutPage, TheTabbedViewPlaysOnlyThePageOnShowAndLooksUpItsModules)
{
    auto d = AudioOutViewDescriptor(nullptr, false);
    // Hidden before creation, so neither page can start playing while the tree is built.
    d->mLayoutRCPtr->mIsVisible = false;
    RCPtr<LAudioOutTestView> view = Make<LAudioOutTestView>(d);
    ASSERT_TRUE(view);
    auto* tabControl = dynamic_cast<LTabControl*>(view->FindChildByName(String("tabControl")).Get());
    ASSERT_TRUE(tabControl);
    RCPtr<IAudioOutTestConfiguration> first = view->GetAudioOutTestConfiguration(0);
    RCPtr<IAudioOutTestConfiguration> second = view->GetAudioOutTestConfiguration(1);
    ASSERT_TRUE(first && second);
    // The interface does not serve for reaching the engine here, so the concrete pages are needed.
    // `first` and `second` keep them alive behind the raw pointers.
    auto* page0 = dynamic_cast<LAudioOutTestConfigurationView*>(first.Get());
    auto* page1 = dynamic_cast<LAudioOutTestConfigurationView*>(second.Get());
    ASSERT_TRUE(page0 && page1);

    // The module tree numbers the pages; the number picks the configuration.
    view->Init(nullptr, 182, 0);
    // The view hands out one id for each page from 182 upwards, so page 1 has index 1 and id 183.
    EXPECT_EQ(page0->GetModuleIndex(), 0);
    EXPECT_EQ(page1->GetModuleIndex(), 1);
    EXPECT_EQ(page1->GetFirstParamID(), 183);
    {
        // Confined to this block, so the two assertions provoked here are kept apart from the rest
        // of the test.
        qm25ta::AssertionRecorder assertions;
        // 184 is one past the ids 182 and 183, just as index 2 below is one past the last page.
        // Both lookups return null and assert.
        EXPECT_FALSE(view->FindModule(184));
        EXPECT_TRUE(assertions.Has("RootModuleInterface", 2735));
        EXPECT_FALSE(view->GetAudioOutTestConfiguration(2));
        EXPECT_TRUE(assertions.Has("UI/TestAppCommon/TabControlTestModuleView", 87));
    }

    view->SetVisible(true);
    // A page needs both to play: a visible view around it and its own tab selected. Page 1 has
    // just the first and stays silent.
    tabControl->SelectTabAt(0);
    ASSERT_TRUE(page0->GetEngine()->GetTest()) << "the page on show plays";
    EXPECT_FALSE(page1->GetEngine()->GetTest());
    EXPECT_EQ(card[VirtualSoundCard::kRawDevice].rate, 44100.0);

    // The pages take turns on one raw device, and its rate tells which of them has it.
    tabControl->SelectTabAt(1);
    EXPECT_FALSE(page0->GetEngine()->GetTest());
    ASSERT_TRUE(page1->GetEngine()->GetTest());
    EXPECT_EQ(card[VirtualSoundCard::kRawDevice].rate, 96000.0);

    view->SetVisible(false);
    EXPECT_FALSE(page1->GetEngine()->GetTest()) << "leaving the test view stops the signal";
    EXPECT_FALSE(card[VirtualSoundCard::kRawDevice].open);
}

// The whole audio-out test under the main control, with the device
// connected: the operator listens to each page and gives the verdict on it.
struct AudioOutVerdicts : AudioOutPage
{
    void SetUp() override
    {
        // A fatal failure inside OpenEngine would end just that function; the wrapper makes SetUp
        // stop too.
        ASSERT_NO_FATAL_FAILURE(OpenEngine());
        // The module tree places the audio-out test at the root's + 82.
        firstId = engine->GetFirstParamId() + 82;
        // Checks that the engine really has a manual verification module at both ids before the
        // pages are bound to them.
        for (int32_t id : {firstId, firstId + 1})
            ASSERT_TRUE(dynamic_cast<LManualVerificationTest*>(engine->GetRootModule()->FindModule(id).Get()))
                << id;

        auto mainDescriptor =
            LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
        // A tab page of the device view, not on show until the operator opens it.
        AudioOutViewDescriptor(mainDescriptor, true)->mLayoutRCPtr->mIsVisible = false;
        {
            qm25ta::AssertionRecorder noDeviceView; // this skin holds only the audio-out test
            main = LControl::CreateInstance<LMainControl>(nullptr, mainDescriptor);
        }
        ASSERT_TRUE(main);
        view = RCPtr<LAudioOutTestView>(
            dynamic_cast<LAudioOutTestView*>(main->FindChildByName(String("audioOut")).Get()));
        ASSERT_TRUE(view);
        // Binds page i to module firstId + i, the ids checked above, so a verdict given on the
        // page reaches that module in the engine.
        view->Init(nullptr, firstId, 0);
        for (int32_t i = 0; i < 2; ++i) {
            pages[i] =
                dynamic_cast<LAudioOutTestConfigurationView*>(view->GetAudioOutTestConfiguration(i).Get());
            ASSERT_TRUE(pages[i]);
            verdicts[i] =
                FindManualVerificationTestPanel(RCPtr<LControl>(pages[i]), String("manualVerificationTest"));
            ASSERT_TRUE(verdicts[i]);
        }
        // Here the main control takes the place of `top` as the window's root.
        window->SetRootControl(main);
    }
    // Window, view and main control are let go before the engine closes, and whatever closing
    // leaves queued is drained afterwards. Googletest also runs this after a SetUp that stopped
    // early, so view and main may still be null. The raw pointers in `pages` must not be used from
    // here on.
    void TearDown() override
    {
        window->SetRootControl(nullptr);
        view = nullptr;
        main = nullptr;
        CloseEngine();
        Drain();
        // A static setting, put back so that it does not carry over into the next test.
        LDeviceCommunicationInterface::SetClientLibraryPath(nullptr);
    }
    // Delivers what has been posted to the default centre, on the test's own thread.
    static void Drain() { GetDefaultNotificationCenter()->ProcessNotifications(true); }
    // Drains again before each look at `done`, since a single drain could run before the device
    // has answered. False means the condition was not met in the time WaitFor allows.
    static bool DrainUntil(const std::function<bool()>& done)
    {
        return qm25ta::WaitFor([&] {
            Drain();
            return done();
        });
    }
    // Posts the click instead of calling the handler, so nothing has happened yet when this
    // returns; follow it with Settled. `button` must name a child of the verdict panel.
    void Give(int page, const char* button)
    {
        verdicts[page]->FindChildByName(String(button))->Post(LNotification::Create("NID_LEFT_CLICK"));
    }
    // Waits until the page's result and the view's combined result hold together, so a moment when
    // just one has been updated is not taken for the end.
    bool Settled(int page, ITestModule::TestResult result, ITestModule::TestResult viewResult)
    {
        return DrainUntil(
            [&] { return pages[page]->GetTestResult() == result && view->GetTestResult() == viewResult; });
    }
    bool Playing(int page) { return static_cast<bool>(pages[page]->GetEngine()->GetTest()); }

    int32_t firstId = 0;
    RCPtr<LControl> main;
    RCPtr<LAudioOutTestView> view;
    // Not owning: the control tree below `view` keeps the pages alive.
    LAudioOutTestConfigurationView* pages[2] = {};
    RCPtr<LManualVerificationTestPanel> verdicts[2];
};

TEST_F(AudioOutVerdicts, EachPagesResultIsTheOperatorsVerdictAndAPassMovesToTheNextOutput)
{
    using R = ITestModule::TestResult;
    // Used to see which tab the view selects by itself after a verdict.
    auto tabs = view->EnsureTabControl();
    EXPECT_EQ(view->GetTestModules().GetCount(), 2);
    EXPECT_EQ(pages[0]->GetTestModules().GetCount(), 1) << "the verdict is the page's only module";
    EXPECT_EQ(verdicts[1]->GetFirstParamID(), firstId + 1) << "each page's verdict is its own parameter";
    EXPECT_FALSE(Playing(0) || Playing(1));
    view->SetVisible(true);
    ASSERT_EQ(tabs->GetSelectedTabIndex(), 0);
    ASSERT_TRUE(Playing(0));
    EXPECT_FALSE(Playing(1));
    EXPECT_EQ(card[VirtualSoundCard::kRawDevice].rate, 44100.0);

    // Heard on the 44.1 kHz output: the view moves on to the 96 kHz page,
    // which now plays alone.
    Give(0, "passButton");
    // The view stays Untested although page 0 has passed, because page 1 has no verdict yet.
    ASSERT_TRUE(Settled(0, R::Passed, R::Untested));
    EXPECT_EQ(verdicts[1]->GetTestResult(), R::Untested);
    EXPECT_EQ(tabs->GetSelectedTabIndex(), 1);
    EXPECT_FALSE(Playing(0));
    ASSERT_TRUE(Playing(1));
    EXPECT_EQ(card[VirtualSoundCard::kRawDevice].rate, 96000.0);

    // A fail stays on the page; the operator may judge again.
    Give(1, "failButton");
    // One failed page is enough to make the view Failed, even with page 0 passed.
    ASSERT_TRUE(Settled(1, R::Failed, R::Failed));
    EXPECT_EQ(tabs->GetSelectedTabIndex(), 1);
    Give(1, "passButton");
    // The later verdict replaces the earlier one, and with both pages passed the view passes too.
    ASSERT_TRUE(Settled(1, R::Passed, R::Passed));
    EXPECT_EQ(tabs->GetSelectedTabIndex(), 1) << "nothing left to test";

    // Resetting the test clears both verdicts in the device.
    view->ResetTestResults();
    // The view reads Untested as soon as one page is cleared, so each page gets its own wait.
    EXPECT_TRUE(Settled(0, R::Untested, R::Untested));
    EXPECT_TRUE(Settled(1, R::Untested, R::Untested));
    view->SetVisible(false);
    EXPECT_FALSE(Playing(0) || Playing(1));
}

} // namespace

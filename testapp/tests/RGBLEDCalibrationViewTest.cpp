// The RGB LED calibration page as a technician uses it against a virtual
// surface that keeps calibration values: the page reads them on entry, the
// LED buttons pick LEDs, the encoder moves a channel (sent at once), save and
// clear store, and leaving puts back what was read.

#include "tests/support/AnsweringMidiDevices.h"
#include "Main/ControlClassRegistration.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/StandInDevice.h"
#include "tests/support/VirtualMidiPorts.h"

#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Controls/Button.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/MidiProtocol.h"
#include "UI/TestAppCommon/RGBLEDCalibrationView.h"
#include "UI/TestAppCommon/UIUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace QF;
using qm25ta::AnsweringMidiDevices;
using Bytes = AnsweringMidiDevices::Bytes;
using Entry = AnsweringMidiDevices::CalibrationEntry;

// Counts the stores the page has made, as seen by its pause hook. It lives outside the view
// because the control factory creates the view; Start sets it back to zero for each page.
std::atomic<int> gStorePauses{0};

// The board's page without the flash-write pause.
class QuickCalibrationView : public LRGBLEDCalibrationView
{
public:
    using LRGBLEDCalibrationView::LRGBLEDCalibrationView;

protected:
    void PauseAfterStore() override { ++gStorePauses; }
};

const char* const kLEDNames[] = {"button27HotCueMode",  "button28SavedLoop", "button29RollMode",
                                 "button30SlicerLoops", "button33Pad01",     "button34Pad02",
                                 "button35Pad03",       "button36Pad04",     "button37Pad05",
                                 "button38Pad06",       "button39Pad07",     "button40Pad08"};

// What the surface keeps before the technician starts: LED 30 is off-white.
std::vector<Entry> FactoryValues()
{
    // The order matters: LED 30 comes second, so the tests edit it as index 1 and LED 27 as index
    // 0, and SetOf writes the entries to the expected message in this same order.
    std::vector<Entry> values;
    for (uint8_t led : {27, 30, 28, 29, 32, 33, 34, 35, 36, 37, 38, 39})
        values.push_back({led, 100, 100, 100});
    values[1] = {30, 90, 110, 120};
    return values;
}

// Fixture that runs the real page against virtual MIDI ports. Start opens the ports and builds the
// page, Focus enters or leaves it, Press, Turn and Click act as the technician, and SentSince,
// LiveCalibration and StoredCalibration show what reached the surface. Each action drains the
// notification queue before it returns, so a test can check the result on its next line.
struct CalibrationPage : testing::Test, qm25ta::VirtualMidiPorts
{
    // With answers false the surface receives messages but does not reply to calibration reads.
    // The name in omitted is a control that Build leaves out of the page.
    void Start(bool answers = true, const char* omitted = "")
    {
        AnsweringMidiDevices::Pair surface{"Surface", 0};
        surface.calibration = true;
        surface.calibrationSilent = !answers;
        auto ports = std::make_shared<AnsweringMidiDevices>(
            std::vector<AnsweringMidiDevices::Pair>{surface, {"Fence", -1}});
        ports->SetStoredCalibration("Surface", FactoryValues());
        ASSERT_NO_FATAL_FAILURE(OpenMidi(ports));
        ASSERT_STREQ(GetMidiOutputPortName(0, 0).GetCString(), "Surface");
        // The classes have to be registered before Build, which refers to them only by name in its
        // descriptors.
        qm25ta::RegisterProgramControls();
        qm25ta::RegisterControlClass(String("Test.QuickCalibration"),
                                     &LControl::CreateInstance<QuickCalibrationView>);
        gStorePauses = 0;
        Build(omitted);
    }
    // Also runs after a Start that failed halfway, so window may still be null. The page is let go
    // before the MIDI ports close, the drain then delivers what is still queued, and the factory
    // is cleared last so that the next page can register its classes and string tables afresh.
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
    }
    static void Drain() { GetDefaultNotificationCenter()->ProcessNotifications(true); }

    // Builds the descriptor tree first: main control, page, then the LED labels inside
    // calibrationGroup and the buttons and text labels directly under the page. The string tables
    // follow, and only then is the main control created from the descriptors, since the page looks
    // up its children while it is being created.
    void Build(const std::string& omitted)
    {
        auto mainDescriptor =
            LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
        auto page =
            qm25ta::LooksDescriptor("Test.QuickCalibration", "calibrationView", {}, 1, {}, mainDescriptor);
        auto group = qm25ta::LooksDescriptor("Framework.Panel", "calibrationGroup", {}, 1, {}, page);
        for (const char* name : kLEDNames)
            if (name != omitted)
                qm25ta::LooksDescriptor("Framework.Label", name, {}, 2, {}, group);
        for (const char* name : {"clearButton", "saveButton", "selectBrightnessButton", "selectRedButton",
                                 "selectGreenButton", "selectBlueButton", "selectAdjustmentButton"})
            if (name != omitted)
                qm25ta::LooksDescriptor("Framework.Button", name, {}, 10, {}, page);
        for (const char* name : {"stateBrightnessLabel", "stateRedLabel", "stateGreenLabel", "stateBlueLabel",
                                 "stateAdjustmentLabel", "errorLabel"})
            if (name != omitted)
                qm25ta::LooksDescriptor("Framework.Label", name, {}, 1, {}, page);
        // The table's key joins the page's class name and the label's name. The brightness and
        // adjustment texts the tests expect come from these two tables.
        LControlFactory::Get().RegisterStringTable(
            String("Test.QuickCalibration|stateBrightnessLabel"),
            LStringTable::Create({{"LABEL_BRIGHTNESS_25", String("25 %")},
                                  {"LABEL_BRIGHTNESS_50", String("50 %")},
                                  {"LABEL_BRIGHTNESS_75", String("75 %")},
                                  {"LABEL_BRIGHTNESS_100", String("100 %")}}));
        LControlFactory::Get().RegisterStringTable(
            String("Test.QuickCalibration|stateAdjustmentLabel"),
            LStringTable::Create(
                {{"LABEL_ADJUSTMENT_SIMPLE", String("simple")}, {"LABEL_ADJUSTMENT_FINE", String("fine")}}));
        window = LRootWindow::Create();
        main = LControl::CreateInstance<LMainControl>(nullptr, mainDescriptor);
        ASSERT_TRUE(main);
        // The cast gives null if the child is missing or of another class, which the next check
        // turns into a test failure.
        view = RCPtr<LRGBLEDCalibrationView>(
            dynamic_cast<LRGBLEDCalibrationView*>(main->FindChildByName(String("calibrationView")).Get()));
        ASSERT_TRUE(view);
        window->SetRootControl(main);
        Drain();
    }
    // Hands the page the condition change directly, with the two values swapped between entering
    // and leaving. Entering makes it read the calibration, leaving makes it put the values back.
    void Focus(bool on)
    {
        view->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(on ? 0 : 1, on ? 1 : 0, {})));
        Drain();
    }
    // As if the surface sent it; returns once the page has handled it.
    void FromSurface(const Bytes& bytes)
    {
        // The count is taken before anything is injected, or a quick fence message could be missed
        // and the wait would run out. The fence byte goes in after the surface's bytes, so once it
        // is seen they have arrived too, and the drain lets the page act on them.
        const int before = fence->seen;
        ASSERT_TRUE(midi->Inject("Surface", bytes));
        ASSERT_TRUE(midi->Inject("Fence", {0xF8}));
        ASSERT_TRUE(qm25ta::WaitFor([&] { return fence->seen > before; }));
        Drain();
    }
    // A note-on at full velocity whose note is the LED's number: Press(0x1E) is LED 30. No release
    // is sent; the press alone picks the LED.
    void Press(int led) { FromSurface({0x90, static_cast<uint8_t>(led), 0x7F}); }
    // The encoder sends relative steps as seven-bit two's complement: +1 is 0x01, -1 is 0x7F and
    // -64 is 0x40. Steps outside -64 to 63 would wrap to another value.
    void Turn(int step) { FromSurface({0xB0, 0x06, static_cast<uint8_t>(step & 0x7F)}); }
    // Posts the click as the button's own notification, so no mouse position or layout is
    // involved. The button has to exist, as the result of the search is used unchecked.
    void Click(const char* button)
    {
        view->FindChildByName(String(button))->Post(LNotification::Create("NID_LEFT_CLICK"));
        Drain();
    }
    std::string Text(const char* label)
    {
        return view->FindChildByName(String(label))->GetLabel().GetCString();
    }
    bool Checked(const char* button)
    {
        return dynamic_cast<LButton*>(view->FindChildByName(String(button)).Get())->IsOn();
    }
    // 0 is an LED that is not picked, 1 a picked one. The LED controls sit inside
    // calibrationGroup, hence the path instead of a plain name.
    int Look(const char* led)
    {
        return UIUtils::FindChildControl(RCPtr<LControl>(view),
                                         UIUtils::MakeControlPath("calibrationGroup", led))
            ->GetActiveLookIndex();
    }
    // Hex of what went to the surface since the mark, identity requests left out.
    std::vector<std::string> SentSince(size_t mark)
    {
        std::vector<std::string> out;
        const auto sent = midi->SentTo("Surface");
        // The size is tested first, so the second byte is read only from six-byte messages.
        // Shorter ones such as the note-off 807500 stay in the list.
        for (size_t i = mark; i < sent.size(); ++i)
            if (!(sent[i].size() == 6 && sent[i][1] == 0x7E))
                out.emplace_back(MidiBytesToHex(sent[i].data(), sent[i].size()).GetCString());
        return out;
    }
    // Position in the surface's record of sent messages; take it just before an action and pass it
    // to SentSince afterwards.
    size_t Mark() { return midi->SentTo("Surface").size(); }
    // Wraps a command in the surface's SysEx header and end byte, as hex. The argument is a
    // command byte, a length and the data: 7A000164 is command 7A with one data byte, 0x64 = 100,
    // the brightness. 7B without data asks for the values, 7B with data sets them, and 7C stores
    // them.
    static std::string Frame(const char* idAndPayload)
    {
        return std::string("F000020B000A") + idAndPayload + "F7";
    }
    static std::string SetOf(const std::vector<Entry>& values)
    {
        std::string hex;
        char byte[3];
        // Four bytes per entry: the twelve factory entries make 48 = 0x30, so the message starts
        // 7B0030. LED 30 with 90, 110, 120 becomes 1E5A6E78. The buffer holds two hex digits and
        // the terminator.
        std::snprintf(byte, sizeof byte, "%02X", static_cast<int>(values.size() * 4));
        hex = std::string("7B00") + byte;
        for (const Entry& e : values)
            for (uint8_t b : e) {
                std::snprintf(byte, sizeof byte, "%02X", b);
                hex += byte;
            }
        return Frame(hex.c_str());
    }
    // Expected entry after moving one channel, 0 for red, 1 for green, 2 for blue. It calls
    // AdjustRGBLEDLevelBalanced itself, so comparisons with it check which LED, channel and step
    // the page used, not the arithmetic.
    static Entry Balanced(Entry e, int channel, int delta)
    {
        int8_t levels[3] = {static_cast<int8_t>(e[1]), static_cast<int8_t>(e[2]), static_cast<int8_t>(e[3])};
        AdjustRGBLEDLevelBalanced(levels, channel, delta);
        return {e[0], static_cast<uint8_t>(levels[0]), static_cast<uint8_t>(levels[1]),
                static_cast<uint8_t>(levels[2])};
    }

    RCPtr<LRootWindow> window;
    RCPtr<LControl> main;
    RCPtr<LRGBLEDCalibrationView> view;
};

TEST_F(CalibrationPage, ReadsPicksAdjustsSavesAndLeavesTheLEDsOff)
{
    Start();
    EXPECT_EQ(view->GetTestResult(), ITestModule::Untested);
    size_t mark = Mark();
    Focus(true);
    // Entering sets the brightness to 100 %, asks for the values, and sends the values it received
    // back to the surface.
    EXPECT_EQ(SentSince(mark),
              (std::vector<std::string>{Frame("7A000164"), Frame("7B0000"), SetOf(FactoryValues())}));
    EXPECT_EQ(view->GetDataState(), LRGBLEDCalibrationView::Ready);
    EXPECT_EQ(Text("stateBrightnessLabel"), "100 %");
    EXPECT_EQ(Text("stateAdjustmentLabel"), "simple");
    EXPECT_EQ(Text("stateRedLabel"), "N/A");
    EXPECT_TRUE(Checked("selectBrightnessButton"));
    EXPECT_FALSE(view->FindChildByName(String("errorLabel"))->IsVisible(false));

    Press(0x1E);
    EXPECT_EQ(Look("button28SavedLoop"), 1) << "note 90 1E picks LED 30";
    EXPECT_EQ(Text("stateRedLabel"), "R: 90");
    EXPECT_EQ(Text("stateGreenLabel"), "G: 110");
    EXPECT_EQ(Text("stateBlueLabel"), "B: 120");

    Click("selectRedButton");
    EXPECT_TRUE(Checked("selectRedButton"));
    EXPECT_FALSE(Checked("selectBrightnessButton"));
    mark = Mark();
    Turn(+1);
    std::vector<Entry> edited = FactoryValues();
    // One detent in simple mode moves the channel by 10.
    edited[1] = Balanced(edited[1], 0, 10);
    EXPECT_EQ(SentSince(mark), (std::vector<std::string>{SetOf(edited)}));
    EXPECT_EQ(midi->LiveCalibration("Surface"), edited) << "the surface shows the change at once";
    EXPECT_EQ(view->GetDataState(), LRGBLEDCalibrationView::Editing);
    EXPECT_EQ(Text("stateRedLabel"), "R: " + std::to_string(edited[1][1]));

    // Fine steps move by one, down as well.
    Click("selectAdjustmentButton");
    // With the adjustment button selected, the encoder switches between simple and fine instead of
    // moving a channel.
    Turn(+1);
    EXPECT_EQ(Text("stateAdjustmentLabel"), "fine");
    Click("selectBlueButton");
    Turn(-1);
    edited[1] = Balanced(edited[1], 2, -1);
    EXPECT_EQ(midi->LiveCalibration("Surface"), edited);

    mark = Mark();
    Click("saveButton");
    // Saving sends the edited values, stores them, and then goes through the same three messages
    // as entering. The last one carries the edited values because they were just read back.
    EXPECT_EQ(SentSince(mark), (std::vector<std::string>{SetOf(edited), Frame("7C0000"), Frame("7A000164"),
                                                         Frame("7B0000"), SetOf(edited)}));
    EXPECT_EQ(midi->StoredCalibration("Surface"), edited);
    EXPECT_EQ(gStorePauses, 1);
    EXPECT_EQ(view->GetDataState(), LRGBLEDCalibrationView::Ready);
    EXPECT_TRUE(view->GetSelection().empty()) << "a new read starts a new selection";
    EXPECT_EQ(Look("button28SavedLoop"), 0);

    // Leaving puts back what was read (the saved values now) and darkens the panel.
    mark = Mark();
    Focus(false);
    // The put-back is stored too, not only shown. After a save the values read are the saved ones,
    // so the stored calibration stays as edited.
    EXPECT_EQ(SentSince(mark), (std::vector<std::string>{SetOf(edited), Frame("7C0000"), "807500"}));
    EXPECT_EQ(midi->StoredCalibration("Surface"), edited);
    EXPECT_EQ(view->GetTestResult(), ITestModule::Untested);
}

TEST_F(CalibrationPage, LeavingWithoutSavingPutsBackTheValuesRead)
{
    Start();
    Focus(true);
    Click("selectGreenButton");
    Press(0x1E);
    Turn(+2);
    // Without this check the test would also pass if the turn had changed nothing.
    ASSERT_NE(midi->LiveCalibration("Surface"), FactoryValues());
    Focus(false);
    EXPECT_EQ(midi->LiveCalibration("Surface"), FactoryValues());
    EXPECT_EQ(midi->StoredCalibration("Surface"), FactoryValues());
}

TEST_F(CalibrationPage, SelectionRules)
{
    Start();
    Focus(true);
    Click("selectRedButton");

    // Turning with nothing picked sends the values unchanged and edits nothing.
    size_t mark = Mark();
    Turn(+1);
    EXPECT_EQ(SentSince(mark), (std::vector<std::string>{SetOf(FactoryValues())}));
    EXPECT_EQ(view->GetDataState(), LRGBLEDCalibrationView::Ready);

    // Two picked LEDs change together; the labels follow the first picked.
    Press(0x1E);
    Press(0x1B);
    Turn(+1);
    std::vector<Entry> edited = FactoryValues();
    edited[1] = Balanced(edited[1], 0, 10);
    // Each LED is balanced from its own levels, so the same turn gives LED 27 and LED 30 different
    // results.
    edited[0] = Balanced(edited[0], 0, 10);
    EXPECT_EQ(midi->LiveCalibration("Surface"), edited);
    // LED 30 was pressed first and therefore sets the labels, although LED 27 comes first in the
    // list of values.
    EXPECT_EQ(Text("stateRedLabel"), "R: " + std::to_string(edited[1][1]));
    EXPECT_EQ(Look("button27HotCueMode"), 1);

    // After editing, a press starts a new selection with only that LED.
    Press(0x1B);
    using Key = std::array<uint8_t, 2>;
    EXPECT_EQ(view->GetSelection(), (std::vector<Key>{{0, 27}}));
    // The press also ends editing. That is why the next press of LED 27 drops it, where this one
    // kept it as the only pick.
    EXPECT_EQ(view->GetDataState(), LRGBLEDCalibrationView::Ready);
    EXPECT_EQ(Look("button28SavedLoop"), 0);
    // While just picking, a second press of the same LED drops it.
    Press(0x1B);
    EXPECT_TRUE(view->GetSelection().empty());
    EXPECT_EQ(Text("stateRedLabel"), "N/A");
    Focus(false);
}

TEST_F(CalibrationPage, AFastTurnMovesByTheWidestChangeTheBalanceTakes)
{
    Start();
    Focus(true);
    Click("selectRedButton");
    Press(0x1E);
    // +63 detents in simple mode would be +630; the balance takes 127 at most.
    Turn(+63);
    std::vector<Entry> edited = FactoryValues();
    // Red would reach 90 + 127 = 217, which is 90 over the top level of 127. That excess comes off
    // the other two: green 110 - 90 = 20, blue 120 - 90 = 30.
    edited[1] = Balanced(edited[1], 0, 127);
    EXPECT_EQ(midi->LiveCalibration("Surface"), edited);
    EXPECT_EQ(edited[1], (Entry{30, 127, 20, 30})) << "green and blue keep their balance, not zeroed";
    // -64 is the largest step down that the encoder message can carry; it would be -640 and is
    // limited to -127 in the same way.
    Turn(-64);
    edited[1] = Balanced(edited[1], 0, -127);
    EXPECT_EQ(midi->LiveCalibration("Surface"), edited);
    Focus(false);
}

TEST_F(CalibrationPage, BrightnessWrapsAroundAndRestartsTheCalibrationAtTheNewLevel)
{
    Start();
    Focus(true);
    struct Case
    {
        int step;
        const char* startPayload;
        const char* label;
    };
    // The rows build on each other, each starting at the level the one before left, so they cannot
    // be reordered alone. The four levels form a ring: +2 from 100 % passes 25 % and stops at 50
    // %, and -5 from 25 % goes round once and one further, to 100 %.
    const Case cases[] = {
        {+1, "7A000119", "25 %"},  // 100 % one up
        {-1, "7A000164", "100 %"}, // 25 % one down
        {+2, "7A000132", "50 %"},  {+1, "7A00014B", "75 %"},  {+1, "7A000164", "100 %"},
        {+1, "7A000119", "25 %"},  {-5, "7A000164", "100 %"}, // -5 from 25 %
    };
    for (const Case& c : cases) {
        const size_t mark = Mark();
        Turn(c.step);
        // The new level is followed by the values the page already holds; they are not read from
        // the surface again.
        EXPECT_EQ(SentSince(mark), (std::vector<std::string>{Frame(c.startPayload), SetOf(FactoryValues())}))
            << c.step << " to " << c.label;
        EXPECT_EQ(Text("stateBrightnessLabel"), c.label);
    }
    EXPECT_EQ(gStorePauses, 0) << "the board does not store before a brightness change";
    Focus(false);
}

TEST_F(CalibrationPage, ClearStoresNeutralValuesAndReadsThemBack)
{
    Start();
    Focus(true);
    Click("selectRedButton");
    Press(0x1E);
    Turn(+1);
    Click("clearButton");
    std::vector<Entry> neutral = FactoryValues();
    // Clearing covers every LED, not only the picked one, and replaces the unsaved edit of LED 30.
    for (Entry& e : neutral)
        e = {e[0], 127, 127, 127};
    EXPECT_EQ(midi->StoredCalibration("Surface"), neutral);
    // Compared first, because the loop below would pass without checking anything if the list were
    // empty.
    ASSERT_EQ(view->GetWorkingValues().size(), neutral.size());
    for (const RGBLEDCalibrationEntry& e : view->GetWorkingValues())
        EXPECT_EQ(e.red + e.green + e.blue, 3 * 127) << "LED " << int(e.led);
    EXPECT_EQ(view->GetDataState(), LRGBLEDCalibrationView::Ready);
    Focus(false);
}

TEST_F(CalibrationPage, ASilentSurfaceShowsWhyAndChangesNothingUntilAReadSucceeds)
{
    Start(false);
    Focus(true);
    EXPECT_EQ(view->GetDataState(), LRGBLEDCalibrationView::NoData);
    EXPECT_TRUE(view->FindChildByName(String("errorLabel"))->IsVisible(false));
    EXPECT_EQ(Text("errorLabel"), "ERROR: Failed to read calibration data from device");

    Press(0x1E);
    EXPECT_TRUE(view->GetSelection().empty());
    EXPECT_EQ(Look("button28SavedLoop"), 0);
    Click("selectGreenButton");
    EXPECT_TRUE(Checked("selectGreenButton")) << "the select buttons still work";

    // Save without data stores nothing but asks again.
    const size_t mark = Mark();
    Click("saveButton");
    // Only the brightness and the request go out. No set message comes before them, as there are
    // no values to save, and none follows, as the surface stays silent.
    EXPECT_EQ(SentSince(mark), (std::vector<std::string>{Frame("7A000164"), Frame("7B0000")}));
    EXPECT_EQ(gStorePauses, 0);
    EXPECT_EQ(midi->StoredCalibration("Surface"), FactoryValues());

    // Leaving without data stores nothing either.
    const size_t left = Mark();
    Focus(false);
    EXPECT_EQ(SentSince(left), (std::vector<std::string>{"807500"}));
    EXPECT_EQ(view->GetTestResult(), ITestModule::Untested);

    // A surface that is gone cannot even be opened.
    midi->SetPresent("Surface", false);
    // The second entry fails earlier than the first, when the device is opened, so the error text
    // has to be replaced.
    Focus(true);
    EXPECT_EQ(Text("errorLabel"), "ERROR: Failed to open MIDI device");
    EXPECT_TRUE(view->FindChildByName(String("errorLabel"))->IsVisible(false));
    EXPECT_EQ(view->GetDataState(), LRGBLEDCalibrationView::NoData);
}

TEST(CalibrationPageSkin, AMissingButtonOrLEDControlRefusesThePageAMissingLabelDoesNot)
{
    struct Case
    {
        const char* omitted;
        const char* error; // empty: the page is built
    };
    // The error texts include the place in RGBLEDCalibrationView where the check failed, so an
    // edit that moves those checks changes these strings too.
    const Case cases[] = {
        {"button28SavedLoop", "Runtime Error : Null Pointer : Failed to find child control :  : "
                              "UI/TestAppCommon/RGBLEDCalibrationView : "
                              "Line 94"},
        {"saveButton", " :  : UI/TestAppCommon/RGBLEDCalibrationView : Line 71"},
        {"selectBrightnessButton", " :  : UI/TestAppCommon/RGBLEDCalibrationView : Line 64"},
        {"stateRedLabel", ""},
    };
    for (const Case& c : cases) {
        // testing::Test leaves TestBody pure virtual, so an empty one is needed to create the
        // fixture by hand. That gives every case its own page within a single test.
        struct Page : CalibrationPage
        {
            void TestBody() override {}
        } page;
        std::string error;
        try {
            // A refused page throws out of Build before view is set, so only the case without an
            // error may go on to use the page.
            page.Start(true, c.omitted);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.omitted << ": " << error;
        } else {
            EXPECT_EQ(error, "") << c.omitted;
            ASSERT_TRUE(page.view);
            page.Focus(true);
            page.Press(0x1E);
            EXPECT_EQ(page.Text("stateGreenLabel"), "G: 110") << "the other labels still show";
            page.Focus(false);
        }
        // Called by hand because the framework does not manage this object. It also has to run
        // after a refused page, to close the ports and clear the factory for the next case.
        page.TearDown();
    }
}

} // namespace

// The clock test as the technician runs it: the board's date and time shown
// once a second while the page is up, and a date and time chosen in the
// lists written to the file-backed clock.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/BoardViewHarness.h"
#include "tests/support/FakeBoard.h"

#include "UI/KB90Common/RTCTestView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace QF;

// Builds the page from descriptors, with the clock as a file under the test's sysroot and the time
// as a plain counter. Tests write the file, call Build, then move time on with Idle.
class RTCPage : public qm25ta::BoardViewHarness
{
protected:
    // The page reference goes before the base class takes the control tree down. The clock file is
    // removed so that the next test does not read this one's date; removing a file that is already
    // gone is no error.
    void TearDown() override
    {
        view = nullptr;
        BoardViewHarness::TearDown();
        std::filesystem::remove(qm25ta::SysrootPath("/dev/rtc"));
    }
    // The descriptor tree has to be complete before Create, because the page looks for its panels
    // while it is being created and throws when one is absent.
    void Build(bool timePanel = true)
    {
        auto page =
            qm25ta::LooksDescriptor("TestApp.System.RTCTestView", "rtcTest", {}, 1, {}, mainDescriptor);
        for (const char* name : {"dateLabel", "timeLabel"}) {
            qm25ta::LooksDescriptor("Framework.Label", name, {}, 1, {}, page);
            // Tables are keyed by the page's class and the label's name. The %s takes the date,
            // the time or the failure text, so the prefix stays in each case.
            LControlFactory::Get().RegisterStringTable(
                String((std::string("TestApp.System.RTCTestView|") + name).c_str()),
                LStringTable::Create({{"LABEL", String(name[0] == 'd' ? "Date: %s" : "Time: %s")}}));
        }
        // Each combo box gets a child named listBox; Items reads the entries through it.
        const auto panel = [&](const char* cls, const char* name, std::vector<const char*> lists) {
            auto p = qm25ta::LooksDescriptor(cls, name, {}, 1, {}, page);
            for (const char* list : lists) {
                auto combo = qm25ta::LooksDescriptor("Framework.ComboBox", list, {}, 1, {}, p);
                qm25ta::LooksDescriptor("Framework.ListBox", "listBox", {}, 1, {}, combo);
            }
        };
        panel("TestApp.System.RTCTestView.SetDatePanel", "setDatePanel", {"month", "day", "year"});
        if (timePanel)
            panel("TestApp.System.RTCTestView.SetTimePanel", "setTimePanel", {"hour", "minute", "second"});
        qm25ta::LooksDescriptor("Framework.Button", "setDateTimeButton", {}, 1, {}, page);
        AddVerdictPanel(page);
        Create();
        view =
            RCPtr<LRTCTestView>(dynamic_cast<LRTCTestView*>(main->FindChildByName(String("rtcTest")).Get()));
        ASSERT_TRUE(view);
        // The lambda reads the counter at each call, so the refresh interval depends on Idle and
        // not on how fast the test runs. It is installed before the page is attached.
        view->SetMillisecondSource([this] { return now; });
        Attach();
    }
    // Looks in two steps, panel first and then list, as the lists are children of their panel and
    // not of the page.
    RCPtr<LComboBox> List(const char* panel, const char* name)
    {
        return RCPtr<LComboBox>(dynamic_cast<LComboBox*>(
            view->FindChildByName(String(panel))->FindChildByName(String(name)).Get()));
    }
    std::vector<std::string> Items(const char* panel, const char* name)
    {
        std::vector<std::string> items;
        const RCPtr<LComboBox> list = List(panel, name);
        for (int32_t i = 0; i < list->GetItemCount(); ++i)
            items.emplace_back(list->GetListBox()->GetItemText(static_cast<uint32_t>(i)).GetCString());
        return items;
    }
    std::string Label(const char* name)
    {
        return view->FindChildByName(String(name))->GetLabel().GetCString();
    }
    // Time moves before the dispatch, so the page sees the new value in this very pass. Idle(0)
    // gives it a pass without any time going by.
    void Idle(int64_t advanceMs)
    {
        now += advanceMs;
        window->DispatchKeyParams(true);
    }
    void Press() { Click(view->FindChildByName(String("setDateTimeButton"))); }

    RCPtr<LRTCTestView> view;
    int64_t now = 5000;
};

// Both ends are included, and numbers have no leading zero, as in the lists: "0" and not "00".
std::vector<std::string> Range(int first, int last)
{
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i)
        out.push_back(std::to_string(i));
    return out;
}

TEST_F(RTCPage, TheListsHoldTheirRangesWithNoonOf2020Preselected)
{
    Build();
    EXPECT_EQ(Items("setDatePanel", "month"), Range(1, 12));
    EXPECT_EQ(Items("setDatePanel", "day"), Range(1, 31));
    EXPECT_EQ(Items("setDatePanel", "year"), Range(2016, 2025));
    EXPECT_EQ(Items("setTimePanel", "hour"), Range(0, 23));
    EXPECT_EQ(Items("setTimePanel", "minute"), Range(0, 59));
    EXPECT_EQ(Items("setTimePanel", "second"), Range(0, 59));
    // Positions in the list, not values: year 4 is 2016 + 4 = 2020, while hour 12 is also the
    // value because that list starts at 0. -1 means nothing is chosen.
    struct Preselected
    {
        const char* panel;
        const char* list;
        int index;
    };
    for (const Preselected& p : std::vector<Preselected>{{"setTimePanel", "hour", 12},
                                                         {"setTimePanel", "minute", 0},
                                                         {"setTimePanel", "second", 0},
                                                         {"setDatePanel", "year", 4},
                                                         {"setDatePanel", "month", -1},
                                                         {"setDatePanel", "day", -1}})
        EXPECT_EQ(List(p.panel, p.list)->GetSelectedIndex(), p.index) << p.list;
}

TEST_F(RTCPage, AChosenDateIsWrittenAndShownAtTheNextRefreshOnlyWhileVisible)
{
    // The year 2026 lies past the end of the year list, which limits what can be set but not what
    // can be shown.
    qm25ta::WriteSysrootFile("/dev/rtc", "2026-12-20 01:02:03\n");
    Build();
    Idle(0);
    EXPECT_EQ(Label("dateLabel"), "Date: 12/20/2026");
    EXPECT_EQ(Label("timeLabel"), "Time: 01:02:03");

    {
        qm25ta::AssertionRecorder assertions;
        Press(); // month and day unchosen
        EXPECT_TRUE(assertions.Has("UI/KB90Common/RTCTestView", 185));
        // With an incomplete date nothing may be written, not even the time, which does have a
        // selection.
        EXPECT_EQ(qm25ta::ReadSysrootFile("/dev/rtc"), "2026-12-20 01:02:03\n");
    }
    // Index 1 is February and index 2 is the 3rd. Year and time come from the preselection, which
    // gives 2020-02-03 12:00:00.
    List("setDatePanel", "month")->SetSelectedIndex(1);
    List("setDatePanel", "day")->SetSelectedIndex(2);
    Press();
    EXPECT_EQ(qm25ta::ReadSysrootFile("/dev/rtc"), "2020-02-03 12:00:00\n");
    // The last refresh was at 5000, so at 5999 the labels still show the old date although the
    // file has changed; pressing the button does not refresh them. One more millisecond completes
    // the second.
    Idle(999);
    EXPECT_EQ(Label("dateLabel"), "Date: 12/20/2026") << "refreshed once a second";
    Idle(1);
    EXPECT_EQ(Label("dateLabel"), "Date: 02/03/2020");
    EXPECT_EQ(Label("timeLabel"), "Time: 12:00:00");

    // Hidden: no refresh; shown again: the next idle call shows the clock.
    view->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(0x800, 0, {})));
    EXPECT_FALSE(view->IsRefreshSubscribed());
    qm25ta::WriteSysrootFile("/dev/rtc", "2021-05-06 07:08:09\n");
    // Five seconds would be enough for a refresh, so the unchanged label shows that the hidden
    // page no longer takes part in idle passes.
    Idle(5000);
    EXPECT_EQ(Label("dateLabel"), "Date: 02/03/2020");
    // The arguments are swapped: 0x800 in first place hid the page, in second place it shows it
    // again.
    view->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(0, 0x800, {})));
    Idle(0);
    EXPECT_EQ(Label("dateLabel"), "Date: 05/06/2021");
}

TEST_F(RTCPage, WithoutAClockBothLabelsSayFailedToRead)
{
    std::filesystem::remove(qm25ta::SysrootPath("/dev/rtc"));
    Build();
    Idle(0);
    EXPECT_EQ(Label("dateLabel"), "Date: Failed to read");
    EXPECT_EQ(Label("timeLabel"), "Time: Failed to read");
    // Month and day have to be chosen, or the press would stop at the incomplete date and never
    // get as far as the write.
    List("setDatePanel", "month")->SetSelectedIndex(0);
    List("setDatePanel", "day")->SetSelectedIndex(0);
    qm25ta::AssertionRecorder assertions;
    Press();
    // A different assertion line from the one for an incomplete date, so the two failures cannot
    // be confused.
    EXPECT_TRUE(assertions.Has("UI/KB90Common/RTCTestView", 199)) << "the failed write is reported";
}

TEST_F(RTCPage, AMissingTimePanelIsNamedEvenWithTheDatePanelPresent)
{
    try {
        // Only the time panel is left out. The exception leaves Build before the page reference is
        // set, so TearDown finds it null.
        Build(false);
        ADD_FAILURE() << "created without the time lists";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot find child setTimePanel"), std::string::npos)
            << e.what();
    }
}

} // namespace

// Edit requests from hot keys through the default centre to the focused
// control, and the clipboard's text data.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/DisplayPort/Clipboard.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/System/ClipBoard.h"
#include "QFFramework/System/HotKeyManager.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;
using qm25ta::MakeControl;

class EditBox : public LControl
{
public:
    EditBox(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}
    bool SupportsEditCommands() override { return true; }
    QFRESULT CanPerformEdit(int32_t operation) override { return operation != 0; } // no delete
    QFRESULT PerformEdit(int32_t operation) override
    {
        performed.push_back(operation);
        return 0;
    }
    std::vector<int32_t> performed;
};

struct ClipboardRouting : testing::Test
{
    ClipboardRouting()
    {
        window = LRootWindow::Create();
        top = MakeControl(nullptr, "top");
        window->SetRootControl(top);
        box = MakeControl<EditBox>(top, "box", {0, 0, true, 0, 0, 50, 20});
        inner = MakeControl(box, "inner", {0, 0, true, 0, 0, 10, 10});
        plain = MakeControl(top, "plain", {1, 0, true, 60, 0, 50, 20});
        clipboard = LClipboard::Create();
    }
    ~ClipboardRouting() override
    {
        clipboard->UnsubscribeAll();
        window->SetRootControl(nullptr);
    }
    EditBox& Box() { return *dynamic_cast<EditBox*>(box.Get()); }
    static void Post(const char* name)
    {
        GetDefaultNotificationCenter()->Post(LNotification::Create(name, nullptr));
        ProcessAllNotificationCenters(false);
    }

    RCPtr<LRootWindow> window;
    RCPtr<LControl> top, box, inner, plain;
    RCPtr<LClipboard> clipboard;
};

TEST_F(ClipboardRouting, HotKeyCopyReachesTheFocusedEditTarget)
{
    LGlobalHotKeyManager keys(RCPtr<LNotificationQueue>(GetDefaultNotificationCenter().Get()));
    keys.RegisterHotKeys(LStringTable::Create({{"GHK.NID_EDIT_COPY_REQ", String("Ctrl+Alt+VKEY_F1")}}),
                         "GHK");

    inner->SetFocus(true); // the target is found up the parents
    Post("NID_EDIT_COPY_REQ");
    EXPECT_TRUE(Box().performed.empty()) << "inactive before Initialize";

    ASSERT_EQ(clipboard->Initialize(), 0);
    EXPECT_EQ(keys.ProcessKey(KeyCode::FromVirtualKey(112, kModifierCtrl | kModifierAlt)), 0);
    ProcessAllNotificationCenters(false);
    EXPECT_EQ(Box().performed, std::vector<int32_t>{2});
    EXPECT_EQ(clipboard->GetLastResult(), 1);

    Post("NID_EDIT_CUT_REQ");
    Post("NID_EDIT_PASTE_REQ");
    Post("NID_EDIT_DELETE_REQ"); // the box refuses delete
    EXPECT_EQ(Box().performed, (std::vector<int32_t>{2, 1, 3}));
    EXPECT_TRUE(clipboard->CanPerformEditOnFocus(3));
    EXPECT_FALSE(clipboard->CanPerformEditOnFocus(0));
    EXPECT_EQ(clipboard->PerformEditOnFocus(0), 1);
}

TEST_F(ClipboardRouting, NoTargetMeansNothingHappens)
{
    ASSERT_EQ(clipboard->Initialize(), 0);
    window->SetFocusControl(nullptr);
    EXPECT_EQ(clipboard->PerformEditOnFocus(2), 1) << "no focused control";
    plain->SetFocus(true);
    EXPECT_EQ(clipboard->PerformEditOnFocus(2), 1) << "no edit target up the parents";
    EXPECT_FALSE(clipboard->CanPerformEditOnFocus(2));

    box->SetFocus(true);
    SetAppActiveRootWindowProvider([] { return nullptr; });
    Post("NID_EDIT_COPY_REQ");
    SetAppActiveRootWindowProvider(nullptr);
    EXPECT_TRUE(Box().performed.empty()) << "no active root window";
}

TEST_F(ClipboardRouting, DataIsAlwaysReturnedAsTheSystemText)
{
    clipboard->SetData(RCPtr<LRefCountedObject>(new LWrapperStringable<String>(String("copied"))));
    EXPECT_EQ(Port::GetTextFromClipboard(), "copied");
    clipboard->SetData(RCPtr<LRefCountedObject>(new LRefCountedObject));
    RCPtr<LRefCountedObject> data = clipboard->GetData();
    auto* text = dynamic_cast<LWrapperStringable<String>*>(data.Get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(static_cast<const String&>(*text), String("copied"));
    Port::CopyTextToClipboard("");
}

} // namespace

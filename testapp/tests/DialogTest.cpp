// The dialog: its standard buttons and their results, the vetoable close,
// the window's close button as Cancel, OK waiting for the focus, and a
// dialog misplaced under another control.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/FakeWindowServices.h"

#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/Dialog.h"
#include "QFFramework/Controls/Panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using qm25ta::Trace;

// An entry that may refuse to give up the focus (as one that does not validate).
class Entry : public LControl
{
public:
    using LControl::LControl;
    // The answer to a request for the focus: 1 lets it go, 0 keeps it here.
    QFRESULT AllowFocusChange(bool) override { return allow ? 1 : 0; }
    bool allow = true;
};

// Records the dialog's notifications, with the result asked for at each,
// and vetoes the close while told to.
class DialogListener : public LNotificationClient
{
public:
    explicit DialogListener(const RCPtr<LDialog>& dialog) : mDialog(dialog.Get())
    {
        // Subscribes to both names, so a veto shows as a closing entry with no closed entry after
        // it.
        for (const char* name : {"NID_DIALOG_CLOSING", "NID_DIALOG_CLOSED"})
            Subscribe(RCPtr<LNotificationDistributor>(dialog.Get()), name);
    }
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>& n) override
    {
        // The result is read while the notification is being delivered, so an entry such as
        // "NID_DIALOG_CLOSING 7" also shows that the result was stored before the listeners were
        // told.
        trace.push_back(std::string(n->GetName()) + " " + std::to_string(mDialog->GetResult()));
        // The cast gives null for a payload of another type, and such a notification is just
        // recorded.
        if (auto* args = dynamic_cast<LCancelArgs*>(n->GetPayload().Get()))
            args->mCancel = veto;
    }
    Trace trace;
    bool veto = false;

private:
    // A plain pointer that holds no reference; the test's own RCPtr has to keep the dialog alive
    // while notifications can arrive.
    LDialog* mDialog;
};

// Builds dialogs from descriptors and keeps what they need until the test ends. A dialog without a
// parent adds one entry to services and one to windows, so back() of both belongs to the latest
// such dialog, and Pass() reports on that one.
struct DialogFixture : testing::Test
{
    // Listeners are unsubscribed first, so taking the dialogs out of their windows cannot reach
    // them. The windows then let go of their native services before the members are destroyed.
    ~DialogFixture() override
    {
        for (auto& listener : listeners)
            listener->UnsubscribeAll();
        for (auto& w : windows) {
            w->SetRootControl(nullptr);
            w->DetachOSServices();
        }
    }
    // A dialog with the buttons, an entry and a panel holding a nested
    // "buttonOK"; under parent, or the root control of a window of its own
    // (with a native window unless told otherwise).
    RCPtr<LDialog> MakeDialog(std::initializer_list<const char*> buttons,
                              const RCPtr<LControl>& parent = nullptr, bool native = true)
    {
        auto d = qm25ta::LooksDescriptor("Control", "dialog", {0, 0, true, 0, 0, 400, 200}, 1);
        // Names the class to build for this descriptor; the factory call further down turns the
        // whole tree into controls.
        d->mCreateFunction = &LControl::CreateInstance<LDialog>;
        double x = 0;
        for (const char* name : buttons) {
            qm25ta::LooksDescriptor("Control", name, {1, 0, true, x, 150, 40, 20}, 14, {}, d)
                ->mCreateFunction = &LControl::CreateInstance<LButton>;
            // Buttons stand side by side, 40 wide: the third starts at 80, and eight of them take
            // 320 of the dialog's 400.
            x += 40;
        }
        qm25ta::LooksDescriptor("Control", "entry", {1, 0, true, 0, 0, 100, 20}, 1, {}, d)->mCreateFunction =
            &LControl::CreateInstance<Entry>;
        // The panel puts a second "buttonOK" one level deeper, for the check that a standard name
        // there is not wired.
        auto inner = qm25ta::LooksDescriptor("Control", "inner", {0, 0, true, 0, 40, 100, 40}, 1, {}, d);
        inner->mCreateFunction = &LControl::CreateInstance<LPanel>;
        qm25ta::LooksDescriptor("Control", "buttonOK", {1, 0, true, 0, 0, 40, 20}, 14, {}, inner)
            ->mCreateFunction = &LControl::CreateInstance<LButton>;

        RCPtr<LControl> c = LControlFactory::Get().CreateChildControl(d, parent);
        // Null when the factory made nothing or a control of another class; the caller then gets a
        // null dialog, and no window is added.
        RCPtr<LDialog> dialog(dynamic_cast<LDialog*>(c.Get()));
        // A dialog with a parent gets no window of its own, so windows.back() stays what it was
        // before the call.
        if (dialog && !parent) {
            services.emplace_back(new qm25ta::FakeWindowServices);
            // Without a native window the fake services are still stored but not handed over,
            // which keeps the two lists paired.
            windows.push_back(LRootWindow::Create(native ? services.back().get() : nullptr));
            windows.back()->SetRootControl(c);
        }
        return dialog;
    }
    DialogListener& Listen(const RCPtr<LDialog>& dialog)
    {
        listeners.emplace_back(new DialogListener(dialog));
        return *listeners.back();
    }
    static void Click(const RCPtr<LControl>& button)
    {
        ASSERT_TRUE(button);
        // Calls the handler directly, so neither the button's position nor what lies over it
        // matters.
        button->OnLeftClick(LMouseButtonParam::Create(1, {1, 1}, 0, false, 0, 0));
    }
    static void Click(const RCPtr<LDialog>& dialog, const char* name)
    {
        Click(dialog->FindChildByName(String(name)));
    }
    // What the last window's native window was asked after its next pass.
    std::vector<std::string> Pass()
    {
        // A requested close reaches the native window in this pass. The list comes back as a copy
        // of every call since the window was made, so it is empty as long as nothing was closed.
        windows.back()->DispatchKeyParams(true);
        return services.back()->calls;
    }
    Entry& EntryOf(const RCPtr<LDialog>& dialog)
    {
        return *dynamic_cast<Entry*>(dialog->FindChildByName(String("entry")).Get());
    }

    // Declared before the windows because members are destroyed in reverse order: the windows hold
    // plain pointers to these and must go first.
    std::vector<std::unique_ptr<qm25ta::FakeWindowServices>> services;
    std::vector<RCPtr<LRootWindow>> windows;
    std::vector<RCPtr<DialogListener>> listeners;
};

using Closes = std::vector<std::string>;

// Runs through the eight standard names and checks three stages: both notifications with the
// result, no native call yet, then the close with the same result at the next pass.
TEST_F(DialogFixture, EachStandardButtonClosesWithItsResult)
{
    const struct
    {
        const char* button;
        int32_t result;
    } cases[] = {
        {"buttonOK", 1},    {"buttonClose", 1},  {"buttonCancel", 2}, {"buttonAbort", 3},
        {"buttonRetry", 4}, {"buttonIgnore", 5}, {"buttonYes", 6},    {"buttonNo", 7},
    };
    for (const auto& c : cases) {
        // A new dialog and window for every case, so no result or close request carries over from
        // the button before.
        RCPtr<LDialog> dialog = MakeDialog({"buttonOK", "buttonClose", "buttonCancel", "buttonAbort",
                                            "buttonRetry", "buttonIgnore", "buttonYes", "buttonNo"});
        ASSERT_TRUE(dialog);
        DialogListener& listener = Listen(dialog);
        Click(dialog, c.button);
        const std::string r = std::to_string(c.result);
        EXPECT_EQ(listener.trace, (Trace{"NID_DIALOG_CLOSING " + r, "NID_DIALOG_CLOSED " + r})) << c.button;
        EXPECT_TRUE(services.back()->calls.empty()) << c.button << ": the window closes at its next pass";
        EXPECT_EQ(Pass(), Closes{"CloseWindow " + r}) << c.button;
    }
}

TEST_F(DialogFixture, OnlyTheStandardButtonsThatArePresentAreWired)
{
    // Made before the dialogs, so a complaint about the standard buttons missing from them would
    // be counted.
    qm25ta::AssertionRecorder assertions;
    for (const char* button : {"buttonYes", "buttonNo"}) {
        RCPtr<LDialog> dialog = MakeDialog({"buttonYes", "buttonNo", "buttonHelp"});
        DialogListener& listener = Listen(dialog);
        // Neither an unknown name nor a standard name below a direct child closes it.
        Click(dialog, "buttonHelp");
        Click(dialog->FindChildByName(String("inner"))->FindChildByName(String("buttonOK")));
        EXPECT_TRUE(listener.trace.empty());
        Click(dialog, button);
        // The name is compared as a std::string, because two const char* would be compared by
        // address. Yes gives 6 and No gives 7.
        EXPECT_EQ(Pass(),
                  Closes{std::string("CloseWindow ") + (button == std::string("buttonYes") ? "6" : "7")});
    }
    EXPECT_EQ(assertions.Count(), 0u);

    // A click from something that is not a control is reported and ignored.
    RCPtr<LDialog> dialog = MakeDialog({"buttonOK"});
    // A bare distributor can send notifications but is no LControl, which is the case the handler
    // has to catch.
    RCPtr<LNotificationDistributor> stranger(new LNotificationDistributor);
    EXPECT_EQ(dialog->OnButtonClicked(stranger, nullptr), 1);
    EXPECT_TRUE(assertions.Has("Controls/Dialog.cpp", 73));
    // Still 0, the value from before any button was pressed: the stray click stored no result.
    EXPECT_EQ(dialog->GetResult(), 0);
}

// The result is stored before the listeners are asked, and a veto does not take it back. A result
// other than 0 therefore does not prove that a dialog has closed.
TEST_F(DialogFixture, AVetoedCloseKeepsTheDialogOpenWithTheRefusedResult)
{
    RCPtr<LDialog> dialog = MakeDialog({"buttonOK", "buttonNo"});
    DialogListener& listener = Listen(dialog);
    listener.veto = true;
    Click(dialog, "buttonNo");
    EXPECT_EQ(listener.trace, Trace{"NID_DIALOG_CLOSING 7"}) << "no NID_DIALOG_CLOSED";
    EXPECT_EQ(dialog->GetResult(), 7);
    // The veto stops the close before the window hears of it, so the pass below has nothing to
    // carry out.
    EXPECT_FALSE(windows.back()->IsCloseRequested());
    EXPECT_TRUE(Pass().empty());

    listener.veto = false;
    listener.trace.clear();
    // After a refusal the same dialog can still be closed, by another button too: the 7 left
    // behind gives way to 1.
    Click(dialog, "buttonOK");
    EXPECT_EQ(listener.trace, (Trace{"NID_DIALOG_CLOSING 1", "NID_DIALOG_CLOSED 1"}));
    EXPECT_EQ(Pass(), Closes{"CloseWindow 1"});

    // Without a native window the close is refused, but the dialog counts as closed.
    RCPtr<LDialog> bare = MakeDialog({"buttonCancel"}, nullptr, false);
    DialogListener& bareListener = Listen(bare);
    Click(bare, "buttonCancel");
    EXPECT_EQ(bareListener.trace, (Trace{"NID_DIALOG_CLOSING 2", "NID_DIALOG_CLOSED 2"}));
    // windows.back() is now the window made for the bare dialog, not the one closed above.
    EXPECT_FALSE(windows.back()->IsCloseRequested());
}

// Covers three cases of the window's close button: a dialog that agrees, a dialog whose listener
// vetoes, and a root control that is no dialog. The last closes with 0, as there is no dialog
// result to pass on.
TEST_F(DialogFixture, TheWindowsCloseButtonIsADialogsCancel)
{
    const struct
    {
        bool dialog;
        bool veto;
        Trace notifications;
        bool closeRequested; // before the next pass
        Closes closes;       // after it
    } cases[] = {
        {true, false, {"NID_DIALOG_CLOSING 2", "NID_DIALOG_CLOSED 2"}, true, {"CloseWindow 2"}},
        {true, true, {"NID_DIALOG_CLOSING 2"}, false, {}},
        {false, false, {}, true, {"CloseWindow 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dialog ? "dialog" : "panel") + (c.veto ? ", vetoed" : ""));
        RCPtr<LDialog> dialog = MakeDialog({"buttonOK"});
        DialogListener& listener = Listen(dialog);
        listener.veto = c.veto;
        RCPtr<LRootWindow> window = windows.back();
        // The dialog is built first even for the panel case, and its listener stays subscribed.
        // The empty trace then shows that a dialog no longer at the root is not asked.
        if (!c.dialog) {
            // The same window with a panel as its root control.
            window->SetRootControl(qm25ta::MakeControl<LPanel>(nullptr, "panel"));
        }
        window->OnCloseButton();
        EXPECT_EQ(listener.trace, c.notifications);
        // Has to be read before Pass(), which carries the request out.
        EXPECT_EQ(window->IsCloseRequested(), c.closeRequested);
        EXPECT_EQ(Pass(), c.closes);
    }
}

// These two buttons take the focus before they close, so an entry that refuses to let go blocks
// them completely: no notification, no result and no native call. Cancel goes through in the same
// state.
TEST_F(DialogFixture, OkAndCloseWaitForTheFocusedControlToLetGo)
{
    for (const char* button : {"buttonOK", "buttonClose"}) {
        SCOPED_TRACE(button);
        RCPtr<LDialog> dialog = MakeDialog({"buttonOK", "buttonClose", "buttonCancel"});
        DialogListener& listener = Listen(dialog);
        Entry& entry = EntryOf(dialog);
        ASSERT_GE(entry.SetFocus(true), 0);
        // Makes sure the entry really holds the focus; otherwise its refusal would never be asked
        // for and the test would prove nothing.
        ASSERT_EQ(windows.back()->GetFocusedControl().Get(), &entry);
        entry.allow = false;
        Click(dialog, button);
        EXPECT_TRUE(listener.trace.empty());
        EXPECT_EQ(dialog->GetResult(), 0) << "unchanged";
        EXPECT_EQ(windows.back()->GetFocusedControl().Get(), &entry);
        EXPECT_TRUE(Pass().empty());

        // Cancel does not ask for the focus.
        listener.veto = true;
        // The entry still refuses at this point, yet the closing notification arrives. The veto
        // keeps the dialog open so that the same one can be used for the last part.
        Click(dialog, "buttonCancel");
        EXPECT_EQ(listener.trace, Trace{"NID_DIALOG_CLOSING 2"});
        listener.veto = false;
        listener.trace.clear();

        // With the entry willing again, the click that was blocked before now moves the focus to
        // the button and closes with 1.
        entry.allow = true;
        Click(dialog, button);
        EXPECT_EQ(windows.back()->GetFocusedControl(), dialog->FindChildByName(String(button)));
        EXPECT_EQ(listener.trace, (Trace{"NID_DIALOG_CLOSING 1", "NID_DIALOG_CLOSED 1"}));
        EXPECT_EQ(Pass(), Closes{"CloseWindow 1"});
    }
}

// Nesting a dialog raises an assertion but does not stop its buttons from being wired. The close
// goes to the window that holds the parent.
TEST_F(DialogFixture, ADialogUnderAnotherControlIsReportedAndStillWired)
{
    // The parent's window (with a native window) is the one asked to close.
    RCPtr<LDialog> owner = MakeDialog({});
    // Started after the owner is built, so what it records comes from the nested dialog.
    qm25ta::AssertionRecorder assertions;
    RCPtr<LDialog> dialog = MakeDialog({"buttonYes", "buttonNo"}, owner);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(assertions.Has("Controls/Dialog.cpp", 37));
    DialogListener& listener = Listen(dialog);
    Click(dialog, "buttonNo");
    EXPECT_EQ(listener.trace, (Trace{"NID_DIALOG_CLOSING 7", "NID_DIALOG_CLOSED 7"}));
    // The nested dialog added no window, so Pass() looks at the owner's, which closes with the
    // nested dialog's 7.
    EXPECT_EQ(Pass(), Closes{"CloseWindow 7"});
}

} // namespace

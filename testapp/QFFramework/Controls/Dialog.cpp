#include "QFFramework/Controls/Dialog.h"

#include "QFFramework/Application/FrameworkApp.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <iterator>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/Dialog.cpp";

struct StandardButton
{
    const char* name;
    int32_t result;
};

// In the order a click's name is compared.
constexpr StandardButton kStandardButtons[] = {
    {"buttonOK", LDialog::kResultOK},         {"buttonClose", LDialog::kResultOK},
    {"buttonCancel", LDialog::kResultCancel}, {"buttonAbort", LDialog::kResultAbort},
    {"buttonRetry", LDialog::kResultRetry},   {"buttonIgnore", LDialog::kResultIgnore},
    {"buttonYes", LDialog::kResultYes},       {"buttonNo", LDialog::kResultNo},
};
} // namespace

LDialog::LDialog(const RCPtr<LControl>& parent, const String& name) : LScrollView(parent, name) {}

LDialog::~LDialog()
{
    mDialogHandlerRCPtr = nullptr;
}

QFRESULT LDialog::Initialize()
{
    const QFRESULT result = LScrollView::Initialize();
    // A dialog is the root control of its own window.
    if (mParentRCPtr)
        AssertionFailure(kFile, 37);
    mDialogHandlerRCPtr = new LNotificationHandler<LDialog>(this);
    if (!mDialogHandlerRCPtr) {
        AssertionFailure(kFile, 40);
        return result;
    }
    const char* click = InternNotificationName("NID_LEFT_CLICK");
    for (size_t i = std::size(kStandardButtons); i-- > 0;) {
        RCPtr<LControl> button = FindChildByName(String(kStandardButtons[i].name));
        if (button &&
            mDialogHandlerRCPtr->Subscribe(&LDialog::OnButtonClicked,
                                           RCPtr<LNotificationDistributor>(button.Get()), click) < 0)
            AssertionFailure(kFile, 57);
    }
    return result;
}

int32_t LDialog::ResultOfButton(const String& name)
{
    for (const StandardButton& button : kStandardButtons)
        if (name == String(button.name))
            return button.result;
    return kResultNone;
}

NotificationHandlerResultCode LDialog::OnButtonClicked(const RCPtr<LNotificationDistributor>& source,
                                                       const ConstRCPtr<LNotification>&)
{
    RCPtr<LControl> button(dynamic_cast<LControl*>(source.Get()));
    if (!button) {
        AssertionFailure(kFile, 73);
        return 1;
    }
    const int32_t result = ResultOfButton(button->GetName());
    if (result == kResultNone)
        return 1;
    // OK and Close take the focus first, so that a control that refuses to
    // give it up (an entry that does not validate) keeps the dialog open.
    const String& name = button->GetName();
    if ((name == String("buttonOK") || name == String("buttonClose")) && button->SetFocus(true) < 0)
        return 1;
    Close(result);
    return 1;
}

void LDialog::Close(int32_t result)
{
    RCPtr<LControl> self = Self(); // a receiver may drop the last outside reference
    mResult = result;
    RCPtr<LCancelArgs> args(new LCancelArgs);
    PostNotification("NID_DIALOG_CLOSING", RCPtr<LRefCountedObject>(args.Get()));
    if (args->mCancel)
        return;
    // Refused without a native window; the dialog counts as closed all the same.
    if (RCPtr<LRootWindow> window = GetTopLevelRootWindow())
        window->RequestClose(mResult);
    PostNotification("NID_DIALOG_CLOSED");
    OnClosed();
}

QFRESULT LDialog::Show()
{
    if (!gApplication)
        return QF_E_FAIL;
    return gApplication->OpenControlWindow(Self(), 1);
}

void LDialog::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                  const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && notification && mDialogHandlerRCPtr &&
        mDialogHandlerRCPtr->Handle(source, notification) != 0)
        return;
    LScrollView::ReceiveNotification(source, notification);
}

QFRESULT LDialog::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mDialogHandlerRCPtr)
        mDialogHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LScrollView::Unsubscribe(distributor, name);
}

} // namespace QF

#include "QFFramework/Controls/MultiStateButton.h"

#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <cmath>
#include <cstdlib>

namespace QF {

QFRESULT LMultiStateButton::Initialize()
{
    const QFRESULT result = LButton::Initialize();
    if (result < 0)
        return result;
    const RCPtr<LStringTable> params = mDescriptorRCPtr ? mDescriptorRCPtr->mCreateParamsRCPtr : nullptr;
    String value;
    if (!params || !params->Lookup("NUMBER_OF_STATES", value))
        return 0;
    int32_t states = std::atoi(value.GetCString());
    if (states < 1) {
        AssertionFailure("Controls/MultiStateButton", 45);
        states = 1; // a single state: never a negative maximum
    }
    SetValueRange(0, 0.0, states - 1.0);
    return 0;
}

int32_t LMultiStateButton::GetState() const
{
    return static_cast<int32_t>(std::round(NormalizedToValue(GetValue())));
}

void LMultiStateButton::OnValueChanged()
{
    UpdateLook();
}

void LMultiStateButton::OnLeftClickHook(const RCPtr<LMouseButtonParam>&)
{
    if (!mAutoValueSet)
        return;
    const int32_t state = GetState();
    const double last = NormalizedToValue(1.0);
    SetValue(ValueToNormalized(state < last ? state + 1.0 : 0.0));
}

QFRESULT LMultiStateButton::SetRadio(bool on)
{
    if (!on)
        return 0;
    AssertionFailure("Controls/MultiStateButton.h", 52);
    return QF_E_FAIL;
}

QFRESULT LMultiStateButton::UpdateLook()
{
    if (mIsPassive)
        return 0;
    if (mClickActive && !mShowingSimulatedPress)
        return 0;
    // A state below the range never picks a look before the first set.
    const int32_t base = 7 * std::max(GetState(), 0);
    if (!IsEnabled(true)) {
        SelectLook(base + 6);
        return 0;
    }
    const uint32_t c = GetConditions();
    const bool over = (c & kCondHoverShown) != 0;
    const bool pressed = ((c & kCondCapture) && (c & kCondLeftDown)) || mShowingSimulatedPress;
    const bool focus = HasFocus();
    int32_t offset;
    if (pressed && (over || mKeepPressedLook || mShowingSimulatedPress))
        offset = focus ? 5 : 2;
    else if (pressed || over)
        offset = focus ? 4 : 1;
    else
        offset = focus ? 3 : 0;
    SelectLook(base + offset);
    return 0;
}

void LMultiStateButton::ShowSimulatedPress()
{
    mShowingSimulatedPress = true;
    UpdateLook();
    mShowingSimulatedPress = false;
}

} // namespace QF

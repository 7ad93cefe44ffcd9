#pragma once

// A button with N states instead of off and on: the state is the value
// 0..N-1 ("NUMBER_OF_STATES" in the skin), each state has its own seven
// looks, and a click on a toggling button steps to the next state, wrapping
// to 0. It can never be a radio button.

#include "QFFramework/Controls/Button.h"

namespace QF {

class LMultiStateButton : public LButton
{
public:
    using LButton::LButton;

    QFRESULT Initialize() override;
    void OnValueChanged() override;
    void OnLeftClickHook(const RCPtr<LMouseButtonParam>& p) override;
    QFRESULT SetRadio(bool on) override;
    QFRESULT UpdateLook() override;

    // The current state, rounded half away from zero.
    int32_t GetState() const;

protected:
    void ShowSimulatedPress() override;

private:
    bool mShowingSimulatedPress = false;
};

} // namespace QF

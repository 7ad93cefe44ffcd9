#pragma once

// An information panel with the versions of the device's components: each
// version binding fills the status label of its name, about once a second,
// in the failed look when its version cannot be read.

#include "QFFramework/Controls/Label.h"
#include "QFFramework/Controls/Panel.h"

#include <cstdint>
#include <functional>

namespace QF {

class LVersionInfoPanel : public LPanel
{
public:
    LVersionInfoPanel(const RCPtr<LControl>& parent, const String& name);

    QFRESULT Initialize() override;
    void ProcessIdle() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;

    // The millisecond counter the refreshes are paced by (tests inject one),
    // counted from its present value.
    void SetTickSource(std::function<uint32_t()> source);

private:
    void Refresh();

    int64_t mLastRefresh = 0;
    std::function<uint32_t()> mTicks;
};

// The label's "LABEL" string as a format with the version as its argument
// (assertions when the label has no table or no such string).
String FormatVersionLabel(LLabel& label, const String& version);

} // namespace QF

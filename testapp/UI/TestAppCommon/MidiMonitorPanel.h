#pragma once

// The MIDI test pages' monitor ("midiMonitor"): a panel that is the page
// module's MIDI monitor. Only its listening switch exists so far; what it
// captures and shows is not built yet.

#include "Controls/Panel.h"
#include "RootModuleInterface.h"

namespace QF {

class LMidiMonitorPanel : public LPanel, public IMidiMonitor
{
public:
    using LPanel::LPanel;

    // 1 when it already was in that state, else 0.
    QFRESULT SetListening(bool listen)
    {
        if (listen == mListening)
            return 1;
        mListening = listen;
        return 0;
    }
    bool IsListening() const { return mListening; }

    // Its log parameter, handed back by the parameter model: nothing shows it yet.
    int32_t SetValue(const ParamDescriptor&, const Variant&, bool) override { return 0; }
    using LPanel::SetValue;

private:
    bool mListening = false;
};

} // namespace QF

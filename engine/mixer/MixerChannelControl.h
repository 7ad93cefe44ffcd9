#pragma once

#include "refcount/Refcounted.h"

// A deck's mixer channel as the deck control uses it: the loaded track's gain as auto gain.
class MixerChannelControl : public vey::refcounted
{
public:
    void applyAutoGain(double gain) { m_autoGain = gain; }
    double autoGain() const { return m_autoGain; }

private:
    double m_autoGain = 0.0;
};

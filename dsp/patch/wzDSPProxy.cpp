/*
 * Keeps at most one unit as target and passes on a chain event only while it comes from that unit.
 */
#include "dsp/patch/wzDSPProxy.h"

#include "dsp/patch/X7ObserverChain.h"

wzDSPProxy::~wzDSPProxy()
{
    setTarget(nullptr);
}

bool wzDSPProxy::setTarget(wzDSP* dsp)
{
    // Taking the pointer out first makes notify drop late events from the old unit.
    if (wzDSP* old = m_target.exchange(nullptr, std::memory_order_acq_rel))
        X7ObserverChain::detach(old, this);
    if (!dsp)
        return true;
    // Stored before attaching, so any event sent while attaching would already pass notify's
    // check.
    m_target.store(dsp, std::memory_order_release);
    if (X7ObserverChain::attach(dsp, this))
        return true;
    m_target.store(nullptr, std::memory_order_release);
    return false;
}

void wzDSPProxy::notify(wzDSP* dsp, int event, int index, float value, int a, int b)
{
    if (!dsp || dsp != m_target.load(std::memory_order_acquire))
        return;
    // A released unit takes its chain with it: nothing is left to detach from.
    if (event == 0)
        m_target.store(nullptr, std::memory_order_release);
    if (m_receiver)
        m_receiver->unitNotified(dsp, event, index, value, a, b);
}

void wzDSPProxy::forwardSecond(int a, int b)
{
    if (m_receiver)
        m_receiver->forwarded(a, b);
}

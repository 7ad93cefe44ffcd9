#include "X7ObserverChain.h"

namespace {
const std::thread::id s_mainThread = std::this_thread::get_id();
constexpr float kNothingPending = -1.0f;
} // namespace

std::thread::id X7ObserverChain::mainThread()
{
    return s_mainThread;
}

bool X7ObserverChain::onMainThread()
{
    return std::this_thread::get_id() == s_mainThread;
}

X7ObserverChain::X7ObserverChain(wzDSP* dsp)
    : m_dsp(dsp), m_parameters(dsp ? dsp->parameterCount(true) : 0), m_slotCount(m_parameters + 2),
      m_pending(std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(m_slotCount)))
{
    for (int i = 0; i < m_slotCount; ++i)
        m_pending[i].store(kNothingPending, std::memory_order_relaxed);
    for (auto& o : m_observers)
        o.store(nullptr, std::memory_order_relaxed);
}

X7ObserverChain::~X7ObserverChain() = default;

bool X7ObserverChain::attach(wzDSP* dsp, wzObserver* observer)
{
    if (!dsp || !observer)
        return false;
    wzObserver* current = dsp->observer();
    if (!current) {
        auto chain = std::make_unique<X7ObserverChain>(dsp);
        if (dsp->setObserver(chain.get()))
            chain.release();
        current = dsp->observer();
    }
    auto* chain = dynamic_cast<X7ObserverChain*>(current);
    return chain && chain->add(observer);
}

bool X7ObserverChain::detach(wzDSP* dsp, wzObserver* observer)
{
    auto* chain = dsp ? dynamic_cast<X7ObserverChain*>(dsp->observer()) : nullptr;
    return chain && chain->remove(observer);
}

bool X7ObserverChain::add(wzObserver* observer)
{
    for (auto& slot : m_observers) {
        wzObserver* expected = nullptr;
        if (slot.compare_exchange_strong(expected, observer, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

bool X7ObserverChain::remove(wzObserver* observer)
{
    for (auto& slot : m_observers) {
        wzObserver* expected = observer;
        if (slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

int X7ObserverChain::observerCount() const
{
    int n = 0;
    for (const auto& slot : m_observers)
        if (slot.load(std::memory_order_acquire))
            ++n;
    return n;
}

int X7ObserverChain::slotOf(int index) const
{
    if (index >= 0 && index < m_parameters)
        return index;
    if (index == MuteIndex)
        return m_parameters;
    if (index > MuteIndex)
        return m_parameters + 1;
    return -1;
}

int X7ObserverChain::indexOfSlot(int slot) const
{
    if (slot < m_parameters)
        return slot;
    return slot == m_parameters ? MuteIndex : SoloIndex;
}

void X7ObserverChain::notify(wzDSP* dsp, int event, int index, float value, int a, int b)
{
    const int slot = event == 1 && dsp == m_dsp ? slotOf(index) : -1;
    const bool defer = slot >= 0 && !onMainThread();
    if (defer)
        m_pending[slot].store(value, std::memory_order_release);
    for (auto& entry : m_observers) {
        wzObserver* o = entry.load(std::memory_order_acquire);
        if (o && (!defer || o->receivesImmediately()))
            o->notify(dsp, event, index, value, a, b);
    }
}

void X7ObserverChain::deliverPending()
{
    for (int slot = 0; slot < m_slotCount; ++slot) {
        const float value = m_pending[slot].exchange(kNothingPending, std::memory_order_acq_rel);
        if (value == kNothingPending)
            continue;
        for (auto& entry : m_observers) {
            wzObserver* o = entry.load(std::memory_order_acquire);
            if (o && !o->receivesImmediately())
                o->notify(m_dsp, 1, indexOfSlot(slot), value, 0, 0);
        }
    }
}

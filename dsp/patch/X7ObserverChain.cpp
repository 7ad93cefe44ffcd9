/*
 * Passes one unit's notifications on to several observers and holds back parameter, mute and solo
 * changes made off the main thread. attach puts a chain into the unit's observer place, and notify
 * then calls the observers directly or writes the value into m_pending and raises m_dirty.
 * deliverPending lowers that flag before it empties the slots, so a value stored during the sweep
 * raises it again and is not lost.
 */
#include "dsp/patch/X7ObserverChain.h"

namespace {
std::atomic<std::thread::id> s_mainThread{std::this_thread::get_id()};
// Marks an empty slot. deliverPending takes a value below zero as empty, so only values from 0 up
// can be deferred.
constexpr float kNothingPending = -1.0f;
} // namespace

std::thread::id X7ObserverChain::mainThread()
{
    return s_mainThread.load(std::memory_order_acquire);
}

void X7ObserverChain::setMainThread(std::thread::id id)
{
    s_mainThread.store(id, std::memory_order_release);
}

bool X7ObserverChain::onMainThread()
{
    return std::this_thread::get_id() == mainThread();
}

X7ObserverChain::X7ObserverChain(wzDSP* dsp)
    : m_dsp(dsp), m_parameters(dsp ? dsp->parameterCount(true) : 0), m_slotCount(m_parameters + 2),
      m_pending(std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(m_slotCount)))
{
    // A unit with 10 parameters has 12 slots: 0 to 9 for the parameters, 10 for mute and 11 for
    // solo.
    for (int i = 0; i < m_slotCount; ++i)
        m_pending[i].store(kNothingPending, std::memory_order_relaxed);
}

X7ObserverChain::~X7ObserverChain()
{
    Node* node = m_head.exchange(nullptr, std::memory_order_acq_rel);
    while (node) {
        Node* next = node->next.load(std::memory_order_relaxed);
        delete node;
        node = next;
    }
}

X7ObserverChain* X7ObserverChain::of(wzDSP* dsp)
{
    return dsp ? dynamic_cast<X7ObserverChain*>(dsp->observer()) : nullptr;
}

bool X7ObserverChain::attach(wzDSP* dsp, wzObserver* observer)
{
    if (!dsp || !observer)
        return false;
    // The unit keeps the chain only if setObserver accepts it. A refused chain is destroyed here,
    // and the lookup below works with whatever observer the unit then has.
    if (!dsp->observer()) {
        auto chain = std::make_unique<X7ObserverChain>(dsp);
        if (dsp->setObserver(chain.get()))
            chain.release();
    }
    X7ObserverChain* chain = of(dsp);
    return chain && chain->add(observer);
}

bool X7ObserverChain::detach(wzDSP* dsp, wzObserver* observer)
{
    X7ObserverChain* chain = of(dsp);
    return chain && chain->remove(observer);
}

bool X7ObserverChain::add(wzObserver* observer)
{
    for (Node* n = m_head.load(std::memory_order_acquire); n; n = n->next.load(std::memory_order_acquire)) {
        wzObserver* expected = nullptr;
        // Claiming an emptied node keeps the list from growing with each attach, and the exchange
        // lets only one caller win it. An observer added twice holds two nodes and is called
        // twice.
        if (n->observer.compare_exchange_strong(expected, observer, std::memory_order_acq_rel))
            return true;
    }
    auto* node = new Node;
    node->observer.store(observer, std::memory_order_relaxed);
    Node* head = m_head.load(std::memory_order_acquire);
    // A failed exchange loads the new head, so next is set again on each round before the node
    // becomes visible.
    do
        node->next.store(head, std::memory_order_relaxed);
    while (!m_head.compare_exchange_weak(head, node, std::memory_order_acq_rel, std::memory_order_acquire));
    return true;
}

bool X7ObserverChain::remove(wzObserver* observer)
{
    bool removed = false;
    for (Node* n = m_head.load(std::memory_order_acquire); n; n = n->next.load(std::memory_order_acquire)) {
        wzObserver* expected = observer;
        if (n->observer.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
            removed = true;
    }
    return removed;
}

int X7ObserverChain::observerCount() const
{
    int count = 0;
    for (Node* n = m_head.load(std::memory_order_acquire); n; n = n->next.load(std::memory_order_acquire))
        if (n->observer.load(std::memory_order_acquire))
            ++count;
    return count;
}

int X7ObserverChain::nodeCount() const
{
    int count = 0;
    for (Node* n = m_head.load(std::memory_order_acquire); n; n = n->next.load(std::memory_order_acquire))
        ++count;
    return count;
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
    Node* head = m_head.load(std::memory_order_acquire);
    if (!head)
        return;
    // Deferring needs a value change (event 1) of the chain's own unit with a known slot; other
    // notifications go out at once on the calling thread.
    const int slot = event == 1 && dsp == m_dsp ? slotOf(index) : -1;
    const bool defer = slot >= 0 && !onMainThread();
    if (defer) {
        // The value goes in before the flag, so a main thread that sees the flag also sees the
        // value.
        m_pending[slot].store(value, std::memory_order_release);
        m_dirty.store(true, std::memory_order_release);
    }
    for (Node* n = head; n; n = n->next.load(std::memory_order_acquire)) {
        wzObserver* o = n->observer.load(std::memory_order_acquire);
        if (o && (!defer || o->receivesImmediately()))
            o->notify(dsp, event, index, value, a, b);
    }
}

void X7ObserverChain::deliverPending()
{
    if (!m_head.load(std::memory_order_acquire) || !m_dirty.exchange(false, std::memory_order_acq_rel))
        return;
    for (int slot = 0; slot < m_slotCount; ++slot) {
        // Takes the value and empties the slot in one step. If 0.2, 0.5 and 0.7 were stored since
        // the last call, observers hear only 0.7.
        const float value = m_pending[slot].exchange(kNothingPending, std::memory_order_acq_rel);
        if (value < 0.0f)
            continue;
        for (Node* n = m_head.load(std::memory_order_acquire); n;
             n = n->next.load(std::memory_order_acquire)) {
            wzObserver* o = n->observer.load(std::memory_order_acquire);
            if (o && !o->receivesImmediately())
                o->notify(m_dsp, 1, indexOfSlot(slot), value, 0, 0);
        }
    }
}

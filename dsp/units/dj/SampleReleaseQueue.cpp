#include "dsp/units/dj/SampleReleaseQueue.h"

#include "dsp/content/X7ContentItem.h"

SampleReleaseQueue::~SampleReleaseQueue()
{
    for (Slot& p : m_slots)
        if (Sample* s = p.sample.exchange(nullptr))
            X7ContentItem::release(s);
    for (Sample* s : m_overflow)
        X7ContentItem::release(s);
}

int SampleReleaseQueue::count() const
{
    int n = 0;
    for (const Slot& p : m_slots)
        n += p.sample.load() != nullptr;
    return n + int(m_overflow.size());
}

void SampleReleaseQueue::queue(Sample* s)
{
    if (!s)
        return;
    for (Slot& p : m_slots) {
        Sample* expected = nullptr;
        if (p.sample.compare_exchange_strong(expected, s)) {
            p.unused.store(false);
            return;
        }
    }
    // Every slot waits already: this one waits on the control side until a slot frees up, and
    // is checked against the voices from then on.
    m_overflow.push_back(s);
}

void SampleReleaseQueue::releaseUnused()
{
    for (Slot& p : m_slots) {
        if (!p.unused.load(std::memory_order_acquire))
            continue;
        p.unused.store(false);
        if (Sample* s = p.sample.exchange(nullptr))
            X7ContentItem::release(s);
    }
    while (!m_overflow.empty() && count() - int(m_overflow.size()) < MaxPending) {
        Sample* s = m_overflow.back();
        m_overflow.pop_back();
        queue(s);
    }
}

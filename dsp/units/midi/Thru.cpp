/*
 * Events go on to the base class whatever the counter says, and the counter is shared between
 * midiEvent() and getChunk() as an atomic, without a lock.
 */
#include "dsp/units/midi/Thru.h"

int Thru::midiEvent(const uint8_t* event)
{
    if (event) {
        if ((event[0] & 0xF0) == 0xB0 && event[1] >= 120)
            m_activity.store(0, std::memory_order_relaxed);
        else if (m_activity.load(std::memory_order_relaxed) == 0)
            m_activity.store(1, std::memory_order_relaxed);
    }
    return X7MidiPart::midiEvent(event);
}

const void* Thru::getChunk(uint32_t id, int& size)
{
    if (id == x7Tag("CADi")) {
        size = static_cast<int>(sizeof m_info);
        return m_info;
    }
    if (id == x7Tag("CADs")) {
        m_shown = m_activity.load(std::memory_order_relaxed);
        if (m_shown != 0) {
            int32_t expected = m_shown;
            // If an event changed the counter since the load, the exchange fails and that newer
            // value stays.
            m_activity.compare_exchange_strong(expected, m_shown >= 30 ? 0 : m_shown + 1,
                                               std::memory_order_relaxed);
        }
        size = 4;
        return &m_shown;
    }
    return X7MidiPart::getChunk(id, size);
}

bool Thru::setStreamInfo(wzStreamInfo* info)
{
    m_activity.store(0, std::memory_order_relaxed);
    return X7MidiPart::setStreamInfo(info);
}

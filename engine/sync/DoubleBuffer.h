#pragma once

#include <QRecursiveMutex>

#include <atomic>
#include <cstdint>

namespace vey {

// Two copies of Slot handed from the control side to the audio thread with a
// three-state word: 0 nothing published, 1 published, 2 taken by the audio thread.
// The control side edits slot[write index] under a recursive mutex; the audio side
// flips its active index when it takes a publication, and only then may the control
// side move on to the other slot, starting from a copy of the one now active. So the
// audio thread never sees a slot under edit and never locks.
template <class Slot> class DoubleBuffer
{
public:
    // Control side. Nested edits publish once, at the outermost end.
    void beginEdit()
    {
        m_mutex.lock();
        if (m_writers.load() == 0) {
            int expected = 1;
            // Withdraw a publication that the audio thread has not taken yet.
            if (m_state.compare_exchange_strong(expected, 0))
                m_dirty = 1;
            expected = 2;
            if (m_state.compare_exchange_strong(expected, 0)) {
                // The audio thread now reads the slot we wrote last.
                const uint8_t taken = m_writeIndex;
                m_writeIndex = static_cast<uint8_t>(1 - m_writeIndex);
                m_slots[m_writeIndex] = m_slots[taken];
            }
        }
        m_writers.fetch_add(1);
    }

    void endEdit()
    {
        m_dirty = 1;
        if (m_writers.fetch_sub(1) == 1 && m_dirty) {
            m_dirty = 0;
            int expected = 0;
            m_state.compare_exchange_strong(expected, 1);
        }
        m_mutex.unlock();
    }

    // Valid between beginEdit and endEdit.
    Slot& written() { return m_slots[m_writeIndex]; }
    // Control side, for inspection while no edit runs elsewhere.
    const Slot& lastWritten() const { return m_slots[m_writeIndex]; }

    // Audio side: takes a pending publication; true when one was taken.
    bool take()
    {
        // Looked at before the exchange: almost every block has nothing to take, and a failing
        // exchange still takes the word's cache line from the control side.
        if (m_state.load(std::memory_order_acquire) != 1)
            return false;
        int expected = 1;
        if (!m_state.compare_exchange_strong(expected, 2))
            return false;
        m_activeIndex = static_cast<uint8_t>(1 - m_activeIndex);
        return true;
    }
    Slot& active() { return m_slots[m_activeIndex]; }
    const Slot& active() const { return m_slots[m_activeIndex]; }

    int state() const { return m_state.load(); }

    // Set-up by the owner's constructor, before anything is published.
    Slot& slotBeforeUse(int index) { return m_slots[index]; }

private:
    QRecursiveMutex m_mutex;
    std::atomic<int> m_state{0};
    std::atomic<int> m_writers{0};
    Slot m_slots[2];
    uint8_t m_activeIndex = 1;
    uint8_t m_writeIndex = 0;
    uint8_t m_dirty = 0;
};

// Runs one edit for the scope's duration.
template <class Buffer> class EditScope
{
public:
    explicit EditScope(Buffer& buffer) : m_buffer(buffer) { m_buffer.beginEdit(); }
    ~EditScope() { m_buffer.endEdit(); }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    Buffer& m_buffer;
};

} // namespace vey

#pragma once

#include <cstdint>

// Keeps one key from sounding twice within a short window: a fixed ring of recent triggers,
// so that asking it never allocates on the audio thread.
class TriggerGuard
{
public:
    enum Result
    {
        New,
        Retrigger,
        Blocked,
    };
    static constexpr int Capacity = 64;

    explicit TriggerGuard(double window = 0.05) : m_window(window) {}

    void setWindow(double seconds) { m_window = seconds; }
    double window() const { return m_window; }
    void clear()
    {
        m_count = 0;
        m_start = 0;
    }

    // Ages every entry by dt seconds and drops the oldest ones once they reach the window.
    void advance(double dt)
    {
        for (int i = 0; i < m_count; ++i)
            m_entries[(m_start + i) % Capacity].age += dt;
        while (m_count > 0 && m_entries[m_start].age >= m_window) {
            m_start = (m_start + 1) % Capacity;
            --m_count;
        }
    }

    // offset: seconds into the current block at which the trigger sounds.
    Result trigger(int32_t key, int32_t value, double offset)
    {
        for (int i = 0; i < m_count; ++i) {
            Entry& e = m_entries[(m_start + i) % Capacity];
            if (e.key != key || e.age + offset >= m_window)
                continue;
            if (e.value == value) {
                e.age = 0.0;
                return Blocked;
            }
            e.value = value;
            e.age = 0.0;
            return Retrigger;
        }
        if (m_count == Capacity) {
            // A full ring forgets its oldest trigger rather than refusing a new one.
            m_start = (m_start + 1) % Capacity;
            --m_count;
        }
        m_entries[(m_start + m_count) % Capacity] = {key, value, -offset};
        ++m_count;
        return New;
    }

private:
    struct Entry
    {
        int32_t key;
        int32_t value;
        double age;
    };
    Entry m_entries[Capacity] = {};
    int m_count = 0;
    int m_start = 0;
    double m_window;
};

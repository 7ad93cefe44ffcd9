#pragma once

#include <atomic>
#include <cstdint>

// How a reverb section changes delay lengths and tap sets while audio runs: the control side
// prepares pending values under the busy flag and counts the change; the audio side fades the
// section out, takes the pending values over at a block boundary and fades back in. The busy
// flag and the two counters are the only hand-shake, so they carry release/acquire ordering;
// the pending values themselves are relaxed atomics of the section.
class X7GuardedSwitch
{
public:
    // The gain in force during a fade is a + b * t, t running from 1 down to 0.
    struct Pair
    {
        float a;
        float b;
    };

    // Ramp speed for the section rate; clears every flag and counter.
    void configure(float rate, Pair out, Pair in);

    // Clear while the section is built or re-rated: changes then apply at once.
    bool initialised() const { return m_initialised.load(std::memory_order_acquire); }
    void setInitialised(bool on) { m_initialised.store(on, std::memory_order_release); }

    // Control side: brackets a change that takes computation, so that a half-written set is
    // never taken over. A plain value is stored and then announced with endChange alone.
    void beginChange() { m_busy.store(true, std::memory_order_release); }
    // The count rises before busy falls: an audio side that finds busy clear and the count it
    // copied under knows that no change overlapped its copy.
    void endChange()
    {
        m_changes.fetch_add(1, std::memory_order_acq_rel);
        m_busy.store(false, std::memory_order_release);
    }

    // Audio side, per sample of a fading block: the gain to apply.
    float step()
    {
        float t = m_t + (-0.2f - m_t) * m_speed;
        if (t < 0.0f)
            t = 0.0f;
        m_t = t;
        return m_pair.a + m_pair.b * t;
    }
    bool fading() const { return m_fading; }
    // An unapplied change or a fade that has not ended: the section is not at rest.
    bool moving() const { return m_fading || m_changes.load(std::memory_order_acquire) != m_applied; }

    // After each block. True when the section is to take its pending values over now; the
    // caller does so and then calls switched().
    bool endBlock();
    // After the take-over: fades back in, unless a change came in while the values were copied,
    // in which case the section stays silent and copies again after the next block.
    void switched();

    // For meters and tests.
    float rampValue() const { return m_t; }
    bool busy() const { return m_busy.load(std::memory_order_acquire); }
    bool switchPending() const { return m_switchPending; }
    int32_t changeCount() const { return m_changes.load(std::memory_order_acquire); }
    int32_t appliedCount() const { return m_applied; }
    Pair pair() const { return m_pair; }

private:
    std::atomic<bool> m_initialised{false};
    std::atomic<bool> m_busy{false};
    std::atomic<int32_t> m_changes{0};
    int32_t m_applied = 0;
    bool m_fading = false;
    bool m_switchPending = false;
    float m_t = 0.0f;
    float m_speed = 0.0f;
    Pair m_pair{0.0f, 1.0f};
    Pair m_out{0.0f, 1.0f};
    Pair m_in{1.0f, -1.0f};
};

#pragma once

#include "core/refcount/Refcounted.h"

#include <atomic>
#include <utility>

namespace vey {

// A counted reference that several threads read and replace at once. A plain refptr is not
// safe for that: a reader copying it while another thread replaces it can take a reference to
// an object whose last reference the writer has just dropped (released twice, queued twice in
// the collector). Here each read copies the reference, and each store exchanges it, under a
// spin flag held for one pointer copy and one count increment; the replaced object is released
// by the caller after the flag is cleared. Not for the audio thread, which takes its objects
// through its own hand-over.
template <class T> class AtomicRefptr
{
public:
    AtomicRefptr() = default;
    explicit AtomicRefptr(refptr<T> value) : m_value(std::move(value)) {}
    AtomicRefptr(const AtomicRefptr&) = delete;
    AtomicRefptr& operator=(const AtomicRefptr&) = delete;

    refptr<T> load() const
    {
        Hold hold(m_busy);
        return m_value;
    }

    // The reference held before; it is released when the caller drops it.
    refptr<T> exchange(refptr<T> value)
    {
        {
            Hold hold(m_busy);
            std::swap(m_value, value);
        }
        return value;
    }

    void store(refptr<T> value) { exchange(std::move(value)); }

    // Replaces the reference only while it is still `expected`; true when it did.
    bool compareExchange(const T* expected, refptr<T> value)
    {
        {
            Hold hold(m_busy);
            if (m_value.get() != expected)
                return false;
            std::swap(m_value, value);
        }
        return true;
    }

private:
    struct Hold
    {
        explicit Hold(std::atomic_flag& flag) : flag(flag)
        {
            while (flag.test_and_set(std::memory_order_acquire)) {
            }
        }
        ~Hold() { flag.clear(std::memory_order_release); }
        std::atomic_flag& flag;
    };

    mutable std::atomic_flag m_busy = ATOMIC_FLAG_INIT;
    refptr<T> m_value;
};

} // namespace vey

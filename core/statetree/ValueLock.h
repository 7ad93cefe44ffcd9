#pragma once

#include <atomic>
#include <cstdint>

// One-byte lock around the copy of a value record. It is held only for a few loads and stores,
// so the uncontended path is one exchange; under contention it retries, then yields, then
// sleeps a microsecond at a time, so an engine thread never blocks on the GUI in the kernel.
class ValueLock
{
public:
    void lock() noexcept
    {
        if (m_byte.exchange(1, std::memory_order_seq_cst) != 0)
            lockContended();
    }
    void unlock() noexcept { m_byte.store(0, std::memory_order_seq_cst); }
    bool isLocked() const noexcept { return m_byte.load(std::memory_order_relaxed) != 0; }

private:
    void lockContended() noexcept;

    std::atomic<uint8_t> m_byte{0};
};

class ValueLocker
{
public:
    explicit ValueLocker(ValueLock& lock) noexcept : m_lock(lock) { m_lock.lock(); }
    ~ValueLocker() { m_lock.unlock(); }
    ValueLocker(const ValueLocker&) = delete;
    ValueLocker& operator=(const ValueLocker&) = delete;

private:
    ValueLock& m_lock;
};

#pragma once

#include "core/refcount/Refcounted.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Byte ring with one producer and one consumer, shared through a ring-buffer value (tag 24).
//
// The value names the ring by a process-local handle, never by its address, so a value that
// outlives the ring (or arrives from elsewhere) resolves to nothing instead of freed memory.
// Whoever resolves the handle holds a counted reference while it uses the ring; the last
// release hands the storage to the collector thread, never to the audio thread.
class LockFreeRingBuffer : public vey::refcounted
{
public:
    static constexpr int32_t DefaultCapacity = 3600;

    explicit LockFreeRingBuffer(int32_t capacity = DefaultCapacity);
    ~LockFreeRingBuffer() override;
    LockFreeRingBuffer(const LockFreeRingBuffer&) = delete;
    LockFreeRingBuffer& operator=(const LockFreeRingBuffer&) = delete;

    // Non-zero and unique in this process.
    int32_t handle() const { return m_handle; }
    int32_t capacity() const { return m_capacity; }
    int32_t filled() const { return m_filled.load(std::memory_order_acquire); }

    // Producer side: copies the bytes in at the write offset, wrapping at the end; false, with
    // nothing written, when they do not fit.
    bool write(const void* bytes, int32_t length);
    // Consumer side: copies `length` bytes out from the read offset; false, with nothing read,
    // while fewer are filled.
    bool read(void* bytes, int32_t length);

    // The live ring of a handle; null when it is gone or was never made here. Takes no lock
    // that can sleep and allocates nothing, so the audio thread may call it.
    static vey::refptr<LockFreeRingBuffer> find(int32_t handle);

private:
    std::unique_ptr<uint8_t[]> m_data;
    const int32_t m_capacity;
    const int32_t m_handle;
    std::atomic<int32_t> m_filled{0};
    int32_t m_writeOffset = 0; // the producer's
    int32_t m_readOffset = 0;  // the consumer's
};

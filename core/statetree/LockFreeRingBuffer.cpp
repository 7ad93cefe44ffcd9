#include "core/statetree/LockFreeRingBuffer.h"

#include "core/thread/SpinLock.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

struct Registry
{
    vey::SpinLock lock;
    std::unordered_map<int32_t, LockFreeRingBuffer*> rings;
    int32_t lastHandle = 0;
};

Registry& registry()
{
    static Registry* r = new Registry; // outlives every ring, also at static teardown
    return *r;
}

int32_t registerRing(LockFreeRingBuffer* ring)
{
    Registry& r = registry();
    vey::SpinLocker locker(r.lock);
    do {
        r.lastHandle = r.lastHandle == INT32_MAX ? 1 : r.lastHandle + 1;
    } while (r.rings.count(r.lastHandle) != 0);
    r.rings.emplace(r.lastHandle, ring);
    return r.lastHandle;
}

} // namespace

LockFreeRingBuffer::LockFreeRingBuffer(int32_t capacity)
    : m_data(new uint8_t[size_t(std::max(capacity, 1))]()), m_capacity(std::max(capacity, 1)),
      m_handle(registerRing(this))
{
}

LockFreeRingBuffer::~LockFreeRingBuffer()
{
    Registry& r = registry();
    vey::SpinLocker locker(r.lock);
    r.rings.erase(m_handle);
}

bool LockFreeRingBuffer::write(const void* bytes, int32_t length)
{
    if (length < 0 || !bytes)
        return false;
    if (m_capacity - m_filled.load(std::memory_order_acquire) < length)
        return false;
    const auto* in = static_cast<const uint8_t*>(bytes);
    const int32_t first = std::min(length, m_capacity - m_writeOffset);
    std::memcpy(m_data.get() + m_writeOffset, in, size_t(first));
    std::memcpy(m_data.get(), in + first, size_t(length - first));
    m_writeOffset = (m_writeOffset + length) % m_capacity;
    m_filled.fetch_add(length, std::memory_order_release);
    return true;
}

bool LockFreeRingBuffer::read(void* bytes, int32_t length)
{
    if (length < 0 || !bytes)
        return false;
    if (m_filled.load(std::memory_order_acquire) < length)
        return false;
    auto* out = static_cast<uint8_t*>(bytes);
    const int32_t first = std::min(length, m_capacity - m_readOffset);
    std::memcpy(out, m_data.get() + m_readOffset, size_t(first));
    std::memcpy(out + first, m_data.get(), size_t(length - first));
    m_readOffset = (m_readOffset + length) % m_capacity;
    m_filled.fetch_sub(length, std::memory_order_release);
    return true;
}

vey::refptr<LockFreeRingBuffer> LockFreeRingBuffer::find(int32_t handle)
{
    Registry& r = registry();
    vey::SpinLocker locker(r.lock);
    const auto found = r.rings.find(handle);
    // A ring whose count reached zero waits for the collector: it is not taken up again. Its
    // destructor needs this lock, so the object stays valid while it is held.
    if (found == r.rings.end() || !found->second->incrementRefIfNonZero())
        return {};
    return vey::refptr<LockFreeRingBuffer>(found->second, vey::adoptRef);
}

/*
 * Resolves the ring-buffer handle stored in a property to the ring object and caches it in m_ring
 * under a spin lock. A write leaves the value as it was and only emits changed(), while a state
 * change resolves the ring before the base class is notified.
 */
#include "translators/LockFreeRingBufferTranslator.h"

#include "core/statetree/StateValue.h"

#include <QDebug>

LockFreeRingBufferTranslator::LockFreeRingBufferTranslator(const vey::WeakRef<Property>& property)
    : Translator(property)
{
}

LockFreeRingBufferTranslator::~LockFreeRingBufferTranslator() = default;

vey::refptr<LockFreeRingBuffer> LockFreeRingBufferTranslator::ringBuffer() const
{
    const State v = snapshot();
    int32_t handle = 0;
    if (v.type != StateTag::LockFreeRingBuffer || !StateValue::isWellFormed(v) || !v.read(0, handle) ||
        !handle)
        return {};
    // Declared outside the locked block so that it is destroyed after the locker has released the
    // lock.
    vey::refptr<LockFreeRingBuffer> previous;
    vey::refptr<LockFreeRingBuffer> ring;
    {
        vey::SpinLocker locker(m_ringLock);
        if (m_ring && m_ring->handle() == handle)
            return m_ring;
        // A failed lookup leaves m_ring null, so the next call searches again.
        ring = LockFreeRingBuffer::find(handle);
        // The ring the value named before is let go outside the lock.
        previous = std::move(m_ring);
        m_ring = ring;
    }
    return ring;
}

State LockFreeRingBufferTranslator::transformValue(const State& current, const State&)
{
    // Slots connected directly run inside this call, before the write has returned.
    emit changed();
    return current;
}

void LockFreeRingBufferTranslator::notifyStateChanged()
{
    ringBuffer();
    Translator::notifyStateChanged();
}

void LockFreeRingBufferTranslator::toJson(QJsonObject&, const State&)
{
    qCritical() << "LockFreeRingBufferTranslator::toJson()  was not implemented properly";
}

void LockFreeRingBufferTranslator::fromJson(QJsonObject)
{
    qCritical() << "LockFreeRingBufferTranslator::fromJson()  was not implemented properly";
}

#pragma once

#include "core/refcount/Refcounted.h"

namespace vey {

// A weak reference whose object is reached through a plain pointer after a check of the weak
// block's alive flag: no lock, so the audio thread may use it once per block. For objects that
// outlive their users in practice (the engine timer), where the check only guards shut-down.
template <class T> class WeakHandle
{
public:
    bool isAlive() const
    {
        WeakBlock* b = m_ref.block();
        return b && b->alive.load(std::memory_order_acquire) != 0 && b->object.load() != nullptr;
    }
    T* get() const { return m_object; }
    void reset()
    {
        m_ref.reset();
        m_object = nullptr;
    }

private:
    template <class U> friend void makeWeakRef(WeakHandle<U>& handle, U* object);
    WeakRef<T> m_ref;
    T* m_object = nullptr;
};

// Stores a weak reference to the object in the handle, dropping the one held before.
template <class T> void makeWeakRef(WeakHandle<T>& handle, T* object)
{
    handle.m_ref = object;
    handle.m_object = object;
}

} // namespace vey

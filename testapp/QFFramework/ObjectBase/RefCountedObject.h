/*
 * Provides intrusive reference counting: the count lives in the object, and the smart pointers
 * raise and lower it. A new object has count 0 and is owned from its first pointer on; the Release
 * that brings the count back to 0 deletes it, so a counted object has to be created with new.
 * ConstRCPtr does the counting, and RCPtr adds non-const access. When a second pointer is taken to
 * an object marked unshareable, Init and MakeUnique give that pointer a copy from CreateCopy
 * instead.
 */
#pragma once

#include "QFFramework/ObjectBase/Exception.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <typeinfo>

namespace QF {

// A declaration is enough for methods that are merely declared to return String; code that defines
// or calls them needs the full StringT.
template <class C, class O> class StringT;
using String = StringT<char, unsigned short>;

class AtomicCounter
{
public:
    AtomicCounter();
    int32_t Get() const { return mValue.load(std::memory_order_seq_cst); }
    // fetch_add and fetch_sub return the old value, so these two correct it by one to give the new
    // count; Add gives the old one.
    int32_t Increment() { return mValue.fetch_add(1) + 1; }
    int32_t Decrement() { return mValue.fetch_sub(1) - 1; }
    int32_t Add(int32_t delta) { return mValue.fetch_add(delta); } // returns the previous value
    int32_t Exchange(int32_t value) { return mValue.exchange(value); }

private:
    std::atomic<int32_t> mValue{0};
};

// The run-time type name as the type information gives it, one leading '*' skipped.
const char* TypeNameOf(const std::type_info& info);

template <class T> class RCPtr;

class IStringable
{
public:
    virtual String ToString() const = 0;
    virtual ~IStringable() = default;
};

class IUndoable : public IStringable
{
public:
    virtual void Undo() = 0;
};

// Intrusively counted base. An object that owns something pointing back at
// it counts that back reference as contained, so that it is torn down when
// the last reference from outside its own cycles goes.
class LRefCountedObject : public IUndoable
{
public:
    LRefCountedObject() = default;
    // A copy is a new object: it starts with no references, no contained ones and shareable,
    // whatever the source holds.
    LRefCountedObject(const LRefCountedObject&) : LRefCountedObject() {}
    LRefCountedObject& operator=(const LRefCountedObject&);

    String ToString() const override;
    void Undo() override;
    virtual int32_t AddRef();
    virtual int32_t Release();
    virtual QFRESULT RemoveContainedReferences();
    virtual RCPtr<LRefCountedObject> CreateCopy() const;
    virtual ~LRefCountedObject() = default;

    bool IsShared() const { return mRefCount.Get() > 1; }
    int32_t GetRefCount() const { return mRefCount.Get(); }
    int32_t GetContainedRefCount() const { return mContainedRefCount.Get(); }
    // Returns the contained count from before the change. The total count is untouched, since the
    // back reference itself was already counted by AddRef.
    int32_t AdjustContainedRefCount(int32_t delta) { return mContainedRefCount.Add(delta); }
    void SetUnshareable(bool unshareable);
    bool IsShareable() const { return mShareable; }

private:
    AtomicCounter mRefCount;
    AtomicCounter mContainedRefCount;
    // 0 until Release starts a teardown, then 1, so that a single call runs
    // RemoveContainedReferences.
    std::atomic<int32_t> mReleaseGuard{0};
    bool mShareable = true;
};

[[noreturn]] void ThrowNoUniqueCopy(const std::type_info& type);

template <class T> class ConstRCPtr
{
public:
    ConstRCPtr() = default;
    ConstRCPtr(std::nullptr_t) {}
    ConstRCPtr(T* p) : mPtr(p) { Init(); }
    ConstRCPtr(const ConstRCPtr& other) : mPtr(other.mPtr) { Init(); }
    template <class U> ConstRCPtr(const ConstRCPtr<U>& other) : mPtr(other.Get()) { Init(); }
    // The reference moves over, so no count changes and the source is left null.
    ConstRCPtr(ConstRCPtr&& other) noexcept : mPtr(other.mPtr) { other.mPtr = nullptr; }
    ~ConstRCPtr()
    {
        if (mPtr)
            static_cast<LRefCountedObject*>(mPtr)->Release();
    }

    ConstRCPtr& operator=(const ConstRCPtr& other)
    {
        Assign(other.mPtr);
        return *this;
    }
    ConstRCPtr& operator=(ConstRCPtr&& other) noexcept
    {
        if (this != &other) {
            // The old object is released last, when both pointers already hold their new values,
            // because its destructor may run code that looks at them.
            T* old = mPtr;
            mPtr = other.mPtr;
            other.mPtr = nullptr;
            if (old)
                static_cast<LRefCountedObject*>(old)->Release();
        }
        return *this;
    }
    ConstRCPtr& operator=(T* p)
    {
        Assign(p);
        return *this;
    }

    const T* operator->() const { return mPtr; }
    const T& operator*() const { return *mPtr; }
    T* Get() const { return mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }
    bool IsNull() const { return mPtr == nullptr; }
    template <class U> bool operator==(const ConstRCPtr<U>& other) const { return mPtr == other.Get(); }
    template <class U> bool operator!=(const ConstRCPtr<U>& other) const { return mPtr != other.Get(); }
    bool operator==(const T* p) const { return mPtr == p; }
    bool operator!=(const T* p) const { return mPtr != p; }

    // Gives the held reference away without counting (for the pointer arrays).
    T* Detach()
    {
        T* p = mPtr;
        mPtr = nullptr;
        return p;
    }
    // The counterpart of Detach: takes over a reference that p already carries, without counting
    // it again, and releases the one held before.
    void Adopt(T* p)
    {
        T* old = mPtr;
        mPtr = p;
        if (old)
            static_cast<LRefCountedObject*>(old)->Release();
    }

protected:
    void Init()
    {
        if (!mPtr)
            return;
        LRefCountedObject* base = mPtr;
        // The new reference is counted first. A fresh unshareable object then has count 1 and is
        // kept; a second pointer makes it 2, and MakeUnique replaces it with a copy.
        base->AddRef();
        if (!base->IsShareable())
            MakeUnique();
    }

    void MakeUnique();

    void Assign(T* p)
    {
        // Assigning the object already held changes nothing, which also keeps an unshareable
        // object from being copied on self-assignment.
        if (p == mPtr)
            return;
        T* old = mPtr;
        // Init works on mPtr, so the pointer is set first. The old object goes last, since
        // releasing it could also destroy what p points to.
        mPtr = p;
        Init();
        if (old)
            static_cast<LRefCountedObject*>(old)->Release();
    }

    T* mPtr = nullptr;
};

template <class T> class RCPtr : public ConstRCPtr<T>
{
public:
    using ConstRCPtr<T>::ConstRCPtr;
    RCPtr() = default;
    RCPtr(const RCPtr& other) : ConstRCPtr<T>(other) {}
    RCPtr(RCPtr&& other) noexcept : ConstRCPtr<T>(std::move(other)) {}
    // Converts from a pointer to a related type; it goes through the raw pointer, so the object
    // gains a reference.
    template <class U> RCPtr(const RCPtr<U>& other) : ConstRCPtr<T>(other.Get()) {}
    RCPtr& operator=(const RCPtr& other)
    {
        this->Assign(other.mPtr);
        return *this;
    }
    RCPtr& operator=(RCPtr&& other) noexcept
    {
        ConstRCPtr<T>::operator=(std::move(other));
        return *this;
    }
    RCPtr& operator=(T* p)
    {
        this->Assign(p);
        return *this;
    }
    T* operator->() const { return this->mPtr; }
    T& operator*() const { return *this->mPtr; }
};

// Swaps the held object for a copy of its own, unless this is its sole reference. If no copy can
// be made, the pointer ends up null and an exception leaves.
template <class T> void ConstRCPtr<T>::MakeUnique()
{
    if (!mPtr || static_cast<LRefCountedObject*>(mPtr)->GetRefCount() <= 1)
        return;
    RCPtr<LRefCountedObject> copy;
    try {
        copy = static_cast<const LRefCountedObject*>(mPtr)->CreateCopy();
    } catch (...) {
        // A throwing constructor never runs its destructor: give the reference back.
        T* old = mPtr;
        mPtr = nullptr;
        static_cast<LRefCountedObject*>(old)->Release();
        throw;
    }
    // T may derive virtually from LRefCountedObject, and static_cast cannot go down from a virtual
    // base. A copy of another type gives null, which Assign stores before the throw below.
    T* typed = dynamic_cast<T*>(copy.Get());
    Assign(typed);
    if (!mPtr)
        ThrowNoUniqueCopy(typeid(T));
}

// A plain record made counted; payloads of notifications and parameter sets.
template <class P, class Base = LRefCountedObject> class LWrapper : public P, public Base
{
public:
    LWrapper() = default;
    explicit LWrapper(const P& value) : P(value) {}
};

// A counted object holding one value (a flag, a number, a stream handle) as
// a notification payload or a shared cell; it does nothing to the value.
template <class T> class LHolder : public virtual LRefCountedObject
{
public:
    LHolder() = default;
    explicit LHolder(const T& value) : mValue(value) {}
    const T& Get() const { return mValue; }
    void Set(const T& value) { mValue = value; }

private:
    // Value-initialised, so a default holder of a number starts at 0 and one of a flag at false.
    T mValue{};
};

} // namespace QF

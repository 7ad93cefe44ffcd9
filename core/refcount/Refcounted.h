#pragma once

// Intrusive reference counting with weak references.
//
// Almost every file includes this header, so it stays light: no Qt, no Boost.
// The hand-over of a last reference to the collector thread lives
// in Refcounted.cpp.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

namespace vey {

class Irefcounted;
class refcounted;
template <class T> class refptr;

// Shared by an object and all weak references to it. The object holds one weak
// count itself, so the block outlives the object while weak references exist.
struct WeakBlock
{
    explicit WeakBlock(refcounted* o) : object(o) {}

    std::atomic<int32_t> weakCount{0};
    // 1 while the object is owned, 0 from its last release (1 again when taken up).
    std::atomic<int32_t> alive{1};
    // Null once the object is being destroyed.
    std::atomic<refcounted*> object;
    // Makes the final destruction exclusive; WeakRef::lock() takes it too (never
    // taken by a plain acquire or release).
    std::mutex mutex;

    void hold() { weakCount.fetch_add(1); }
    void drop()
    {
        if (weakCount.fetch_sub(1) == 1)
            delete this;
    }
};

// The counting interface. vey::refcounted is its only implementation; other
// interfaces derive from it virtually so that a class exposing several of them
// keeps one count.
class Irefcounted
{
public:
    virtual ~Irefcounted() = default;
    // Takes one counted reference, with the resurrect check.
    virtual void addRef() = 0;
    // Drops one counted reference; at zero destroys at once (no collector).
    virtual void release() = 0;
    // Adds one without any check; returns the previous count.
    virtual int32_t incrementRef() = 0;
    // Subtracts one; returns the previous count.
    virtual int32_t decrementRef() = 0;
    virtual int32_t refCount() const = 0;
    // A new counted handle to the weak block (the caller drops it).
    virtual WeakBlock* weakHandle() = 0;

protected:
    Irefcounted() = default;
    Irefcounted(const Irefcounted&) = default;
    Irefcounted& operator=(const Irefcounted&) = default;
};

namespace detail {
void resurrectWarning();
void lastRelease(refcounted* object);
void lastReleaseInterface(Irefcounted* object);
void acquireInterface(Irefcounted* object);
// One counted reference through a weak block, taken under its mutex; null when
// the object is pending or gone.
refcounted* lockWeak(WeakBlock* block);
} // namespace detail

class refcounted : public virtual Irefcounted
{
public:
    refcounted();
    // A copy is a new object with a count and weak block of its own.
    refcounted(const refcounted&) : refcounted() {}
    refcounted& operator=(const refcounted&) { return *this; }
    ~refcounted() override;

    // The operations are final: acquire and release of a refptr to a class
    // derived from refcounted then run inline, without a virtual call.
    void addRef() final
    {
        if (_weak->object.load() != nullptr)
            _count.fetch_add(1);
        else
            detail::resurrectWarning();
    }
    void release() final
    {
        if (_count.fetch_sub(1) == 1)
            delete this;
    }
    int32_t incrementRef() final { return _count.fetch_add(1); }
    // Adds one only while the count is above zero; false otherwise. For weak
    // locks: an object at zero is between its last release and the hand-over (or
    // its final destruction) and must not get a second "last owner".
    bool incrementRefIfNonZero()
    {
        int32_t c = _count.load();
        do {
            if (c <= 0)
                return false;
        } while (!_count.compare_exchange_weak(c, c + 1));
        return true;
    }
    int32_t decrementRef() final { return _count.fetch_sub(1); }
    int32_t refCount() const final { return _count.load(); }
    WeakBlock* weakHandle() final
    {
        _weak->hold();
        return _weak;
    }

    // The block itself, without taking a handle (valid while the object lives).
    WeakBlock* weakBlock() const { return _weak; }

    // Non-zero only while vey::makeRefcounted constructs an object on this
    // thread; consumed by the first refcounted base constructed.
    inline static thread_local int32_t _inMake = 0;

private:
    std::atomic<int32_t> _count;
    WeakBlock* _weak;
};

namespace detail {

template <class T> using Plain = std::remove_cv_t<T>;
template <class T> constexpr bool isRefcounted = std::is_base_of_v<refcounted, Plain<T>>;

template <class T> inline void acquire(T* p)
{
    if constexpr (isRefcounted<T>) {
        refcounted* r = const_cast<Plain<T>*>(p);
        WeakBlock* b = r->weakBlock();
        if (b->object.load() == nullptr) {
            resurrectWarning();
            return;
        }
        r->incrementRef();
        // Takes up an object whose last release handed it to the collector. A
        // load first: the common case (owned) needs no locked write.
        if (b->alive.load() == 0) {
            int32_t expected = 0;
            b->alive.compare_exchange_strong(expected, 1);
        }
    } else {
        acquireInterface(const_cast<Plain<T>*>(p));
    }
}

template <class T> inline void release(T* p)
{
    if constexpr (isRefcounted<T>) {
        refcounted* r = const_cast<Plain<T>*>(p);
        if (r->decrementRef() == 1)
            lastRelease(r);
    } else {
        Irefcounted* i = const_cast<Plain<T>*>(p);
        if (i->decrementRef() == 1)
            lastReleaseInterface(i);
    }
}

template <class T, class = void> struct HasStaticDowncast : std::false_type
{
};
template <class T>
struct HasStaticDowncast<T, std::void_t<decltype(static_cast<T*>(std::declval<refcounted*>()))>>
    : std::true_type
{
};

// The object behind a WeakRef<T>'s block. A WeakRef<T> is only ever assigned
// from a T, so where refcounted is a plain (non-virtual) base a static downcast
// is exact and cheaper; otherwise dynamic_cast, null when the object is no T.
template <class T> inline T* weakCast(refcounted* o)
{
    if constexpr (std::is_base_of_v<Plain<T>, refcounted>)
        return o; // refcounted or Irefcounted: a plain upcast
    else if constexpr (HasStaticDowncast<T>::value)
        return static_cast<T*>(o);
    else
        return dynamic_cast<T*>(static_cast<Irefcounted*>(o));
}

} // namespace detail

// Tag: take a pointer whose count was already raised for this refptr.
struct AdoptRef
{
    explicit AdoptRef() = default;
};
inline constexpr AdoptRef adoptRef{};

// Owning pointer: holds one counted reference (or null).
template <class T> class refptr
{
public:
    using element_type = T;

    refptr() noexcept = default;
    refptr(std::nullptr_t) noexcept {}
    refptr(T* p) : _p(p)
    {
        if (_p)
            detail::acquire(_p);
    }
    refptr(T* p, AdoptRef) noexcept : _p(p) {}
    refptr(const refptr& o) : refptr(o._p) {}
    refptr(refptr&& o) noexcept : _p(std::exchange(o._p, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    refptr(const refptr<U>& o) : refptr(static_cast<T*>(o.get()))
    {
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    refptr(refptr<U>&& o) noexcept : _p(o.leak())
    {
    }
    ~refptr()
    {
        if (_p)
            detail::release(_p);
    }

    // Acquire the new object first, then release the old one.
    refptr& operator=(T* p)
    {
        if (p)
            detail::acquire(p);
        if (T* old = std::exchange(_p, p))
            detail::release(old);
        return *this;
    }
    refptr& operator=(const refptr& o) { return *this = o._p; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    refptr& operator=(const refptr<U>& o)
    {
        return *this = static_cast<T*>(o.get());
    }
    refptr& operator=(refptr&& o) noexcept
    {
        T* incoming = std::exchange(o._p, nullptr);
        if (T* old = std::exchange(_p, incoming))
            detail::release(old);
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    refptr& operator=(refptr<U>&& o) noexcept
    {
        T* incoming = o.leak();
        if (T* old = std::exchange(_p, incoming))
            detail::release(old);
        return *this;
    }
    refptr& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    void reset() noexcept
    {
        if (T* old = std::exchange(_p, nullptr))
            detail::release(old);
    }
    void reset(T* p) { *this = p; }
    // Gives up the pointer without releasing its reference.
    [[nodiscard]] T* leak() noexcept { return std::exchange(_p, nullptr); }
    void swap(refptr& o) noexcept { std::swap(_p, o._p); }

    T* get() const noexcept { return _p; }
    T* operator->() const noexcept { return _p; }
    T& operator*() const noexcept { return *_p; }
    explicit operator bool() const noexcept { return _p != nullptr; }

private:
    T* _p = nullptr;
};

template <class T, class U> bool operator==(const refptr<T>& a, const refptr<U>& b)
{
    return a.get() == b.get();
}
template <class T, class U> bool operator!=(const refptr<T>& a, const refptr<U>& b)
{
    return a.get() != b.get();
}
template <class T, class U> bool operator==(const refptr<T>& a, U* b)
{
    return a.get() == b;
}
template <class T, class U> bool operator!=(const refptr<T>& a, U* b)
{
    return a.get() != b;
}
template <class T, class U> bool operator==(U* a, const refptr<T>& b)
{
    return a == b.get();
}
template <class T, class U> bool operator!=(U* a, const refptr<T>& b)
{
    return a != b.get();
}
template <class T> bool operator==(const refptr<T>& a, std::nullptr_t)
{
    return !a;
}
template <class T> bool operator!=(const refptr<T>& a, std::nullptr_t)
{
    return bool(a);
}
template <class T> bool operator==(std::nullptr_t, const refptr<T>& a)
{
    return !a;
}
template <class T> bool operator!=(std::nullptr_t, const refptr<T>& a)
{
    return bool(a);
}
template <class T, class U> bool operator<(const refptr<T>& a, const refptr<U>& b)
{
    return std::less<const void*>()(a.get(), b.get());
}

template <class T, class U> refptr<T> staticRefCast(const refptr<U>& p)
{
    return refptr<T>(static_cast<T*>(p.get()));
}
template <class T, class U> refptr<T> dynamicRefCast(const refptr<U>& p)
{
    return refptr<T>(dynamic_cast<T*>(p.get()));
}

// Creates T with its count already at 1, adopted by the returned refptr.
template <class T, class... Args> refptr<T> makeRefcounted(Args&&... args)
{
    static_assert(std::is_base_of_v<refcounted, T>,
                  "makeRefcounted needs a class derived from vey::refcounted");
    const int32_t before = refcounted::_inMake;
    ++refcounted::_inMake;
    T* p;
    try {
        p = new T(std::forward<Args>(args)...);
    } catch (...) {
        refcounted::_inMake = before; // not consumed if the allocation failed
        throw;
    }
    return refptr<T>(p, adoptRef);
}

// Non-owning reference: lock() gives a refptr while the object is owned (or
// taken up again), null once it is pending in the collector or destroyed.
template <class T> class WeakRef
{
public:
    WeakRef() noexcept = default;
    WeakRef(T* p) { *this = p; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>> WeakRef(const refptr<U>& p)
    {
        *this = static_cast<T*>(p.get());
    }
    WeakRef(const WeakRef& o) noexcept : _b(o._b)
    {
        if (_b)
            _b->hold();
    }
    WeakRef(WeakRef&& o) noexcept : _b(std::exchange(o._b, nullptr)) {}
    ~WeakRef()
    {
        if (_b)
            _b->drop();
    }

    // Assigning a null object leaves the reference empty.
    WeakRef& operator=(T* p)
    {
        WeakBlock* nb = nullptr;
        if (p)
            nb = static_cast<Irefcounted*>(const_cast<detail::Plain<T>*>(p))->weakHandle();
        if (WeakBlock* old = std::exchange(_b, nb))
            old->drop();
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    WeakRef& operator=(const refptr<U>& p)
    {
        return *this = static_cast<T*>(p.get());
    }
    WeakRef& operator=(const WeakRef& o) noexcept
    {
        if (o._b)
            o._b->hold();
        if (WeakBlock* old = std::exchange(_b, o._b))
            old->drop();
        return *this;
    }
    WeakRef& operator=(WeakRef&& o) noexcept
    {
        WeakBlock* incoming = std::exchange(o._b, nullptr);
        if (WeakBlock* old = std::exchange(_b, incoming))
            old->drop();
        return *this;
    }
    WeakRef& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    void reset() noexcept
    {
        if (WeakBlock* old = std::exchange(_b, nullptr))
            old->drop();
    }

    // Takes the block's mutex: else the collector could clear and delete the
    // object between our read of the object pointer and our increment. And it
    // does not count an object whose count is 0: else a lock-and-release in the window
    // between another thread's last decrement and its hand-over (or the
    // collector's final destruction) makes two "last owners" of one object.
    refptr<T> lock() const
    {
        WeakBlock* b = _b;
        if (!b || b->alive.load() == 0 || b->object.load() == nullptr)
            return {};
        refcounted* o = detail::lockWeak(b);
        if (!o)
            return {};
        if (T* t = detail::weakCast<T>(o))
            return refptr<T>(t, adoptRef);
        refptr<refcounted>(o, adoptRef).reset(); // not a T
        return {};
    }

    // What lock() would answer, without taking a reference: one taken only to look can be the
    // last once its owner lets go meanwhile, and its release would destroy the object inside the
    // caller, under whatever the caller holds. The block's mutex keeps the object from being
    // cleared and deleted between the reads.
    bool expired() const
    {
        WeakBlock* b = _b;
        if (!b || b->alive.load() == 0 || b->object.load() == nullptr)
            return true;
        std::lock_guard<std::mutex> guard(b->mutex);
        refcounted* o = b->object.load();
        return b->alive.load() == 0 || !o || o->refCount() <= 0 || !detail::weakCast<T>(o);
    }
    bool isEmpty() const noexcept { return _b == nullptr; }
    WeakBlock* block() const noexcept { return _b; }

private:
    WeakBlock* _b = nullptr;
};

} // namespace vey

namespace std {
template <class T> struct hash<vey::refptr<T>>
{
    size_t operator()(const vey::refptr<T>& p) const noexcept { return hash<T*>()(p.get()); }
};
} // namespace std

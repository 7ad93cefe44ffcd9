/*
 * Offers typed element sequences behind abstract interfaces, with an implementation on a standard
 * vector. The array layer builds appending, assigning, and single-element insertion and removal on
 * three primitives that set the count, open a gap and remove a range. Failed edits report a
 * negative code where they otherwise return a count or an index. Iterators keep a bare element
 * pointer and ask their iterable to move it, so an edit that relocates the elements leaves them
 * stale.
 */
#pragma once

#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Result.h"

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace QF {

template <class T> class IIterable;

// Position, step (+1 forward, -1 backward); Next yields the current position
// and moves on, clamped to [before first, end].
template <class T> struct Iterator
{
    // Not owned; the iterable must outlive the iterator, because Next calls back into it.
    const IIterable<T>* iterable = nullptr;
    T* position = nullptr;
    int step = 1;
    T* Next()
    {
        // The position is handed out before the move, so at the end Next returns the end pointer
        // itself; compare with the end iterator before dereferencing.
        T* current = position;
        position = iterable->Advance(position, step);
        return current;
    }
};

template <class T> class IIterable
{
public:
    virtual ~IIterable() = default;
    virtual int32_t GetCount() const = 0;
    virtual const T* GetData() const = 0;
    virtual T* Advance(T* position, int32_t n) const
    {
        if (!GetData())
            return nullptr;
        T* begin = const_cast<T*>(GetData());
        // A null position counts as index -1, so a step of +1 from it reaches the first element.
        // With three elements, index 2 plus 5 gives 7 and is clamped to 3, the end.
        const intptr_t index = (position ? position - begin : -1) + n;
        if (index < -1)
            return begin - 1;
        if (index > GetCount())
            return begin + GetCount();
        return begin + index;
    }
    T* GetFirst() const { return GetData() ? const_cast<T*>(GetData()) : nullptr; }
    T* GetEnd() const { return GetData() ? const_cast<T*>(GetData()) + GetCount() : nullptr; }
    // A store may keep a non-null block at count 0; then first equals end and last equals
    // before-first, so loops in both directions stop at once.
    T* GetLast() const { return GetData() ? const_cast<T*>(GetData()) + GetCount() - 1 : nullptr; }
    T* GetBeforeFirst() const { return GetData() ? const_cast<T*>(GetData()) - 1 : nullptr; }
    Iterator<T> GetIterator() const { return {this, GetFirst(), 1}; }
    Iterator<T> GetEndIterator() const { return {this, GetEnd(), 1}; }
    Iterator<T> GetReverseIterator() const { return {this, GetLast(), -1}; }
    Iterator<T> GetReverseEndIterator() const { return {this, GetBeforeFirst(), -1}; }
    T* GetAtPosition(T* position) const { return position; }
    bool IsEmpty() const { return GetCount() == 0; }

    bool Equals(const IIterable<T>& other) const
    {
        if (GetCount() != other.GetCount())
            return false;
        for (int32_t i = 0; i < GetCount(); ++i)
            if (!(GetData()[i] == other.GetData()[i]))
                return false;
        return true;
    }
};

template <class T> class IIterableModifiable : public IIterable<T>
{
public:
    using IIterable<T>::GetData;
    virtual T* GetData() = 0;
};

// The one array interface; result codes, never exceptions (except GetAt of
// Array<T> and removal from pointer arrays at a bad index).
template <class T> class IArray : public IIterableModifiable<T>
{
public:
    using IIterableModifiable<T>::GetData;
    virtual int32_t GetMaxCount() const { return 0x7FFFFFFF; }
    virtual const T* GetAt(int32_t index) const { return GetData() + index; }
    virtual T* GetAt(int32_t index) { return GetData() + index; }
    virtual QFRESULT Swap(int32_t i, int32_t j)
    {
        if (i < 0 || j < 0 || i >= this->GetCount() || j >= this->GetCount())
            return QF_E_INVALIDARG;
        T temp = GetData()[i];
        GetData()[i] = GetData()[j];
        GetData()[j] = temp;
        return QF_S_OK;
    }
    virtual QFRESULT RemoveAll() { return SetCount(0) == 0 ? QF_S_OK : QF_E_FAIL; }
    virtual int32_t InsertAt(int32_t index, const T& item)
    {
        const int32_t r = InsertCount(index, 1);
        if (r < 0)
            return r;
        GetData()[index] = item;
        return index;
    }
    virtual int32_t RemoveAt(int32_t index, T& out)
    {
        out = GetData()[index];
        return RemoveRange(index, 1);
    }
    virtual int32_t Append(const IIterable<T>& other) { return AppendImpl(other, 454); }
    virtual int32_t Add(const T& item) { return InsertAt(this->GetCount(), item); }
    virtual int32_t RemoveLast(T& out) { return RemoveAt(this->GetCount() - 1, out); }
    // Empties this array before it reads other, so other must be a different object.
    virtual int32_t Assign(const IIterable<T>& other)
    {
        SetCount(0);
        return Append(other);
    }
    virtual int32_t SetCount(int32_t n) = 0;
    virtual int32_t InsertCount(int32_t index, int32_t n) = 0;
    virtual int32_t RemoveRange(int32_t index, int32_t n) = 0;
    virtual int32_t AppendFrom(const IIterable<T>& other) { return AppendImpl(other, 611); }

protected:
    // Shared by both append methods; line only tells the assertion which of them failed. Returns
    // the new count.
    int32_t AppendImpl(const IIterable<T>& other, int line)
    {
        const int32_t start = this->GetCount();
        const int32_t end = start + other.GetCount();
        if (end <= start)
            return end;
        if (SetCount(end) != end) {
            AssertionFailure("Utilities/Storage/Iterable.h", line);
            return QF_E_FAIL;
        }
        // Both pointers are fetched after the growth, since it may move the elements. This also
        // lets an array be appended to itself: with 3 elements, end is 6 and targets 3 to 5 copy
        // sources 0 to 2.
        const T* source = other.GetData();
        T* target = GetData();
        for (int32_t i = start; i < end; ++i)
            target[i] = source[i - start];
        return end;
    }
};

// IArray over a standard vector, with a change counter and the largest count
// it has reached.
template <class T> class Array : public IArray<T>
{
public:
    Array() = default;
    explicit Array(const T& item) : mItems(1, item) { Changed(); }
    // The counters are not taken from other: they start afresh, at one change and a peak equal to
    // the copied count.
    Array(const Array& other) : IArray<T>(), mItems(other.mItems) { Changed(); }
    Array& operator=(const Array& other)
    {
        if (this != &other) {
            mItems = other.mItems;
            Changed();
        }
        return *this;
    }
    ~Array() override = default;

    int32_t GetCount() const override { return static_cast<int32_t>(mItems.size()); }
    // Null for an empty vector, which is what the null tests in Advance and the position getters
    // of the base look for.
    const T* GetData() const override { return mItems.empty() ? nullptr : mItems.data(); }
    T* GetData() override { return mItems.empty() ? nullptr : mItems.data(); }
    const T* GetAt(int32_t index) const override
    {
        return &mItems.at(static_cast<size_t>(CheckIndex(index)));
    }
    T* GetAt(int32_t index) override { return &mItems.at(static_cast<size_t>(CheckIndex(index))); }

    // An index equal to the count appends. Returns the index, not the new count.
    int32_t InsertAt(int32_t index, const T& item) override
    {
        if (index < 0 || index > GetCount()) {
            AssertionFailure("Utilities/Storage/QFArray.h", 125);
            return QF_E_INVALIDARG;
        }
        mItems.insert(mItems.begin() + index, item);
        Changed();
        return index;
    }
    int32_t InsertCount(int32_t index, int32_t n) override
    {
        if (index < 0 || index > GetCount()) {
            AssertionFailure("Utilities/Storage/QFArray.h", 109);
            return QF_E_INVALIDARG;
        }
        mItems.insert(mItems.begin() + index, static_cast<size_t>(n), T());
        Changed();
        return GetCount();
    }
    // Five elements with index 1 and n 2 lose elements 1 and 2, and the call returns 3. An index
    // equal to the count is refused even when n is 0.
    int32_t RemoveRange(int32_t index, int32_t n) override
    {
        if (index < 0 || n < 0 || index >= GetCount() || index + n > GetCount()) {
            AssertionFailure("Utilities/Storage/QFArray.h", 136);
            return QF_E_INVALIDARG;
        }
        mItems.erase(mItems.begin() + index, mItems.begin() + index + n);
        Changed();
        return GetCount();
    }
    int32_t SetCount(int32_t n) override
    {
        mItems.resize(static_cast<size_t>(n < 0 ? 0 : n));
        Changed();
        return GetCount();
    }
    int32_t RemoveAt(int32_t index, T& out) override
    {
        // A bad index throws here, before out is changed or anything is removed.
        out = mItems.at(static_cast<size_t>(CheckIndex(index)));
        return RemoveRange(index, 1);
    }

    // Counts edits of the vector as a whole; writes through element pointers, operator[] or Swap
    // do not show here.
    int32_t GetChangeCount() const { return mChangeCount; }
    int32_t GetHighWaterCount() const { return mHighWater; }

    // Plain access for C++ code around the framework.
    T& operator[](int32_t i) { return mItems[static_cast<size_t>(i)]; }
    const T& operator[](int32_t i) const { return mItems[static_cast<size_t>(i)]; }

private:
    // Maps a negative index to INT32_MAX, which is beyond any count an int32_t can report, so at()
    // throws std::out_of_range for it.
    static int32_t CheckIndex(int32_t index) { return index < 0 ? INT32_MAX : index; }
    // Must run after the vector has changed, because the peak is taken from the new size.
    void Changed()
    {
        ++mChangeCount;
        if (GetCount() > mHighWater)
            mHighWater = GetCount();
    }

    std::vector<T> mItems;
    int32_t mChangeCount = 0;
    int32_t mHighWater = 0;
};

} // namespace QF

/*
 * Caches counted objects by key in a fixed set of entries. HashedList maps a key to an entry
 * index; Get uses it to find the entry, take an unused one, or evict and re-key another, then
 * stamps the entry from a running counter. Get hands back the entry's own pointer, which is null
 * after a miss, so the caller creates the object and stores it through that reference. Purge
 * compares the same stamps to drop objects while their keys stay listed, so a later Get can find
 * its key with a null object.
 */
#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace QF {

template <class Object, class Key> struct PurgableCacheEntry
{
    virtual ~PurgableCacheEntry() = default;
    virtual bool IsEmpty() const { return mObject.IsNull(); }
    Key mKey{};
    RCPtr<Object> mObject;
    // The cache's counter value at the latest Get, or 0 after a reset.
    uint32_t mLastUse = 0;
    uint32_t mUseCount = 0;
};

// Keys to entry indices, 2^HashBits buckets; HashOf picks the bucket.
template <class Key, uint32_t HashBits, uint32_t (*HashOf)(const Key&)> class HashedList
{
public:
    int32_t GetCount() const { return mCount; }
    void Clear()
    {
        for (auto& bucket : mBuckets)
            bucket.clear();
        mCount = 0;
    }
    // A key already present gets the new value in place and false is returned, so a bucket holds
    // one pair per key and mCount counts distinct keys.
    bool Add(const Key& key, int32_t value)
    {
        auto& bucket = mBuckets[HashOf(key) & kMask];
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
            if (it->first == key) {
                it->second = value;
                return false;
            }
        bucket.emplace_back(key, value);
        ++mCount;
        return true;
    }
    int32_t Find(const Key& key, int32_t fallback) const
    {
        const auto& bucket = mBuckets[HashOf(key) & kMask];
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
            if (it->first == key)
                return it->second;
        return fallback;
    }
    bool Remove(const Key& key)
    {
        auto& bucket = mBuckets[HashOf(key) & kMask];
        for (auto it = bucket.end(); it != bucket.begin();) {
            --it;
            if (it->first == key) {
                bucket.erase(it);
                --mCount;
                return true;
            }
        }
        return false;
    }

private:
    // Keeps the low HashBits bits of the hash, so 4 bits give buckets 0 to 15 whatever HashOf
    // returns.
    static constexpr uint32_t kMask = (1u << HashBits) - 1;
    std::vector<std::pair<Key, int32_t>> mBuckets[1u << HashBits];
    int32_t mCount = 0;
};

// A fixed number of entries; a lookup always yields an entry for the key:
// an existing one, a free one, or the least recently used one, re-keyed.
// Objects can be purged from entries without removing their keys.
template <class Object, class Key, uint32_t HashBits, uint32_t (*HashOf)(const Key&)>
class PurgableObjectCache
{
public:
    using Entry = PurgableCacheEntry<Object, Key>;

    explicit PurgableObjectCache(int32_t capacity = 256) : mEntries(static_cast<size_t>(capacity)) {}
    virtual ~PurgableObjectCache() = default;

    // The reference points into the entry itself. A later Get for another key may re-key that
    // entry and null its object, so copy the pointer to keep the object alive.
    RCPtr<Object>& Get(const Key& key, bool refresh = false)
    {
        const char* header = "Utilities/Storage/PurgableObjectCache.h";
        int32_t index = mList.Find(key, -1);
        if (index >= 0) {
            if (refresh) {
                Entry& e = mEntries[index];
                e.mLastUse = 0;
                e.mUseCount = 0;
                e.mObject = nullptr;
            }
        } else {
            if (mList.GetCount() < GetCapacity()) {
                // A key leaves the list only in an eviction, which adds another at once, so the
                // key count is also the index of the first unused entry.
                index = mList.GetCount();
            } else {
                index = ChooseVictim();
                // Every entry is taken, so the victim's old key must still map to this index. It
                // is removed before the entry is re-keyed, or the list would send the old key to a
                // foreign object.
                const bool listed = mList.Find(mEntries[index].mKey, -1) == index;
                if (!listed)
                    AssertionFailure(header, mEntries[index].IsEmpty() ? 163 : 185);
                if (!mList.Remove(mEntries[index].mKey))
                    AssertionFailure(header, mEntries[index].IsEmpty() ? 164 : 186);
            }
            Entry& e = mEntries[index];
            e.mLastUse = 0;
            e.mUseCount = 0;
            e.mObject = nullptr;
            e.mKey = key;
            mList.Add(key, index);
        }
        Entry& e = mEntries[index];
        if (!(e.mKey == key))
            AssertionFailure(header, 203);
        if (mList.Find(key, -1) != index)
            AssertionFailure(header, 204);
        // Stops at the maximum; wrapping to 0 would make the busiest entry look unused to
        // ChooseVictim.
        if (e.mUseCount != 0xFFFFFFFFu)
            ++e.mUseCount;
        ++mCounter;
        e.mLastUse = mCounter;
        return e.mObject;
    }

    // Drops the objects of entries not used since the previous purge.
    void Purge()
    {
        // The signed difference keeps stamps in order when the counter wraps: last use 5 against a
        // purge stamp of 9 gives -4, so that object is dropped.
        for (Entry& e : mEntries)
            if (static_cast<int32_t>(e.mLastUse - mPurgeStamp) < 0) {
                e.mLastUse = 0;
                e.mUseCount = 0;
                e.mObject = nullptr;
            }
        mPurgeStamp = mCounter;
    }

    int32_t GetCapacity() const { return static_cast<int32_t>(mEntries.size()); }
    int32_t GetKeyCount() const { return mList.GetCount(); }
    const Entry& GetEntry(int32_t index) const { return mEntries[static_cast<size_t>(index)]; }
    Entry& GetEntry(int32_t index) { return mEntries[static_cast<size_t>(index)]; }
    int32_t IndexOf(const Key& key) const { return mList.Find(key, -1); }

private:
    int32_t ChooseVictim() const
    {
        int32_t best = 0;
        // An entry without an object loses nothing when re-keyed, so the first such entry is taken
        // whatever its age.
        for (int32_t i = 0; i < GetCapacity(); ++i)
            if (mEntries[i].IsEmpty())
                return i;
        for (int32_t i = 1; i < GetCapacity(); ++i) {
            // Unsigned subtraction gives the right age across a wrap: with the counter at 2, a
            // last use of 0xFFFFFFFF has age 3.
            const uint32_t age = mCounter - mEntries[i].mLastUse;
            const uint32_t bestAge = mCounter - mEntries[best].mLastUse;
            if (age > bestAge || (age == bestAge && mEntries[i].mUseCount < mEntries[best].mUseCount))
                best = i;
        }
        return best;
    }

    uint32_t mCounter = 0;
    uint32_t mPurgeStamp = 0;
    std::vector<Entry> mEntries;
    HashedList<Key, HashBits, HashOf> mList;
};

} // namespace QF

/*
 * Checks which entry a full cache gives up for a new key and which objects a purge drops, filling
 * the cache through Get and looking inside with IndexOf and GetEntry.
 */
#include "QFFramework/Utilities/Storage/PurgableObjectCache.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;

struct Thing : LRefCountedObject
{
};

uint32_t Bucket(const int& key)
{
    return static_cast<uint32_t>(key >> 4) & 0xFF;
}
using Cache = PurgableObjectCache<Thing, int, 8, &Bucket>;

void Fill(Cache& cache, int from, int to)
{
    for (int key = from; key < to; ++key)
        cache.Get(key) = new Thing;
}

TEST(PurgableObjectCache, TheExtraKeyReKeysAnEmptyEntryElseTheLeastRecentlyUsed)
{
    Cache cache(256);
    Fill(cache, 0, 256);
    cache.Get(7) = nullptr; // purged object: its key stays
    cache.Get(300);
    EXPECT_EQ(cache.IndexOf(300), 7);
    EXPECT_EQ(cache.IndexOf(7), -1);
    EXPECT_EQ(cache.GetKeyCount(), 256);

    cache.Get(300) = new Thing;
    // Using the other keys again leaves key 3 the oldest. Key 7 has to be skipped too: it lost its
    // entry to 300, so Get(7) would re-key one.
    for (int key = 0; key < 256; ++key)
        if (key != 7 && key != 3)
            cache.Get(key);
    cache.Get(301); // key 3 was used least recently
    EXPECT_EQ(cache.IndexOf(301), 3);
    EXPECT_TRUE(cache.GetEntry(3).IsEmpty());
}

TEST(PurgableObjectCache, PurgeDropsEntriesUnusedSinceThePreviousPurge)
{
    Cache cache(8);
    Fill(cache, 0, 2);
    cache.Purge();
    cache.Get(1);
    // Key 1 was used after the first purge, key 0 was not.
    cache.Purge();
    EXPECT_TRUE(cache.GetEntry(cache.IndexOf(0)).IsEmpty());
    EXPECT_FALSE(cache.GetEntry(cache.IndexOf(1)).IsEmpty());
    EXPECT_EQ(cache.IndexOf(0), 0) << "the key stays";
}

} // namespace

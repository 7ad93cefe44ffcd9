#include "gui/waveform/WaveFormNodes.h"
#include "gui/waveform/tests/WaveformFixtures.h"

#include <QSGTexture>

#include <map>

#include <gtest/gtest.h>

namespace {

int destroyedNodes = 0;

struct CountedNode : QSGNode
{
    ~CountedNode() override { ++destroyedNodes; }
};

class TestCache : public NodeCache<double, CountedNode>
{
public:
    explicit TestCache(int32_t capacity) : NodeCache(nullptr, capacity) {}
    bool updateEntry(double, Entry) override { return ready; }
    void initNode(CountedNode*) override {}
    bool ready = true;
};

class NodeCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { destroyedNodes = 0; }
};

TEST_F(NodeCacheTest, EvictionTruncatesKeysAndKeepsTheBounds)
{
    TestCache cache(100);
    cache.evictOutside(0, 10); // nothing live: nothing happens
    for (double key : {11.5, 12.9, 13.0, 20.0, 20.7, 21.0})
        ASSERT_TRUE(cache.acquire(key));
    cache.evictOutside(13, 20);
    std::vector<double> kept;
    for (const auto& [key, entry] : cache.live())
        kept.push_back(key);
    // 12.9 counts as 12 and goes; 20.7 counts as 20 and stays; the bounds stay.
    EXPECT_EQ(kept, (std::vector<double>{13.0, 20.0, 20.7}));
    EXPECT_EQ(cache.pool().size(), 3u);
    EXPECT_EQ(destroyedNodes, 0);
}

TEST_F(NodeCacheTest, PoolKeepsItsCapacityAndDestroysTheRest)
{
    TestCache cache(10);
    for (int key = 0; key < 15; ++key)
        ASSERT_TRUE(cache.acquire(key));
    cache.evictOutside(100, 200);
    EXPECT_TRUE(cache.live().empty());
    EXPECT_EQ(cache.pool().size(), 10u);
    EXPECT_EQ(destroyedNodes, 5);
    // Entries come back from the front of the pool before new ones are made.
    auto* front = cache.pool().front();
    EXPECT_EQ(cache.acquire(150.0), front);
    // An entry that is not ready goes from the front of the pool to its back.
    cache.ready = false;
    auto* next = cache.pool().front();
    EXPECT_EQ(cache.acquire(151.0), nullptr);
    EXPECT_EQ(cache.pool().size(), 9u);
    EXPECT_EQ(cache.pool().back(), next);
}

TEST_F(NodeCacheTest, DestructionLeavesAttachedNodesToTheSceneGraph)
{
    QSGNode parent;
    {
        TestCache cache(10);
        auto* attached = cache.acquire(1.0);
        attached->setParent(&parent);
        EXPECT_TRUE(attached->attached);
        EXPECT_EQ(parent.childCount(), 1);
        cache.acquire(2.0);
        cache.evictOutside(2, 2); // 1.0 is detached into the pool
        EXPECT_EQ(parent.childCount(), 0);
        cache.find(2.0)->setParent(&parent);
    }
    // The pooled entry's node went with the cache, the attached one stays with its parent.
    EXPECT_EQ(destroyedNodes, 1);
    EXPECT_EQ(parent.childCount(), 1);
}

struct FakeTexture : QSGTexture
{
    int textureId() const override { return 1; }
    QSize textureSize() const override { return {1024, 10}; }
    bool hasAlphaChannel() const override { return true; }
    bool hasMipmaps() const override { return false; }
    void bind() override {}
};

TEST_F(NodeCacheTest, TilesWaitForTheirJobAndEvictionCancelsPendingOnes)
{
    TileNodeCache cache(nullptr, 10);
    std::map<int, vey::refptr<TileRenderer::Job>> requested;
    cache.requestTile = [&](ITrackData*, int key) {
        auto job = vey::makeRefcounted<TileRenderer::Job>();
        requested[key] = job;
        return job;
    };
    cache.makeTexture = [](const QImage&) -> QSGTexture* { return new FakeTexture; };
    // Without track data nothing is requested.
    EXPECT_EQ(cache.acquire(0), nullptr);
    EXPECT_TRUE(requested.empty());

    cache.trackData = vey::makeRefcounted<waveformtest::FakeTrackData>();
    EXPECT_EQ(cache.acquire(0), nullptr);
    EXPECT_EQ(cache.acquire(976), nullptr);
    EXPECT_EQ(cache.acquire(1952), nullptr);
    ASSERT_EQ(cache.pending.size(), 3);
    // Not done yet: asking again makes no second job.
    EXPECT_EQ(cache.acquire(976), nullptr);
    EXPECT_EQ(requested.size(), 3u);

    requested[976]->done.store(1);
    auto* entry = cache.acquire(976);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->node->texture, nullptr);
    EXPECT_EQ(entry->transform->matrix()(0, 3), 976.0f);
    EXPECT_FALSE(cache.pending.contains(976));

    // Keys out of view: the job of 0 is cancelled and dropped; the finished tile goes to the pool.
    cache.evictOutside(1000, 3000);
    EXPECT_EQ(requested[0]->cancelled.load(), 1);
    EXPECT_EQ(requested[1952]->cancelled.load(), 0);
    EXPECT_FALSE(cache.pending.contains(0));
    EXPECT_TRUE(cache.live().empty());
    // Nothing else holds the finished or the cancelled job.
    EXPECT_EQ(requested[976]->refCount(), 1);
    EXPECT_EQ(requested[0]->refCount(), 1);
}

TEST(TileGeometry, InnerSourceLeavesOutTheSharedEntries)
{
    FakeTexture texture;
    const QRectF source = innerSourceRect(&texture, QRectF(0, 0, 976, 100));
    EXPECT_DOUBLE_EQ(source.x(), 24.0 / 1024.0);
    EXPECT_DOUBLE_EQ(source.width(), 976.0 / 1024.0);
    EXPECT_EQ(innerSourceRect(nullptr, QRectF(0, 0, 976, 100)), QRectF(0, 0, 1, 1));
}

} // namespace

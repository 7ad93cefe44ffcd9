// The editor's state blocks kept by a unit, and the queue through which content a unit no
// longer plays goes back to the cache.

#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/units/EditStateBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(EditStateBuffer, KeepsTheLastBlockPerKeyWithItsLength)
{
    EditStateBuffer buffer;
    EXPECT_EQ(buffer.block(7), nullptr);
    const std::string first = "scroll=12", second = "zoom";
    buffer.store(7, first.data(), int32_t(first.size()));
    buffer.store(7, second.data(), int32_t(second.size()));
    buffer.store(-3, nullptr, 0);
    buffer.store(9, nullptr, 5); // no data: an empty block, not a read of nothing
    EXPECT_EQ(buffer.count(), 3);

    const uint8_t* b = buffer.block(7);
    ASSERT_NE(b, nullptr);
    int32_t length = -1;
    std::memcpy(&length, b, 4);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 4), 4), second);
    for (int32_t key : {-3, 9}) {
        ASSERT_NE(buffer.block(key), nullptr);
        std::memcpy(&length, buffer.block(key), 4);
        EXPECT_EQ(length, 0) << key;
    }
}

TEST(ContentRetireQueue, NullIsIgnoredAndAQueuedItemIsReleasedOnce)
{
    X7ContentReleaseQueue queue;
    queue.push(nullptr);
    EXPECT_TRUE(queue.isEmpty());

    // An unowned item with two holders: the queue gives back exactly one of them.
    X7ContentItem item("retired.wav");
    item.refCount = 2;
    queue.push(X7ContentReleaseQueue::makeNode(&item));
    queue.push(nullptr);
    EXPECT_FALSE(queue.isEmpty());
    EXPECT_EQ(item.refCount, 2) << "released only when drained";
    queue.drain();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(item.refCount, 1);
    queue.drain();
    EXPECT_EQ(item.refCount, 1);
}

// Remote track changes collected and announced to the library in one batch.
#include "library/controllers/DelayedNotification.h"

#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/tests/LibrarianTestSupport.h"
#include "core/notifier/Notifier.h"
#include "core/tests/TestSupport.h"
#include "library/tests/JobTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using jobtest::waitUntil;

// What the library's observers hear: (id, remote) of every change, in order.
struct Heard : vey::Notifier::Observer
{
    // The observer lets go here, before its own members are destroyed: left to the base
    // destructor, a late notification could still reach a mutex and vectors that are already gone.
    ~Heard() override { unsubscribeAll(); }
    void track(const librarian::TrackNotification::Changed& changed)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ids.push_back(changed.id);
        // True only when the change is marked remote and carries no track object, so a listener
        // has nothing but the id.
        flags.push_back(changed.remoteChange && !changed.track);
    }
    void performanceData(const librarian::TrackNotification::PerformanceDataChanged& changed)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ids.push_back(changed.trackId);
        flags.push_back(changed.reload);
    }
    // Gives a copy taken under the lock, so a test can poll it while another thread is still
    // adding ids.
    std::vector<long long> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ids;
    }
    std::mutex mutex;
    std::vector<long long> ids;
    std::vector<bool> flags;
};

class DelayedNotificationTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_librarian->notifier()->subscribe<librarian::TrackNotification::Changed>(&heard, &Heard::track);
        m_librarian->notifier()->subscribe<librarian::TrackNotification::PerformanceDataChanged>(
            &heard, &Heard::performanceData);
    }
    void TearDown() override
    {
        // Unsubscribing comes before the base teardown, so no change announced during it is
        // recorded.
        heard.unsubscribeAll();
        LibraryTest::TearDown();
    }
    Heard heard;
};

TEST_F(DelayedNotificationTest, ABurstIsAnnouncedOnceInArrivalOrderAndALaterChangeStartsAnotherBatch)
{
    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly, "vey.tessel.database.info=true");
    for (const auto& make : {&makeDelayedTrackChangeNotification, &makeDelayedPerformanceDataNotification}) {
        heard.ids.clear();
        heard.flags.clear();
        // Each thread is joined before the next starts, which fixes the arrival order at 7, 3, 5
        // although three different threads call notify.
        const std::unique_ptr<DelayedNotification> delay = make(200ms);
        // Three changes from the network's threads while the first batch collects.
        for (const long long id : {7, 3, 5})
            std::thread([&, id] { delay->notify(m_librarian, id); }).join();
        ASSERT_TRUE(waitUntil([&] { return heard.snapshot().size() == 3; }));
        EXPECT_EQ(heard.snapshot(), (std::vector<long long>{7, 3, 5}));
        // Id and flag are pushed under one lock, so three ids in the snapshot mean that three
        // flags are there too.
        EXPECT_EQ(heard.flags, (std::vector<bool>{true, true, true})) << "marked as changed elsewhere";

        delay->notify(m_librarian, 9);
        ASSERT_TRUE(waitUntil([&] { return heard.snapshot().size() == 4; }));
        EXPECT_EQ(heard.snapshot().back(), 9);
    }
    // Both factories run the loop once, each giving one batch of 3 and one of 1. The last count
    // matches any batch size: a burst split into 2 and 1 would push it above 4.
    EXPECT_EQ(log.count("notify remote change of 3 tracks at once"), 2);
    EXPECT_EQ(log.count("notify remote change of 1 tracks at once"), 2);
    EXPECT_EQ(log.count("notify remote change of"), 4);
}

TEST_F(DelayedNotificationTest, WhatIsPendingWhenItGoesIsDroppedAndNoWorkerOutlivesIt)
{
    // With 10000ms the batch cannot be due at the reset, so nothing may be heard. With 0ms the
    // worker may already be announcing, so none and all 50 both pass.
    for (const auto delay : {0ms, 10000ms}) {
        auto notification = makeDelayedTrackChangeNotification(delay);
        for (long long id = 1; id <= 50; ++id)
            notification->notify(m_librarian, id);
        // Gone at once, while its worker waits or wakes: the worker must not touch it after.
        notification.reset();
        const size_t heardThen = heard.snapshot().size();
        EXPECT_TRUE(heardThen == 0 || heardThen == 50) << "a batch is announced whole or not at all";
        if (delay > 0ms)
            EXPECT_EQ(heardThen, 0u);
        heard.ids.clear();
    }
}

} // namespace

/*
 * Calls saveTrackAndForward with a receiver and without one. With one, the slot picked by its
 * signature text must be called; without one, the future alone shows the end. The receiver just
 * counts its calls, and waitUntil is needed because a call may come after the function has
 * returned.
 */
#include "core/tests/TestSupport.h"

#include "library/tasks/SaveTrackAndForward.h"

#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using qm25test::waitUntil;

class TrackReceiver : public QObject
{
    Q_OBJECT
public:
    int saved = 0;
    int finished = 0;

public slots:
    void onTrackSaved(std::shared_ptr<librarian::Track>) { ++saved; }
    void onUpdateTrackAsPerformanceDataChangedIfPackedFinished() { ++finished; }
};

TEST(SaveTrackAndForward, DeliversToTheReceiver)
{
    TrackReceiver receiver;
    auto future = veyUtils::future::saveTrackAndForward(nullptr, &receiver,
                                                        "onTrackSaved(std::shared_ptr<librarian::Track>)");
    EXPECT_TRUE(waitUntil([&] { return receiver.saved == 1; }));
    veyUtils::future::saveTrackAndForward(nullptr, &receiver,
                                          "onUpdateTrackAsPerformanceDataChangedIfPackedFinished()");
    EXPECT_TRUE(waitUntil([&] { return receiver.finished == 1; }));
}

TEST(SaveTrackAndForward, WithoutReceiverOnlySaves)
{
    auto future = veyUtils::future::saveTrackAndForward(nullptr, nullptr, nullptr);
    future.waitForFinished();
    EXPECT_TRUE(future.isFinished());
    // The future carries one result even when there is nobody to forward to.
    EXPECT_EQ(future.resultCount(), 1);
}

} // namespace

#include "TasksTest.moc"

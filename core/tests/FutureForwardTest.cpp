#include "core/tests/TestSupport.h"

#include "core/notifier/FutureForward.h"
#include "core/thread/ThreadHop.h"

#include <QFutureInterface>
#include <QThread>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace {

struct Track
{
    int id = 0;
    QString title;
};

} // namespace

Q_DECLARE_METATYPE(Track)

namespace {

using qm25test::MessageCapture;
using qm25test::waitUntil;

class Receiver : public QObject
{
    Q_OBJECT
public:
    QThread* calledOn = nullptr;
    int calls = 0;
    QByteArray bytes;
    Track track;

public slots:
    void onReadFinished(QByteArray data)
    {
        bytes = data;
        calledOn = QThread::currentThread();
        ++calls;
    }
    void onSaved()
    {
        calledOn = QThread::currentThread();
        ++calls;
    }
    void onTrackLoaded(Track t)
    {
        track = t;
        calledOn = QThread::currentThread();
        ++calls;
    }
};

TEST(FutureForward, PoolResultReachesSlotOnReceiverThread)
{
    Receiver receiver;
    QPointer<QObject> forwarder = veyUtils::future::forward(
        &receiver, "onReadFinished(QByteArray)", QtConcurrent::run([] { return QByteArray("<xml/>"); }));
    ASSERT_TRUE(waitUntil([&] { return receiver.calls == 1 && forwarder.isNull(); }));
    EXPECT_EQ(receiver.bytes, QByteArray("<xml/>"));
    EXPECT_EQ(receiver.calledOn, QThread::currentThread());
}

// The receiver lives in a worker thread of its own; the forward is asked for from the
// main thread with a type that only a queued call by its registered name can carry.
TEST(FutureForward, ReceiverInAnotherThreadIsCalledThere)
{
    qRegisterMetaType<Track>();
    QThread worker;
    worker.start();
    auto* receiver = new Receiver;
    receiver->moveToThread(&worker);

    QFutureInterface<Track> work;
    work.reportStarted();
    QPointer<QObject> forwarder = veyUtils::future::forward(receiver, "onTrackLoaded(Track)", work.future());
    work.reportResult(Track{42, QStringLiteral("Intro")});
    work.reportFinished();

    ASSERT_TRUE(waitUntil([&] { return forwarder.isNull(); }));
    runOnThreadOfAndWait(receiver, [] {}); // settle the worker
    EXPECT_EQ(receiver->calls, 1);
    EXPECT_EQ(receiver->track.id, 42);
    EXPECT_EQ(receiver->track.title, QStringLiteral("Intro"));
    EXPECT_EQ(receiver->calledOn, &worker);

    receiver->deleteLater();
    worker.quit();
    ASSERT_TRUE(worker.wait(5000));
}

// The result is surplus to a slot without parameters; the slot is called all the same.
TEST(FutureForward, SlotWithoutParametersIsCalled)
{
    Receiver receiver;
    QPointer<QObject> forwarder =
        veyUtils::future::forward(&receiver, "onSaved()", QtConcurrent::run([] { return QByteArray("x"); }));
    ASSERT_TRUE(waitUntil([&] { return receiver.calls == 1 && forwarder.isNull(); }));
}

TEST(FutureForward, FinishedFutureStillDelivers)
{
    Receiver receiver;
    QFuture<QByteArray> done = QtConcurrent::run([] { return QByteArray("ready"); });
    done.waitForFinished();
    veyUtils::future::forward(&receiver, "onReadFinished(QByteArray)", done);
    ASSERT_TRUE(waitUntil([&] { return receiver.calls == 1; }));
    EXPECT_EQ(receiver.bytes, QByteArray("ready"));
}

TEST(FutureForward, ResultIsDroppedWhenReceiverIsGone)
{
    MessageCapture capture;
    auto* receiver = new Receiver;
    QFutureInterface<QByteArray> work;
    work.reportStarted();
    QPointer<QObject> forwarder =
        veyUtils::future::forward(receiver, "onReadFinished(QByteArray)", work.future());
    delete receiver;
    work.reportResult(QByteArray("late"));
    work.reportFinished();
    EXPECT_TRUE(waitUntil([&] { return forwarder.isNull(); }));
    EXPECT_FALSE(capture.contains(QStringLiteral("FutureForward")));
}

// A worker's owner stops the worker's thread, then drops the worker, while the worker's
// pool work still runs: the forwarder, on the stopped thread, cannot wait for a turn of its
// event loop to go, and would keep the result for good.
TEST(FutureForward, ForwarderGoesWithAReceiverWhoseThreadHasStopped)
{
    QThread worker;
    worker.start();
    auto* receiver = new Receiver;
    receiver->moveToThread(&worker);
    QFutureInterface<QByteArray> work;
    work.reportStarted();
    QPointer<QObject> forwarder =
        veyUtils::future::forward(receiver, "onReadFinished(QByteArray)", work.future());
    worker.quit();
    ASSERT_TRUE(worker.wait(5000));
    delete receiver;
    work.reportResult(QByteArray("late"));
    work.reportFinished();
    EXPECT_TRUE(waitUntil([&] { return forwarder.isNull(); }));
}

TEST(FutureForward, MisspeltSignatureIsLoggedAndForwarderEnds)
{
    MessageCapture capture;
    Receiver receiver;
    QPointer<QObject> forwarder = veyUtils::future::forward(
        &receiver, "onReadFinsihed(QByteArray)", QtConcurrent::run([] { return QByteArray("x"); }));
    ASSERT_TRUE(waitUntil([&] { return forwarder.isNull(); }));
    EXPECT_TRUE(capture.contains(QStringLiteral("FutureForward Unable to invoke method")));
    EXPECT_TRUE(capture.contains(QStringLiteral("onReadFinsihed(QByteArray)")));
    EXPECT_EQ(receiver.calls, 0);
}

// Signatures are looked up as given: only the normalised form is found.
TEST(FutureForward, UnnormalisedSignatureIsNotFound)
{
    MessageCapture capture;
    Receiver receiver;
    QPointer<QObject> forwarder = veyUtils::future::forward(
        &receiver, "onReadFinished( QByteArray )", QtConcurrent::run([] { return QByteArray("x"); }));
    ASSERT_TRUE(waitUntil([&] { return forwarder.isNull(); }));
    EXPECT_EQ(capture.count(QStringLiteral("FutureForward Unable to invoke method")), 1);
    EXPECT_EQ(receiver.calls, 0);
}

TEST(FutureForward, CancelledFutureNeverCallsAndForwarderEnds)
{
    Receiver receiver;
    QFutureInterface<QByteArray> work;
    work.reportStarted();
    QPointer<QObject> forwarder =
        veyUtils::future::forward(&receiver, "onReadFinished(QByteArray)", work.future());
    work.cancel();
    work.reportFinished();
    ASSERT_TRUE(waitUntil([&] { return forwarder.isNull(); }));
    EXPECT_EQ(receiver.calls, 0);
}

} // namespace

#include "FutureForwardTest.moc"

#pragma once

#include "core/refcount/Refcounted.h"
#include "core/thread/HandOver.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

// State changes arrive on the writer's thread (a script, a controller, the audio side), while
// the objects that act on them belong to a thread of their own (the GUI's, a controller's).
// These run work where it belongs: at once when the caller is already there, else queued to
// that thread in call order. A call queued to a QObject is dropped with it. Queued work is
// marked as handed over (HandOver.h): what the caller did before it is ordered before the work.

template <class Work> void runOnThreadOf(QObject* context, Work&& work)
{
    if (QThread::currentThread() == context->thread())
        work();
    else
        QMetaObject::invokeMethod(context, vey::handedOver(std::forward<Work>(work)), Qt::QueuedConnection);
}

// For a counted object of its own thread: work(object) runs only while the object lives.
template <class T, class Work> void runOnOwnThread(T* object, Work&& work)
{
    if (QThread::currentThread() == object->thread()) {
        work(object);
        return;
    }
    const vey::WeakRef<T> weak(object);
    QMetaObject::invokeMethod(object, vey::handedOver([weak, work = std::forward<Work>(work)]() mutable {
                                  if (const vey::refptr<T> strong = weak.lock())
                                      work(strong.get());
                              }),
                              Qt::QueuedConnection);
}

// For a function that calls itself again on its object's thread: off that thread the work is
// queued there and the answer is true, for the caller to return; on it nothing runs.
template <class Work> bool hopToThreadOf(QObject* context, Work&& work)
{
    if (QThread::currentThread() == context->thread())
        return false;
    QMetaObject::invokeMethod(context, vey::handedOver(std::forward<Work>(work)), Qt::QueuedConnection);
    return true;
}

// The same for a handler of a counted argument (a state property): it is held while the call
// waits in the queue, so that handler(held) never sees a dead one.
template <class T, class Handler> bool hopToThreadOf(QObject* context, T* held, Handler&& handler)
{
    if (QThread::currentThread() == context->thread())
        return false;
    QMetaObject::invokeMethod(
        context,
        vey::handedOver([strong = vey::refptr<T>(held), handler = std::forward<Handler>(handler)]() mutable {
            handler(strong.get());
        }),
        Qt::QueuedConnection);
    return true;
}

// Runs the work on the object's thread and waits for it, at once when the caller is already
// there. In place of a blocking queued call: Qt's wait is out of the thread checker's sight, and
// the slot of such a call still reads the caller's arguments on the caller's stack after the
// work. This wait is a lock the checker sees, and it ends when the call is done with, also when
// it is dropped with its object.
template <class Work> void runOnThreadOfAndWait(QObject* context, Work&& work)
{
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    struct Wait
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        void finish()
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            finished.notify_all();
        }
    };
    const auto wait = std::make_shared<Wait>();
    // Told by the work's thread once the work has run; and by the call's last copy, wherever it
    // goes, should the call be dropped with its object.
    std::shared_ptr<void> ending(nullptr, [wait](void*) { wait->finish(); });
    QMetaObject::invokeMethod(context, vey::handedOver([&work, wait, ending = std::move(ending)] {
                                  work();
                                  wait->finish();
                              }),
                              Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(wait->mutex);
    wait->finished.wait(lock, [&] { return wait->done; });
}

#pragma once

#include "core/refcount/Refcounted.h"
#include "core/thread/HandOver.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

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

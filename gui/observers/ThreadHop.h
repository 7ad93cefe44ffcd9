#pragma once

#include "refcount/Refcounted.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

// State changes arrive on the writer's thread (a script, a controller, the audio side), while
// the GUI's objects belong to the GUI thread. These run work where it belongs: at once when the
// caller is already there, else queued to that thread in call order.

// A queued call is dropped with the context.
template <class Work> void runOnThreadOf(QObject* context, Work&& work)
{
    if (QThread::currentThread() == context->thread())
        work();
    else
        QMetaObject::invokeMethod(context, std::forward<Work>(work), Qt::QueuedConnection);
}

// For a counted object of its own thread: work(object) runs only while the object lives.
template <class T, class Work> void runOnOwnThread(T* object, Work&& work)
{
    if (QThread::currentThread() == object->thread()) {
        work(object);
        return;
    }
    const vey::WeakRef<T> weak(object);
    QMetaObject::invokeMethod(
        object,
        [weak, work = std::forward<Work>(work)]() mutable {
            if (const vey::refptr<T> strong = weak.lock())
                work(strong.get());
        },
        Qt::QueuedConnection);
}

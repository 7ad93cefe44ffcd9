#pragma once

// Tests of work that crosses threads, in a way the thread checker can follow.

#include "core/thread/HandOver.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace qm25test {

// Runs the work on the object's thread and waits for it. What the caller did before is ordered
// before the work, and the work before what the caller does after, for the thread checker too,
// which does not see Qt's wait.
template <class Work> void runOnAndWait(QObject* context, Work work)
{
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    int done = 0;
    QMetaObject::invokeMethod(context, vey::handedOver([&] {
                                  work();
                                  vey::handOverGiven(&done);
                              }),
                              Qt::BlockingQueuedConnection);
    vey::handOverTaken(&done);
}

} // namespace qm25test

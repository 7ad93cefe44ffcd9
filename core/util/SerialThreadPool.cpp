/*
 * Hands out one function-local static pool limited to a single thread.
 */
#include "core/util/SerialThreadPool.h"

#include <QThreadPool>

QThreadPool* serialThreadPool()
{
    static QThreadPool pool;
    if (pool.maxThreadCount() != 1)
        pool.setMaxThreadCount(1);
    return &pool;
}

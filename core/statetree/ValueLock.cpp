/*
 * Gives a thread that lost the first exchange a growing wait between retries: bare retries, then
 * yields, then short sleeps.
 */
#include "core/statetree/ValueLock.h"

#include <sched.h>
#include <time.h>

void ValueLock::lockContended() noexcept
{
    for (int attempt = 0;; ++attempt) {
        // From attempt 32 on, even attempts sleep and odd ones yield.
        if (attempt >= 32 && (attempt & 1) == 0) {
            const timespec oneMicrosecond{0, 1000};
            nanosleep(&oneMicrosecond, nullptr);
        } else if (attempt >= 4) {
            sched_yield();
        }
        if (m_byte.exchange(1, std::memory_order_seq_cst) == 0)
            return;
    }
}

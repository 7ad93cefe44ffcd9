/*
 * Keeps the throw for unlocking a free lock out of line.
 */
#include "core/thread/SpinLock.h"

#include <stdexcept>

namespace vey {

void SpinLock::unlockFailed()
{
    throw std::runtime_error("testAndSetOrdered failed in SpinLock::unlock");
}

} // namespace vey

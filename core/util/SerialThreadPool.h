#pragma once

class QThreadPool;

// The process-wide pool that runs library write work one task at a time, in the order
// it was started. Made on first use; a changed maximum thread count is set back to 1 at
// every fetch. Callable from any thread once the first call has returned.
QThreadPool* serialThreadPool();

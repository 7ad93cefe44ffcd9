#pragma once

namespace vey {

// Keeps memory freed by the process in its heap, up to a bound, instead of handing it back to
// the kernel at each free. Library screens read and drop thousands of rows at a time; given
// back and taken again, every page of them faults anew, which costs more than reading the
// rows. Called once at start-up, before threads are made.
void settleHeapPolicy();

// The freed memory a heap keeps before it trims, in bytes.
constexpr int kHeapTrimThreshold = 16 * 1024 * 1024;

} // namespace vey

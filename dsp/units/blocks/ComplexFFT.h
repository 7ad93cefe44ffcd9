#pragma once

// In-place radix-2 transform of n complex values (interleaved real, imaginary), n a power of
// two; the inverse is unscaled. Twiddles come from a per-stage recurrence in double, so the
// transform needs no table and allocates nothing.
void complexFFT(float* data, int n, bool inverse);

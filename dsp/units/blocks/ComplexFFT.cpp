/*
 * Reorders the input by bit-reversed index, then combines it in butterfly passes of doubling
 * length, all within the caller's buffer. A null buffer, or a length below 2 or not a power of
 * two, leaves the data untouched.
 */
#include "dsp/units/blocks/ComplexFFT.h"

#include <cmath>
#include <utility>

void complexFFT(float* data, int n, bool inverse)
{
    if (!data || n < 2 || (n & (n - 1)) != 0)
        return;
    // j counts with its carry running from the top bit down: for n = 8 it takes 4, 2, 6, 1, 5, 3,
    // 7.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j keeps a pair from being swapped back later.
        if (i < j) {
            std::swap(data[2 * i], data[2 * j]);
            std::swap(data[2 * i + 1], data[2 * j + 1]);
        }
    }
    const double sign = inverse ? 1.0 : -1.0;
    for (int len = 2; len <= n; len <<= 1) {
        const double angle = sign * 6.283185307179586 / len;
        const double wr = std::cos(angle), wi = std::sin(angle);
        const int half = len >> 1;
        for (int start = 0; start < n; start += len) {
            double cr = 1.0, ci = 0.0;
            for (int k = 0; k < half; ++k) {
                float* a = data + 2 * (start + k);
                float* b = data + 2 * (start + k + half);
                const double tr = b[0] * cr - b[1] * ci;
                const double ti = b[0] * ci + b[1] * cr;
                // b is written first because both results need the old a.
                b[0] = static_cast<float>(a[0] - tr);
                b[1] = static_cast<float>(a[1] - ti);
                a[0] = static_cast<float>(a[0] + tr);
                a[1] = static_cast<float>(a[1] + ti);
                const double nr = cr * wr - ci * wi;
                ci = cr * wi + ci * wr;
                cr = nr;
            }
        }
    }
}

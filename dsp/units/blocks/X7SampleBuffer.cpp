/*
 * Allocates and zeroes the array; allocate() sets the guard count and hands over to
 * resizeAndClear(), which ends in clear().
 */
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <climits>
#include <cstring>
#include <new>

void X7SampleBuffer::resizeAndClear(int length)
{
    if (m_guard == 0 && length <= 0) {
        m_length = 0;
        clear();
        return;
    }
    // Compared by subtraction because length + m_guard could overflow an int.
    if (length < 0 || length > INT_MAX - m_guard)
        throw std::bad_array_new_length();
    const int total = length + m_guard;
    if (total != m_allocated || !m_data) {
        // Allocated before the old array is freed, so a throwing new leaves array and length as
        // they were.
        float* data = new float[static_cast<std::size_t>(total)];
        delete[] m_data;
        m_data = data;
        m_allocated = total;
    }
    m_length = length;
    clear();
}

void X7SampleBuffer::allocate(int length, int guard)
{
    m_guard = guard < 0 ? 0 : guard;
    resizeAndClear(length);
}

void X7SampleBuffer::clear()
{
    if (m_data && m_allocated > 0)
        std::memset(m_data, 0, sizeof(float) * static_cast<std::size_t>(m_allocated));
    position = 0;
}

#pragma once

#include <cstddef>

// An owned float array with a length, guard floats behind the end and a read/write position:
// the memory of every delay line, ring and scratch block of the units. It is resized only from
// constructors and stream set-up, never while a block renders.
class X7SampleBuffer
{
public:
    // Guard floats are kept behind the length, for interpolating reads past the last sample.
    explicit X7SampleBuffer(int guard = 0) : m_guard(guard < 0 ? 0 : guard) {}
    ~X7SampleBuffer() { delete[] m_data; }

    X7SampleBuffer(const X7SampleBuffer&) = delete;
    X7SampleBuffer& operator=(const X7SampleBuffer&) = delete;

    // Length plus guard floats, all zero, position 0. The array is replaced only when that
    // total changes. Without guard floats a length of 0 or below keeps the array and leaves
    // nothing addressable; with guard floats a negative length throws
    // std::bad_array_new_length, as does a total that cannot be addressed.
    void resizeAndClear(int length);
    // The same with a new guard count.
    void allocate(int length, int guard);
    // Zeroes every float, guard included, and rewinds the position.
    void clear();

    float* data() { return m_data; }
    const float* data() const { return m_data; }
    float& operator[](int i) { return m_data[i]; }
    float operator[](int i) const { return m_data[i]; }
    int length() const { return m_length; }
    int guard() const { return m_guard; }
    // Floats held: length plus guard once sized.
    int allocated() const { return m_allocated; }
    bool empty() const { return m_length <= 0; }

    int position = 0;

private:
    float* m_data = nullptr;
    int m_length = 0;
    int m_guard;
    int m_allocated = 0;
};

// The names other parts of the engine know the same buffer by.
using FloatBuffer = X7SampleBuffer;
using X7DelayBuffer = X7SampleBuffer;

// A buffer with one guard float after the end.
class DelayBuffer : public X7SampleBuffer
{
public:
    DelayBuffer() : X7SampleBuffer(1) {}
};

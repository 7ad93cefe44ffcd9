#pragma once

#include <memory>

// A Hann window with a work buffer of the same size and a result buffer, for the windowed
// correlations of the pitch analysis and the harmonizer.
class X7HannWindow
{
public:
    // n window points and a result of m + 1 floats. Allocates; a negative size throws
    // std::bad_array_new_length and leaves the window as it was.
    void resize(int n, int m);

    int size() const { return m_size; }
    int resultSize() const { return m_resultSize; }
    const float* window() const { return m_window.get(); }
    float* work() { return m_work.get(); }
    float* result() { return m_result.get(); }

private:
    int m_size = 0;
    int m_resultSize = 0;
    std::unique_ptr<float[]> m_work;
    std::unique_ptr<float[]> m_window;
    std::unique_ptr<float[]> m_result;
};

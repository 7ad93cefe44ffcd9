#include "dsp/units/blocks/X7HannWindow.h"

#include <climits>
#include <cmath>
#include <new>

void X7HannWindow::resize(int n, int m)
{
    if (n < 0 || m < 0 || m == INT_MAX)
        throw std::bad_array_new_length();
    auto work = std::make_unique<float[]>(static_cast<std::size_t>(n));
    auto window = std::make_unique<float[]>(static_cast<std::size_t>(n));
    auto result = std::make_unique<float[]>(static_cast<std::size_t>(m) + 1);
    // The end points are left out (k + 1 over n + 1), so no point of the window is zero.
    const float step = 6.2831855f / static_cast<float>(n + 1);
    float angle = 0.0f;
    for (int k = 0; k < n; ++k) {
        angle += step;
        window[k] = 0.5f - 0.5f * std::cos(angle);
    }
    m_work = std::move(work);
    m_window = std::move(window);
    m_result = std::move(result);
    m_size = n;
    m_resultSize = m + 1;
}

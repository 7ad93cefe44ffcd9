#include "core/util/TimingStatistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

double atPercentile(const std::vector<double>& sorted, int percent)
{
    const double position = std::floor(double(percent) / 100.0 * double(sorted.size()));
    // A negative percentage reads the smallest sample, one of 100 or more the largest.
    if (!(position >= 0.0))
        return sorted.front();
    const size_t index = size_t(position);
    return index < sorted.size() ? sorted[index] : sorted.back();
}

} // namespace

TimingStatistics::TimingStatistics(std::vector<double>&& samples, int lowerPercent, int upperPercent)
    : m_samples(std::move(samples)), m_lowerPercent(lowerPercent), m_upperPercent(upperPercent)
{
    if (m_samples.empty())
        return;
    std::sort(m_samples.begin(), m_samples.end());
    m_lower = atPercentile(m_samples, lowerPercent);
    m_upper = atPercentile(m_samples, upperPercent);
    m_minimum = m_samples.front();
    m_maximum = m_samples.back();
    m_median = m_samples[m_samples.size() / 2];
    if (m_samples.size() >= 2)
        m_average =
            std::accumulate(m_samples.begin(), m_samples.end() - 1, 0.0) / double(m_samples.size() - 1);
}

QString TimingStatistics::text() const
{
    return QStringLiteral(
               "minimum: %1 | %2% percentile: %3 | average: %4 | median: %5 | average/median: %6 | "
               "%7% percentile: %8 | maximum: %9")
        .arg(m_minimum)
        .arg(m_lowerPercent)
        .arg(m_lower)
        .arg(m_average)
        .arg(m_median)
        .arg(m_median != 0.0 ? m_average / m_median : 0.0)
        .arg(m_upperPercent)
        .arg(m_upper)
        .arg(m_maximum);
}

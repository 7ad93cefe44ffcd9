/*
 * Reduces a batch of timing samples to a few figures and prints them as one line. The constructor
 * sorts the samples and computes each figure once; text() and logLine() only format the results.
 * logTimingStatistics chooses the log category, builds the object and writes its line. An empty
 * batch leaves the figures at 0.
 */
#include "core/util/TimingStatistics.h"

#include "core/util/LoggingCategories.h"

#include <QLoggingCategory>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Needs ascending, non-empty samples. With 10 samples, 5 percent gives floor(0.5) = 0, the
// smallest, and 95 percent floor(9.5) = 9, the largest.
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
    // The percentiles, the extremes, the median and the average below all rely on this order.
    std::sort(m_samples.begin(), m_samples.end());
    m_lower = atPercentile(m_samples, lowerPercent);
    m_upper = atPercentile(m_samples, upperPercent);
    m_minimum = m_samples.front();
    m_maximum = m_samples.back();
    // For an even count this is the upper of the two middle samples: the third of four.
    m_median = m_samples[m_samples.size() / 2];
    // The largest sample is last, so stopping one short leaves it out: 1, 2, 3 and 50 average to
    // 2.
    if (m_samples.size() >= 2)
        m_average =
            std::accumulate(m_samples.begin(), m_samples.end() - 1, 0.0) / double(m_samples.size() - 1);
}

QString TimingStatistics::text() const
{
    const auto number = [](double value) { return QString::number(value, 'f', 2); };
    QString text = QStringLiteral("minimum: ") + number(m_minimum);
    if (m_lowerPercent != 0)
        text += QStringLiteral(" | %1% percentile: ").arg(m_lowerPercent) + number(m_lower);
    // A median of 0, as in an empty batch, prints a ratio of 0 instead of dividing by it.
    text += QStringLiteral(" | average: ") + number(m_average) + QStringLiteral(" | median: ") +
            number(m_median) + QStringLiteral(" | average/median: ") +
            number(m_median != 0.0 ? m_average / m_median : 0.0);
    if (m_upperPercent != 0)
        text += QStringLiteral(" | %1% percentile: ").arg(m_upperPercent) + number(m_upper);
    return text + QStringLiteral(" | maximum: ") + number(m_maximum);
}

QString TimingStatistics::logLine() const
{
    return QStringLiteral("%1 %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), text());
}

void logTimingStatistics(int selector, std::vector<double> durations)
{
    const QLoggingCategory* category = selector == 0   ? &lcChronoUiFrametoframetimes()
                                       : selector == 1 ? &lcChronoUiFramerendertimes()
                                                       : nullptr;
    if (!category)
        return;
    const TimingStatistics statistics(std::move(durations), 5, 95);
    // noquote() keeps the stream from putting the line in quotation marks.
    QMessageLogger().info(*category).noquote() << statistics.logLine();
}

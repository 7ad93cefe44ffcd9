#pragma once

#include <QString>

#include <vector>

// The spread of a batch of timing samples, for the performance log. The average leaves out the
// largest sample, so that one outlier (a page fault, a first call) does not hide the typical
// cost.
class TimingStatistics
{
public:
    TimingStatistics(std::vector<double>&& samples, int lowerPercent, int upperPercent);

    int lowerPercent() const { return m_lowerPercent; }
    int upperPercent() const { return m_upperPercent; }
    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double average() const { return m_average; }
    double median() const { return m_median; }

    // "minimum: … | 5% percentile: … | average: … | median: … | average/median: … | 95% percentile:
    // … | maximum: …", two decimals each; a percentile of 0 is left out.
    QString text() const;
    // The performance log's line: the local time "HH:mm:ss", a blank, then the text.
    QString logLine() const;

private:
    std::vector<double> m_samples;
    int m_lowerPercent;
    int m_upperPercent;
    double m_lower = 0.0;
    double m_upper = 0.0;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    double m_average = 0.0;
    double m_median = 0.0;
};

// The window's frame timings, one summary line of a batch of durations (milliseconds) at info
// level, percentiles 5 and 95: selector 0 the frame-to-frame times
// ("vey.tessel.chrono.ui.frametoframetimes"), 1 the frame render times
// ("vey.tessel.chrono.ui.framerendertimes"); any other logs nothing. Takes its own copy, so
// that it can run on a pool thread while the render thread collects the next batch.
void logTimingStatistics(int selector, std::vector<double> durations);

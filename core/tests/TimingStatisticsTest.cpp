#include "core/util/TimingStatistics.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(TimingStatistics, SpreadOfABatch)
{
    struct Case
    {
        std::vector<double> samples;
        double minimum, lower, median, average, upper, maximum;
    } const cases[] = {
        {{}, 0, 0, 0, 0, 0, 0},
        {{7}, 7, 7, 7, 0, 7, 7}, // one sample: no average without its largest
        {{100, 3, 1, 2}, 1, 1, 3, 2, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples.size());
        std::vector<double> samples = c.samples;
        const TimingStatistics s(std::move(samples), 5, 95);
        EXPECT_EQ(s.minimum(), c.minimum);
        EXPECT_EQ(s.lower(), c.lower);
        EXPECT_EQ(s.median(), c.median);
        EXPECT_EQ(s.average(), c.average);
        EXPECT_EQ(s.upper(), c.upper);
        EXPECT_EQ(s.maximum(), c.maximum);
    }
    // Percentiles past the ends read the end samples.
    const TimingStatistics wide({4, 5, 6}, -10, 250);
    EXPECT_EQ(wide.lower(), 4);
    EXPECT_EQ(wide.upper(), 6);
}

TEST(TimingStatistics, TheLogLineGivesTheTimeAndTwoDecimals)
{
    EXPECT_EQ(TimingStatistics({40, 10, 30, 20}, 5, 95).text(),
              QStringLiteral("minimum: 10.00 | 5% percentile: 10.00 | average: 20.00 | median: 30.00 | "
                             "average/median: 0.67 | 95% percentile: 40.00 | maximum: 40.00"));
    // A percentile of 0 is not asked for: it is left out.
    EXPECT_EQ(TimingStatistics({1.004, 2.5}, 0, 0).text(),
              QStringLiteral("minimum: 1.00 | average: 1.00 | median: 2.50 | average/median: 0.40 | "
                             "maximum: 2.50"));
    EXPECT_EQ(TimingStatistics({}, 5, 95).text(),
              QStringLiteral("minimum: 0.00 | 5% percentile: 0.00 | average: 0.00 | median: 0.00 | "
                             "average/median: 0.00 | 95% percentile: 0.00 | maximum: 0.00"));

    const TimingStatistics s({3}, 5, 95);
    const QString line = s.logLine();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d minimum: 3\\.00 \\| "))
                    .match(line)
                    .hasMatch())
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(QLatin1Char(' ') + s.text()));
}

} // namespace

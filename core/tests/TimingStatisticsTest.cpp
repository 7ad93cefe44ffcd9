#include "core/util/TimingStatistics.h"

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
    EXPECT_EQ(
        TimingStatistics({100, 3, 1, 2}, 5, 95).text(),
        QStringLiteral("minimum: 1 | 5% percentile: 1 | average: 2 | median: 3 | average/median: 0.666667 | "
                       "95% percentile: 100 | maximum: 100"));
}

} // namespace

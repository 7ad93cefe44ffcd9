// Key names read from tags and other libraries' files: the goal is 1 000 000 look-ups in
// under 1 s. The baseline is a case-insensitive compare of the text with one table name.

#include "core/util/KeyIndex.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

const QStringList& names()
{
    static const QStringList texts{"A minor", "Am", "8A", "F#m", "Gbm", "11m", "Db", "C major", "Ebm", "Xyz"};
    return texts;
}

void BM_KeyIndexFromName(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(veyKeys::keyIndexFromName(names().at(i++ % names().size())));
}
BENCHMARK(BM_KeyIndexFromName);

void BM_OneCaseInsensitiveCompare(benchmark::State& state)
{
    const QString name = QStringLiteral("Gbm");
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(names().at(i++ % names().size()).compare(name, Qt::CaseInsensitive));
}
BENCHMARK(BM_OneCaseInsensitiveCompare);

} // namespace

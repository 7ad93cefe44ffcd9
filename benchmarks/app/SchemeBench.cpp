// Reading a colour-scheme file of 500 lines into colour properties, matching each value
// against the scheme's colour pattern. Goal: under 20 ms.

#include "gui/application/SchemeFile.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The file is written and closed before timing starts, so an iteration covers only reading and
// matching it.
void BM_ReadSchemeFile500(benchmark::State& state)
{
    registerMappingTranslators();
    QTemporaryDir dir;
    const QString path = dir.filePath("Bench.scheme");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the scheme file");
        return;
    }
    for (int line = 0; line < 500; ++line) {
        // Ten headings, before entries 0, 50 and so on up to 450, come on top of the 500 colour
        // lines.
        if (line % 50 == 0)
            file.write("# section\n");
        file.write(QStringLiteral("Colour%1 #ff%2\n")
                       .arg(line)
                       .arg(line * 2654435761u % 0xffffff, 6, 16, QLatin1Char('0'))
                       .toUtf8());
    }
    // Closing flushes what QFile still buffers; readSchemeFile opens by path and could otherwise
    // miss the tail.
    file.close();
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    const vey::refptr<Property> matches =
        map->createProperty(QByteArray("/Temp/SchemeChildren"), StateValue::fromQStringList({}), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            readSchemeFile(path, map.get(), QString(), matches.get(), "#[0-9a-fA-F]{6,8}"));
    state.counters["goal_ms"] = 20.0;
}
BENCHMARK(BM_ReadSchemeFile500)->Unit(benchmark::kMillisecond);

} // namespace

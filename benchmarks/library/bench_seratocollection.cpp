// Another DJ program's collection file read record by record, as the Serato update reads each
// drive's: a generated "database V2" of N tracks with seven fields each (about 500 bytes a
// track). Goal: 50 000 tracks (25 MB) within 0.5 s; "budget_ratio" is the time taken over that
// budget, scaled to N.

#include "library/import/SeratoDatabase.h"
#include "library/tests/SeratoFields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using seratotest::field;
using seratotest::textField;

void writeCollection(const QString& folder, int tracks)
{
    QDir().mkpath(folder);
    QFile file(folder + "/database V2");
    file.open(QIODevice::WriteOnly);
    file.write(textField("vrsn", "2.0/Serato Scratch LIVE Database"));
    QByteArray size(4, '\0');
    for (int i = 0; i < tracks; ++i) {
        qToBigEndian<quint32>(quint32(4000000 + i), size.data());
        const QByteArray body =
            textField(
                "pfil",
                QStringLiteral("Music/Some Artist/Some Album/%1 - A Track Title Of Length.mp3").arg(i)) +
            textField("tsng", QStringLiteral("A Track Title Of Some Length %1").arg(i)) +
            textField("tart", "Some Artist Name") + textField("tbpm", "128.00") +
            textField("tlen", "05:12.34") + field("ufsb", size) + textField("tkey", "Am") +
            textField("talb", QStringLiteral("An Album Title That Runs On For A While %1").arg(i % 100)) +
            textField("tcom", "A comment on the track that is as long as comments are");
        file.write(field("otrk", body));
    }
}

void BM_SeratoCollectionRead(benchmark::State& state)
{
    const int tracks = int(state.range(0));
    QTemporaryDir drive;
    writeCollection(drive.path() + "/_Serato_", tracks);
    state.counters["megabytes"] =
        double(QFileInfo(drive.path() + "/_Serato_/database V2").size()) / (1024.0 * 1024.0);
    double seconds = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        SeratoDatabaseReader reader(QDir(drive.path() + "/_Serato_"), QDir(drive.path()));
        int read = 0;
        if (reader.isValid())
            do
                ++read;
            while (reader.next());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (read != tracks)
            state.SkipWithError("records lost");
    }
    state.counters["budget_ratio"] = seconds / double(state.iterations()) / (0.5 * tracks / 50000.0);
}

} // namespace

BENCHMARK(BM_SeratoCollectionRead)->Arg(50000)->Unit(benchmark::kMillisecond);

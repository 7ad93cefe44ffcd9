// The lists' hot paths:
// - exporting 10 000 tracks the library holds already to CSV; goal 300 ms, beside a bare write
//   of the same bytes (bare_ratio: the export's time over the bare write's);
// - showing a tree of 5 000 lists of one drive (the merge of a read tree into the shown one,
//   from empty and over the same tree; the database read is not part of it); goal 200 ms;
// - finding every row of a list id in that tree; goal 5 ms.
// Each reports its goal_share: the measured time as a fraction of its goal.

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"
#include "benchmarks/library/InternalLibrary.h"
#include "library/jobs/ListExportJob.h"
#include "library/models/ListsModel.h"
#include "library/models/ModelItem.h"
#include "network/file/veyFileFactory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

benchmark::Counter goalShare(const benchmark::State& state, double goalSeconds)
{
    return benchmark::Counter(goalSeconds * double(state.iterations()),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr int kExportedTracks = 10000;
constexpr int kLists = 5000;

struct ExportLibrary : bench::InternalLibrary
{
    ExportLibrary() : InternalLibrary("lists")
    {
        database = librarian->databaseOfType(root, 1);
        auto connection = database->connection();
        connection->executeWithValues("BEGIN", {});
        std::vector<long long> ids;
        for (int i = 0; i < kExportedTracks; ++i) {
            librarian::Track track;
            track.m_path.setValue("Music/t" + std::to_string(i) + ".mp3");
            track.m_title.setValue("Title " + std::to_string(i));
            track.m_artist.setValue("Artist " + std::to_string(i % 977));
            track.m_album.setValue("Album " + std::to_string(i % 101));
            track.m_length.setValue(60 + i % 600);
            track.m_bpm.setValue(80 + i % 90);
            track.store(false, *connection);
            ids.push_back(track.id());
        }
        connection->executeWithValues("COMMIT", {});
        collection = librarian::TrackCollection::create(librarian, 16, false);
        collection->insertRows(ids, true);
        // The tracks are held by the library, as after the list was shown.
        for (std::size_t row = 0; row < collection->count(); ++row)
            held.push_back(collection->trackAt(row));
    }

    std::shared_ptr<librarian::Database> database;
    std::shared_ptr<librarian::TrackCollection> collection;
    std::vector<std::shared_ptr<librarian::Track>> held;
};

ExportLibrary& exportLibrary()
{
    static ExportLibrary library;
    return library;
}

void BM_ExportCsv10k(benchmark::State& state)
{
    ExportLibrary& library = exportLibrary();
    const QString file = library.dir.path() + QStringLiteral("/tmp/export.csv");
    QByteArray written;
    double exportSeconds = 0;
    for (auto _ : state) {
        ListExportJob job(file, library.collection);
        QElapsedTimer timer;
        timer.start();
        job.blockingExecute();
        exportSeconds += double(timer.nsecsElapsed()) / 1e9;
        if (job.status() != ThreadWeaver::JobInterface::Status_Success)
            state.SkipWithError("the export failed");
    }
    QFile read(file);
    if (read.open(QIODevice::ReadOnly))
        written = read.readAll();
    // The same bytes written in one piece.
    QElapsedTimer bare;
    bare.start();
    for (int i = 0; i < 5; ++i) {
        QFile out(file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(written);
    }
    const double bareSeconds = double(bare.nsecsElapsed()) / 1e9 / 5;
    state.counters["goal_share"] = goalShare(state, 0.300);
    state.counters["bare_ratio"] = exportSeconds / double(state.iterations()) / std::max(bareSeconds, 1e-9);
}
BENCHMARK(BM_ExportCsv10k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A drive with kLists lists: 50 folders of 99 lists each and a few more at the top.
std::shared_ptr<ModelItem> treeOfLists()
{
    auto root = std::make_shared<ModelItem>(QMap<int, QVariant>{{AbstractDatabaseModel::IdRole, QString()}});
    auto* drive = new ModelItem({{AbstractDatabaseModel::IdRole, QStringLiteral("/media/usb1")},
                                 {AbstractDatabaseModel::DisplayRole, QStringLiteral("USB1")}});
    root->appendChild(drive);
    int made = 0;
    qint64 id = 1;
    const auto list = [&id](const QString& title) {
        return new ModelItem({{AbstractDatabaseModel::IdRole, title},
                              {AbstractDatabaseModel::DisplayRole, title},
                              {AbstractDatabaseModel::DevicePathRole, QStringLiteral("/media/usb1")},
                              {ListsModel::UniqueIdRole, id++},
                              {ListsModel::OrderRole, int(id)}});
    };
    for (int folder = 0; folder < 50 && made < kLists; ++folder, ++made) {
        ModelItem* parent = list(QStringLiteral("Folder %1").arg(folder));
        drive->appendChild(parent);
        for (int child = 0; child < 99 && made + 1 < kLists; ++child, ++made)
            parent->appendChild(list(QStringLiteral("List %1").arg(child)));
    }
    while (made++ < kLists)
        drive->appendChild(list(QStringLiteral("Loose %1").arg(made)));
    return root;
}

void BM_ListTreeShown5k(benchmark::State& state)
{
    const std::shared_ptr<ModelItem> tree = treeOfLists();
    for (auto _ : state) {
        ListsModel model(4, true, QStringLiteral("CratesModel"), nullptr, nullptr, nullptr, 0);
        model.translateTo(*tree);
        model.translateTo(*tree);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["goal_share"] = goalShare(state, 0.200);
}
BENCHMARK(BM_ListTreeShown5k)->Unit(benchmark::kMillisecond);

void BM_RowsOfListId5k(benchmark::State& state)
{
    const std::shared_ptr<ModelItem> tree = treeOfLists();
    ListsModel model(4, true, QStringLiteral("CratesModel"), nullptr, nullptr, nullptr, 0);
    model.translateTo(*tree);
    qint64 id = kLists;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.indexesWithRoleValue(id, ListsModel::UniqueIdRole));
        id = id == 1 ? kLists : id - 1;
    }
    state.counters["goal_share"] = goalShare(state, 0.005);
}
BENCHMARK(BM_RowsOfListId5k)->Unit(benchmark::kMicrosecond);

} // namespace

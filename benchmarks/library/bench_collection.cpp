// The browser's track list over a 100 000-track library, generated here:
// - data(): 20 rows x 12 roles as a scroll step paints them; goal under 2 ms against the
//   16.7 ms frame (frame_share is the fraction of one frame);
// - carry-over of a 1 000-row selection into a re-sorted 100 000-row collection; goal 50 ms;
// - 1 000 single-track repaints on 100 000 rows; goal 200 ms;
// - the library node's reaction to an engine change it holds no reaction for, matched against
//   every property it keeps (four decks); goal 5 us;
// - removing 10 000 tracks from a crate (one statement per database, through the removal job);
//   goal 200 ms.
// Each reports its goal_share: the measured time as a fraction of its goal.

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "benchmarks/library/InternalLibrary.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/host/veyDeviceManager.h"
#include "engine/root/TesselTimer.h"
#include "library/analysis/AnalysisController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/jobs/JobController.h"
#include "library/models/LibrarianCollectionModel.h"
#include "network/file/veyFileFactory.h"
#include "network/nfs/veyNfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// The benchmarks below use fixed positions up to 96 903 (999 * 97) in this library, so a smaller
// count must be checked against them.
constexpr int kTracks = 100000;

// One library of kTracks stored tracks for every benchmark of the program.
struct Library : bench::InternalLibrary
{
    Library() : InternalLibrary("collection")
    {
        auto database = librarian->databaseOfType(root, 1);
        auto connection = database->connection();
        // One transaction around all inserts; otherwise SQLite would commit each statement on its
        // own, and the set-up would take far longer.
        connection->executeWithValues("BEGIN", {});
        for (int i = 0; i < kTracks; ++i) {
            librarian::Track track;
            track.m_path.setValue("Music/t" + std::to_string(i) + ".mp3");
            track.m_title.setValue("Title " + std::to_string(i));
            // The remainders make values repeat as in a real library: 977 artists with about 102
            // tracks each, lengths from 60 to 659, tempos from 80 to 169 and 24 keys.
            track.m_artist.setValue("Artist " + std::to_string(i % 977));
            track.m_length.setValue(60 + i % 600);
            track.m_bpm.setValue(80 + i % 90);
            track.m_key.setValue(i % 24);
            track.store(false, *connection);
            ids.push_back(track.id());
        }
        connection->executeWithValues("COMMIT", {});
        // The local variable hides the member of the same name, hence the explicit this.
        this->database = database;
    }

    // Builds a collection of all tracks without a query: the ids are copied, turned round if
    // asked, and handed over already in the order that the sort setting states. With reversed set,
    // track 0 lands in row 99 999.
    std::shared_ptr<librarian::TrackCollection> collection(bool reversed) const
    {
        auto made = librarian::TrackCollection::create(librarian, 1, false);
        std::vector<long long> order = ids;
        if (reversed)
            std::reverse(order.begin(), order.end());
        made->setSortOrder({{0, reversed ? 1 : 0}});
        made->setTrackIds(std::move(order));
        return made;
    }

    std::shared_ptr<librarian::Database> database;
    // Ids in the order of storing, so ids[i] belongs to "Title i". The benchmarks pick tracks by
    // this position.
    std::vector<long long> ids;
};

// Built on the first call and kept until the program ends. Each benchmark calls it before its
// timed loop, so the filling is not measured; rows that one benchmark adds to the database are
// still there for the next.
Library& library()
{
    static Library shared;
    return shared;
}

const int kRoles[] = {257, 258, 259, 260, 261, 262, 263, 264, 265, 268, 273, 274};

// The time of one iteration as a fraction of a budget.
benchmark::Counter shareOf(const benchmark::State& state, double budgetSeconds)
{
    // kIsRate divides the value by the measured seconds and kInvert turns the result over, which
    // leaves seconds / (budget * iterations). With a budget of 0.002 s, 100 iterations in 0.1 s
    // give 0.1 / 0.2 = 0.5, half the goal. Call it after the loop, when iterations() has its full
    // count. The seconds are CPU time unless the benchmark asks for real time.
    return benchmark::Counter(budgetSeconds * double(state.iterations()),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TrackListPaint(benchmark::State& state)
{
    LibrarianCollectionModel model;
    model.setLibrarian(library().librarian);
    model.setTrackCollection(library().collection(false));
    int first = 0;
    for (auto _ : state) {
        // Each step scrolls to rows not painted before, as a fast flick does.
        for (int row = first; row < first + 20; ++row)
            for (const int role : kRoles)
                benchmark::DoNotOptimize(model.data(model.index(row, 0), role));
        // The modulus keeps the 20 rows inside the list: the last start is 99 960, which paints up
        // to row 99 979, and the next is 99 980 % 99 980 = 0. Rows therefore come round again
        // after 4 999 steps.
        first = (first + 20) % (kTracks - 20);
    }
    state.counters["goal_share"] = shareOf(state, 0.002);
    state.counters["frame_share"] = shareOf(state, 1.0 / 60.0);
}
BENCHMARK(BM_TrackListPaint)->Unit(benchmark::kMicrosecond);

void BM_SelectionCarryOver(benchmark::State& state)
{
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    auto jobs = vey::makeRefcounted<JobController>(map);
    auto controller = vey::makeRefcounted<LibrarianCollectionController>(
        nullptr, "Collection", map, QString(), nullptr, library().librarian, nullptr, jobs.get());
    // Both orders are prepared here, so the loop times the switch between them and not their
    // making.
    const auto forward = library().collection(false);
    const auto backward = library().collection(true);
    bool reversed = false;
    controller->setTrackCollection(forward);
    for (auto _ : state) {
        // Selecting the rows is kept out of the measurement. The flag is flipped before each
        // switch, so the controller is always given the order it is not showing: from forward to
        // backward, the track in row 40 000 moves to row 59 999.
        state.PauseTiming();
        QItemSelection rows;
        rows.select(controller->model()->index(40000, 0), controller->model()->index(40999, 0));
        controller->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
        reversed = !reversed;
        state.ResumeTiming();
        controller->setTrackCollection(reversed ? backward : forward);
    }
    controller->detach(true);
    state.counters["goal_share"] = shareOf(state, 0.050);
}
BENCHMARK(BM_SelectionCarryOver)->Unit(benchmark::kMillisecond);

void BM_SingleTrackRepaints(benchmark::State& state)
{
    LibrarianCollectionModel model;
    model.setLibrarian(library().librarian);
    model.setTrackCollection(library().collection(false));
    for (auto _ : state) {
        // A stride of 97 spreads the 1 000 distinct tracks over the list, the last at position 96
        // 903, so the repaints do not fall on neighbouring rows.
        for (int i = 0; i < 1000; ++i)
            model.refreshRowsOfTrack(library().ids[std::size_t(i * 97)]);
        // Inside the timed loop, so that work left to the event loop counts towards the repaints.
        QCoreApplication::processEvents();
    }
    state.counters["goal_share"] = shareOf(state, 0.200);
}
BENCHMARK(BM_SingleTrackRepaints)->Unit(benchmark::kMillisecond);

void BM_LibraryNodeUnmatchedChange(benchmark::State& state)
{
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    map->createProperty(QByteArray("/Configuration/NumberOfDecks"),
                        StateValue::makeIntegerWithDefault(4, 0, 8), true);
    map->createProperty(QByteArray("/Client/SupportedFileTypes"), StateValue::fromQStringList({".mp3"}),
                        true);
    // Four properties for each of the four decks, 16 in all, put into the map before the
    // controller is created on it.
    for (int deck = 1; deck <= 4; ++deck) {
        const QString engine = QStringLiteral("/Engine/Deck%1/").arg(deck);
        map->createProperty(engine + "Track/OriginalTempo",
                            StateValue::makeNormalizedFloat("%.3f", 0, 0, 0.5f, 0.5f, 60.0f, 200.0f, 0.0f),
                            true);
        for (const char* text : {"LoadToDeck", "Track/TrackName"})
            map->createProperty(engine + QLatin1String(text), StateValue::makeStringValue(""), true);
        map->createProperty(engine + "Track/SongLoading", StateValue::makeTwoStateValue("Off", "On", false),
                            true);
    }
    auto client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
    auto jobs = vey::makeRefcounted<JobController>(map);
    auto controller = LibrarianController::create(client.get(), map, {}, {}, library().librarian, jobs.get(),
                                                  QStringLiteral("Halcyon Library"), 1, {}, {});
    // Observed for the deck-loading view, with no reaction of its own: every held property is
    // compared before it is let go.
    const vey::refptr<Property> loading = map->findProperty("/Engine/Deck4/Track/SongLoading");
    // The property was looked up once, outside the loop, and its value never changes: calling
    // stateChanged directly times the controller's matching alone.
    for (auto _ : state)
        controller->stateChanged(loading.get());
    jobs->cancelAllJobs();
    controller->detach(true);
    state.counters["goal_share"] = shareOf(state, 5e-6);
}
BENCHMARK(BM_LibraryNodeUnmatchedChange)->Unit(benchmark::kMicrosecond);

void BM_CrateRemoval10k(benchmark::State& state)
{
    Library& shared = library();
    const auto connection = shared.database->connection();
    // The crate's own row is added once; the loop only refills its track rows.
    connection->executeWithValues(
        "INSERT INTO List (id, type, title, path) VALUES (9001, 4, 'Bench', 'Bench;')", {});
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    auto jobs = vey::makeRefcounted<JobController>(map);
    auto controller = vey::makeRefcounted<LibrarianCollectionController>(
        nullptr, "Collection", map, QString(), nullptr, shared.librarian, nullptr, jobs.get());
    for (auto _ : state) {
        // The removal empties the crate, so each iteration has to fill it again, untimed. Track
        // numbers start at 1, and the library's ids go through localTrackId before they are
        // written to the list table.
        state.PauseTiming();
        connection->executeWithValues("BEGIN", {});
        for (int t = 0; t < 10000; ++t)
            connection->executeWithValues(
                "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) "
                "VALUES (9001, 4, ?, ?)",
                {shared.database->localTrackId(shared.ids[std::size_t(t)]), t + 1});
        connection->executeWithValues("COMMIT", {});
        // The list is loaded and its collection fetched only after the commit, so that they
        // reflect the rows just written.
        auto crate = librarian::List::createForDatabase(4, shared.database);
        librarian::List::loadByIdAndType(9001, 4, *connection, *crate);
        auto shown = crate->trackCollection(librarian::DatabaseInterruptor());
        shown->setList(crate);
        controller->setTrackCollection(shown);
        QItemSelection rows;
        // Selection ranges include both ends, hence count - 1: rows 0 to 9 999 for a full crate.
        rows.select(controller->model()->index(0, 0), controller->model()->index(int(shown->count()) - 1, 0));
        controller->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
        bool removed = false;
        // The handler holds a reference to this iteration's flag, so it must be disconnected
        // before the flag goes out of scope.
        QObject::connect(controller.get(), &LibrarianCollectionController::tracksRemoved,
                         [&removed] { removed = true; });
        state.ResumeTiming();
        controller->removeTracks();
        // Completion is announced by a signal, so events are pumped here until it has set the
        // flag. The 100 us sleep keeps the wait from spinning and adds little against a goal of
        // 200 ms.
        while (!removed) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::usleep(100);
        }
        state.PauseTiming();
        // The null receiver and slot drop every connection to this signal of the controller, which
        // is needed because a lambda connection has no receiver to name.
        QObject::disconnect(controller.get(), &LibrarianCollectionController::tracksRemoved, nullptr,
                            nullptr);
        // The timer must be running again when the iteration ends, since the next one starts by
        // pausing it.
        state.ResumeTiming();
    }
    controller->detach(true);
    state.counters["goal_share"] = shareOf(state, 0.200);
}
// Real time, because the sleeps and any work on other threads would be absent from this thread's
// CPU time. The fixed count also stops the benchmark library from calling the function repeatedly
// to find one, which would insert list 9001 again.
BENCHMARK(BM_CrateRemoval10k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A playlist of every track read through its own connection (list track query): arg 0 in the
// list's positions (the baseline), 1 sorted by title, 2 by title and narrowed by a search.
void BM_PlaylistQuery100k(benchmark::State& state)
{
    Library& shared = library();
    const auto connection = shared.database->connection();
    // The function is called once per argument, but a static initialiser runs only once, so all
    // three share list 9002 and its 100 000 rows.
    static const bool filled = [&] {
        connection->executeWithValues(
            "INSERT INTO List (id, type, title, path) VALUES (9002, 1, 'All', 'All;')", {});
        connection->executeWithValues("BEGIN", {});
        for (std::size_t t = 0; t < shared.ids.size(); ++t)
            connection->executeWithValues(
                "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) VALUES (9002, 1, ?, ?)",
                {shared.database->localTrackId(shared.ids[t]), int(t) + 1});
        connection->executeWithValues("COMMIT", {});
        return true;
    }();
    benchmark::DoNotOptimize(filled);
    auto list = librarian::List::createForDatabase(1, shared.database);
    librarian::List::loadByIdAndType(9002, 1, *connection, *list);
    std::size_t rows = 0;
    for (auto _ : state) {
        // A new collection for each pass, so no sort, search or entries carry over from the one
        // before.
        auto collection = librarian::TrackCollection::create(shared.librarian, 16, false);
        collection->setList(list);
        // The steps build on each other: argument 1 only sorts, argument 2 passes both tests and
        // also searches. Both settings must be in place before the query below.
        if (state.range(0) > 0)
            collection->setSortOrder({{0, 1}});
        if (state.range(0) > 1)
            collection->setSearch({"title 9"}, {});
        list->queryTrackCollection(*connection, collection, librarian::DatabaseInterruptor());
        rows = collection->entries().size();
    }
    // The row count of the last pass, reported so that the time of the narrowed query can be read
    // beside the number of rows it returned.
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_PlaylistQuery100k)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The streaming controller on the decks: the recording block recomputed over 4 decks and 50
// downloaded files (goal under 2 ms), and a change of a property it does not watch (goal
// under 5 µs).
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/host/veyDeviceManager.h"
#include "engine/root/TesselTimer.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/StreamingProvidersController.h"
#include "library/jobs/JobController.h"
#include "network/file/veyFileFactory.h"
#include "network/nfs/veyNfs.h"
#include "streaming/providers/TidalProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times two calls on the streaming controller, recomputing the recording block and handling a
// change it does not watch, against a library built in a temporary folder. The rig's constructor
// does the setup outside the timed loops: it stores the track rows, publishes the deck and
// recorder properties in one state map, builds the controllers on that map and reports the
// downloads. The order matters, because the controllers start with decks already loaded. Each
// benchmark builds a rig of its own.
struct DeckRig
{
    DeckRig()
    {
        // The variable belongs to the whole process, so it is set before the librarian exists and
        // cleared in the destructor; two rigs alive at once would overwrite each other's root.
        qputenv("QM25_SYSROOT", folder.path().toLocal8Bit());
        QDir(folder.path()).mkpath("media/kb90-internal");
        librarian = std::make_shared<librarian::Librarian>([](auto, const auto&, const auto&) {},
                                                           std::make_shared<veyFileFactory>(false), 42);
        librarian->addDefaultDevice(folder.path().toStdString() + "/media/kb90-internal/Halcyon Library");
        map->createProperty(QByteArray("/Configuration/NumberOfDecks"),
                            StateValue::makeIntegerWithDefault(4, 0, 4), true);
        const std::shared_ptr<librarian::Database> streaming =
            librarian->fixedDatabase(librarian::EDatabaseType::Streaming);
        for (int file = 0; file < 50; ++file) {
            librarian::Track track;
            track.m_path.setValue(path(file).toStdString());
            // Odd files are marked TIDAL and even ones are not, so the 50 rows split 25 to 25. The
            // decks load files 7, 14, 21 and 28, two of each kind.
            track.m_metaDataText13.setValue(file % 2 ? "TIDAL" : "Other");
            track.store(false, *streaming->connection());
        }
        for (int deck = 1; deck <= 4; ++deck) {
            const QString engine = QStringLiteral("/Engine/Deck%1/").arg(deck);
            map->createProperty(engine + "Track/TrackName", StateValue::makeStringValue(""), true);
            map->createProperty(engine + "Downloading", StateValue::makeTwoStateValue("Off", "On", false),
                                true);
        }
        // The result of findProperty is used unchecked, so this loop must follow the one that
        // creates the properties.
        for (int deck = 1; deck <= 4; ++deck)
            map->findProperty(QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck).toUtf8())
                ->setState(StateValue::makeStringValue(path(deck * 7).toUtf8().constData()));
        const QString recorder = QStringLiteral("/Engine/Mixer/Recorder/");
        map->createProperty(recorder + "Active", StateValue::makeTwoStateValue("Inactive", "Active", false),
                            true);
        map->createProperty(recorder + "BlockedByStreaming",
                            StateValue::makeTwoStateValue("No", "Yes", false), true);
        map->createProperty(recorder + "DecksBlockedByStreaming", StateValue::makeStringValue(""), true);
        map->createProperty(QByteArray("/Engine/Mixer/Volume"), StateValue::makeStringValue(""), true);
        controller = LibrarianController::create(client.get(), map, {}, {}, librarian, jobs.get(),
                                                 QStringLiteral("Halcyon Library"), 1, {}, {});
        // The factory lambda fills this local by reference, so it has to run before the downloads
        // are emitted through the pointer and must not run after this constructor returns.
        TidalProvider* tidal = nullptr;
        providers = vey::makeRefcounted<StreamingProvidersController>(
            controller.get(), map, controller.get(),
            [&tidal](StateMap* stateMap, QObject* parent) -> std::vector<StreamingProvider*> {
                tidal = new TidalProvider(parent, stateMap);
                return {tidal};
            });
        providers->setActiveProvider(QStringLiteral("TIDAL"));
        // Fifty finished downloads, made ahead for no deck.
        for (int file = 0; file < 50; ++file)
            emit tidal->downloadCompleted(QStringLiteral("TIDAL"), path(file), -1, Streaming::Track(), false);
        // Delivers what the signals queued for this thread, since the benchmark counts the
        // received files as soon as the rig is built.
        QCoreApplication::processEvents();
    }
    ~DeckRig()
    {
        // The providers controller was given raw pointers to the library controller, so its
        // reference goes first, while that controller is still attached.
        providers.reset();
        jobs->cancelAllJobs();
        controller->detach(true);
        qunsetenv("QM25_SYSROOT");
    }
    QString path(int file) const { return folder.path() + QStringLiteral("/downloads/%1.flac").arg(file); }

    // Declared first and so destroyed last: the folder is removed after the librarian and
    // controller references are gone.
    QTemporaryDir folder;
    std::shared_ptr<librarian::Librarian> librarian;
    // The initialisers of client and jobs use the map, so it must stay declared above them.
    vey::refptr<TesselStateMap> map =
        vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    vey::refptr<RefcountedStateNode> client =
        vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
    vey::refptr<JobController> jobs = vey::makeRefcounted<JobController>(map);
    vey::refptr<LibrarianController> controller;
    vey::refptr<StreamingProvidersController> providers;
};

void BM_UpdateRecordingBlockFourDecksFiftyPaths(benchmark::State& state)
{
    DeckRig rig;
    // An error set before the loop keeps it from running, so a rig with missing downloads reports
    // no time.
    if (rig.providers->downloadedTrackFiles().size() != 50)
        state.SkipWithError("the downloads did not arrive");
    for (auto _ : state)
        rig.providers->updateRecordingBlock();
    state.counters["goal_s"] = 2e-3;
}
BENCHMARK(BM_UpdateRecordingBlockFourDecksFiftyPaths)->Unit(benchmark::kMicrosecond);

void BM_StreamingStateChangedForeignProperty(benchmark::State& state)
{
    DeckRig rig;
    // Looked up once, so the search through the map is not timed. The handler is then called
    // directly, without changing the property's value.
    const vey::refptr<Property> foreign = rig.map->findProperty("/Engine/Mixer/Volume");
    for (auto _ : state)
        rig.providers->stateChanged(foreign.get());
    state.counters["goal_s"] = 5e-6;
}
BENCHMARK(BM_StreamingStateChangedForeignProperty)->Unit(benchmark::kNanosecond);

} // namespace

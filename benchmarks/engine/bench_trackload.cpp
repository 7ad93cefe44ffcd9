// Loading a track onto a deck: the time from the "TrackName" write to "SongLoaded" for a
// five-minute local FLAC, and how long the main event loop stalls while a slow file opens on
// the deck's load thread.

#include "engine/tests/fixtures/AudioFixtures.h"
#include "engine/tests/TestTrackData.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/controls/SpeedSliderControl.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/deck/track/TrackDeckControl.h>
#include <dsp/framework/wzStreamInfo.h>
#include <engine/mixer/MixerChannelControl.h>
#include <engine/preferences/InstantDoubleControl.h>
#include <engine/root/AutoPlayControl.h>
#include <engine/root/TesselTimer.h>

#include "core/statetree/StateMap.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include "benchmarks/engine/BenchApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

// A file system whose files take two seconds to open.
class SlowFactory : public decktest::TestTrackDataFactory
{
public:
    vey::refptr<ITrackData> createTrackData(const QString& path) override
    {
        // Sleeps on whichever thread makes the call. If that were the main thread, the pump would
        // stand still for the whole two seconds and the gap would show it.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return TestTrackDataFactory::createTrackData(path);
    }
};

// One deck's control with the state map, timer and nodes it hangs on, without an audio thread or a
// running main loop. The benchmarks write a property and then call pump() until loaded() turns
// true.
struct LoadRig
{
    explicit LoadRig(const vey::refptr<ITrackDataFactory>& factory)
    {
        benchApplication();
        registerMappingTranslators();
        map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
        // The settings are written before the control is built, so they are in place from its
        // first look at the map.
        map->findProperty("/Configuration/NumberOfDecks")
            ->setState(StateValue::makeIntegerWithDefault(1, 0, 8));
        map->findProperty("/Client/SupportedFileTypes")->setState(StateValue::fromQStringList({".flac"}));
        timer = vey::makeRefcounted<TesselTimer>(map);
        engine = vey::makeRefcounted<StateNode>(nullptr, "Engine", map);
        deckNode = vey::makeRefcounted<StateNode>(engine.get(), "Deck1", map);
        control = vey::makeRefcounted<TrackDeckControl>(factory, deckNode.get(), 0, map, timer,
                                                        vey::makeRefcounted<SpeedSliderControl>(), nullptr,
                                                        vey::makeRefcounted<AutoPlayControl>(), nullptr);
        info.setSampleRate(44100.0f);
        control->trackDeck()->setStreamInfo(&info);
    }
    // The control is released first and the deferred deletes that are pending for any object are
    // delivered at once. The map, timer, nodes and stream info are members and so still exist
    // while this body runs.
    ~LoadRig()
    {
        control = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One turn of both sides on the calling thread: Qt's events, then the audio pass of the deck's
    // bus, then its idle pass. A load moves on only as far as these turns carry it, so a waiting
    // loop has to keep calling this.
    void pump()
    {
        QCoreApplication::processEvents();
        control->trackDeck()->events().tryDispatch();
        control->trackDeck()->events().dispatch();
    }
    bool loaded() const { return deckprops::isOn(control->property(TrackDeckControl::SongLoaded)); }

    vey::refptr<TesselStateMap> map;
    vey::refptr<TesselTimer> timer;
    vey::refptr<StateNode> engine, deckNode;
    vey::refptr<TrackDeckControl> control;
    // The deck is given this object's address. As the last member it is destroyed first, which is
    // why the destructor body lets go of the control before that.
    wzStreamInfo info;
};

// The file is written by the first call and its path kept for the process. Later calls return that
// same path and ignore their dir, so the first caller's directory must last until the end; both
// callers pass a static one.
const QString& fiveMinuteFlac(QTemporaryDir& dir)
{
    static QString path;
    if (path.isEmpty()) {
        path = dir.path() + "/five-minutes.flac";
        // 5 * 60 * 44100 = 13230000 frames, five minutes at 44100 Hz.
        fixtures::writeFlac(path, 2, 5 * 60 * 44100);
    }
    return path;
}

// Goal: under 300 ms from the write to "SongLoaded".
void BM_LoadFiveMinuteFlac(benchmark::State& state)
{
    static QTemporaryDir dir;
    const QString path = fiveMinuteFlac(dir);
    LoadRig rig(vey::makeRefcounted<decktest::TestTrackDataFactory>());
    double worst = 0.0;
    for (auto _ : state) {
        // Unloading is pumped through before the clock starts. If "SongLoaded" were still on from
        // the last iteration, the wait below would end without a single pump.
        deckprops::setOn(rig.control->property(TrackDeckControl::Unload), true);
        rig.pump();
        const auto start = std::chrono::steady_clock::now();
        deckprops::setText(rig.control->property(TrackDeckControl::TrackName), path);
        // Ends only when "SongLoaded" comes on; there is no time limit.
        while (!rig.loaded())
            rig.pump();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["goal_ratio"] = worst / 0.3;
}
BENCHMARK(BM_LoadFiveMinuteFlac)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Goal: the main loop keeps ticking with gaps under 50 ms while a file takes 2 s to open.
void BM_MainLoopWhileASlowFileOpens(benchmark::State& state)
{
    static QTemporaryDir dir;
    const QString path = fiveMinuteFlac(dir);
    LoadRig rig(vey::makeRefcounted<SlowFactory>());
    double worstGap = 0.0;
    for (auto _ : state) {
        deckprops::setOn(rig.control->property(TrackDeckControl::Unload), true);
        rig.pump();
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        // restart() returns the milliseconds since the last tick and starts the next gap: ticks at
        // 3 ms and 60 ms record 57. The timeouts are delivered inside pump(), so anything that
        // holds up a pump widens the gap.
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { worstGap = std::max(worstGap, double(sinceTick.restart())); });
        const auto start = std::chrono::steady_clock::now();
        sinceTick.start();
        ticker.start();
        deckprops::setText(rig.control->property(TrackDeckControl::TrackName), path);
        while (!rig.loaded())
            rig.pump();
        ticker.stop();
        // This time contains the two-second sleep; the figures to compare with the goal are the
        // counters.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["worst_gap_ms"] = worstGap;
    // worstGap is already in milliseconds, so it is divided by 50 and not by 0.05: a gap of 20 ms
    // gives 0.4.
    state.counters["goal_ratio"] = worstGap / 50.0;
}
BENCHMARK(BM_MainLoopWhileASlowFileOpens)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

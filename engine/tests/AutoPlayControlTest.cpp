// Auto play on the engine's own deck: NEXT takes the list's next track that can play, and a
// track that ends while auto play is on is followed by the next one, started.

#include "engine/tests/EngineRig.h"

#include <engine/root/AutoPlayControl.h>

#include <gtest/gtest.h>

#include <QFile>

#include <mutex>
#include <set>

using namespace deckprops;
using enginetest::EngineRig;

namespace {

// The browser's list as the library shows it: its rows, the row the DJ stands on, and which
// rows the library may play.
class FakeList : public AutoPlayControl::TrackList
{
public:
    bool refresh() override { return true; }
    bool isStreaming() const override { return false; }
    void advanceStreaming(int, bool, bool) override {}
    int count() const override { return int(paths.size()); }
    bool isComplete() const override { return true; }
    int currentIndex() const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return current;
    }
    bool trackAt(int row, Track& track) const override
    {
        if (row < 0 || row >= count())
            return false;
        track.path = paths[size_t(row)];
        track.playable = !unplayable.count(row);
        return true;
    }
    void select(int row) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = row;
    }
    void markLoading(int, int) override {}

    std::vector<QString> paths;
    std::set<int> unplayable;
    mutable std::mutex mutex;
    int current = 0;
};

struct AutoPlayRig : EngineRig
{
    AutoPlayRig()
        : EngineRig({1, QStringLiteral("QM25"), {QStringLiteral(".flac")}, [](StateMap& map) {
                         // The deck plays into the main output, so its blocks move it on.
                         map.findProperty("/Configuration/InternalMixerMode")
                             ->setState(StateValue::makeString("true"));
                         map.findProperty("/Client/Preferences/Profile/Application/AutoPlay")
                             ->setState(StateValue::makeTwoStateValue("Off", "On", false));
                     }})
    {
        engine->setReady(true);
        for (const char* name : {"a", "b", "c", "d"}) {
            const QString path = folder.filePath(QLatin1String(name) + QStringLiteral(".flac"));
            fixtures::writeFlac(path, 2, 44100);
            list->paths.push_back(path);
        }
        engine->autoPlayControl()->setTrackList(list);
    }
    ~AutoPlayRig() { engine->autoPlayControl()->setTrackList(nullptr); }

    Property* track(const char* name) { return at(deck(0, "Track/") + QLatin1String(name)); }
    bool runUntil(const std::function<bool()>& done)
    {
        return qm25test::waitUntil(
            [&] {
                block();
                engine->idle();
                return done();
            },
            std::chrono::seconds(20));
    }
    bool holds(int row)
    {
        return text(track("TrackName")) == list->paths[size_t(row)] && isOn(track("SongLoaded"));
    }

    vey::refptr<FakeList> list = vey::makeRefcounted<FakeList>();
};

} // namespace

TEST(AutoPlayControlTest, NextLoadsTheListsNextPlayableTrackAndAnEndedTrackIsFollowedAndStarted)
{
    AutoPlayRig rig;
    Property* progress = rig.at(QStringLiteral("/Engine/AutoPlayControl/AdvanceProgress1"));
    ASSERT_EQ(progress->type(), StateTag::NormalizedFloat) << "the runner is there: NEXT can light";
    setText(rig.track("TrackName"), rig.list->paths[0]);
    ASSERT_TRUE(rig.runUntil([&] { return rig.holds(0); }));

    // NEXT on a paused deck: the next row is loaded and the deck stays paused.
    setOn(rig.track("NextTrack"), true);
    ASSERT_TRUE(rig.runUntil([&] { return rig.holds(1) && !rig.engine->autoPlayControl()->isDeckActive(0); }));
    EXPECT_EQ(rig.list->currentIndex(), 1) << "the browser follows the deck";
    EXPECT_FALSE(isOn(rig.track("PlayPauseLEDState")));
    EXPECT_EQ(unnormalized(progress), 0.0f) << "the load is done";

    // A row the library may not play is passed over.
    rig.list->unplayable = {2};
    setOn(rig.track("NextTrack"), true);
    ASSERT_TRUE(rig.runUntil([&] { return rig.holds(3); }));

    // With auto play on, the end of the playing track brings the next one, round the end of the
    // list, and starts it.
    setOn(rig.at(QStringLiteral("/Client/Preferences/Profile/Application/AutoPlay")), true);
    ASSERT_TRUE(rig.engine->autoPlayControl()->isRunning());
    setOn(rig.track("PlayPause"), true);
    setOn(rig.track("PlayPause"), false);
    ASSERT_TRUE(rig.runUntil([&] { return rig.holds(0); }));
    EXPECT_TRUE(rig.runUntil([&] { return isOn(rig.track("PlayPauseLEDState")); })) << "and plays it";
    EXPECT_EQ(rig.list->currentIndex(), 0);
}

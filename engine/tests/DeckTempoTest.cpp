// Decks driven as the screen drives them, through their properties, with the rendered audio
// measured: the speed a deck plays at, the pitch it plays in, the tempo it shows, key lock and
// sync between two decks.

#include "core/tests/TestSupport.h"
#include "engine/tests/AllocationCounter.h"
#include "engine/tests/DeckTestSupport.h"
#include "engine/tests/EngineRig.h"
#include "engine/tests/fixtures/AudioFixtures.h"

#include <engine/deck/track/TrackDeck.h>
#include <engine/mixer/Mixer.h>
#include <engine/sync/BeatGridControl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace deckprops;

namespace {

constexpr double Rate = 44100.0;

// Left: a sine (440 Hz unless told). Right: a short 2 kHz click on every beat at `bpm`, the first
// at frame 0.
fixtures::Signal clickTrack(double bpm, double tone = 440.0)
{
    return [bpm, tone](int channel, int64_t frame) -> int16_t {
        if (channel == 0)
            return int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * tone * double(frame) / Rate)));
        const double beat = 60.0 / bpm * Rate;
        const double since = std::fmod(double(frame), beat);
        if (since >= 0.01 * Rate)
            return 0;
        return int16_t(std::lround(26000.0 * std::sin(2.0 * M_PI * 2000.0 * since / Rate) *
                                   std::exp(-since / (0.003 * Rate))));
    };
}

// The frequency of a tone from its rising zero crossings (interpolated between frames).
double frequencyOf(const std::vector<float>& x, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * Rate / (last - first) : 0.0;
}

// Frames at which a click starts: the first loud frame after 100 ms of quiet.
std::vector<double> onsetsOf(const std::vector<float>& x)
{
    std::vector<double> onsets;
    size_t quiet = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) > 0.2f) {
            if (quiet >= size_t(0.1 * Rate))
                onsets.push_back(double(i));
            quiet = 0;
        } else if (std::fabs(x[i]) < 0.05f) {
            ++quiet;
        }
    }
    return onsets;
}

// Beats per minute from the clicks' onsets at or after frame `from`, over their whole span: a
// gap of two beats (a click the stretcher softened below the threshold) counts as two, and
// where the stretcher puts single clicks (a few ms either way at far speeds) hardly counts.
double tempoOf(const std::vector<float>& x, size_t from)
{
    std::vector<double> onsets = onsetsOf(x);
    onsets.erase(onsets.begin(), std::lower_bound(onsets.begin(), onsets.end(), double(from)));
    if (onsets.size() < 2)
        return 0.0;
    double beat = onsets[1] - onsets[0];
    for (size_t i = 2; i < onsets.size(); ++i)
        beat = std::min(beat, onsets[i] - onsets[i - 1]);
    double beats = 0.0;
    for (size_t i = 1; i < onsets.size(); ++i)
        beats += std::round((onsets[i] - onsets[i - 1]) / beat);
    return 60.0 * Rate * beats / (onsets.back() - onsets.front());
}

// The largest distance in frames from a click of `b` at or after `from` to the nearest of `a`.
double phaseErrorOf(const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    const std::vector<double> reference = onsetsOf(a);
    double worst = -1.0;
    for (double onset : onsetsOf(b)) {
        if (onset < double(from) || reference.empty())
            continue;
        double nearest = 1e12;
        for (double r : reference)
            nearest = std::min(nearest, std::fabs(r - onset));
        worst = std::max(worst, nearest);
    }
    return worst;
}

struct TempoRig : enginetest::EngineRig
{
    explicit TempoRig(int decks = 1) : EngineRig({decks, "QM25", {".flac"}, {}})
    {
        // Each deck's channel to a pair of its own, so the decks can be measured apart.
        engine->mixer()->setVariant(Mixer::External);
        m_out.resize(size_t(decks) * 2);
        m_buffers.resize(std::max<size_t>(m_out.size(), engine->mixer()->channelCount() * 2));
    }

    QString writeClickTrack(double bpm, int seconds = 12, double tone = 440.0)
    {
        const QString path = folder.path() + QStringLiteral("/click%1-%2.flac").arg(bpm).arg(tone);
        EXPECT_TRUE(fixtures::writeFlac(path, 2, int(seconds * Rate), clickTrack(bpm, tone), {}));
        return path;
    }

    // Loads through "TrackName" as the browser does; with analysedBpm the library holds an
    // analysed grid of that tempo for the file. With settle off it returns as soon as the deck
    // shows the track loaded, as a DJ may press on at once; with idle off no idle pass runs
    // meanwhile, so the deck's control side has not yet followed what the audio side took.
    // afterRequest runs right after the load is asked for.
    bool loadTrack(int i, const QString& path, double analysedBpm = 0.0, bool settle = true, bool idle = true,
                   const std::function<void()>& afterRequest = {})
    {
        if (analysedBpm > 0.0) {
            const vey::refptr<ITrackData> data = factory->createTrackData(path);
            if (!data)
                return false;
            data->setBeatGrid(decktest::constantGrid(analysedBpm, 2000), true);
        }
        setText(at(deck(i, "Track/TrackName")), path);
        if (afterRequest)
            afterRequest();
        const bool loaded = qm25test::waitUntil([&] {
            if (idle)
                engine->idle();
            block();
            return isOn(at(deck(i, "Track/SongLoaded"))) && track(i).trackDeck()->source().hasSource();
        });
        for (int k = 0; settle && k < 20; ++k) {
            engine->idle();
            block();
        }
        return loaded;
    }

    // The streaming threads decode a second at a time around the play head; rendering runs
    // faster than real time, so each block waits until the audio under and ahead of every
    // deck's play head is there.
    bool audioAhead()
    {
        return qm25test::waitUntil([&] {
            for (int i = 0; i < int(m_out.size() / 2); ++i) {
                DeckDirectAccessSource& source = track(i).trackDeck()->source();
                if (!source.hasSource())
                    continue;
                const double length = source.lengthInFrames();
                const double at = track(i).trackDeck()->reader()->currentSamplePosition();
                for (double frame : {at, at + 44100.0})
                    if (frame >= 0.0 && frame < length - 1.0 && !source.canPlayAt(int64_t(frame)))
                        return false;
            }
            return true;
        });
    }

    void play(int i) { setOn(at(deck(i, "Play")), true); }

    // A fader position for a speed ratio in the given pitch range (percent entries "4" to "100").
    void setSpeed(int i, double ratio, int rangeIndex = 2)
    {
        setSelectedIndex(at(deck(i, "SpeedRange")), rangeIndex);
        const double range = QString(entries(at(deck(i, "SpeedRange")))[rangeIndex]).toDouble() / 100.0;
        setUnnormalized(at(deck(i, "Speed")), float(0.5 + (ratio - 1.0) / (2.0 * range)));
    }

    // Click tracks of 120 and 126 BPM on decks 1 and 2; deck 1 plays and syncs first, so that
    // it leads.
    bool startALeader()
    {
        if (!loadTrack(0, writeClickTrack(120.0, 30), 120.0) ||
            !loadTrack(1, writeClickTrack(126.0, 30), 126.0))
            return false;
        play(0);
        render(0.5);
        setOn(at(deck(0, "Sync")), true);
        return true;
    }

    // Renders in blocks of 256 frames with an idle pass every fourth block, as the player does
    // (about every 23 ms); keeps what each deck played.
    void render(double seconds)
    {
        for (auto& channel : m_out)
            channel.clear();
        const int blocks = int(seconds * Rate / 256.0);
        for (int b = 0; b < blocks; ++b) {
            ASSERT_TRUE(audioAhead());
            block();
            if (b % 4 == 3)
                engine->idle();
        }
    }
    void block()
    {
        std::vector<float*> table(m_buffers.size());
        for (size_t c = 0; c < m_buffers.size(); ++c) {
            m_buffers[c].assign(256, 0.0f);
            table[c] = m_buffers[c].data();
        }
        std::vector<float> left(256), right(256);
        engine->processBlock({left.data(), right.data()}, table.data(), {}, {}, {}, nullptr, nullptr, 256);
        for (size_t c = 0; c < m_out.size(); ++c)
            m_out[c].insert(m_out[c].end(), m_buffers[c].begin(), m_buffers[c].end());
    }
    // One block into buffers made once, kept nowhere: what the audio thread does.
    void quietBlock()
    {
        if (m_quiet.empty()) {
            m_quiet.assign(m_buffers.size() + 2, std::vector<float>(256, 0.0f));
            for (auto& buffer : m_quiet)
                m_quietTable.push_back(buffer.data());
        }
        float* const* table = m_quietTable.data();
        engine->processBlock({table[0], table[1]}, table + 2, {}, {}, {}, nullptr, nullptr, 256);
    }
    // The tone and the clicks of deck i over the last render.
    const std::vector<float>& tone(int i) const { return m_out[size_t(i) * 2]; }
    const std::vector<float>& clicks(int i) const { return m_out[size_t(i) * 2 + 1]; }
    // Measured past the first third of the last render, once changes have settled.
    double pitch(int i) const { return frequencyOf(tone(i), tone(i).size() / 3, tone(i).size()); }
    double tempo(int i) const { return tempoOf(clicks(i), clicks(i).size() / 3); }
    double phaseError(int i, int j) const { return phaseErrorOf(clicks(i), clicks(j), clicks(j).size() / 3); }
    double shownBpm(int i) { return double(unnormalized(at(deck(i, "CurrentBPM")))); }

private:
    std::vector<std::vector<float>> m_out;
    std::vector<std::vector<float>> m_buffers;
    std::vector<std::vector<float>> m_quiet;
    std::vector<float*> m_quietTable;
};

} // namespace

TEST(DeckTempoTest, AtTheCentreADeckPlaysTheFileAtItsOwnSpeedAndShowsTheTracksTempo)
{
    // A 440 Hz tone under clicks at 120 BPM, however the library knows its tempo. Without an
    // analysis the track has only a placeholder grid.
    struct Case
    {
        const char* name;
        double analysedBpm; // 0: placeholder grid
        double taggedBpm;   // -1: no tag
        double shown;
    };
    const Case cases[] = {
        {"analysed at another tempo", 121.6, -1.0, 121.6},
        {"analysed, a tag beside", 121.6, 126.0, 121.6},
        {"not analysed, tagged", 0.0, 126.0, 126.0},
        {"not analysed, no tag", 0.0, -1.0, 120.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempoRig rig;
        rig.factory->analysedTracks = c.analysedBpm > 0.0;
        const QString path = rig.writeClickTrack(120.0);
        rig.factory->createTrackData(path);
        const vey::refptr<decktest::TestTrackData> data = rig.factory->track(path);
        data->importedBpm_ = c.taggedBpm;
        ASSERT_TRUE(rig.loadTrack(0, path, c.analysedBpm));
        if (c.analysedBpm == 0.0) {
            // The analysis ends without a grid (as with no analyser), and the deck can play.
            data->analysing = false;
            emit data->detectionFinished(0.0);
        }
        rig.play(0);
        rig.render(3.0);
        EXPECT_NEAR(rig.pitch(0), 440.0, 0.5);
        EXPECT_NEAR(rig.tempo(0), 120.0, 0.3);
        EXPECT_NEAR(rig.shownBpm(0), c.shown, 0.05);
        // The fader scales the track's own tempo.
        rig.setSpeed(0, 1.05);
        EXPECT_NEAR(rig.shownBpm(0), c.shown * 1.05, 0.05);
    }
}

TEST(DeckTempoTest, ATrackLoadedAgainAfterItsAnalysisKeepsItsSpeed)
{
    TempoRig rig;
    rig.factory->analysedTracks = false;
    const QString path = rig.writeClickTrack(120.0);
    ASSERT_TRUE(rig.loadTrack(0, path));
    // The analysis finishes on the loaded deck, with a tempo of its own.
    const vey::refptr<decktest::TestTrackData> data = rig.factory->track(path);
    data->setBeatGrid(decktest::constantGrid(121.6, 2000), true);
    data->analysing = false;
    data->analysed = true;
    emit data->detectionFinished(121.6);
    rig.render(0.1);
    rig.play(0);
    rig.render(3.0);
    EXPECT_NEAR(rig.pitch(0), 440.0, 0.5);
    EXPECT_NEAR(rig.tempo(0), 120.0, 0.3);
    EXPECT_NEAR(rig.shownBpm(0), 121.6, 0.05);

    setOn(rig.at(rig.deck(0, "Track/Unload")), true);
    rig.render(0.1);
    ASSERT_TRUE(rig.loadTrack(0, path));
    rig.play(0);
    rig.render(3.0);
    EXPECT_NEAR(rig.pitch(0), 440.0, 0.5);
    EXPECT_NEAR(rig.tempo(0), 120.0, 0.3);
    EXPECT_NEAR(rig.shownBpm(0), 121.6, 0.05);
}

TEST(DeckTempoTest, KeyLockHoldsThePitchWhereTheFaderMovesTheTempo)
{
    // Pitch ranges "4", "8", "10", "20", "50", "100" percent; a ratio at a range's end puts the
    // fader at its stop.
    struct Case
    {
        bool keyLock;
        double ratio;
        int range;
    };
    const Case cases[] = {
        {false, 1.06, 2}, {true, 1.06, 2}, {false, 0.92, 1}, {true, 0.92, 1},
        {true, 0.5, 4},   {true, 1.5, 4},  {true, 2.0, 5},
    };
    TempoRig rig;
    const QString path = rig.writeClickTrack(120.0, 40);
    ASSERT_TRUE(rig.loadTrack(0, path, 120.0));
    rig.play(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key lock " << c.keyLock << ", speed " << c.ratio);
        setOn(rig.at(rig.deck(0, "Track/KeyLock")), c.keyLock);
        rig.setSpeed(0, c.ratio, c.range);
        rig.render(3.0);
        EXPECT_NEAR(rig.shownBpm(0), 120.0 * c.ratio, 0.05);
        EXPECT_NEAR(rig.tempo(0), 120.0 * c.ratio, 0.005 * 120.0 * c.ratio);
        EXPECT_NEAR(rig.pitch(0), c.keyLock ? 440.0 : 440.0 * c.ratio, 0.005 * 440.0 * c.ratio);
    }
}

// Settings made the moment a deck shows its track loaded, before the engine's side of the load
// has come back, hold as well as those made later.
TEST(DeckTempoTest, SettingsMadeRightAfterALoadHold)
{
    for (bool idle : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << "key lock off, then the fader; idle passes while loading: " << idle);
        TempoRig rig;
        ASSERT_TRUE(rig.loadTrack(0, rig.writeClickTrack(120.0, 12, 1000.0), 120.0, false, idle));
        ASSERT_FALSE(isOn(rig.at(rig.deck(0, "Track/SongLoading"))));
        setOn(rig.at(rig.deck(0, "Track/KeyLock")), false);
        setSelectedIndex(rig.at(rig.deck(0, "SpeedRange")), 1); // "8"
        setUnnormalized(rig.at(rig.deck(0, "Speed")), 0.875f);  // +6 %
        rig.play(0);
        rig.render(3.0);
        EXPECT_NEAR(rig.tempo(0), 127.2, 0.5);
        EXPECT_NEAR(rig.pitch(0), 1060.0, 1.0) << "key lock off: the pitch follows the speed";
        EXPECT_FALSE(isOn(rig.at(rig.deck(0, "Track/KeyLock"))));
    }
    {
        SCOPED_TRACE("the fader of the second deck before play");
        TempoRig rig(2);
        ASSERT_TRUE(rig.loadTrack(0, rig.writeClickTrack(120.0, 12), 120.0));
        ASSERT_TRUE(rig.loadTrack(1, rig.writeClickTrack(126.0, 12), 126.0, false));
        setSelectedIndex(rig.at(rig.deck(1, "SpeedRange")), 1); // "8"
        setUnnormalized(rig.at(rig.deck(1, "Speed")), 0.75f);   // +4 %
        rig.play(0);
        rig.play(1);
        rig.render(3.0);
        EXPECT_NEAR(rig.tempo(1), 131.04, 0.5);
        EXPECT_NEAR(rig.shownBpm(1), 131.04, 0.05);
        EXPECT_NEAR(rig.pitch(1), 440.0, 2.2) << "key lock on by default";
    }
    {
        SCOPED_TRACE("the fader set while the track loads");
        TempoRig rig;
        ASSERT_TRUE(rig.loadTrack(0, rig.writeClickTrack(120.0, 12), 120.0, false, true, [&] {
            setSelectedIndex(rig.at(rig.deck(0, "SpeedRange")), 1); // "8"
            setUnnormalized(rig.at(rig.deck(0, "Speed")), 0.25f);   // -4 %
        }));
        rig.play(0);
        rig.render(3.0);
        EXPECT_NEAR(rig.tempo(0), 115.2, 0.5);
        EXPECT_NEAR(rig.shownBpm(0), 115.2, 0.05);
    }
}

TEST(DeckTempoTest, SyncBringsADeckToTheMastersTempoAndPhaseAndTheMastersFaderLeadsBoth)
{
    TempoRig rig(2);
    ASSERT_TRUE(rig.startALeader());
    ASSERT_TRUE(isOn(rig.at(rig.deck(0, "DeckIsMaster"))));
    // Deck 2 plays at +4 % (131.04 BPM), half a beat out, then syncs.
    rig.setSpeed(1, 1.04);
    rig.render(0.25);
    rig.play(1);
    rig.render(1.5);
    EXPECT_NEAR(rig.tempo(1), 131.04, 0.6);
    setOn(rig.at(rig.deck(1, "Sync")), true);
    EXPECT_FALSE(isOn(rig.at(rig.deck(1, "DeckIsMaster"))));
    rig.render(3.0);
    EXPECT_NEAR(rig.shownBpm(1), 120.0, 0.05);
    EXPECT_NEAR(rig.tempo(1), 120.0, 0.6);
    EXPECT_LT(rig.phaseError(0, 1), 0.006 * Rate);
    EXPECT_NEAR(rig.pitch(1), 440.0, 2.2) << "key lock holds the pitch of the follower";

    // The master's fader moves the master and its follower, and stays where it was put, also
    // when the idle pass comes before the audio has played the new tempo.
    rig.setSpeed(0, 1.03);
    const float fader = unnormalized(rig.at(rig.deck(0, "Speed")));
    rig.engine->idle();
    rig.render(3.0);
    EXPECT_FLOAT_EQ(unnormalized(rig.at(rig.deck(0, "Speed"))), fader);
    for (int i : {0, 1}) {
        EXPECT_NEAR(rig.shownBpm(i), 123.6, 0.05) << "deck " << i + 1;
        EXPECT_NEAR(rig.tempo(i), 123.6, 0.6) << "deck " << i + 1;
    }
    EXPECT_NEAR(unnormalized(rig.at("/Engine/Master/MasterTempo")), 123.6, 0.01);
    EXPECT_LT(rig.phaseError(0, 1), 0.006 * Rate);

    // The follower's track gets a grid of another tempo (a new analysis, here a wrong one of
    // 125 BPM): it goes on at the group's tempo by its new beats.
    rig.track(1).beatGridControl().gridUpdate(decktest::constantGrid(125.0, 2000), 2);
    rig.render(2.0);
    EXPECT_NEAR(rig.shownBpm(1), 123.6, 0.05);
    EXPECT_NEAR(rig.tempo(1), 126.0 * 123.6 / 125.0, 0.6);
    EXPECT_NEAR(rig.shownBpm(0), 123.6, 0.05);

    // The block step of the two synced, key-locked decks allocates and frees nothing.
    rig.quietBlock();
    alloccount::Scope scope;
    for (int i = 0; i < 200; ++i)
        rig.quietBlock();
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_EQ(scope.frees(), 0);
}

TEST(DeckTempoTest, AFollowerTakesTheMastersNewTempoInTheBlockTheMasterPlaysIt)
{
    TempoRig rig(2);
    ASSERT_TRUE(rig.startALeader());
    rig.play(1);
    rig.render(0.5);
    setOn(rig.at(rig.deck(1, "Sync")), true);
    rig.render(2.0);
    const auto tempoOf = [&](int i) { return rig.track(i).trackDeck()->tempo(); };
    ASSERT_NEAR(tempoOf(1), tempoOf(0), 1e-9);

    // Block by block after the master's fader moves: the follower plays the master's tempo from
    // the block in which the master first plays it.
    const double before = tempoOf(0);
    rig.setSpeed(0, 1.03);
    rig.engine->idle();
    int masterBlock = -1, followerBlock = -1;
    for (int b = 0; b < 200 && followerBlock < 0; ++b) {
        rig.block();
        if (masterBlock < 0 && std::fabs(tempoOf(0) - before) > 1e-6)
            masterBlock = b;
        if (masterBlock >= 0 && std::fabs(tempoOf(1) - tempoOf(0)) < 1e-9)
            followerBlock = b;
        if (b % 4 == 3)
            rig.engine->idle();
    }
    ASSERT_GE(masterBlock, 0) << "the master never took the fader's tempo";
    EXPECT_EQ(followerBlock, masterBlock);
}

/*
 * Drives a deck's modifier stack with events and checks what the grid modifier makes of them: the
 * tempo it announces, the grid it installs, and how the position and the playback tempo follow.
 * Events go in through deliver or the bus, and Heard collects the answers for checking. A grid
 * update carries an options value and the index of the deck it came from, which together decide
 * how the tempo is set and whether another deck takes the grid. A deck needs start, which gives it
 * a reader and a grid, before a test jumps or updates it.
 */
#include "engine/tests/DeckTestSupport.h"

#include <engine/deck/modifiers/BeatGridModifier.h>
#include <engine/deck/modifiers/PlaybackModifier.h>

#include <gtest/gtest.h>

using namespace decktest;

namespace {

// A deck of an engine with two decks.
struct Deck
{
    explicit Deck(int index)
    {
        stack->setSampleRate(44100.0);
        // The stack is constructed with the same arguments for both decks, so this event is what
        // tells them apart.
        deliver(bus(), new StackEvents::SetDeckIndex(index));
    }
    void start(const vey::refptr<BeatGrid>& grid)
    {
        StackEvents::Start s;
        // The reader is shared with the test, which changes its fields later to move the track's
        // bounds or the play position.
        s.reader = reader;
        s.beatGrid = grid;
        bus().sendAudioSide(s);
    }
    EventManager& bus() { return stack->events(); }
    // Initialized before the constructor body runs, which already uses the stack and its bus.
    vey::refptr<PositionModifierStack> stack = vey::makeRefcounted<PositionModifierStack>(0, 2);
    std::shared_ptr<FakeBeatReader> reader = std::make_shared<FakeBeatReader>();
};

// Builds an update for deliver, and the tests don't delete it themselves. Further fields, such as
// tempoRatio, can be set before it is delivered.
BeatGridEvents::BeatGridUpdated* update(const vey::refptr<BeatGrid>& grid, int options, int fromDeck)
{
    auto* e = new BeatGridEvents::BeatGridUpdated;
    e->newGrid = grid;
    e->options = options;
    e->deckIndex = fromDeck;
    return e;
}

} // namespace

TEST(BeatGridModifier, AnnouncesTheTempoOfTheSegmentUnderThePosition)
{
    Deck deck(0);
    // Anchors at beats 0, 16 (sample 352800) and 48: 120 BPM, then 100 BPM.
    BeatAnchorCollection::Anchors anchors{{0.0, 0, 16, 0}, {352800.0, 16, 32, 0}, {1199520.0, 48, 0, 0}};
    deck.reader->last = 48;
    // The first segment has 352800 / 16 = 22050 samples per beat, 120 BPM at 44100 Hz. The second
    // has (1199520 - 352800) / 32 = 26460, which is 100 BPM.
    deck.start(vey::makeRefcounted<BeatGrid>(anchors, 44100.0, 1199520.0));
    Heard<BeatGridEvents::OriginalTempoChanged> tempo(deck.bus(), true);

    deliver(deck.bus(), new JumpEvents::Jump(4.0));
    ASSERT_EQ(tempo.count, 1);
    EXPECT_DOUBLE_EQ(tempo.values[0].originalTempo, 120.0);
    EXPECT_EQ(deck.stack->beatGridModifier().segmentStart(), 0.0);
    EXPECT_EQ(deck.stack->beatGridModifier().segmentEnd(), 16.0);
    deck.stack->step();
    EXPECT_EQ(tempo.count, 1) << "inside the cached segment nothing is sent";

    deliver(deck.bus(), new JumpEvents::Jump(20.0));
    deck.stack->step();
    // The jump and the step may both announce a tempo, so the count is a lower bound and the last
    // value is the one that matters.
    ASSERT_GE(tempo.count, 2);
    EXPECT_NEAR(tempo.values.back().originalTempo, 100.0, 1e-9);
}

TEST(BeatGridModifier, KeepSpeedUpdateScalesThePlaybackTempo)
{
    Deck deck(0);
    deck.start(constantGrid(120.0));
    deliver(deck.bus(), new PlaybackEvents::PlaybackTempoChange(126.0, 120.0));
    Heard<BeatGridEvents::BeatGridUpdated> answered(deck.bus(), false);

    deliver(deck.bus(), update(constantGrid(125.0), 2, 0));
    // The deck ran at 126 / 120 = 1.05 times the grid's tempo. Option 2 keeps that ratio: 125 *
    // 1.05 = 131.25.
    EXPECT_DOUBLE_EQ(deck.stack->playbackModifier().tempo(), 131.25);
    ASSERT_EQ(answered.count, 1);
    // The answer carries the resulting tempo and the grid that was replaced, so a listener can
    // compare old and new.
    EXPECT_DOUBLE_EQ(answered.values[0].playbackTempo, 131.25);
    EXPECT_DOUBLE_EQ(answered.values[0].previousGrid->bpm(), 120.0);
    EXPECT_DOUBLE_EQ(deck.stack->beatGrid()->bpm(), 125.0);

    // A plain update takes the grid's tempo; a new track's takes it times the speed factor.
    deliver(deck.bus(), update(constantGrid(100.0), 0, 0));
    EXPECT_DOUBLE_EQ(deck.stack->playbackModifier().tempo(), 100.0);
    auto* loaded = update(constantGrid(128.0), 4, 0);
    loaded->tempoRatio = 1.5;
    deliver(deck.bus(), loaded);
    // Option 4 stands for a track load: 128 * 1.5 = 192.
    EXPECT_DOUBLE_EQ(deck.stack->playbackModifier().tempo(), 192.0);
}

TEST(BeatGridModifier, KeepsTheSameAudioUnderThePlayHead)
{
    Deck deck(0);
    deck.start(constantGrid(120.0));
    deliver(deck.bus(), new JumpEvents::Jump(10.0));
    // The fake reader doesn't follow the jump, so its sample position is set by hand to that of
    // beat 10.
    deck.reader->samplePosition = 10 * 22050.0;
    // The same tempo, shifted by one beat.
    BeatAnchorCollection::Anchors shifted{{-22050.0, 0, 1000, 0}, {-22050.0 + 1000 * 22050.0, 1000, 0, 0}};
    deliver(deck.bus(), update(vey::makeRefcounted<BeatGrid>(shifted, 44100.0, 1e7), 0, 0));
    // Beat 0 moved to sample -22050, so sample 220500 is now (220500 + 22050) / 22050 = 11 beats
    // in. The beat number changes so that the audio doesn't.
    EXPECT_DOUBLE_EQ(deck.stack->position(), 11.0);
}

// The control side's grid (its pre-buffers read their beats through it) follows each update the
// audio side installs, of this deck and of one holding the same track, and no other.
TEST(BeatGridModifier, ListensOnlyToDecksThatHoldTheSameTrack)
{
    Deck one(0);
    Deck two(1);
    one.start(constantGrid(120.0));
    // An update of the deck's own brings the control side's grid level with the audio side's
    // before the two are compared further on.
    deliver(one.bus(), update(constantGrid(120.0), 0, 0));
    EXPECT_EQ(one.stack->idleGrid(), one.stack->beatGrid());
    // The engine attaches each deck's listeners to the other decks' buses once.
    one.stack->beatGridModifier().listenAudioSide(two.bus());
    one.stack->beatGridModifier().listenControl(two.bus());

    deliver(two.bus(), update(constantGrid(125.0), 0, 1));
    EXPECT_DOUBLE_EQ(one.stack->beatGrid()->bpm(), 120.0) << "not listening yet";
    EXPECT_EQ(one.stack->idleGrid(), one.stack->beatGrid());

    // Attached listeners are not enough. This event makes deck 0 accept updates that carry index
    // 1.
    StackEvents::StartListeningToOtherDeck listen(1);
    one.bus().send(listen);
    deliver(two.bus(), update(constantGrid(125.0), 0, 1));
    EXPECT_DOUBLE_EQ(one.stack->beatGrid()->bpm(), 125.0);
    EXPECT_EQ(one.stack->idleGrid(), one.stack->beatGrid());

    deliver(two.bus(), update(constantGrid(130.0), 4, 1));
    EXPECT_DOUBLE_EQ(one.stack->beatGrid()->bpm(), 125.0) << "another deck's track load is ignored";
    EXPECT_EQ(one.stack->idleGrid(), one.stack->beatGrid());
    deliver(one.bus(), update(nullptr, 0, 0));
    EXPECT_EQ(one.stack->beatGrid(), one.stack->defaultBeatGrid()) << "no grid: the default one";
    EXPECT_EQ(one.stack->idleGrid(), one.stack->beatGrid());
    // Brings back 125 BPM in place of the default grid, so that the check after the stop event has
    // a known tempo to find unchanged.
    deliver(one.bus(), update(constantGrid(125.0), 0, 0));

    // With two decks the valid indexes are 0 and 1, so 2 is the first one past the end.
    for (int bad : {-1, 2, 99}) {
        StackEvents::StartListeningToOtherDeck start(bad);
        one.bus().send(start);
        EXPECT_FALSE(one.stack->beatGridModifier().isListeningTo(bad));
        StackEvents::StopListeningToOtherDeck stop(bad);
        one.bus().send(stop);
    }
    EXPECT_TRUE(one.stack->beatGridModifier().isListeningTo(1)) << "out-of-range indexes change nothing";
    StackEvents::StopListeningToOtherDeck stop(1);
    one.bus().send(stop);
    deliver(two.bus(), update(constantGrid(140.0), 0, 1));
    EXPECT_DOUBLE_EQ(one.stack->beatGrid()->bpm(), 125.0);
    EXPECT_EQ(one.stack->idleGrid(), one.stack->beatGrid());
    // Undo the attachments while both decks exist. The second deck, declared last, is destroyed
    // first.
    one.stack->beatGridModifier().unlistenAudioSide(two.bus());
    one.stack->beatGridModifier().unlistenControl(two.bus());
}

TEST(BeatGridModifier, AnchorEditsAreAnsweredOnlyInsideTheTrack)
{
    Deck deck(0);
    deck.start(constantGrid(120.0));
    deck.reader->first = 0.0;
    Heard<BeatGridEvents::InsertAnchorAtPlayPosition> answered(deck.bus(), false);
    deliver(deck.bus(), new JumpEvents::Jump(3.5));
    deliver(deck.bus(), new BeatGridEvents::InsertAnchorAtPlayPosition);
    deck.reader->first = 5.0; // now before the first beat of the track
    deliver(deck.bus(), new BeatGridEvents::InsertAnchorAtPlayPosition);
    // A refused edit is answered too. Checking the count first also keeps the indexing below
    // within bounds.
    ASSERT_EQ(answered.count, 2);
    EXPECT_TRUE(answered.values[0].accepted);
    // The answer gives the beat of the play head, with its fraction kept.
    EXPECT_EQ(answered.values[0].value, 3.5);
    EXPECT_FALSE(answered.values[1].accepted);

    EXPECT_FALSE(deck.stack->quantizer().isEnabled());
    // The quantizer starts disabled, and the news that the track is analyzed turns it on.
    deliver(deck.bus(), new BeatGridEvents::Analyzed);
    EXPECT_TRUE(deck.stack->quantizer().isEnabled());
}
